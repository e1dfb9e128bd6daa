<?xml version="1.0" encoding="utf-8"?>
<!-- The site tree: the navigation's links as the nodes of the tree control. One Node per Link, nested as the links
     are: nodeid the link's id, url its target, Text its text, open "1" for a link marked open, remote "1" for a link
     whose children are not loaded yet, icon the sprite cell of its component in ComponentIcons.png. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="xml" encoding="utf-8" omit-xml-declaration="yes"/>

  <xsl:template match="/">
    <Tree>
      <xsl:apply-templates select="Navigation/Link"/>
    </Tree>
  </xsl:template>

  <xsl:template match="Link">
    <Node nodeid="{@LinkId}" url="{@Target}">
      <xsl:if test="@Open = 'true'">
        <xsl:attribute name="open">1</xsl:attribute>
      </xsl:if>
      <xsl:if test="@HasChildren = '-1' and not(Link)">
        <xsl:attribute name="remote">1</xsl:attribute>
      </xsl:if>
      <xsl:attribute name="icon">
        <xsl:call-template name="Icon">
          <xsl:with-param name="componentId" select="@ComponentId"/>
        </xsl:call-template>
      </xsl:attribute>
      <Text><xsl:for-each select="text()"><xsl:value-of select="."/></xsl:for-each></Text>
      <xsl:apply-templates select="Link"/>
    </Node>
  </xsl:template>

  <!-- The sprite cell "column,row" of a component (cells of 16 x 22 pixels); a page by default. -->
  <xsl:template name="Icon">
    <xsl:param name="componentId"/>
    <xsl:choose>
      <xsl:when test="$componentId = 500">1,0</xsl:when>
      <xsl:when test="$componentId = 100">2,0</xsl:when>
      <xsl:when test="$componentId = 900">3,0</xsl:when>
      <xsl:when test="$componentId = 600 or $componentId = 2900 or $componentId = 4100">0,1</xsl:when>
      <xsl:when test="$componentId = 800">1,1</xsl:when>
      <xsl:when test="$componentId = 1000">2,1</xsl:when>
      <xsl:when test="$componentId = 1100 or $componentId = 1200">3,1</xsl:when>
      <xsl:otherwise>0,0</xsl:otherwise>
    </xsl:choose>
  </xsl:template>
</xsl:stylesheet>
