<?xml version="1.0" encoding="UTF-8"?>
<!--
  Base of the stylesheet that turns the record document of an order item's options into the document the
  order item reads. GetSubQueryParams (by $InstanceId) is added at the end of each copy for the placement's
  sale-view descriptions, and its calls as xsl:attribute elements first inside the Record xsl:element.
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
      <xsl:copy-of select="@BasePrice|@OptionOutOfStock"/>
      <xsl:for-each select="Field">
        <Field FieldId="{@FormTemplateFieldId}">
          <xsl:copy-of select="@Show|@Type|@unformatted"/>
          <!-- the options as the sale record document has them: chosen, priced, in stock -->
          <xsl:for-each select="FormLink">
            <FormLink>
              <xsl:copy-of select="@FormId|@RecordId|@Price|@BasePrice|@Selected|@IgnoreQuantity|@Quantity"/>
              <xsl:for-each select="text()">
                <xsl:value-of select="."/>
              </xsl:for-each>
            </FormLink>
          </xsl:for-each>
          <xsl:for-each select="text()">
            <xsl:value-of select="."/>
          </xsl:for-each>
        </Field>
      </xsl:for-each>
    </xsl:element>
  </xsl:template>
</xsl:stylesheet>
