<?xml version="1.0"?>
<!-- A station table: per cross section its place, banks, the lowest point of
     its surface line, and per profile the water level and fastest velocity. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="xml" encoding="UTF-8" indent="no"/>
  <xsl:strip-space elements="*"/>

  <xsl:template match="/">
    <Stations units="{RIZ2ARO/Header/MapUnits}">
      <xsl:apply-templates select="RIZ2ARO/CrossSections/CrossSection"/>
    </Stations>
  </xsl:template>

  <xsl:template match="CrossSection">
    <xsl:variable name="section" select="."/>
    <Station stream="{StreamID}" reach="{ReachID}" at="{Station}" interpolated="{Interp}">
      <Banks left="{normalize-space(BankPositions/@LeftBank)}"
             right="{normalize-space(BankPositions/@RightBank)}"/>
      <xsl:for-each select="SurfaceLine/Part/Point">
        <xsl:sort select="@Z" data-type="number"/>
        <xsl:if test="position() = 1">
          <Thalweg x="{@X}" y="{@Y}" z="{@Z}" points="{last()}"/>
        </xsl:if>
      </xsl:for-each>
      <xsl:for-each select="WaterElevations/WaterElevation">
        <xsl:variable name="id" select="@ProfileID"/>
        <Level profile="{$id}" elevation="{normalize-space(@Value)}">
          <xsl:for-each select="$section/Velocities/VelocityValues[@ProfileID = $id]/Velocity">
            <xsl:sort select="@V" data-type="number" order="descending"/>
            <xsl:if test="position() = 1">
              <xsl:attribute name="fastest"><xsl:value-of select="@V"/></xsl:attribute>
            </xsl:if>
          </xsl:for-each>
        </Level>
      </xsl:for-each>
    </Station>
  </xsl:template>
</xsl:stylesheet>
