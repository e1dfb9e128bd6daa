// One view of a placed query for one placement: the Ajax listener, the content-block cache, the visitor's search
// criteria, paging and the recursion guard around the renderer of the view's type.
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/templates/FormTemplateInstance.h"
#include "core/templates/FormTemplateView.h"
#include "core/templates/FormTemplateViews.h"
#include "core/templates/FormTemplates.h"
#include "core/templates/formTemplate.h"
#include "core/texts/TextEmbeds.h"
#include "page/PageCommon.h"
#include "page/text/ShutDownGuard.h"
#include "page/text/StandardTextFormatter.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/CacheBlock.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Date.h"

#include <climits>

namespace wq::page {

namespace {

// Stands for an end of the search range that the visitor left out, since SetSearchDateRange is
// handed two dates in any case.
platform::Date NotSetDate() {
    return platform::CDate(platform::Variant(std::string("1000-01-01")));
}

} // namespace

// Renders without an instance, so viewFeatureId picks the view, no record limits apply and no
// cache block is opened. The major asks for the view itself, not for its record count.
std::string StandardTextFormatter::GetViewPreviewOutput(long formTemplateId, long viewFeatureId,
                                                        std::string_view parameterString,
                                                        std::string_view listenerText) {
    EmbedParam param;
    param.ParentParamStr(parameterString);
    const auto formTemplate = Page().Visit()->Features()->FormTemplates()->GetFormTemplate(formTemplateId);
    return GetViewOutput(*formTemplate, nullptr, viewFeatureId, param, TextEmbedQueryInstance, "", listenerText);
}

// The listener is opened first and the cache block inside it, and they are closed in reverse
// order. The query is created even when the html comes from the cache, because the cookie and
// search steps below work on it.
std::string StandardTextFormatter::GetViewOutput(formTemplate& formTemplate,
                                                 std::shared_ptr<FormTemplateInstance> instance, long viewId,
                                                 EmbedParam& paramObj, long major, std::string_view options,
                                                 std::string_view listenerText) {
    const long templateFeatureId = formTemplate.FeatureId();
    // Leaves before a listener, a cache block or a query has been opened, so there is nothing to
    // close.
    if (templateFeatureId <= 0) {
        return {};
    }
    WqClass& page = Page();
    const auto visit = page.Visit();
    const auto features = visit->Features();
    TextFormatter& facade = page.TextFormatterObject();

    const long instanceId = instance ? instance->InstanceId() : 0;
    // With an instance its own view type decides and viewId is ignored. A positive value is looked
    // up as a view further down; RenderView first compares it with the built-in views.
    const long t = instance ? instance->ViewType() : viewId;
    // -1 means no limit, for the maximum and the minimum alike.
    const long maxRecords = instance ? instance->MaxRecords() : -1;
    const long minRecords = instance ? instance->MinRecords() : -1;
    const long recurse = instance ? instance->Recurse() : 1;
    const long searchView = instance ? instance->SearchView() : 0;
    // Each placement pages on its own: template 12 in instance 5 reads the request value
    // startpointt12i5. A missing value gives -1, which later selects the initial page.
    const long startPoint =
        Common::ToLong(platform::Variant(page.wqRequest("startpointt" + std::to_string(templateFeatureId) + "i" +
                                                        std::to_string(instanceId))),
                       -1);
    const bool useCache = page.wqRequest("cache") != "0";
    // Identifies this view in this placement on the embed stack; the same template in another
    // instance has another key and does not count towards its recursion.
    const std::string key =
        WqClass::GetEmbedStackKey(std::to_string(templateFeatureId), std::to_string(instanceId), std::to_string(t));

    const std::shared_ptr<Feature> templateFeature = features->GetFeature(templateFeatureId);
    // Starts as the template's sheet. RenderView receives it by reference and may replace it with
    // the view's own, so the uses after that call depend on the order.
    long styleSheetId = templateFeature->StyleSheetId();

    std::string html;
    std::string elementId;
    bool wrap = false;
    bool renderNow = false;
    bool cacheOpened = false;
    std::string paramString;
    std::shared_ptr<QueryOutputPage> query;
    CacheBlock* cacheBlock = nullptr;
    if (!instance) {
        paramString = paramObj.GetParamStr(ParamStrTypeParent, 0);
        if (!listenerText.empty()) {
            elementId = page.OpenAjaxListener(std::string(listenerText), paramString);
            wrap = true;
        }
        query = formTemplate.GetOutputPage2();
        renderNow = true;
    } else {
        paramString = paramObj.GetParamStr(instance->ParamStrType(), instanceId);
        // Records are rendered at once only for InitialRecType 0. Type 1 with initial records
        // opens a listener instead, and the view is then left out of this output.
        renderNow = instance->InitialRecType() == 0 && instance->ShowInitialRecords();
        if (instance->EnableAjax() || (instance->InitialRecType() == 1 && instance->ShowInitialRecords())) {
            elementId = page.OpenInstanceAjaxListener(*instance, paramString);
            // An empty id leaves wrap false, so no listener is closed at the end, and the view is
            // rendered now even if its records were meant to come later.
            if (elementId.empty()) {
                renderNow = true;
            } else {
                wrap = true;
            }
        }
        if (renderNow) {
            long ttl = instance->CacheTtl();
            // A negative time falls back to the site's and 0 turns caching off: -1 with a site
            // value of 600 caches with 600, while 0 opens no block.
            if (ttl < 0) {
                ttl = visit->Site()->QueryCacheTtl();
            }
            if (ttl > 0 && useCache) {
                cacheBlock = &page.OpenCacheBlock(instance, ttl, paramString, startPoint);
                cacheOpened = true;
                // On a hit, clearing renderNow skips both the rendering and the later write, but
                // cacheOpened stays true so that the block is still closed.
                if (cacheBlock->ReadCache()) {
                    html = cacheBlock->CachedHtml();
                    renderNow = false;
                }
                if (searchView != 0) {
                    page.PreventContentCaching();
                }
            }
        }
        query = formTemplate.GetOutputPageWithInstance2(*instance, paramString, true);
    }
    // Set before the search and the rendering; changes made to the cookie meanwhile are collected
    // through CookieUpdate after them.
    query->CookieString(page.QueryCookie());

    // The visitor's criteria, and the text that repeats them above the view.
    const bool isSearch = searchView != 0;
    std::string criteriaText;
    // A positive value names a search view, a negative one takes the criteria text from
    // GetQbeCriteriaText, and 0 means no search. It is nonzero only when there is an instance, so
    // the instance is used here without a null test.
    if (searchView > 0) {
        bool hasCriteria = ApplySearchString(*query, searchView);
        page.SetTitleQueryWildcard(query->SearchString());
        const auto dates = page.GetRequestDateTime("StartDate", "FinishDate");
        platform::Date range[2];
        // Index 0 is the start and 1 the finish. One valid date is enough to count as a criterion:
        // a start alone gives a range of that date and the not-set marker.
        for (int i = 0; i < 2; ++i) {
            const platform::Variant value(dates[static_cast<std::size_t>(i)]);
            if (platform::IsDate(value)) {
                hasCriteria = true;
                range[i] = platform::CDate(value);
            } else {
                range[i] = NotSetDate();
            }
        }
        // A search form sent in blank, or not yet sent, shows no records instead of the whole
        // list.
        if (!hasCriteria) {
            query->ReturnNoRecords(true);
        }
        query->SetSearchDateRange(range[0], range[1]);
        if (!instance->StandaloneTriggered()) {
            criteriaText = GetSearchedForHeader(*templateFeature, query->SearchString());
        }
    } else if (searchView < 0) {
        criteriaText = GetQbeCriteriaText(formTemplate);
    }

    if (renderNow) {
        EmbedParam viewParam = facade.CreateEmbedParam(paramString);
        // A view inside its own output stops once it stands on the stack as often as it may recurse.
        if (!page.EmbedStack().OccursAtLeast(key, recurse + 1)) {
            // Both stacks are pushed here and popped together below, so no return may be added in
            // between. With a recurse value of 1 the first output finds the key 0 times and
            // renders, the one nested in it finds it once and renders, and the third finds it
            // twice and stops.
            page.EmbedStack().Push(key);
            facade.QueryCallStack().Push("Q" + std::to_string(instanceId));

            const std::shared_ptr<FormTemplateView> view = t > 0 ? features->FormTemplateViews()->GetView(t) : nullptr;
            const long viewType = view ? view->FormTemplateViewType() : -1;
            bool withinLimits = true;
            // Custom and redirect views keep only the minimum. With a maximum of 10 and 25
            // records, a list view shows nothing while a custom view is still rendered.
            if (view && (viewType == FormTemplateCustomView || viewType == FormTemplateRedirectView)) {
                withinLimits = minRecords == -1 || query->TotalRecords() >= minRecords;
            } else {
                // Both bounds are inclusive: with a minimum of 1 and a maximum of 10, exactly 10
                // records are still shown.
                withinLimits = (maxRecords == -1 || query->TotalRecords() <= maxRecords) &&
                               (minRecords == -1 || query->TotalRecords() >= minRecords);
            }
            if (withinLimits) {
                const bool paged = ViewHasPager(view.get(), t);
                if (paged) {
                    // The page has to be chosen before RenderView reads the records. A start point
                    // from the request wins over the query's own initial page.
                    if (startPoint == -1) {
                        query->FindInitialPage(true);
                    } else {
                        query->StartPoint(startPoint);
                    }
                    // Only the sheet id of the surrounding feature is needed, so the feature is
                    // shut down as soon as it has been read.
                    if (instance && instance->SurroundType() == 1 && instance->Surround() > 0) {
                        const auto surround = features->GetFeature(instance->Surround());
                        page.AddStyleSheet(std::to_string(surround->StyleSheetId()), "");
                        surround->ShutDown();
                    }
                }
                // Handed over after the push, so the query sees a stack that already includes this
                // instance.
                query->EmbedCallstack(facade.QueryCallStack().GetStackStr());
                // Reached only when the view is really rendered, so html served from the cache
                // logs no search.
                LogSearch(instance.get(), *query);
                // A record count tag gets just the number, with no pager and no style sheet,
                // though the record limits above still apply to it.
                if (major == TextEmbedQueryRecordCount) {
                    html += std::to_string(query->TotalRecords());
                } else {
                    // Moved in, not appended: a copy of the view's whole output costs an allocation as large.
                    std::string output = RenderView(formTemplate, instance.get(), *templateFeature, *query, viewParam,
                                                    view.get(), t, paramString, options, styleSheetId);
                    if (html.empty()) {
                        html = std::move(output);
                    } else {
                        html += output;
                    }
                    // Has to follow RenderView, since the header and pager enclose the finished
                    // html and take the style sheet that the view may have set.
                    if (ViewHasPager(view.get(), t)) {
                        html = AddRecordsHeaderAndPager(*templateFeature, *query, html, instance.get(), viewParam,
                                                        styleSheetId, isSearch);
                    }
                    page.AddStyleSheet(std::to_string(styleSheetId), "");
                }
            }
            page.EmbedStack().Pop();
            facade.QueryCallStack().Pop();
        }
    }
    // The template's feature is needed up to the header and pager, so it is shut down only now.
    templateFeature->ShutDown();

    const std::string cookieUpdate = query->CookieUpdate();
    if (!cookieUpdate.empty()) {
        page.AddQueryCookie(cookieUpdate);
    }
    if (!criteriaText.empty()) {
        html.insert(0, criteriaText);
    }

    if (cacheOpened) {
        // Still true only if the cache had no html. The query is asked about its dependencies
        // after the rendering, and they are recorded before the html is written.
        if (renderNow) {
            // What the rendered output depends on goes with it into the cache.
            if (query->CacheRequiresParams()) {
                page.AddCacheRequirement(CacheRequiresParentParams);
            }
            if (query->CacheRequiresCookies()) {
                page.AddCacheRequirement(CacheRequiresQueryCookies);
            }
            if (query->CacheRequiresUserId()) {
                page.AddCacheRequirement(CacheRequiresUser);
            }
            if (query->CacheRequiresAssociateId()) {
                page.AddCacheRequirement(CacheRequiresAssociate);
            }
            cacheBlock->WriteCache(html);
        }
        page.CloseCacheBlock();
    }
    // The wrapper is added after the cache write, so the element id, which belongs to this output,
    // does not go into the cached html. Without an instance wrap is set whatever id came back,
    // hence the separate test before the div is written.
    if (wrap) {
        page.CloseAjaxListener();
        if (!elementId.empty()) {
            html = "<div id=\"" + elementId + "\"><div>" + html + "</div></div>";
        }
    }
    query->ShutDown();
    return html;
}

// Tries the built-in views by the value of t first, then a stored view by its type. Built-in views
// leave styleSheetId alone, so the template's sheet stays in force for them; a stored view puts
// its own sheet there for the caller. An empty result means that there is nothing to show.
std::string StandardTextFormatter::RenderView(formTemplate& formTemplate, FormTemplateInstance* instance,
                                              Feature& templateFeature, QueryOutputPage& query, EmbedParam& viewParam,
                                              FormTemplateView* view, long t, std::string_view paramString,
                                              std::string_view options, long& styleSheetId) {
    WqClass& page = Page();
    TextFormatter& facade = page.TextFormatterObject();
    switch (t) {
    case BuiltInQueryViewCustom:
        // There is no stored view behind the built-in custom view, so the formatter gets a null
        // view.
        return facade.FormatCustomView(formTemplate, instance, templateFeature, query, viewParam, nullptr);
    case BuiltInQueryViewCSV: {
        // Either request value turns the export into a download.
        const bool download = page.wqRequest("download") == "true" || page.wqRequest("9") == "1";
        return ExportCsv(templateFeature, query, download, viewParam, options);
    }
    case BuiltInQueryViewTable:
        return TableView(query, formTemplate, instance, templateFeature, viewParam);
    default:
        break;
    }
    if (t <= 0 || !view) {
        return {};
    }
    // A view of another template, or of a type not known, shows nothing.
    const long viewType = view->FormTemplateViewType();
    if (view->FormTemplateFeatureId() != formTemplate.FeatureId() || viewType < 0 || viewType > FormTemplateListView) {
        return {};
    }
    // Fetched only after the checks above, so a rejected view costs no feature. The guard shuts it
    // down after the chosen renderer has returned.
    const auto viewFeature = page.Visit()->Features()->GetFeature(view->FeatureId());
    const ShutDownGuard<Feature> guard(*viewFeature);
    // Set before the switch because the RSS and vCard renderers take the sheet as an argument.
    styleSheetId = viewFeature->StyleSheetId();
    const long instanceId = instance ? instance->InstanceId() : 0;
    switch (viewType) {
    case FormTemplateSaleView:
        return facade.FormatSaleView(formTemplate, instance, templateFeature, query, viewParam, view);
    case FormTemplateDropDownView:
        return DropDownView(formTemplate, *view, query, instance);
    case FormTemplateCalendarView:
        return CalendarView(formTemplate, *view, query, instance);
    case FormTemplateTickerView:
        return TickerView(formTemplate, *view, query, instance);
    case FormTemplateIFrameView:
        return IFrameView(formTemplate, *view, query, instance, viewParam);
    case FormTemplateCategoryView:
        return CategoryView(formTemplate, *view, query, instance);
    case FormTemplateCustomView:
        return facade.FormatCustomView(formTemplate, instance, templateFeature, query, viewParam, view);
    case FormTemplateRedirectView:
        return RedirectView(formTemplate, templateFeature, *view, query, instance, viewParam);
    case FormTemplateRssView:
        return RssView(formTemplate, *view, query, instanceId, paramString, styleSheetId, viewParam);
    case FormTemplateVCardView:
        return VCardView(formTemplate, *view, query, instanceId, paramString, styleSheetId, viewParam);
    case FormTemplateListView:
        return ListView(formTemplate, *view, query, instance, paramString, *viewFeature, viewParam);
    default:
        return {}; // search and friendly-URL views have no html
    }
}

} // namespace wq::page
