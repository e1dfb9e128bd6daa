#pragma once
// The one entry point through which the page turns stored texts into HTML. Every page object owns one
// (WqClass::TextFormatterObject makes it on first use and binds it with Configure): it chooses the formatter for a
// purpose or a text's type, builds the parameter object that carries the page's query parameters into the embeds,
// runs the formatter and shuts it down again; it answers query-file requests (the RSS and vCard files of views),
// finds the embed tags of a text and renders a few shared HTML pieces.
//
// Every operation needs the page object: before Configure (and after ShutDown) they raise 91. Every formatter,
// builder and parameter object an operation makes lives only for that call and is shut down before it returns;
// errors of the formatters and of the core objects are not caught here. Formatters, widgets and builders come from
// the formatter factory (FormatterFactory), which a test may replace. The members are virtual so that a double can
// stand in for the whole facade (WqClass::SetTextFormatterFactory).
//
// Embed tags: "<#Embed." or "&lt;#Embed.", the major, "." and the minor, optionally "/" and options (no ":" or
// "#", "&#35;" standing for "#"), optionally ":" and an ignored caption, then "#" and ">" or "&gt;". The matches
// give three groups: major, minor, options ("" when absent).

#include "page/text/EmbedParam.h"
#include "page/text/FormatterFactory.h"
#include "page/wqclass/CallStack.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Variant.h"
#include "platform/regexp/MatchCollection.h"
#include "platform/xml/XmlDocument.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq {
class Feature;
class Order;
class OrderItem;
class Text;
class formTemplate;
class FormTemplateInstance;
class FormTemplateView;
class QueryOutputPage;
class PageData;
class wqFormField;
} // namespace wq

namespace wq::page {

class WqClass;
class IFilterOptionSource;
class FilterLevel2;

class TextFormatter {
public:
    TextFormatter();
    TextFormatter(const TextFormatter&) = delete;
    TextFormatter& operator=(const TextFormatter&) = delete;
    virtual ~TextFormatter();

    // ---- binding
    virtual void Configure(WqClass& page);
    // Drops the page object and the query call stack; also run on release.
    virtual void ShutDown();
    // The stack of the placed queries being rendered ("Q" and the instance id), for the views' call-stack text.
    virtual CallStack& QueryCallStack();
    // The factory of formatters, widgets and builders (the page library's own until a test sets another).
    FormatterFactory& Formatters() { return *factory_; }
    void SetFormatterFactory(std::shared_ptr<FormatterFactory> factory) { factory_ = std::move(factory); }

    // ---- query files
    // The view's RSS document (first page only) written to the response.
    virtual void ResponseStreamRssFile(long viewId, std::string_view generatingUrl,
                                       std::string_view generatingParameterString, std::string_view rssUrl);
    // The view's vCard file sent as a download.
    virtual void ResponseStreamVCardFile(long viewFeatureId, long instanceId = 0,
                                         std::string_view parameterString = {});
    // "<pre>", the view's vCard text HTML-encoded, "</pre>".
    virtual std::string GetVCardFileStr(long viewFeatureId);
    // True when the path is a query file of a view placed by its instance and was answered (RSS file, vCard
    // download, nothing for the other view types); False, with nothing written, when it is not, when the
    // instance's view or the view's query do not match.
    virtual bool HandleQueryFileRequest(std::string_view path);

