<?xml version="1.0" encoding="UTF-8"?>
<!--
  The price-update script of a sale view, made from its sale record document: one call per record with its
  base price and the price display settings, and one per option of its multi-record-link columns with the
  option's ids, own price, price difference and choice. The page sets the variables of the Record template
  (the affixes already escaped for a script string); the script holds those, the instance id, invariant
  prices and ids, never record text. The caller removes its tabs and line breaks.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="text" encoding="UTF-8"/>

  <xsl:template match="/">
    <xsl:apply-templates select="FormTemplate/Records/Record"/>
  </xsl:template>

  <xsl:template match="Record">
    <xsl:variable name="InstanceId">0</xsl:variable>
    <xsl:variable name="NumericFormatType">0</xsl:variable>
    <xsl:variable name="PricePrefix"/>
    <xsl:variable name="PriceSuffix"/>
    <xsl:variable name="PositivePrefix"/>
    <xsl:variable name="PositiveSuffix"/>
    <xsl:variable name="NegativePrefix">-</xsl:variable>
    <xsl:variable name="NegativeSuffix"/>
    <xsl:variable name="Instance" select="number($InstanceId)"/>
    <xsl:variable name="Row" select="position()"/>
    <xsl:text>wqSaleViewRecord(</xsl:text>
    <xsl:value-of select="$Instance"/>
    <xsl:text>,</xsl:text>
    <xsl:value-of select="$Row"/>
    <xsl:text>,</xsl:text>
    <xsl:call-template name="Amount">
      <xsl:with-param name="Value" select="@BasePrice"/>
    </xsl:call-template>
    <xsl:text>,</xsl:text>
    <xsl:value-of select="number($NumericFormatType)"/>
    <xsl:text>,'</xsl:text>
    <xsl:value-of select="$PricePrefix"/>
    <xsl:text>','</xsl:text>
    <xsl:value-of select="$PriceSuffix"/>
    <xsl:text>','</xsl:text>
    <xsl:value-of select="$PositivePrefix"/>
    <xsl:text>','</xsl:text>
    <xsl:value-of select="$PositiveSuffix"/>
    <xsl:text>','</xsl:text>
    <xsl:value-of select="$NegativePrefix"/>
    <xsl:text>','</xsl:text>
    <xsl:value-of select="$NegativeSuffix"/>
    <xsl:text>',</xsl:text>
    <xsl:value-of select="number(@OptionOutOfStock = '1')"/>
    <xsl:text>);</xsl:text>
    <xsl:for-each select="Field/FormLink">
      <xsl:text>wqSaleViewOption(</xsl:text>
      <xsl:value-of select="$Instance"/>
      <xsl:text>,</xsl:text>
      <xsl:value-of select="$Row"/>
      <xsl:text>,</xsl:text>
      <xsl:value-of select="number(../@FormTemplateFieldId)"/>
      <xsl:text>,</xsl:text>
      <xsl:value-of select="number(@FormId)"/>
      <xsl:text>,</xsl:text>
      <xsl:value-of select="number(@RecordId)"/>
      <xsl:text>,</xsl:text>
      <xsl:call-template name="Amount">
        <xsl:with-param name="Value" select="@BasePrice"/>
      </xsl:call-template>
      <xsl:text>,</xsl:text>
      <xsl:call-template name="Amount">
        <xsl:with-param name="Value" select="@Price"/>
      </xsl:call-template>
      <xsl:text>,</xsl:text>
      <xsl:value-of select="number(@Selected = '1')"/>
      <xsl:text>);</xsl:text>
    </xsl:for-each>
  </xsl:template>

  <!-- An invariant amount as a script number; 0 for none. -->
  <xsl:template name="Amount">
    <xsl:param name="Value"/>
    <xsl:choose>
      <xsl:when test="string(number($Value)) != 'NaN'">
        <xsl:value-of select="number($Value)"/>
      </xsl:when>
      <xsl:otherwise>0</xsl:otherwise>
    </xsl:choose>
  </xsl:template>
</xsl:stylesheet>
