// The tags that place a query (a form template instance) and its record count: whether the visitor has searched
// this instance decides between its view, its search form and the template's no-criteria phrase.
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/data/QueryCache.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateInstance.h"
#include "core/templates/FormTemplates.h"
#include "core/templates/formTemplate.h"
#include "page/consumer/IWqScriptingContext.h"
#include "page/text/SaleViewMemo.h"
#include "page/text/ShutDownGuard.h"
#include "page/text/StandardTextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/asp/RequestCollection.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/RegExp.h"

#include "core/common/Patterns.h"

#include <optional>
#include <span>

namespace wq::page {

namespace {

// Compared with the instance's SearchView in ExpandQueryInstanceTag: this value leads to
// QueryByExampleState, another non-zero value to SearchViewState, and 0 renders the view with no
// search check.
constexpr long kBuiltInQueryViewQuery = -4; // a query-by-example form drives the instance

// Separates a submitted form, whose fields must be checked for criteria, from a link, which counts
// as searched as soon as its marker matches. The comparison is case-sensitive.
bool IsPost(WqClass& page) {
    return page.ScriptingContext()->ServerVariables("REQUEST_METHOD") == "POST";
}

// Whether a search-view instance is searched by this request (its marker), and with criteria.
struct SearchState {
    // While this is false, searched stays false too, and the caller does not render the view.
    bool thisSearch = false;
    // Criteria were found, or the request is not a POST.
    bool searched = false;
    // Set only by QueryByExampleState, and returned together with thisSearch false, so the caller
    // goes back to the form and passes the flag on as qbeUpdate.
    bool filterUpdate = false;
};

// Looks for the marker first and for criteria second. With instance 12 and search view 345,
// SearchInstance12=1 marks the search; SearchView345=1 does so only when the instance is
// StandaloneTriggered.
SearchState SearchViewState(WqClass& page, FormTemplateInstance& instance, long searchView) {
    SearchState state;
    if (instance.StandaloneTriggered()) {
        state.thisSearch = page.wqRequest("SearchView" + std::to_string(searchView)) == "1";
    }
    if (!state.thisSearch) {
        state.thisSearch = page.wqRequest("SearchInstance" + std::to_string(instance.InstanceId())) == "1";
    }
    if (!state.thisSearch) {
        return state;
    }
    if (!IsPost(page)) {
        state.searched = true; // a search link or a page of results
        return state;
    }
    // One end of the date range is enough for a search, even when the word fields are empty.
    const auto dates = page.GetRequestDateTime("StartDate", "FinishDate");
    if (!dates[0].empty() || !dates[1].empty()) {
        state.searched = true;
        return state;
    }
    // These are the names ApplySearchString reads, split by the same advanced flag. Keep both in
    // step, or a posted search could count as having no criteria although its words reach the
    // query.
    static constexpr std::string_view kAdvanced[] = {"allwords", "anywords", "withoutwords", "exactphrase"};
    static constexpr std::string_view kSimple[] = {"searchstring"};
    const bool advanced = page.wqRequest("advanced") == "1";
    // Only the fields of the chosen mode count: with advanced=1, text in searchstring alone leaves
    // searched false. The spans let one loop run over arrays of different length.
    for (const std::string_view name :
         advanced ? std::span<const std::string_view>(kAdvanced) : std::span<const std::string_view>(kSimple)) {
        if (!page.wqRequest(name).empty()) {
            state.searched = true;
            break;
        }
    }
    return state;
}

// The request names its target in QbEAction. For template 57, querytemplate57 is a search, while
// querytemplate57UpdateFilter asks for the form again. Another template's action, or no readable
// form, leaves all three flags false.
SearchState QueryByExampleState(WqClass& page, long templateId) {
    static const platform::RegExp kUpdateName =
        patterns::MakeRegExp(R"(^(Field_\d+(?:_Filter\d+)?)(_Search)|(_Update)|(_Remove_\d+_\d+)$)");
    // Accepts Field_12, Field_12_3 and Field_12start_x_ID, but not Field_12_searchtype, so that a
    // helper field alone does not pass for a criterion.
    static const platform::RegExp kCriteriaName =
        patterns::MakeRegExp(R"(^Field_\d+(?:_\d+)?((start|finish)_[^_]+_ID)?$)");
    SearchState state;
    const std::string ownAction = "querytemplate" + std::to_string(templateId);
    std::string action;
    if (page.RequestFormOk()) {
        action = platform::CStr(page.RequestForm().Item("QbEAction"));
        // The posted form's own value wins; wqRequest is asked only when that is empty.
        if (action.empty()) {
            action = page.wqRequest("QbEAction");
        }
        if (action == ownAction) {
            state.thisSearch = true;
            // With NoScript set, the plain search action does not settle the matter: one matching
            // field name in the form turns the request into a filter update.
            if (page.NoScript()) {
                for (const std::string& name : page.RequestForm().Names()) {
                    if (kUpdateName.Test(name)) {
                        state.filterUpdate = true;
                        break;
                    }
                }
            }
        }
    }
    // Clearing thisSearch makes the caller show the form instead of results. The flag is kept by
    // the "or" because an update found by field name carries the plain action, without the
    // UpdateFilter suffix.
    if (action != ownAction || state.filterUpdate) {
        state.filterUpdate = state.filterUpdate || action == ownAction + "UpdateFilter";
        state.thisSearch = false;
        return state;
    }
    if (!IsPost(page)) {
        state.searched = true;
        return state;
    }
    if (page.RequestFormOk()) {
        const platform::asp::RequestCollection& form = page.RequestForm();
        for (const std::string& name : form.Names()) {
            // Values are trimmed first, so a field of blanks is no criterion. If no field
            // qualifies, thisSearch stays true with searched false, which is the caller's
            // no-criteria case.
            if (kCriteriaName.Test(name) && !platform::Trim(platform::CStr(form.Item(name))).empty()) {
                state.searched = true;
                break;
            }
        }
    }
    return state;
}

} // namespace

// An instance without a search view renders its view straight away. Otherwise a marked request
// with criteria gives the view, a marked one without gives the phrase, and an unmarked one the
// search form. A StandaloneTriggered instance gets an empty string in the last two cases.
std::string StandardTextFormatter::ExpandQueryInstanceTag(long instanceId, EmbedParam& paramObj, long major,
                                                          std::string_view options) {
    // With the query cache on, the reads of the placement are watched from here, before its instance and template
    // are read, so that a sale view's kept output stands on all of them.
    std::optional<SaleViewMemo::Placement> placement;
    // The optional lives until the method returns, so the placement spans the GetViewOutput call
    // too. With the cache off it stays empty.
    if (QueryCache::Instance().Enabled()) {
        placement.emplace(instanceId);
    }
    WqClass& page = Page();
    const auto features = page.Visit()->Features();
    const auto formTemplates = features->FormTemplates();
    const std::shared_ptr<FormTemplateInstance> instance = formTemplates->GetFormTemplateInstance(instanceId);
    const long templateId = instance->FormTemplateId();
    if (templateId < 1) {
        return {};
    }
    const std::shared_ptr<formTemplate> formTemplate = formTemplates->GetFormTemplate(templateId);
    const ShutDownGuard<FormTemplateInstance> instanceGuard(*instance);
    // The type needs its namespace here because the local variable formTemplate hides the class
    // name. Both guards are declared after the pointers and so are destroyed before them, while
    // the objects still exist.
    const ShutDownGuard<wq::formTemplate> templateGuard(*formTemplate);

    std::string html;
    bool renderView = true;
    const long searchView = instance->SearchView();
    if (searchView != 0) {
        const SearchState state = searchView == kBuiltInQueryViewQuery ? QueryByExampleState(page, templateId)
                                                                       : SearchViewState(page, *instance, searchView);
        if (state.thisSearch && !state.searched) {
            renderView = false;
            if (!instance->StandaloneTriggered() && instance->ShowNoCriteriaText()) {
                const auto feature = features->GetFeature(formTemplate->FeatureId());
                const std::string styleSheetId = std::to_string(feature->StyleSheetId());
                page.AddStyleSheet(styleSheetId, "");
                html = "<p class=\"NoCriteriaPhrase" + styleSheetId + "\">" +
                       platform::CStr(feature->GetSetting("NoCriteriaPhrase")) + "</p>";
                feature->ShutDown();
            }
        } else if (!state.thisSearch) {
            renderView = false;
            if (!instance->StandaloneTriggered()) {
                // The -1 means that no search type is chosen, so GetSearchViewOutput does not set
                // one.
                html = GetSearchViewOutput(templateId, searchView, state.filterUpdate, instanceId, paramObj, -1);
            }
        }
    }
    // html is still empty when this runs, since the phrase and form branches both clear
    // renderView.
    if (renderView) {
        html += GetViewOutput(*formTemplate, instance, 0, paramObj, major, options, "");
    }
    return html;
}

} // namespace wq::page