    // ---- formatting
    // The published text of the feature's sub-text, formatted by the formatter of its text type (the standard
    // formatter for the types without one of their own) with the parameter string as the parent string.
    virtual std::string GetFeatureTextHtml(std::shared_ptr<Feature> feature, long subFeatureId,
                                           std::string_view parameterString,
                                           std::shared_ptr<platform::Object> helper = nullptr);
    // FormatStandardText2 with the page's full query string.
    virtual std::string FormatStandardText(std::string_view text);
    // The text through a fresh standard formatter (text id 0). paramStr: an array of rows (each an array of the
    // kind, 0 parent or 1 form record, and the text; a later row of a kind wins, other kinds are ignored), or any
    // other value, whose text is the parent parameter string.
    virtual std::string FormatStandardText2(std::string_view text, const platform::Variant& paramStr);
    virtual std::string FormatOrderPaymentSummaryText(long textId, std::string_view text,
                                                      std::shared_ptr<Feature> feature, std::shared_ptr<Order> order);
    // The formatter may hand back another feature object: the caller's reference is taken back from it.
    virtual std::string FormatFeatureCoreText(long textId, std::string_view text, std::shared_ptr<Feature>& feature);
    virtual std::string FormatSectionCoreText(long textId, std::string_view text, std::shared_ptr<Feature> feature);
    // The basket feature's text for editing one basket item (text id 0, the page's full query string).
    virtual std::string FormatEditCartItemText(std::string_view text, std::shared_ptr<Feature> cartFeature,
                                               std::shared_ptr<OrderItem> cartItem);
    virtual std::string FormatQuenlowDelSuccessText(long textId, std::string_view text,
                                                    std::shared_ptr<Feature> feature, std::shared_ptr<Order> order,
                                                    std::shared_ptr<OrderItem> orderItem);
    virtual std::string FormatQuenlowDelFailText(long textId, std::string_view text,
                                                 std::shared_ptr<OrderItem> orderItem);
    // "" for an empty text, without making the formatter.
    virtual std::string FormatQxXViewText(long textId, std::string_view text, long queryFeatureId, bool flag);
    // A fresh standard formatter, configured with the page, formats the text and is shut down.
    virtual std::string FormatWithStandardFormatter(long textId, std::string_view text, EmbedParam& paramObj);
    // A parameter object whose parent string is the text.
    virtual EmbedParam CreateEmbedParam(std::string_view parentParamStr);
    // The search form of a search view feature (component 3100) with the extra search ids; "" for any other.
    virtual std::string GetSearchViewHtml(long featureId, std::string_view additionalSearchIds);
    virtual std::string FormatCustomView(formTemplate& formTemplate, FormTemplateInstance* instance,
                                         Feature& templateFeature, QueryOutputPage& outputPage, EmbedParam& paramObj,
                                         FormTemplateView* view);
    virtual std::string FormatSaleView(formTemplate& formTemplate, FormTemplateInstance* instance,
                                       Feature& templateFeature, QueryOutputPage& outputPage, EmbedParam& paramObj,
                                       FormTemplateView* view);
    // The pager feature's text framing `text` (the records), its page links made of linkPrefix and a first record.
    virtual std::string FormatPagerText(std::shared_ptr<Feature> pagerFeature, PageData& pageData,
                                        std::string_view text, EmbedParam& paramObj, std::string_view linkPrefix);
    // The published text of the feature's sub-text (text id 0 when there is none).
    virtual std::shared_ptr<Text> GetFeatureText(long featureId, long subFeatureId);

    // ---- embed tags
    // Every embed tag of the text, in text order.
    virtual platform::MatchCollection GetEmbedTags(std::string_view text);
    // The tags of the majors: "\d+" or numbers joined by "|"; anything else raises 5.
    virtual platform::MatchCollection GetEmbedTagsByMajor(std::string_view text, std::string_view major);
    // The marker "wqStyleCacheId" inside HTML tags replaced by the id (every marker of a tag); text outside tags
    // keeps it.
    virtual std::string ReplaceStyleCacheId(std::string_view text, long cacheId);

    // ---- shared pieces
    // An input element of the type and value with the class and its mouse-over class; the id (as id and name),
    // onclick and style only when given. The texts are inserted unchanged.
    virtual std::string GetButton(std::string_view id, std::string_view type, std::string_view value,
                                  std::string_view onclick, std::string_view className, std::string_view overClassName,
                                  std::string_view style);
    // One field of a query result record: its embed child of the id (else that of id 0, else the field itself);
    // a rich-text value through the standard formatter, else the child nodes' XML, a text child and an "a" child's
    // content wrapped in a span of the style when one is given; line feeds become "<br />".
    virtual std::string GetQueryFieldElHtml(const platform::XmlNode& fieldEl, long embedId, bool richText,
                                            EmbedParam* paramObj, platform::XmlDocument* ownerDocument,
                                            std::string_view style);
    // The same field as text: the chosen element's text content (an only link's content), a rich-text value as its
    // plain text; no markup and no "<br />". What feeds and contact cards carry.
    virtual std::string GetQueryFieldElText(const platform::XmlNode& fieldEl, long embedId);
    // The first child element of the name whose attribute holds exactly the value (nullptr for none): what the
    // path name[@attribute='value'] selects, found by a walk of the children instead of an XPath evaluation, which
    // costs more than the walk for the few children a record or a field has.
    static platform::XmlNodePtr ChildElement(const platform::XmlNode& parent, std::string_view name,
                                             std::string_view attribute, std::string_view value);
    // The same for a walk that only reads: no node object is made for the children passed over.
    static platform::XmlNodeRef ChildElement(platform::XmlNodeRef parent, std::string_view name,
                                             std::string_view attribute, std::string_view value);
    // GetQueryFieldElHtml for a field reached by a walk that only reads (a locked document's): node objects are
    // made only for what a rich-text value or a styled link needs.
    std::string QueryFieldElHtml(platform::XmlNodeRef fieldEl, long embedId, bool richText, EmbedParam* paramObj,
                                 platform::XmlDocument* ownerDocument, std::string_view style);
    // The same html appended to `out` (what `out` held before is left as it was).
    void AppendQueryFieldElHtml(std::string& out, platform::XmlNodeRef fieldEl, long embedId, bool richText,
                                EmbedParam* paramObj, platform::XmlDocument* ownerDocument, std::string_view style);
    // Record-link inputs of a form field (loaded by its id): the visible html and the hidden html (the filter-count
    // input, or the value itself when the field is hidden). The name must be an identifier and the style suffix a
    // whole number (else 5).
    virtual std::array<std::string, 2> GetFormLinkInputByFieldId(long fieldId, long recordId, std::string_view name,
                                                                 std::string_view value, long indent, bool postBack,
                                                                 std::string_view styleSuffix, bool custom,
                                                                 const platform::Dictionary& embedPropertyDict);
    // The visible html followed by the hidden html, without a record and embed properties.
    virtual std::string GetFormLinkInputHtml(long fieldId, std::string_view name, std::string_view value, long indent,
                                             bool postBack, std::string_view styleSuffix, bool custom);
    // The input of a record-link criterion of a query-by-example form: a drop-down (single) or check boxes when the
    // field's candidates are at most its MaxOptions, else a search box (single) or a list box; "" when the field has
    // neither target form nor target query. The name must be an identifier and the style suffix a whole number
    // (else 5).
    virtual std::string GetRecordLinkInput(std::shared_ptr<wqFormField> field, std::string_view name,
                                           std::string_view value, std::string_view styleSuffix, bool single);

