/*
 * Lets a test run the placing of query views without a database or real renderers, and then check
 * what was called and in what order. The test owns one QueryServices and one Calls list; the
 * doubles hold plain pointers to them, so both must outlive the doubles and be set before the
 * first call. QueryFeatures hands out short-lived service doubles that look up instances,
 * templates and views in those shared maps, and a template leads on to its QueryDouble. The
 * formatter doubles add a line to Calls, return bracketed text that can be found in the html, or
 * do both.
 */
#pragma once
// Doubles of the placed-query services for the tests of the query tags and the view output: an instance with its
// placement settings as fields, a template and its output page that record what they are told, views, the
// services that hand them out through the features manager, the page's cache files, and a standard formatter
// whose view renderers, search views and pager are doubles that say what they were asked.

#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/queries/QueryOutputPage.h"
#include "core/templates/FormTemplateInstance.h"
#include "core/templates/FormTemplateInstances.h"
#include "core/templates/FormTemplateView.h"
#include "core/templates/FormTemplateViews.h"
#include "core/templates/FormTemplates.h"
#include "core/templates/PageData.h"
#include "core/templates/formTemplate.h"
#include "page/text/FormatterFactory.h"
#include "page/text/Formatters.h"
#include "page/text/StandardTextFormatter.h"
#include "page/wqclass/TemplateServices.h"
#include "platform/automation/Conversions.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wq::page::test {

using Calls = std::vector<std::string>;

// The overrides read the fields at the time of the call, so a test can change a setting between
// two renderings. The Ajax details without a field have fixed answers: zero, false or empty, and
// "ch" for the channels.
struct InstanceDouble : FormTemplateInstance {
    long formTemplateId = 0, instanceId = 0, cacheTtl = 0, initialRecType = 0, searchView = 0, maxRecords = -1,
         minRecords = -1, recurse = 0, paramStrType = 0, surroundType = 0, surround = 0, pagerPosition = 0, cols = 1,
         minRows = 1, featureId = 0;
    bool showInitialRecords = true, enableAjax = false, standaloneTriggered = false, showNoCriteriaText = true,
         logSearchDetails = false;
    std::string view = "table", flow = "horizontal";
    long Cols() override { return cols; }
    long MinRows() override { return minRows; }
    std::string Flow() override { return flow; }
    long FormTemplateId() override { return formTemplateId; }
    long FeatureId() override { return featureId; }
    long InstanceId() override { return instanceId; }
    long CacheTtl() override { return cacheTtl; }
    bool ShowInitialRecords() override { return showInitialRecords; }
    long InitialRecType() override { return initialRecType; }
    long InitialAjaxCallType() override { return 0; }
    std::string InitialAjaxCallElementId() override { return {}; }
    std::string AjaxChannels() override { return "ch"; }
    long AjaxHoverBlockMs() override { return 0; }
    bool AjaxHideOnMouseout() override { return false; }
    bool EnableAjax() override { return enableAjax; }
    std::string View() override { return view; }
    long SearchView() override { return searchView; }
    bool LogSearchDetails() override { return logSearchDetails; }
    bool StandaloneTriggered() override { return standaloneTriggered; }
    bool ShowNoCriteriaText() override { return showNoCriteriaText; }
    long MaxRecords() override { return maxRecords; }
    long MinRecords() override { return minRecords; }
    long Recurse() override { return recurse; }
    long ParamStrType() override { return paramStrType; }
    long SurroundType() override { return surroundType; }
    long Surround() override { return surround; }
    long PagerPosition() override { return pagerPosition; }
};

