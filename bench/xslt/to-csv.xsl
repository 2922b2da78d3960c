<?xml version="1.0"?>
<!-- One CSV line per cross section and profile: where the cross section lies
     and its water elevation for that profile. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text" encoding="UTF-8"/>
  <xsl:strip-space elements="*"/>

  <xsl:template match="/">
    <xsl:text>Stream,Reach,Station,Interpolated,Profile,Alias,WaterElevation&#10;</xsl:text>
    <xsl:apply-templates select="RIZ2ARO/CrossSections/CrossSection"/>
  </xsl:template>

  <xsl:template match="CrossSection">
    <xsl:variable name="where" select="concat(StreamID, ',', ReachID, ',', Station, ',', Interp)"/>
    <xsl:for-each select="WaterElevations/WaterElevation">
      <xsl:variable name="id" select="@ProfileID"/>
      <xsl:value-of select="concat($where, ',', $id, ',',
                            /RIZ2ARO/Header/Profiles/Profile[@ID = $id]/@Alias, ',',
                            normalize-space(@Value), '&#10;')"/>
    </xsl:for-each>
  </xsl:template>
</xsl:stylesheet>
