<?xml version="1.0" encoding="UTF-8"?>
<!--
  Base of the stylesheet with which a query page finds the record a friendly URL names. Each output Field gets
  its query field id and a Target: for a column that links to a page, "../<page id>/?" followed by its link
  parameters (less the last "&"); otherwise "". Only such internal targets are taken by the resolver.
  GetLinkParams and GetHoverParams (by $FieldId) are added at the end of each copy.
  Record values only ever become text nodes and attribute values here.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="xml" encoding="UTF-8" omit-xml-declaration="yes"/>

  <xsl:template match="/">
    <FormTemplate>
      <Records>
        <xsl:apply-templates select="FormTemplate/Records/Record"/>
      </Records>
    </FormTemplate>
  </xsl:template>

  <xsl:template match="Record">
    <xsl:element name="Record">
      <xsl:attribute name="ParameterString">
        <xsl:value-of select="@ParameterString"/>
      </xsl:attribute>
      <xsl:for-each select="Field">
        <Field FieldId="{@FormTemplateFieldId}">
          <xsl:attribute name="Target">
            <xsl:call-template name="Target"/>
          </xsl:attribute>
          <xsl:for-each select="text()">
            <xsl:value-of select="."/>
          </xsl:for-each>
        </Field>
      </xsl:for-each>
    </xsl:element>
  </xsl:template>

  <!-- The page a Field links to with its parameters; "" for no page link. -->
  <xsl:template name="Target">
    <xsl:variable name="linkType" select="string(@LinkType)"/>
    <xsl:variable name="target" select="string(@LinkTarget)"/>
    <xsl:if test="$linkType != '' and $linkType != '2' and $linkType != '6' and $target != ''
                  and translate($target, '0123456789', '') = ''">
      <xsl:value-of select="concat('../', $target, '/?')"/>
      <xsl:call-template name="TrimParams">
        <xsl:with-param name="Params">
          <xsl:call-template name="GetLinkParams">
            <xsl:with-param name="FieldId" select="@FormTemplateFieldId"/>
          </xsl:call-template>
        </xsl:with-param>
      </xsl:call-template>
    </xsl:if>
  </xsl:template>

  <!-- A parameter text less its last "&". -->
  <xsl:template name="TrimParams">
    <xsl:param name="Params"/>
    <xsl:choose>
      <xsl:when test="substring($Params, string-length($Params)) = '&amp;'">
        <xsl:value-of select="substring($Params, 1, string-length($Params) - 1)"/>
      </xsl:when>
      <xsl:otherwise>
        <xsl:value-of select="$Params"/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- The parameters of a column without chosen ones: the record's own. -->
  <xsl:template name="GetDefaultLinkParams">
    <xsl:param name="FieldId"/>
    <xsl:if test="string(ancestor-or-self::Record[1]/@ParameterString) != ''">
      <xsl:value-of select="ancestor-or-self::Record[1]/@ParameterString"/>
      <xsl:text>&amp;</xsl:text>
    </xsl:if>
  </xsl:template>
</xsl:stylesheet>