// The setters only write a line and change no state: after ReturnNoRecords(true) the total is
// still 3 unless the test alters totalRecords itself.
struct QueryDouble : QueryOutputPage {
    Calls* calls = nullptr;
    long totalRecords = 3;
    std::string searchString, cookieUpdate;
    bool requiresParams = false, requiresCookies = false, requiresUser = false, requiresAssociate = false;
    // The same object is returned on each call, so paging values set by the test or by the code
    // under test are seen by whoever asks next.
    std::shared_ptr<PageData> pageData = std::make_shared<PageData>();
    void CookieString(std::string_view cookie) override { calls->push_back("cookie " + std::string(cookie)); }
    // Flags are logged as digits because to_string turns a bool into a number: true gives "no
    // records 1".
    void ReturnNoRecords(bool value) override { calls->push_back("no records " + std::to_string(value)); }
    // The dates are logged as text through the platform's own conversion, so expected lines must
    // use its date format.
    void SetSearchDateRange(platform::Date start, platform::Date finish) override {
        calls->push_back("dates " + platform::CStr(platform::Variant(start)) + " " +
                         platform::CStr(platform::Variant(finish)));
    }
    std::string SearchString() override { return searchString; }
    void FindInitialPage(bool value) override { calls->push_back("find initial page " + std::to_string(value)); }
    void StartPoint(long startPoint) override { calls->push_back("start " + std::to_string(startPoint)); }
    void EmbedCallstack(std::string_view stack) override { calls->push_back("callstack " + std::string(stack)); }
    long TotalRecords() override { return totalRecords; }
    std::shared_ptr<PageData> GetPageData() override { return pageData; }
    std::string CookieUpdate() override { return cookieUpdate; }
    // These four answers are independent and false by default, so a test can switch on one cache
    // dependency at a time.
    bool CacheRequiresParams() override { return requiresParams; }
    bool CacheRequiresCookies() override { return requiresCookies; }
    bool CacheRequiresUserId() override { return requiresUser; }
    bool CacheRequiresAssociateId() override { return requiresAssociate; }
    void ShutDown() override { calls->push_back("query shut down"); }
};

// Both ways of asking for an output page return the one query object set by the test, so its state
// carries over between them; the logged line tells which way was taken.
struct TemplateDouble : formTemplate {
    Calls* calls = nullptr;
    long featureId = 0;
    std::shared_ptr<QueryDouble> query;
    long FeatureId() override { return featureId; }
    std::shared_ptr<QueryOutputPage> GetOutputPage2() override {
        calls->push_back("output page");
        return query;
    }
    // For instance 7 with parameters "a=1" and applyParams true the line reads "output page of 7
    // a=1 1".
    std::shared_ptr<QueryOutputPage> GetOutputPageWithInstance2(FormTemplateInstance& instance,
                                                                std::string_view paramString,
                                                                bool applyParams) override {
        calls->push_back("output page of " + std::to_string(instance.InstanceId()) + " " + std::string(paramString) +
                         " " + std::to_string(applyParams));
        return query;
    }
};

struct ViewDouble : FormTemplateView {
    long featureId = 0, viewType = 0, templateFeatureId = 0;
    long FeatureId() override { return featureId; }
    long FormTemplateViewType() override { return viewType; }
    long FormTemplateFeatureId() override { return templateFeatureId; }
};

// The query-file lookup: one known path.
struct QueryFile {
    std::string path;
    long queryId = 0, viewId = 0, instanceId = 0;
    std::string pageUrl, parameterString;
};

// Holds no data of its own, just pointers into QueryServices, so a new double for each request
// still sees the same instances and templates.
struct TemplatesDouble : FormTemplates {
    std::map<long, std::shared_ptr<InstanceDouble>>* instances = nullptr;
    std::map<long, std::shared_ptr<TemplateDouble>>* templates = nullptr;
    // An unknown id gives a new instance with default settings, never null. It is not added to the
    // map, so changes made to it are gone at the next lookup.
    std::shared_ptr<FormTemplateInstance> GetFormTemplateInstance(long id) override {
        const auto found = instances->find(id);
        return found != instances->end() ? found->second : std::make_shared<InstanceDouble>();
    }
    // Unlike an instance, a template must be registered by the test: at() throws std::out_of_range
    // for an unknown id.
    std::shared_ptr<formTemplate> GetFormTemplate(long id) override { return templates->at(id); }
};
struct InstancesDouble : FormTemplateInstances {
    std::map<long, std::shared_ptr<InstanceDouble>>* instances = nullptr;
    // Searches the same map as TemplatesDouble, so a registered instance is the same object
    // whichever service hands it out.
    std::shared_ptr<FormTemplateInstance> GetInstance(long id) override {
        const auto found = instances->find(id);
        return found != instances->end() ? found->second : std::make_shared<InstanceDouble>();
    }
};
struct ViewsDouble : FormTemplateViews {
    std::map<long, std::shared_ptr<ViewDouble>>* views = nullptr;
    QueryFile* file = nullptr;
    // An unknown view gives null, where an unknown instance gives a default object.
    std::shared_ptr<FormTemplateView> GetView(long id) override {
        const auto found = views->find(id);
        return found != views->end() ? found->second : nullptr;
    }
    // The path must match exactly. On a mismatch the output arguments keep the values the caller
    // gave them.
    bool CheckQueryFilePath(std::string_view path, long& queryId, long& viewId, long& instanceId, std::string& pageUrl,
                            std::string& parameterString) override {
        if (path != file->path) {
            return false;
        }
        queryId = file->queryId;
        viewId = file->viewId;
        instanceId = file->instanceId;
        pageUrl = file->pageUrl;
        parameterString = file->parameterString;
        return true;
    }
};

