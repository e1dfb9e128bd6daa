#pragma once
// The items embedded in texts. A tag "&lt;#Embed.<major>.<minor>[/<options>][:<rest>]#&gt;" names
// the kind of item (major), one id it needs (minor) and options; an item with settings of its own
// has an embed row (`textembed`) with typed properties (`textembedproperty`), and its tag's options
// start with the marker "[wqEmbedId<n>]". One manager per Texts object, configured with the visit's
// IUtility; it keeps nothing else, every call reads the database afresh.
//
// SyncTextEmbeds brings a text's rows in line with the markers in its three versions (and in the
// local contents nested in them, at most 11 levels deep): a marker of a row of another text gets a
// copy of that row of its own, but only when that text is the one this text was copied from or
// lies in a feature whose page the saving user may view; any other foreign marker is treated as
// one whose row is gone. Rows no marker names are deleted with their properties.

#include "core/common/Manager.h"
#include "platform/automation/Dictionary.h"
#include "platform/xml/XmlDocument.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class RegExp;
class Recordset;
} // namespace wq::platform

namespace wq {

class Text;

enum TextEmbedMajorType : long {
    TextEmbedNone = -1,
    TextEmbedWidget = 0,
    TextEmbedNewSiteForm = 1,
    TextEmbedNewSite = 2,
    TextEmbedDeprecated1 = 3,
    TextEmbedQuenlowDeliverySuccess = 4,
    TextEmbedQuenlowDeliveryFail = 5,
    TextEmbedOrderPaymentSummary = 6,
    TextEmbedDeprecated2 = 7,
    TextEmbedDeprecated3 = 8,
    TextEmbedFormTemplatePager = 9,
    TextEmbedCoreFeature = 10,
    TextEmbedCoreSection = 11,
    TextEmbedQueryInstance = 12,
    TextEmbedInternalSearch = 13,
    TextEmbedQueryField = 14,
    TextEmbedQueryFieldPrompt = 15,
    TextEmbedSaleView = 16,
    TextEmbedQueryInputField = 17,
    TextEmbedQxXView = 18,
    TextEmbedCurrentFeature = 19,
    TextEmbedEditOrderItem = 20,
    TextEmbedFormInputBtn = 21,
    TextEmbedFormInputPrompt = 22,
    TextEmbedFormInputField = 23,
    TextEmbedQueryEmptyField = 24,
    TextEmbedLoggedInUser = 25,
    TextEmbedLoggedOutUser = 26,
    TextEmbedSearchView = 27,
    TextEmbedSatelliteSearch = 28,
    TextSiteLink = 29,
    TextEmbedStandaloneSearchView = 30,
    TextEmbedQueryRecordCount = 31,
    TextEmbedSaleViewField = 32,
    TextEmbedWqParam = 33,
    TextEmbedVisitor = 34,
    TextEmbedSearch = 35,
    TextEmbedLayoutElement = 36,
    TextEmbedDorrimetSearchForm = 37,
    TextEmbedDorrimetSearchResults = 38,
    TextEmbedSpecialLinkType = 39,
    TextEmbedQueryCookieValue = 40,
    TextEmbedTextSurface = 41,
    TextEmbedLoginLinkMode = 42,
    TextEmbedPager = 43,
    TextEmbedLocalContent = 44,
    TextEmbedPanelTitle = 45,
    TextEmbedPanelContent = 46,
    TextEmbedFormTable = 47,
};

enum TextEmbedSubMatchEnum : long {
    TextEmbedSubMatchOpening = 0,
    TextEmbedsubMatchMajor = 1,
    TextEmbedSubMatchSpacer1 = 2,
    TextEmbedSubMatchMinor = 3,
    TextEmbedSubMatchSpacer2 = 4,
    TextEmbedSubMatchOptions = 5,
    TextEmbedSubMatchClosing = 6,
};

enum TextEmbedPropertyTypeEnum : long {
    TextEmbedPropertyTypeOperator = 0,
    TextEmbedPropertyTypeCapitalize = 1,
    TextEmbedPropertyTypeRemoveSpaces = 2,
    TextEmbedPropertyAlwaysHidden = 3,
    TextEmbedPropertyTypeInputFormat = 4,
    TextEmbedPropertyTypeTargetQueryInstanceId = 5,
    TextEmbedPropertyTypeQueryTextFieldId = 6,
    TextEmbedPropertyTypeTableTextFieldId = 7,
    TextEmbedPropertyTypeNewlineIfNotEmpty = 8,
    TextEmbedPropertyTypePercentageAdjustment = 9,
    TextEmbedPropertyTypeQueryFieldFormat = 10,
    TextEmbedPropertyTypeHideIfNoOptions = 11,
    TextEmbedPropertyTypePriceDisplayType = 12,
    TextEmbedPropertyTypeFieldFormat = 13,
    TextEmbedPropertyTypeEditorToolbarState = 14,
    TextEmbedPropertyTypeLocalContent = 15,
    TextEmbedPropertyInitialState = 16,
    TextEmbedPropertyTypePairingId = 17,
    TextEmbedPropertyTypeLocalContent2 = 18,
    TextEmbedPropertyTypeField = 19,
    TextEmbedPropertyTypeFieldCompletetion = 20,
    TextEmbedPropertyTypeFieldCompletionParamType = 21,
};

enum EmbedValueType : long {
    EmbedValueInteger = 0,
    EmbedValueBoolean = 1,
    EmbedValueString = 2,
    EmbedValueDouble = 3,
    EmbedValueLongString = 4,
};

enum TextEmbedQueryFieldFormatTypeEnum : long {
    TextEmbedQueryFieldFormatText = 0,
    TextEmbedQueryFieldFormatCheckBoxMultiLine = 1,
    TextEmbedQueryFieldFormatCheckBoxSingleLine = 2,
    TextEmbedQueryFieldFormatRadioMultiLine = 3,
    TextEmbedQueryFieldFormatRadioSingleLine = 4,
    TextEmbedQueryFieldFormatDdl = 5,
};

enum TextEmbedFieldFormatTypeEnum : long {
    TextEmbedFieldFormatText = 0,
    TextEmbedFieldFormatCheckBoxMultiLine = 1,
    TextEmbedFieldFormatCheckBoxSingleLine = 2,
    TextEmbedFieldFormatRadioMultiLine = 3,
    TextEmbedFieldFormatRadioSingleLine = 4,
    TextEmbedFieldFormatDdl = 5,
    TextEmbedFieldFormatTextMultiLine = 6,
    TextEmbedFieldFormatDefault = 7,
};

enum TextEmbedPropertyEditorType : long {
    DdlTextEmbedPropertyEditor = 0,
    CheckBoxTextEmbedPropertyEditor = 1,
    QueryInstanceTextEmbedPropertyEditor = 2,
    TextBoxTextEmbedPropertyEditor = 3,
    DhtmlTextEmbedPropertyEditor = 4,
    ListBoxTextEmbedPropertyEditor = 5,
};

enum TextEmbedTextValidationTypeEnum : long {
    TextEmbedTextValidationNone = 0,
    TextEmbedTextValidationDouble = 1,
};

class TextEmbeds : public Manager {
public:
    // ---- markers (TextEmbeds.cpp)
    // "^(?:\[wqEmbedId(\d+)\])?(.*)$", not global: sub-match 0 the embed id, 1 the other options.
    std::shared_ptr<platform::RegExp> GetEmbedIdAndOptionsExp();
    // The embed id of the marker at the start of the options, 0 when there is none; otherOptions
    // (when given) receives the options behind it. Options with a line break give 0 and leave
    // otherOptions as it was.
    long GetEmbedIdFromOptions(std::string_view options, std::string* otherOptions = nullptr);
    // internal: the marker pattern text.
    static std::string GetEmbedMarkerExp() { return R"(\[wqEmbedId(\d+)\])"; }
    // internal: the property types whose long string holds HTML with embed tags.
    static std::string GetLongStringPropertyTypes() { return "15,18"; }
    // internal: whole textembed rows of the texts (a comma list of ids), of the major unless -1
    // (then by minor), of the minor unless -1.
    std::shared_ptr<platform::Recordset> GetTextEmbedsRs(std::string_view textIds, long major, long minor);
    // internal: brings the text's embed rows in line with its markers (see above); userId is the
    // saving user (0: none, foreign rows only from the text it was copied from).
    void SyncTextEmbeds(Text& text, long userId = 0);

