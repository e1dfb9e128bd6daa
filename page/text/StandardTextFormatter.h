#pragma once
// The last link of every chain of text formatters: it finds the embed tags of a text, copies the text between them
// unchanged (stored texts are HTML) and replaces each tag by the html the tag stands for, asking the chain's child
// first. Made by the facade and by every chaining formatter, configured with the page object, used for any number
// of texts, then shut down; the child is held only while one ExpandEmbedTags runs.
//
// Tags by major: 0 widgets, 12 placed queries, 13 internal search lists, 19 the current page (abstracts, title,
// route), 25, 33 minor 0, 34, 40 and 29 minor 2 left as written (for a later formatter), 29 site links, 30
// standalone search views, 31 record counts, 36 layout elements, 42 log-in links, 45 and 46 collapsible panels;
// every other major, and a known major with a minor outside its range, gives "" (the tag vanishes). A major or
// minor past 32 bits raises 6. Nothing is trapped: a failing tag ends the text's formatting with its error.
//
// The view renderers, the search views and the pager are virtual, so that a test stands doubles in for them; the
// calendar, RSS and vCard views hand their work to formatters of their own.

#include "page/text/IParentTextFormatter.h"
#include "page/text/ITextFormatter.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Variant.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {
class Feature;
class formTemplate;
class FormTemplateInstance;
class FormTemplateView;
class QueryOutputPage;
class PageData;
} // namespace wq

namespace wq::page {

class WqClass;

class StandardTextFormatter : public ITextFormatter, public IParentTextFormatter {
public:
    virtual void Configure(WqClass& page);
    void ShutDown() override;

    // The options with each "&#35;" turned into "#", then each "&#58;" into ":".
    static std::string ExpandOptionString(std::string_view optionString);
    // The context feature's navigation route (the page's breadcrumb), cut at the ancestor the options (an offset)
    // select, as a paragraph of class "navroute"; "" when the offset lies outside the route or the route is empty.
    std::string GetNavRoute(Feature& contextFeature, std::string_view options);
    // The name of the context feature (offset 0) or of the ancestor at the offset; "" when there is none.
    std::string GetTitle(Feature& contextFeature, std::string_view offset);
    // Abstract 1 or 2 of the context feature (offset 0) or of the ancestor at the offset, formatted by a fresh
    // standard formatter; "" when there is none or when the abstract stands five times inside itself already.
    std::string GetAncestorAbstract(Feature& contextFeature, std::string_view offset, EmbedParam& paramObj,
                                    long abstractNumber);
    // One field of a query result record, through the page's facade.
    std::string GetQueryFieldElHtml(const platform::XmlNode& fieldEl, EmbedParam* paramObj = nullptr, long embedId = 0);

    // ---- the chain
    std::string FormatText(long textId, std::string_view text, EmbedParam& paramObj) override;
    std::string ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) override;
    std::string ExpandEmbedTags(long textId, std::string_view text, EmbedParam& paramObj,
                                ITextFormatter* textFormatter) override;

    // The view of a template for the editor's preview (no instance): the view feature's output with the
    // parameter string, inside a listener of the channels when they are given.
    std::string GetViewPreviewOutput(long formTemplateId, long viewFeatureId, std::string_view parameterString,
                                     std::string_view listenerText);
    // The search form of a template for the editor's preview: the search view's output with instance id 0 (a form
    // that does not submit) and the parameter string, in the given search type (-1 the view's own).
    std::string GetSearchViewPreviewOutput(long formTemplateId, long searchViewId, std::string_view parameterString,
                                           long searchType);
    // The html of one view of the template for one placement (Ajax listener, cache block, search criteria,
    // paging, recursion guard, the renderer of the view's type). Without an instance the view id chooses the view.
    std::string GetViewOutput(formTemplate& formTemplate, std::shared_ptr<FormTemplateInstance> instance, long viewId,
                              EmbedParam& paramObj, long major, std::string_view options,
                              std::string_view listenerText);

    // The navigation id `offset` entries up an ancestors list (0 the feature itself), or, for a negative offset,
    // after the first |offset| entries of the list; -1 when there is none.
    static long GetAncestorNavId(std::string_view ancestors, long offset);

protected:
    WqClass& Page() const;

    // ---- the scan and the simple tags (StandardTextFormatter.cpp)
    std::string DoExpandEmbedTags(long textId, std::string_view text, EmbedParam& paramObj);
    std::string ExpandLocalText(long textId, std::string_view text, EmbedParam& paramObj);
    std::string GetWidgetHtml(long featureId, EmbedParam& paramObj);
    virtual std::string GetComponentWidgetHtml(std::shared_ptr<Feature> feature, EmbedParam& paramObj);
    std::string GetSiteLink(long minor, const platform::Match& match);
    std::string GetLoginLink(const platform::Match& match);
    std::string GetPanelTitleHtml(long textId, const platform::Match& match, EmbedParam& paramObj);
    std::string GetPanelContentHtml(long textId, const platform::Match& match, EmbedParam& paramObj);
    // A panel configured from the tag's stored properties: its titles (45) or its content (46).
    std::string GetPanelHtml(long textId, const platform::Match& match, EmbedParam& paramObj, bool title);
    std::string GetStandaloneSearchViewHtml(long minor, std::string_view options);