// The features manager with the doubles, and features whose settings the test gives.
struct QueryServices {
    std::map<long, std::shared_ptr<InstanceDouble>> instances;
    std::map<long, std::shared_ptr<TemplateDouble>> templates;
    std::map<long, std::shared_ptr<ViewDouble>> views;
    // Features keep a pointer to the inner map. A std::map does not move its entries when others
    // are added, so that pointer holds until the entry is erased or the outer map goes away.
    std::map<long, std::map<std::string, std::string>> settings; // by feature id
    QueryFile file;
    long siteId = 0;
};

// The services pointer must be set before the first lookup, since the overrides use it without a
// check.
struct QueryFeatures : Features {
    QueryServices* services = nullptr;
    struct SettingFeature : Feature {
        std::map<std::string, std::string>* settings = nullptr;
        // A setting given by the test wins; without one the real lookup of Feature answers. Test
        // values arrive as text, so "True" is a string Variant and not a boolean.
        platform::Variant GetSetting(std::string_view name) override {
            if (settings) {
                const auto found = settings->find(std::string(name));
                if (found != settings->end()) {
                    return platform::Variant(found->second);
                }
            }
            return Feature::GetSetting(name);
        }
    };
    // Builds a new feature on each call. Later changes to an existing settings entry are visible
    // through the pointer, but a feature fetched before its entry was added keeps null and goes on
    // using the real settings.
    std::shared_ptr<Feature> GetFeature(long featureId) override {
        auto feature = std::make_shared<SettingFeature>();
        const auto found = services->settings.find(featureId);
        feature->settings = found != services->settings.end() ? &found->second : nullptr;
        feature->Configure(Utility(), services->siteId, featureId);
        return feature;
    }
    // The type is written with wq:: because inside this class the plain name means the method.
    Service<wq::FormTemplates> FormTemplates() override {
        auto t = std::make_shared<TemplatesDouble>();
        t->instances = &services->instances;
        t->templates = &services->templates;
        return t;
    }
    Service<wq::FormTemplateInstances> FormTemplateInstances() override {
        auto i = std::make_shared<InstancesDouble>();
        i->instances = &services->instances;
        return i;
    }
    Service<wq::FormTemplateViews> FormTemplateViews() override {
        auto v = std::make_shared<ViewsDouble>();
        v->views = &services->views;
        v->file = &services->file;
        return v;
    }
};

// The page's cache files, in memory.
struct CacheFiles : TemplateServices {
    Calls* calls = nullptr;
    // No value stands for a missing cache file, which differs from a file that is empty. Writing
    // does not fill it, so a test that wants a cache hit sets it itself.
    std::optional<std::string> content;
    // The two hashes are fixed, so cache keys do not vary with the parameters passed in.
    std::string GetAjaxParamHash(std::string_view) override { return "ph"; }
    std::string GetAjaxListenerHash(std::string_view) override { return "lh"; }
    // Logs two parts of the key, the instance and the start point; differences in the other parts
    // do not show.
    std::optional<std::string> GetCacheFile(const CacheKey& key) override {
        calls->push_back("read cache " + std::to_string(key.instanceId) + " " + std::to_string(key.startPoint));
        return content;
    }
    bool CreateCacheFile2(const CacheKey& key, long ttl, bool paramsRequired, bool cookiesRequired,
                          std::string_view text) override {
        // the html after the header lines of the file
        const auto body = text.find("\r\n\r\n");
        // For instance 4, ttl 60, parameters required and cookies not, a text of headers, a blank
        // line and "<p>" gives "write cache 4 ttl 60 10 <p>". The 4 added to the position skips
        // the two line ends found; a text without a blank line is logged whole.
        calls->push_back("write cache " + std::to_string(key.instanceId) + " ttl " + std::to_string(ttl) + " " +
                         std::to_string(paramsRequired) + std::to_string(cookiesRequired) + " " +
                         std::string(body == std::string_view::npos ? text : text.substr(body + 4)));
        return true;
    }
};

