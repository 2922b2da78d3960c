<?xml version="1.0"?>
<!--
  A short text report of a converted river model: its title, the number of
  cross sections and reaches, and per profile the range of the water surface
  elevations over all cross sections. Lines end with CR LF (Quillmere ends
  the last one).
  Top-level parameters (Quillmere's stringparam and param options, or Param
  children of a control-file job):
    title  the report's first line; default: the header's project title
    rows   the number of cross sections reported; default: their count
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text" encoding="UTF-8"/>

  <xsl:param name="title" select="normalize-space(/RIZ2ARO/Header/PROJECTTITLE)"/>
  <xsl:param name="rows" select="count(/RIZ2ARO/CrossSections/CrossSection)"/>

  <xsl:variable name="sections" select="/RIZ2ARO/CrossSections/CrossSection"/>
  <xsl:variable name="crlf" select="'&#13;&#10;'"/>

  <xsl:template match="/">
    <xsl:choose>
      <xsl:when test="string($title) != ''"><xsl:value-of select="$title"/></xsl:when>
      <xsl:otherwise>River model without a title</xsl:otherwise>
    </xsl:choose>
    <xsl:value-of select="$crlf"/>
    <xsl:value-of select="concat($rows, ' cross sections on ',
                                 count(/RIZ2ARO/StreamNetwork/Reach), ' reaches')"/>
    <xsl:for-each select="/RIZ2ARO/Header/Profiles/Profile">
      <xsl:variable name="values"
          select="$sections/WaterElevations/WaterElevation[@ProfileID = current()/@ID]
                  [number(@Value) = number(@Value)]"/>
      <xsl:value-of select="concat($crlf, 'Profile ', @Description, ' (', @ID, '): ')"/>
      <xsl:choose>
        <xsl:when test="$values">
          <xsl:for-each select="$values">
            <xsl:sort select="number(@Value)" data-type="number"/>
            <xsl:if test="position() = 1">
              <xsl:value-of select="concat('water surface ', normalize-space(@Value), ' to ')"/>
            </xsl:if>
            <xsl:if test="position() = last()">
              <xsl:value-of select="normalize-space(@Value)"/>
            </xsl:if>
          </xsl:for-each>
        </xsl:when>
        <xsl:otherwise>no water surface elevations</xsl:otherwise>
      </xsl:choose>
    </xsl:for-each>
  </xsl:template>
</xsl:stylesheet>