    // ---- properties (EmbedProperties.cpp)
    // The properties of the embed (property type -> typed value); with textId >= 1 only when the
    // embed belongs to that text.
    platform::Dictionary GetEmbedPropertyDict(long embedId, long textId = 0);
    // The properties of the embed the options' marker names; empty without a marker.
    platform::Dictionary GetEmbedPropertyDictFromOptions(std::string_view options);
    // internal: the properties of the first row of (text, major, minor).
    platform::Dictionary GetEmbedPropertyDictByType(long textId, long major, long minor);
    // internal: the properties a form input field's options encode: {3, 4, 5}.
    platform::Dictionary GetFormFieldEmbedOptionsDict(std::string_view options);
    // internal: the properties a query field's options encode: {8} and, for currency, {9}.
    platform::Dictionary GetQueryFieldEmbedOptionsDict(std::string_view options, long primitiveType);
    // Stores the posted properties of one embed: (display name of a panel embed or "", the options
    // to write into the tag). Every posted value is checked before the first write: 13 naming the
    // property for one that does not convert, 5 for a string over 255 characters.
    std::array<std::string, 2> UpdateEmbed2(long textId, long majorType, long minorType, std::string_view options,
                                            const platform::XmlNodePtr& propertiesEl);
    // The old entry: changes nothing, "".
    std::string UpdateEmbed(long textId, long majorType, long minorType, std::string_view options,
                            const platform::XmlNodePtr& propertiesEl);

