<?xml version="1.0"?>
<!--
  Water surface elevations as CSV: one row per cross section (StreamID,
  ReachID, Station), one column per profile of the header, in header order.
  A cross section without a value for a profile leaves its cell empty.
  Lines end with CR LF; fields holding a comma, a quote or a line break are
  quoted, with quotes doubled.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text" encoding="UTF-8"/>

  <xsl:variable name="profiles" select="/RIZ2ARO/Header/Profiles/Profile"/>
  <xsl:variable name="crlf" select="'&#13;&#10;'"/>

  <xsl:template match="/">
    <xsl:text>StreamID,ReachID,Station</xsl:text>
    <xsl:for-each select="$profiles">
      <xsl:text>,</xsl:text>
      <xsl:call-template name="field">
        <xsl:with-param name="value">
          <xsl:choose>
            <xsl:when test="normalize-space(@Description) != ''">
              <xsl:value-of select="normalize-space(@Description)"/>
            </xsl:when>
            <xsl:otherwise><xsl:value-of select="@ID"/></xsl:otherwise>
          </xsl:choose>
        </xsl:with-param>
      </xsl:call-template>
    </xsl:for-each>
    <xsl:for-each select="/RIZ2ARO/CrossSections/CrossSection">
      <xsl:value-of select="$crlf"/>
      <xsl:apply-templates select="."/>
    </xsl:for-each>
  </xsl:template>

  <xsl:template match="CrossSection">
    <xsl:variable name="section" select="."/>
    <xsl:call-template name="field">
      <xsl:with-param name="value" select="normalize-space(StreamID)"/>
    </xsl:call-template>
    <xsl:text>,</xsl:text>
    <xsl:call-template name="field">
      <xsl:with-param name="value" select="normalize-space(ReachID)"/>
    </xsl:call-template>
    <xsl:text>,</xsl:text>
    <xsl:call-template name="field">
      <xsl:with-param name="value" select="normalize-space(Station)"/>
    </xsl:call-template>
    <xsl:for-each select="$profiles">
      <xsl:text>,</xsl:text>
      <xsl:call-template name="field">
        <xsl:with-param name="value" select="normalize-space(
            $section/WaterElevations/WaterElevation[@ProfileID = current()/@ID][1]/@Value)"/>
      </xsl:call-template>
    </xsl:for-each>
  </xsl:template>

  <!-- One CSV field: quoted when it holds a comma, a quote or a line break. -->
  <xsl:template name="field">
    <xsl:param name="value"/>
    <xsl:choose>
      <xsl:when test="contains($value, ',') or contains($value, '&quot;')
                      or contains($value, '&#10;') or contains($value, '&#13;')">
        <xsl:text>"</xsl:text>
        <xsl:call-template name="double-quotes">
          <xsl:with-param name="text" select="$value"/>
        </xsl:call-template>
        <xsl:text>"</xsl:text>
      </xsl:when>
      <xsl:otherwise><xsl:value-of select="$value"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template name="double-quotes">
    <xsl:param name="text"/>
    <xsl:choose>
      <xsl:when test="contains($text, '&quot;')">
        <xsl:value-of select="substring-before($text, '&quot;')"/>
        <xsl:text>""</xsl:text>
        <xsl:call-template name="double-quotes">
          <xsl:with-param name="text" select="substring-after($text, '&quot;')"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:otherwise><xsl:value-of select="$text"/></xsl:otherwise>
    </xsl:choose>
  </xsl:template>
</xsl:stylesheet>