    // ---- the current page and the internal search (StandardTextFormatterNavigation.cpp)
    std::string GetCurrentFeatureHtml(long minor, std::string_view options, EmbedParam& paramObj);
    std::string GetInternalSearchHtml(const platform::Match& match);

    // ---- placed queries (StandardTextFormatterQueries.cpp)
    std::string ExpandQueryInstanceTag(long instanceId, EmbedParam& paramObj, long major, std::string_view options);

    // The html of the renderer of view type t (a built-in view, or a view feature's view of its type); S becomes
    // the view feature's style sheet.
    std::string RenderView(formTemplate& formTemplate, FormTemplateInstance* instance, Feature& templateFeature,
                           QueryOutputPage& query, EmbedParam& viewParam, FormTemplateView* view, long t,
                           std::string_view paramString, std::string_view options, long& styleSheetId);

    // ---- records header and pager (StandardTextFormatterPager.cpp)
    std::string AddRecordsHeaderAndPager(Feature& templateFeature, QueryOutputPage& query, std::string_view viewHtml,
                                         FormTemplateInstance* instance, EmbedParam& paramObj, long styleSheetId,
                                         bool isSearch);

    // ---- the view renderers (StandardTextFormatterCsv.cpp, ...Table, ...Ticker, ...DropDown, ...Category,
    // ...Delegated), the search views and criteria (...Search) and the pager (...Pager)
    virtual std::string ExportCsv(Feature& templateFeature, QueryOutputPage& query, bool download, EmbedParam& paramObj,
                                  std::string_view options);
    virtual std::string TableView(QueryOutputPage& query, formTemplate& formTemplate, FormTemplateInstance* instance,
                                  Feature& templateFeature, EmbedParam& paramObj);
    virtual std::string DropDownView(formTemplate& formTemplate, FormTemplateView& view, QueryOutputPage& query,
                                     FormTemplateInstance* instance);
    virtual std::string CalendarView(formTemplate& formTemplate, FormTemplateView& view, QueryOutputPage& query,
                                     FormTemplateInstance* instance);
    virtual std::string TickerView(formTemplate& formTemplate, FormTemplateView& view, QueryOutputPage& query,
                                   FormTemplateInstance* instance);
    virtual std::string IFrameView(formTemplate& formTemplate, FormTemplateView& view, QueryOutputPage& query,
                                   FormTemplateInstance* instance, EmbedParam& paramObj);
    virtual std::string CategoryView(formTemplate& formTemplate, FormTemplateView& view, QueryOutputPage& query,
                                     FormTemplateInstance* instance);
    virtual std::string RedirectView(formTemplate& formTemplate, Feature& templateFeature, FormTemplateView& view,
                                     QueryOutputPage& query, FormTemplateInstance* instance, EmbedParam& paramObj);
    virtual std::string RssView(formTemplate& formTemplate, FormTemplateView& view, QueryOutputPage& query,
                                long instanceId, std::string_view paramString, long styleSheetId, EmbedParam& paramObj);
    virtual std::string VCardView(formTemplate& formTemplate, FormTemplateView& view, QueryOutputPage& query,
                                  long instanceId, std::string_view paramString, long styleSheetId,
                                  EmbedParam& paramObj);
    virtual std::string ListView(formTemplate& formTemplate, FormTemplateView& view, QueryOutputPage& query,
                                 FormTemplateInstance* instance, std::string_view paramString, Feature& viewFeature,
                                 EmbedParam& paramObj);
    // True when there are search criteria (the visitor's words put into the query).
    virtual bool ApplySearchString(QueryOutputPage& query, long searchViewId);
    virtual void LogSearch(FormTemplateInstance* instance, QueryOutputPage& query);
    virtual std::string GetSearchViewOutput(long formTemplateId, long searchViewId, bool qbeUpdate, long instanceId,
                                            EmbedParam& paramObj, long searchType);
    virtual std::string GetSearchedForHeader(Feature& templateFeature, std::string_view searchString);
    virtual std::string GetQbeCriteriaText(formTemplate& formTemplate);
    // Whether the view (none: the built-in view t) shows paged records.
    virtual bool ViewHasPager(FormTemplateView* view, long builtInView);
    virtual std::string GetPagerHtml(Feature& templateFeature, PageData& pageData, std::string_view classSuffix,
                                     std::string_view linkPrefix);

private:
    // One CSV cell of the element's text: quoted (inner quotes doubled) when it holds a quote, a comma, the
    // separator or a line break.
    static std::string GetCsvCell(std::string_view separator, const platform::XmlNode& el);
    // The texts of the element's text nodes and, recursively, of its child elements, a "," after each child element
    // but the last child node.
    static std::string GetNodeText(const platform::XmlNode& el);
    // The ticker's stories: one div per record with its title and description fields; "" without records.
    std::string GetTickerStoriesHtml(QueryOutputPage& query, FormTemplateView& view, long styleSheetId, bool horizontal,
                                     bool oneLine);
    // The block tags (table, p, div) shown inline and line breaks as blanks, for a ticker on one line.
    static std::string MakeInline(std::string_view html);

    WqClass* page_ = nullptr;         // not owned
    ITextFormatter* child_ = nullptr; // only while ExpandEmbedTags runs
};

} // namespace wq::page