    // ---- the property editor's document (EmbedEditorDocuments.cpp)
    // "Properties" with one "Property" per editable property of the tag's kind (14, 17, 23, 45,
    // 46); any other kind gives the bare element. The values are those of the marker's row when it
    // belongs to the text, else the defaults (or what the options encode).
    platform::XmlDocumentPtr GetEmbedPropertyDom(long textId, long majorType, long minorType, std::string_view options);

private:
    struct SyncState;
    long CopyEmbedToText(Text& text, long embedId);
    bool EmbedBelongsToText(long textId, long embedId);
    // Whether a row of another text may be copied into the text for the saving user.
    bool MayCopyForeignEmbed(Text& text, long embedId, long userId);
    void ReplaceInTextColumns(long textId, std::string_view oldText, std::string_view newText);
    void ReplaceInEmbedLongString(long embedId, long propertyType, std::string_view oldText, std::string_view newText);
    void DeleteStaleEmbeds(long textId, const std::string& keptList);

    static EmbedValueType GetPropertyValueType(long propertyType);
    void SetEmbedProperty(long embedId, long propertyType, std::string_view value);
    bool EncodeEmbedOptions(long major, long minor, const platform::XmlNodePtr& propertiesEl, std::string& options);
    static std::string GetPostedPropertyValue(const platform::XmlNodePtr& propertiesEl, long propertyType,
                                              std::string_view defaultValue);
    void PairPanelEmbeds(long textId, long major, long minor, long embedId, const platform::XmlNodePtr& propertiesEl,
                         std::string_view value, std::string_view optionText, std::string_view postedValue);

    platform::XmlNodePtr AppendProperty(platform::XmlDocument& doc, const platform::XmlNodePtr& parent,
                                        long propertyType, long editorType, std::string_view prompt,
                                        const platform::Dictionary& values, std::string_view defaultValue,
                                        long validation = TextEmbedTextValidationNone);
    void AppendOptions(platform::XmlDocument& doc, const platform::XmlNodePtr& property,
                       std::initializer_list<std::string_view> pairs);
    platform::XmlNodePtr AppendOption(platform::XmlDocument& doc, const platform::XmlNodePtr& options,
                                      std::string_view value, std::string_view text);
    void AppendQueryFieldEmbedProperties(platform::XmlDocument& doc, const platform::XmlNodePtr& root, long textId,
                                         long minor, std::string_view options);
    void AppendFormFieldEmbedProperties(platform::XmlDocument& doc, const platform::XmlNodePtr& root, long textId,
                                        long minor, std::string_view options);
    // The text-field choice of a record link: of the target query (with the query choice first when
    // asked), or of the target form.
    void AppendLinkTextProperty(platform::XmlDocument& doc, const platform::XmlNodePtr& root,
                                const platform::Dictionary& values, long targetFormFeatureId, long targetQueryFeatureId,
                                bool withQueryChoice);
    void AppendLinkOptions(platform::XmlDocument& doc, const platform::XmlNodePtr& parent, long textId, long major,
                           long minor, const platform::Dictionary& values);
    void AppendQueryTextFieldOptions(platform::XmlDocument& doc, const platform::XmlNodePtr& property,
                                     long queryFeatureId);
    void AppendFormTextFieldOptions(platform::XmlDocument& doc, const platform::XmlNodePtr& property,
                                    long formFeatureId);
};

} // namespace wq