// The standard formatter with doubles for the renderers of later work.
struct ViewFormatter : StandardTextFormatter {
    Calls* calls = nullptr;
    // The answer of ViewHasPager for any view, so paging can be turned off without touching the
    // views.
    bool pager = true;
    std::string tableHtml = "[table]";
    // The same words go into the list and, in brackets, into the html, so a test can check both
    // when a renderer ran and where its output landed.
    std::string Note(std::string what) {
        calls->push_back(what);
        return "[" + what + "]";
    }
    std::string ExportCsv(Feature&, QueryOutputPage&, bool download, EmbedParam&, std::string_view options) override {
        return Note("csv " + std::to_string(download) + " " + std::string(options));
    }
    // The line is written before the tags are expanded, so an outer table stands in the list ahead
    // of the views placed inside it. The same param goes down to the nested formatting, which
    // keeps the chain of enclosing views.
    std::string TableView(QueryOutputPage&, formTemplate&, FormTemplateInstance*, Feature&,
                          EmbedParam& param) override {
        calls->push_back("table " + param.ParentParamStr());
        // the table's html is itself a text: its tags are expanded (a view placed inside its own output)
        return FormatText(0, tableHtml, param);
    }
    std::string ListView(formTemplate&, FormTemplateView& view, QueryOutputPage&, FormTemplateInstance*,
                         std::string_view paramString, Feature& viewFeature, EmbedParam&) override {
        return Note("list " + std::to_string(view.FeatureId()) + " " + std::string(paramString) + " " +
                    std::to_string(viewFeature.FeatureId()));
    }
    // Reports a search only if the test gave the query a search string; the view id is logged but
    // does not affect the answer. The cast is valid only while the query is a QueryDouble.
    bool ApplySearchString(QueryOutputPage& query, long searchViewId) override {
        calls->push_back("apply search " + std::to_string(searchViewId));
        return !static_cast<QueryDouble&>(query).searchString.empty();
    }
    void LogSearch(FormTemplateInstance*, QueryOutputPage&) override { calls->push_back("log search"); }
    // The numbers follow the order template, search view, update flag, instance, search type:
    // "[search form 5 9 1 4 2]" is template 5, view 9, updating, instance 4, type 2.
    std::string GetSearchViewOutput(long templateId, long searchViewId, bool update, long instanceId, EmbedParam&,
                                    long searchType) override {
        return Note("search form " + std::to_string(templateId) + " " + std::to_string(searchViewId) + " " +
                    std::to_string(update) + " " + std::to_string(instanceId) + " " + std::to_string(searchType));
    }
    std::string GetSearchedForHeader(Feature&, std::string_view searchString) override {
        return Note("searched for " + std::string(searchString));
    }
    std::string GetQbeCriteriaText(formTemplate&) override { return Note("qbe criteria"); }
    bool ViewHasPager(FormTemplateView*, long) override { return pager; }
    // The page count is asked of the PageData at this moment, so its totals must be set before the
    // pager is drawn.
    std::string GetPagerHtml(Feature&, PageData& data, std::string_view classSuffix,
                             std::string_view linkPrefix) override {
        return Note("pager " + std::to_string(data.TotalPages()) + " " + std::string(classSuffix) + " " +
                    std::string(linkPrefix));
    }
};

