<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="text"/>
<xsl:template match="/">
<xsl:value-of select="report/title"/>
<xsl:for-each select="report/section">
<xsl:text>&#10;</xsl:text><xsl:value-of select="concat(@id, ' ', ., ' (', @status, ')')"/>
</xsl:for-each>
<xsl:text>&#10;by id: </xsl:text><xsl:value-of select="id('s2')"/>
</xsl:template>
</xsl:stylesheet>