    // ---- option sources of record-link inputs (made through the formatter factory)
    // A source over the field's target form, filtered by the record the filter field of the level above holds.
    virtual std::shared_ptr<IFilterOptionSource>
    CreateFormFilterOptionSource(std::shared_ptr<wqFormField> field, const platform::Dictionary* embedPropertyDict,
                                 long filterFieldId, long filterRecordId);
    // A source over the field's target query.
    virtual std::shared_ptr<IFilterOptionSource>
    CreateQueryFilterOptionSource(std::shared_ptr<wqFormField> field, const platform::Dictionary* embedPropertyDict);
    // The option value the page's parameters select in a query source; "0_0" when none (or for another source).
    virtual std::string GetQueryFilterFirstSelection(IFilterOptionSource& source);

protected:
    // The bound page; raises 91 before Configure and after ShutDown.
    WqClass& Page() const;

private:
    // ---- record-link inputs (TextFormatterRecordLinks.cpp)
    // The visible html and the hidden html of a form field's record-link input.
    std::array<std::string, 2> GetFormLinkInput(long recordId, std::shared_ptr<wqFormField> field,
                                                std::string_view name, std::string_view value, long indent,
                                                bool postBack, std::string_view styleSuffix, bool custom,
                                                const platform::Dictionary* embedPropertyDict);
    // The field's value completed from the page parameters (or pointing at the record itself); "0_0" when it is no
    // link value.
    std::string GetRecordLinkValue(long recordId, wqFormField& field, std::string_view value);
    std::string GetQueryLinkDefaultValue(IFilterOptionSource& source);
    std::string GetRecordLinkListBox(wqFormField& field, std::string_view name, std::string_view value,
                                     std::string_view styleSuffix, IFilterOptionSource& source);
    std::string GetRecordLinkSearchBox(wqFormField& field, std::string_view name, std::string_view value,
                                       std::string_view styleSuffix, IFilterOptionSource& source);
    std::string GetRecordLinkNoScriptInput(wqFormField& field, std::string_view name, std::string_view value,
                                           std::string_view styleSuffix, IFilterOptionSource& source, bool multiple);
    std::string GetRecordLinkDropDown(wqFormField& field, std::string_view name, std::string_view value,
                                      std::string_view styleSuffix, IFilterOptionSource& openSource);
    std::string GetRecordLinkCheckBoxes(IFilterOptionSource& openSource, std::string_view name,
                                        std::string_view valueList);
    // Raises 5 unless the name is an identifier and the style suffix empty or a whole number.
    static void RequireRecordLinkNames(std::string_view name, std::string_view styleSuffix);
    std::string Encoded(std::string_view text) const;
    void LinkRecordLinkScripts();

    // ---- filter levels (TextFormatterFilterLevels.cpp)
    // Builds the field's filter levels (top level first) into the list; true when a level was searched, updated or
    // auto-completed, so that the values below it are void.
    bool BuildFilterLevels(std::vector<FilterLevel2>& levels, wqFormField& field, std::string_view name,
                           std::string_view value, bool postBack);
    // The levels (the filter levels, then the field's own level) as table rows and as divs.
    std::array<std::string, 2> RenderFilterLevels(wqFormField& field, std::vector<FilterLevel2>& levels, long indent,
                                                  std::string_view styleSuffix);

    std::string FormatRichTextValue(const platform::XmlNode& fieldEl, const platform::XmlNode* linkEl,
                                    std::string_view text, EmbedParam* paramObj);
    void StreamRssQueryFile(std::string_view path, long queryId, long viewId, long instanceId, std::string_view pageUrl,
                            std::string_view parameterString);

    WqClass* page_ = nullptr; // not owned: the page object owns this facade
    std::unique_ptr<CallStack> queryCallStack_;
    std::shared_ptr<FormatterFactory> factory_;
};

} // namespace wq::page
