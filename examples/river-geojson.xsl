<?xml version="1.0"?>
<!--
  The stream network and the cross-section cut lines as GeoJSON: one
  LineString feature per center line (properties kind "reach", StreamID,
  ReachID) and per cut line (kind "cross-section", StreamID, ReachID,
  Station). Coordinates are the points' X and Y in the model's map units;
  points whose X or Y is not a number are left out. One feature per line,
  lines ending with CR LF.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text" encoding="UTF-8"/>

  <xsl:variable name="crlf" select="'&#13;&#10;'"/>

  <xsl:template match="/">
    <xsl:text>{"type":"FeatureCollection","features":[</xsl:text>
    <xsl:for-each select="/RIZ2ARO/StreamNetwork/Reach/CenterLine/Part
                          | /RIZ2ARO/CrossSections/CrossSection/CutLine/Part">
      <xsl:if test="position() &gt; 1">,</xsl:if>
      <xsl:value-of select="$crlf"/>
      <xsl:apply-templates select="."/>
    </xsl:for-each>
    <xsl:value-of select="$crlf"/>
    <xsl:text>]}</xsl:text>
  </xsl:template>

  <xsl:template match="Reach/CenterLine/Part">
    <xsl:text>{"type":"Feature","properties":{"kind":"reach"</xsl:text>
    <xsl:call-template name="property">
      <xsl:with-param name="name" select="'StreamID'"/>
      <xsl:with-param name="value" select="../../StreamID"/>
    </xsl:call-template>
    <xsl:call-template name="property">
      <xsl:with-param name="name" select="'ReachID'"/>
      <xsl:with-param name="value" select="../../ReachID"/>
    </xsl:call-template>
    <xsl:call-template name="geometry"/>
  </xsl:template>

  <xsl:template match="CrossSection/CutLine/Part">
    <xsl:text>{"type":"Feature","properties":{"kind":"cross-section"</xsl:text>
    <xsl:call-template name="property">
      <xsl:with-param name="name" select="'StreamID'"/>
      <xsl:with-param name="value" select="../../StreamID"/>
    </xsl:call-template>
    <xsl:call-template name="property">
      <xsl:with-param name="name" select="'ReachID'"/>
      <xsl:with-param name="value" select="../../ReachID"/>
    </xsl:call-template>
    <xsl:call-template name="property">
      <xsl:with-param name="name" select="'Station'"/>
      <xsl:with-param name="value" select="../../Station"/>
    </xsl:call-template>
    <xsl:call-template name="geometry"/>
  </xsl:template>

  <!-- Closes the properties and writes the Part's points as a LineString. -->
  <xsl:template name="geometry">
    <xsl:text>},"geometry":{"type":"LineString","coordinates":[</xsl:text>
    <xsl:for-each select="Point[number(@X) = number(@X) and number(@Y) = number(@Y)]">
      <xsl:if test="position() &gt; 1">,</xsl:if>
      <xsl:value-of select="concat('[', number(@X), ',', number(@Y), ']')"/>
    </xsl:for-each>
    <xsl:text>]}}</xsl:text>
  </xsl:template>

  <!-- ,"name":"value" with the value's blanks trimmed and JSON-escaped;
       nothing when the element is missing. -->
  <xsl:template name="property">
    <xsl:param name="name"/>
    <xsl:param name="value"/>
    <xsl:if test="$value">
      <xsl:value-of select="concat(',&quot;', $name, '&quot;:&quot;')"/>
      <xsl:call-template name="json-escape">
        <xsl:with-param name="text" select="normalize-space($value[1])"/>
      </xsl:call-template>
      <xsl:text>"</xsl:text>
    </xsl:if>
  </xsl:template>

  <!-- Puts a backslash before every backslash and quote. -->
  <xsl:template name="json-escape">
    <xsl:param name="text"/>
    <xsl:variable name="quote" select="substring-before(concat($text, '&quot;'), '&quot;')"/>
    <xsl:variable name="backslash" select="substring-before(concat($text, '\'), '\')"/>
    <xsl:choose>
      <xsl:when test="string-length($quote) = string-length($text)
                      and string-length($backslash) = string-length($text)">
        <xsl:value-of select="$text"/>
      </xsl:when>
      <xsl:when test="string-length($quote) &lt; string-length($backslash)">
        <xsl:value-of select="concat($quote, '\&quot;')"/>
        <xsl:call-template name="json-escape">
          <xsl:with-param name="text" select="substring($text, string-length($quote) + 2)"/>
        </xsl:call-template>
      </xsl:when>
      <xsl:otherwise>
        <xsl:value-of select="concat($backslash, '\\')"/>
        <xsl:call-template name="json-escape">
          <xsl:with-param name="text" select="substring($text, string-length($backslash) + 2)"/>
        </xsl:call-template>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>
</xsl:stylesheet>
