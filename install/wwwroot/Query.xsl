<?xml version="1.0" encoding="UTF-8"?>
<!--
  Base of the stylesheet that turns a query page's record document into the document views read.
  Each call adds, for this one query and placement:
  - one template per record-link or image column, matching Field[@FormTemplateFieldId='<id>'], that calls
    ImageField or one ProcessRL_ template per output (EmbedId 0 the column's own, then one per query-field
    embed), inserted before ProcessLink;
  - GetLinkParams and GetHoverParams (by $FieldId), inserted before ProcessLink;
  - GetSubQueryParams (by $InstanceId) at the end, and its calls as xsl:attribute elements first inside the
    Record xsl:element below.
  Record values only ever become text nodes and attribute values here: nothing is output unescaped.
  GetLinkParams and GetHoverParams are called with the Field as context for a column's own link, and with
  the FormLink's Embed as context for the link of one linked record; their selects start at the Record
  (ancestor-or-self::Record[1]), so both contexts find the record's columns and implicit parameters.
-->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="xml" encoding="UTF-8" omit-xml-declaration="yes"/>

  <!-- Price affixes of the sale views (set by the stylesheets that extend this one). -->
  <xsl:variable name="PositivePrefix" select="''"/>
  <xsl:variable name="PositiveSuffix" select="''"/>
  <xsl:variable name="NegativePrefix" select="'-'"/>
  <xsl:variable name="NegativeSuffix" select="''"/>

  <xsl:template match="/">
    <xsl:apply-templates select="FormTemplate"/>
  </xsl:template>

  <xsl:template match="FormTemplate">
    <FormTemplate>
      <xsl:copy-of select="@QxXString"/>
      <Records>
        <xsl:apply-templates select="Records/Record"/>
        <xsl:copy-of select="Records/Categories"/>
      </Records>
      <xsl:copy-of select="Titles"/>
      <xsl:apply-templates select="Totals"/>
    </FormTemplate>
  </xsl:template>

  <xsl:template match="Record">
    <xsl:element name="Record">
      <xsl:attribute name="ParameterString">
        <xsl:value-of select="@ParameterString"/>
      </xsl:attribute>
      <xsl:apply-templates select="Field" mode="Output"/>
      <xsl:copy-of select="Categories"/>
    </xsl:element>
  </xsl:template>

  <!-- The output Field: its query field id, the attributes readers use, then its content. -->
  <xsl:template match="Field" mode="Output">
    <Field FieldId="{@FormTemplateFieldId}">
      <xsl:copy-of select="@Show|@Type|@unformatted|@recordparams"/>
      <xsl:apply-templates select="."/>
      <xsl:copy-of select="Categories"/>
    </Field>
  </xsl:template>

  <!-- A column without a template of its own: its value, linked when the column links or has an Ajax hover. -->
  <xsl:template match="Field">
    <xsl:choose>
      <xsl:when test="(@LinkType and @LinkType != '2') or @HoverType = '6'">
        <xsl:call-template name="ProcessLink"/>
      </xsl:when>
      <xsl:otherwise>
        <xsl:call-template name="FieldValue">
          <xsl:with-param name="Field" select="."/>
        </xsl:call-template>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <xsl:template name="FieldValue">
    <xsl:param name="Field" select="ancestor-or-self::Field[1]"/>
    <xsl:choose>
      <xsl:when test="$Field/@Type = 'dhtml'">
        <RichText>
          <xsl:for-each select="$Field/text()">
            <xsl:value-of select="."/>
          </xsl:for-each>
        </RichText>
      </xsl:when>
      <xsl:otherwise>
        <xsl:for-each select="$Field/text()">
          <xsl:value-of select="."/>
        </xsl:for-each>
      </xsl:otherwise>
    </xsl:choose>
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

  <!-- The handler of an Ajax transition; the page signs it afterwards. -->
  <xsl:template name="AjaxHandler">
    <xsl:param name="Params"/>
    <xsl:value-of select="concat('wqAjaxTransition(event, ', &quot;'&quot;, $Params, &quot;'&quot;, '); return false;')"/>
  </xsl:template>

  <!--
    The link of the context (a Field, or the Embed of one linked record) around Content (the value when not
    given): an a element with href ("../<id>/" for a page id) and the link parameters as query string, target,
    rel and title; an Ajax link as onclick, an Ajax hover as onmouseover.
  -->
  <xsl:template name="ProcessLink">
    <xsl:param name="Content">
      <xsl:call-template name="FieldValue"/>
    </xsl:param>
    <xsl:variable name="f" select="ancestor-or-self::Field[1]"/>
    <xsl:variable name="linkType" select="string($f/@LinkType)"/>
    <xsl:variable name="hoverType" select="string($f/@HoverType)"/>
    <xsl:variable name="links" select="$linkType != '' and $linkType != '2'"/>
    <xsl:variable name="ajaxHover" select="$hoverType = '6'"/>
    <xsl:choose>
      <xsl:when test="$links or $ajaxHover">
        <xsl:variable name="linkParams">
          <xsl:if test="$links">
            <xsl:call-template name="TrimParams">
              <xsl:with-param name="Params">
                <xsl:call-template name="GetLinkParams">
                  <xsl:with-param name="FieldId" select="$f/@FormTemplateFieldId"/>
                </xsl:call-template>
              </xsl:with-param>
            </xsl:call-template>
          </xsl:if>
        </xsl:variable>
        <a>
          <xsl:choose>
            <xsl:when test="$linkType = '6'">
              <xsl:attribute name="href">#</xsl:attribute>
              <xsl:attribute name="onclick">
                <xsl:call-template name="AjaxHandler">
                  <xsl:with-param name="Params" select="string($linkParams)"/>
                </xsl:call-template>
              </xsl:attribute>
            </xsl:when>
            <xsl:when test="$links">
              <xsl:variable name="target" select="string($f/@LinkTarget)"/>
              <xsl:variable name="base">
                <xsl:choose>
                  <xsl:when test="$target != '' and translate($target, '0123456789', '') = ''">
                    <xsl:value-of select="concat('../', $target, '/')"/>
                  </xsl:when>
                  <xsl:otherwise>
                    <xsl:value-of select="$target"/>
                  </xsl:otherwise>
                </xsl:choose>
              </xsl:variable>
              <xsl:attribute name="href">
                <xsl:value-of select="$base"/>
                <xsl:if test="string($linkParams) != ''">
                  <xsl:choose>
                    <xsl:when test="contains($base, '?')">&amp;</xsl:when>
                    <xsl:otherwise>?</xsl:otherwise>
                  </xsl:choose>
                  <xsl:value-of select="$linkParams"/>
                </xsl:if>
              </xsl:attribute>
              <xsl:if test="$f/@NewWindow = '1'">
                <xsl:attribute name="target">_blank</xsl:attribute>
              </xsl:if>
            </xsl:when>
          </xsl:choose>
          <xsl:if test="$links and string($f/@LinkRel) != ''">
            <xsl:attribute name="rel">
              <xsl:value-of select="$f/@LinkRel"/>
            </xsl:attribute>
          </xsl:if>
          <xsl:if test="$links and string($f/@LinkTitleFieldId) != '' and $f/@LinkTitleFieldId != '0'">
            <xsl:variable name="title" select="$f/../Field[@FormTemplateFieldId = $f/@LinkTitleFieldId][1]"/>
            <xsl:if test="$title">
              <xsl:attribute name="title">
                <xsl:for-each select="$title/text()">
                  <xsl:value-of select="."/>
                </xsl:for-each>
              </xsl:attribute>
            </xsl:if>
          </xsl:if>
          <xsl:if test="$ajaxHover">
            <xsl:attribute name="onmouseover">
              <xsl:call-template name="AjaxHandler">
                <xsl:with-param name="Params">
                  <xsl:call-template name="TrimParams">
                    <xsl:with-param name="Params">
                      <xsl:call-template name="GetHoverParams">
                        <xsl:with-param name="FieldId" select="$f/@FormTemplateFieldId"/>
                      </xsl:call-template>
                    </xsl:with-param>
                  </xsl:call-template>
                </xsl:with-param>
              </xsl:call-template>
            </xsl:attribute>
          </xsl:if>
          <xsl:copy-of select="$Content"/>
        </a>
      </xsl:when>
      <xsl:otherwise>
        <xsl:copy-of select="$Content"/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!--
    The parameters of a column that passes all of them: for one linked record its own ParameterString, else
    the record's parameter string; each followed by "&".
  -->
  <xsl:template name="GetDefaultLinkParams">
    <xsl:param name="FieldId"/>
    <xsl:choose>
      <xsl:when test="self::Embed and string(../@ParameterString) != ''">
        <xsl:value-of select="../@ParameterString"/>
        <xsl:text>&amp;</xsl:text>
      </xsl:when>
      <xsl:when test="string(ancestor-or-self::Record[1]/@ParameterString) != ''">
        <xsl:value-of select="ancestor-or-self::Record[1]/@ParameterString"/>
        <xsl:text>&amp;</xsl:text>
      </xsl:when>
    </xsl:choose>
  </xsl:template>

  <!-- An image column: F0 width, F1 height, F2 swap image, F3 alt text, F4 overlay, F5 title, F6 overlay display. -->
  <xsl:template name="ImageField">
    <xsl:param name="F0"/>
    <xsl:param name="F1"/>
    <xsl:param name="F2"/>
    <xsl:param name="F3"/>
    <xsl:param name="F4"/>
    <xsl:param name="F5"/>
    <xsl:param name="F6"/>
    <xsl:variable name="src">
      <xsl:for-each select="text()">
        <xsl:value-of select="."/>
      </xsl:for-each>
    </xsl:variable>
    <xsl:if test="string($src) != ''">
      <xsl:call-template name="ProcessLink">
        <xsl:with-param name="Content">
          <img src="{$src}" alt="{$F3}">
            <xsl:if test="string($F0) != ''">
              <xsl:attribute name="width"><xsl:value-of select="$F0"/></xsl:attribute>
            </xsl:if>
            <xsl:if test="string($F1) != ''">
              <xsl:attribute name="height"><xsl:value-of select="$F1"/></xsl:attribute>
            </xsl:if>
            <xsl:if test="string($F5) != ''">
              <xsl:attribute name="title"><xsl:value-of select="$F5"/></xsl:attribute>
            </xsl:if>
            <xsl:if test="string($F2) != ''">
              <xsl:attribute name="data-swap"><xsl:value-of select="$F2"/></xsl:attribute>
            </xsl:if>
          </img>
          <xsl:if test="string($F4) != '' and string($F6) != '0'">
            <img class="wqOverlay" src="{$F4}" alt=""/>
          </xsl:if>
        </xsl:with-param>
      </xsl:call-template>
    </xsl:if>
  </xsl:template>

  <xsl:template name="Divider">
    <xsl:param name="Divider"/>
    <xsl:choose>
      <xsl:when test="$Divider = 'br'">
        <br/>
      </xsl:when>
      <xsl:otherwise>
        <xsl:value-of select="$Divider"/>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>

  <!-- The name of the request parameter of an input of the column: Field_<id>, with _<embed id> for an embed. -->
  <xsl:template name="InputName">
    <xsl:param name="EmbedId"/>
    <xsl:value-of select="concat('Field_', ancestor-or-self::Field[1]/@FormTemplateFieldId)"/>
    <xsl:if test="$EmbedId != '0'">
      <xsl:value-of select="concat('_', $EmbedId)"/>
    </xsl:if>
  </xsl:template>

  <!-- An option's price, when the price display type shows prices. -->
  <xsl:template name="ProcessRL_Price">
    <xsl:param name="Price" select="@Price"/>
    <xsl:param name="EP_12" select="'1'"/>
    <!-- The affixes a sale view sets here (as text) for its own copy. -->
    <xsl:variable name="PositivePrefix"/>
    <xsl:variable name="PositiveSuffix"/>
    <xsl:variable name="NegativePrefix">-</xsl:variable>
    <xsl:variable name="NegativeSuffix"/>
    <xsl:if test="$EP_12 != '0' and string(number($Price)) != 'NaN' and number($Price) != 0">
      <xsl:text> </xsl:text>
      <span class="wqPrice">
        <xsl:choose>
          <xsl:when test="number($Price) &lt; 0">
            <xsl:value-of select="concat($NegativePrefix, format-number(-number($Price), '0.00'), $NegativeSuffix)"/>
          </xsl:when>
          <xsl:otherwise>
            <xsl:value-of select="concat($PositivePrefix, format-number(number($Price), '0.00'), $PositiveSuffix)"/>
          </xsl:otherwise>
        </xsl:choose>
      </span>
    </xsl:if>
  </xsl:template>

  <!-- One output of a record-link column as links: the embed's value of each linked record, linked. -->
  <xsl:template name="ProcessRL_Links">
    <xsl:param name="EmbedId" select="'0'"/>
    <xsl:param name="Divider"/>
    <Embed Id="{$EmbedId}">
      <xsl:for-each select="FormLink/Embed[@Id = $EmbedId]">
        <xsl:if test="position() &gt; 1">
          <xsl:call-template name="Divider">
            <xsl:with-param name="Divider" select="$Divider"/>
          </xsl:call-template>
        </xsl:if>
        <xsl:call-template name="ProcessLink">
          <xsl:with-param name="Content" select="string(.)"/>
        </xsl:call-template>
      </xsl:for-each>
    </Embed>
  </xsl:template>

  <xsl:template name="ProcessRL_Inputs">
    <xsl:param name="EmbedId"/>
    <xsl:param name="Divider"/>
    <xsl:param name="EP_12"/>
    <xsl:param name="InputType"/>
    <xsl:variable name="name">
      <xsl:call-template name="InputName">
        <xsl:with-param name="EmbedId" select="$EmbedId"/>
      </xsl:call-template>
    </xsl:variable>
    <Embed Id="{$EmbedId}">
      <xsl:for-each select="FormLink">
        <xsl:if test="position() &gt; 1">
          <xsl:call-template name="Divider">
            <xsl:with-param name="Divider" select="$Divider"/>
          </xsl:call-template>
        </xsl:if>
        <label>
          <input type="{$InputType}" name="{$name}" value="{concat(@FormId, '_', @RecordId)}">
            <xsl:if test="@Selected = '1'">
              <xsl:attribute name="checked">checked</xsl:attribute>
            </xsl:if>
          </input>
          <xsl:value-of select="Embed[@Id = $EmbedId]"/>
          <xsl:call-template name="ProcessRL_Price">
            <xsl:with-param name="EP_12" select="$EP_12"/>
          </xsl:call-template>
        </label>
      </xsl:for-each>
    </Embed>
  </xsl:template>

  <xsl:template name="ProcessRL_Checkboxes">
    <xsl:param name="EmbedId" select="'0'"/>
    <xsl:param name="Divider"/>
    <xsl:param name="EP_12" select="'1'"/>
    <xsl:call-template name="ProcessRL_Inputs">
      <xsl:with-param name="EmbedId" select="$EmbedId"/>
      <xsl:with-param name="Divider" select="$Divider"/>
      <xsl:with-param name="EP_12" select="$EP_12"/>
      <xsl:with-param name="InputType" select="'checkbox'"/>
    </xsl:call-template>
  </xsl:template>

  <xsl:template name="ProcessRL_Radios">
    <xsl:param name="EmbedId" select="'0'"/>
    <xsl:param name="Divider"/>
    <xsl:param name="EP_12" select="'1'"/>
    <xsl:call-template name="ProcessRL_Inputs">
      <xsl:with-param name="EmbedId" select="$EmbedId"/>
      <xsl:with-param name="Divider" select="$Divider"/>
      <xsl:with-param name="EP_12" select="$EP_12"/>
      <xsl:with-param name="InputType" select="'radio'"/>
    </xsl:call-template>
  </xsl:template>

  <xsl:template name="ProcessRL_Ddl">
    <xsl:param name="EmbedId" select="'0'"/>
    <xsl:param name="EP_12" select="'1'"/>
    <xsl:variable name="name">
      <xsl:call-template name="InputName">
        <xsl:with-param name="EmbedId" select="$EmbedId"/>
      </xsl:call-template>
    </xsl:variable>
    <Embed Id="{$EmbedId}">
      <select name="{$name}">
        <xsl:for-each select="FormLink">
          <option value="{concat(@FormId, '_', @RecordId)}">
            <xsl:if test="@Selected = '1'">
              <xsl:attribute name="selected">selected</xsl:attribute>
            </xsl:if>
            <xsl:value-of select="Embed[@Id = $EmbedId]"/>
            <xsl:call-template name="ProcessRL_Price">
              <xsl:with-param name="EP_12" select="$EP_12"/>
            </xsl:call-template>
          </option>
        </xsl:for-each>
      </select>
    </Embed>
  </xsl:template>

  <xsl:template match="Totals">
    <Totals>
      <xsl:for-each select="Total">
        <Total FieldId="{@FormTemplateFieldId}">
          <xsl:copy-of select="@Show|@Type"/>
          <xsl:value-of select="."/>
        </Total>
      </xsl:for-each>
    </Totals>
  </xsl:template>
</xsl:stylesheet>