struct CustomViewDouble : CustomViewFormatter {
    Calls* calls = nullptr;
    // Instance and view may be null and are then logged as 0, so a missing one does not stop the
    // test.
    void Configure(WqClass&, formTemplate&, FormTemplateInstance* instance, Feature&, QueryOutputPage&,
                   FormTemplateView* view) override {
        calls->push_back("custom configure " + std::to_string(instance ? instance->InstanceId() : 0) + " " +
                         std::to_string(view ? view->FeatureId() : 0));
    }
    // Leaves no line in the list; that it ran is seen from the bracketed text in the html.
    std::string GetViewHtml(EmbedParam& param) override { return "[custom " + param.ParentParamStr() + "]"; }
    void ShutDown() override { calls->push_back("custom shut down"); }
};
struct PagerDouble : PagerTextFormatter {
    Calls* calls = nullptr;
    void Configure(WqClass&, std::shared_ptr<Feature> feature, PageData& data, std::string_view text,
                   std::string_view linkPrefix) override {
        calls->push_back("pager text " + std::to_string(feature->FeatureId()) + " " +
                         std::to_string(data.TotalPages()) + " " + std::string(text) + " " + std::string(linkPrefix));
    }
    // Shows only whether the text id is above zero, as 1 or 0, so expected html does not depend on
    // the number the id has.
    std::string FormatText(long textId, std::string_view text, EmbedParam&) override {
        return "[pager text " + std::to_string(textId > 0) + " " + std::string(text) + "]";
    }
    void ShutDown() override { calls->push_back("pager text shut down"); }
};
// Each setter writes its own line, so a test can check that mode, first page and path were given
// before Build, and that the shutdown came last.
struct RssDouble : RssViewFileBuilder {
    Calls* calls = nullptr;
    void Configure(WqClass&, std::string_view pageUrl) override { calls->push_back("rss " + std::string(pageUrl)); }
    void OutputMode(long mode) override { calls->push_back("mode " + std::to_string(mode)); }
    void FirstPageOnly(bool first) override { calls->push_back("first page " + std::to_string(first)); }
    void FilePath(std::string_view path) override { calls->push_back("path " + std::string(path)); }
    void Build(long queryId, long viewId, long instanceId, std::string_view feedUrl,
               std::string_view parameterString) override {
        calls->push_back("build " + std::to_string(queryId) + " " + std::to_string(viewId) + " " +
                         std::to_string(instanceId) + " " + std::string(feedUrl) + " " + std::string(parameterString));
    }
    void ShutDown() override { calls->push_back("rss shut down"); }
};
struct VCardDouble : VCardViewFileBuilder {
    Calls* calls = nullptr;
    void Configure(WqClass&, long viewId, long instanceId) override {
        calls->push_back("vcard " + std::to_string(viewId) + " " + std::to_string(instanceId));
    }
    // The sample holds a line feed, angle brackets and an ampersand, so the html shows whether the
    // caller encoded the card's text. The call itself is not logged.
    std::string GetVCardText(std::string_view) override { return "BEGIN:VCARD\nN:<x>&y"; }
    void SendVCardFile(std::string_view parameterString) override {
        calls->push_back("send " + std::string(parameterString));
    }
    void ShutDown() override { calls->push_back("vcard shut down"); }
};

struct ViewFormatterFactory : FormatterFactory {
    Calls* calls = nullptr;
    // Optional; run on each new standard formatter, so that nested formatters get the same
    // changes, such as another tableHtml or no pager.
    std::function<void(ViewFormatter&)> setUp;
    // Makes a new double on each call and gives it the shared list. It works for any type with a
    // calls member, and the result converts to the base pointer the factory method returns.
    template <class T> std::shared_ptr<T> With() {
        auto t = std::make_shared<T>();
        t->calls = calls;
        return t;
    }
    std::shared_ptr<CustomViewFormatter> NewCustomViewFormatter() override { return With<CustomViewDouble>(); }
    std::shared_ptr<PagerTextFormatter> NewPagerTextFormatter() override { return With<PagerDouble>(); }
    std::shared_ptr<RssViewFileBuilder> NewRssViewFileBuilder() override { return With<RssDouble>(); }
    std::shared_ptr<VCardViewFileBuilder> NewVCardViewFileBuilder() override { return With<VCardDouble>(); }
    // Does not use With because the test's own changes come after the list is set; setUp may
    // therefore already record calls.
    std::shared_ptr<StandardTextFormatter> NewStandardTextFormatter() override {
        auto f = std::make_shared<ViewFormatter>();
        f->calls = calls;
        // Calling an empty std::function throws, so a test that sets none is passed over here.
        if (setUp) {
            setUp(*f);
        }
        return f;
    }
};

} // namespace wq::page::test
