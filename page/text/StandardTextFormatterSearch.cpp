// The search views of a placed query: the visitor's words handed to the query engine (which alone escapes them for
// SQL), the search log of a posted search, the search form of a search view or a query-by-example form, the
// searched-for header, and the paragraph repeating the query-by-example criteria.
#include "core/common/Common.h"
#include "core/common/Utilities.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/forms/wqForms.h"
#include "core/queries/FormTemplateField.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateInstance.h"
#include "core/templates/formTemplate.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "page/PageCommon.h"
#include "page/consumer/IWqScriptingContext.h"
#include "page/text/Formatters.h"
#include "page/text/ShutDownGuard.h"
#include "page/text/StandardTextFormatter.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/ado/Recordset.h"
#include "platform/asp/RequestCollection.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Date.h"
#include "platform/regexp/RegExp.h"

#include "core/common/Patterns.h"

namespace wq::page {

namespace {

// The component a feature must have for GetSearchViewOutput to render it; a positive id of another
// component yields an empty string.
constexpr long kSearchViewComponent = 3100;

// One column of every row, joined by ", ".
std::string JoinColumn(const std::shared_ptr<platform::Recordset>& rs, std::string_view column) {
    std::string joined;
    // A null or empty recordset gives an empty string, and the recordset is left at its end. The
    // separator depends on the text so far: an empty value followed by "a" gives "a", while "a"
    // followed by an empty value gives "a, ".
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        joined += (joined.empty() ? "" : ", ") + platform::CStr(rs->Fields()[column].Value());
    }
    return joined;
}

} // namespace

// Tells the caller whether there is something to search for. The advanced form answers true even
// if its four fields are empty; the simple form answers by what remains after stop words are
// removed. The query receives its search string in both cases, an empty one included.
bool StandardTextFormatter::ApplySearchString(QueryOutputPage& query, long searchViewId) {
    WqClass& page = Page();
    if (page.wqRequest("advanced") == "1") {
        query.SetSearchStringByParts(page.wqRequest("allwords"), page.wqRequest("anywords"),
                                     page.wqRequest("withoutwords"), page.wqRequest("exactphrase"));
        return true;
    }
    std::string searchString = page.wqRequest("searchstring");
    long usage = 0;
    // The search view's settings apply only when request value 14 is "1" and the id is positive.
    // Otherwise usage stays 0 and the words go to SetSearchString as they came.
    if (page.wqRequest("14") == "1" && searchViewId > 0) {
        const auto searchView = page.Visit()->Features()->GetFeature(searchViewId);
        const ShutDownGuard<Feature> guard(*searchView);
        usage = Common::ToLong(searchView->GetSetting("SearchBoxSearchStringUsage"), 0);
        const long stopWordFieldId = Common::ToLong(searchView->GetSetting("StopWordFormFieldId"), 0);
        // Usage 1 searches for an exact phrase, so its stop words stay: taking one out would
        // change the phrase.
        if (usage != 1 && stopWordFieldId > 0) {
            searchString =
                page.Visit()->Features()->Forms()->RemoveStopWords(stopWordFieldId, searchString, usage == 0);
        }
    }
    // The arguments stand in the order of the advanced call above: all, any, without, exact. So
    // usage 1 is an exact phrase, 2 any of the words, 3 words to leave out, and another value a
    // plain search string.
    switch (usage) {
    case 1:
        query.SetSearchStringByParts("", "", "", searchString);
        break;
    case 2:
        query.SetSearchStringByParts("", searchString, "", "");
        break;
    case 3:
        query.SetSearchStringByParts("", "", searchString, "");
        break;
    default:
        query.SetSearchString(searchString);
        break;
    }
    return !searchString.empty();
}

// Only a POST is logged, so opening a logged link or paging through results adds no entry. The
// test for a positive search view also leaves out query-by-example instances, whose value is
// negative. Text and record count are read from the query, so the search must have been applied to
// it beforehand.
void StandardTextFormatter::LogSearch(FormTemplateInstance* instance, QueryOutputPage& query) {
    if (!instance || instance->SearchView() <= 0 || !instance->LogSearchDetails()) {
        return;
    }
    WqClass& page = Page();
    const IWqScriptingContext* context = page.ScriptingContext();
    if (!context || context->ServerVariables("REQUEST_METHOD") != "POST") {
        return;
    }
    const auto visit = page.Visit();
    const long featureId = visit->CurrentFeature()->FeatureId();
    const std::string searchString = query.SearchString();
    // The words are encoded so that an ampersand in them cannot start a new parameter. For feature
    // 40, instance 12 and the word sofa, the finished link is
    // ../40/?searchstring=sofa&SearchInstance12=1 unless the instance is StandaloneTriggered.
    std::string link = "../" + std::to_string(featureId) + "/?searchstring=" + context->UrlEncode(searchString);
    if (instance->StandaloneTriggered()) {
        // Only the search keys go into the logged link, each value as a whole number.
        const platform::RegExp searchKey = patterns::MakeRegExp("^(?:SearchView|SearchInstance)\\d+$");
        const auto& form = page.RequestForm();
        for (const std::string& name : form.Names()) {
            if (searchKey.Test(name)) {
                link += "&" + name + "=" + std::to_string(Common::ToLong(form.Item(name), 0));
            }
        }
    } else {
        // This is the marker SearchViewState looks for. The link arrives as a GET, so the marker
        // alone makes the instance count as searched.
        link += "&SearchInstance" + std::to_string(instance->InstanceId()) + "=1";
    }
    visit->Features()->LogSearchData(link, searchString, featureId, instance->InstanceId(), query.TotalRecords());
}

// A positive id renders the search view feature of that id, a negative one the template's
// query-by-example form, and 0 gives an empty string. qbeUpdate matters only to the negative case,
// paramObj and searchType only to the positive one.
std::string StandardTextFormatter::GetSearchViewOutput(long formTemplateId, long searchViewId, bool qbeUpdate,
                                                       long instanceId, EmbedParam& paramObj, long searchType) {
    WqClass& page = Page();
    // Template, instance and search view all go into the key, to tell the same search view placed
    // by another instance from a real recursion.
    const std::string key = WqClass::GetEmbedStackKey(std::to_string(formTemplateId), std::to_string(instanceId),
                                                      std::to_string(searchViewId));
    // A search view inside its own output is not expanded again.
    if (page.EmbedStack().OccursAtLeast(key, 1)) {
        return {};
    }
    // Must be matched by the Pop at the end. A return added in between would leave the key on the
    // stack, and a later placement of the same view would then come out empty.
    page.EmbedStack().Push(key);
    std::string html;
    const auto features = page.Visit()->Features();
    if (searchViewId >= 1) {
        const auto feature = features->GetFeature(searchViewId);
        const ShutDownGuard<Feature> featureGuard(*feature);
        if (feature->ComponentId() == kSearchViewComponent) {
            const auto formatter = page.TextFormatterObject().Formatters().NewSearchViewFormatter();
            const ShutDownGuard<SearchViewFormatter> guard(*formatter);
            formatter->Configure(page, feature, formTemplateId, instanceId);
            // -1 stands for no choice and leaves the formatter with the type it has after
            // Configure.
            if (searchType != -1) {
                formatter->SearchType(searchType);
            }
            html = formatter->GetText(paramObj);
        }
    } else if (searchViewId < 0) {
        const auto text = features->Texts()->GetOrCreateTextByFeatureId2(formTemplateId, 2, "", "View Page", "", 12);
        html = page.TextFormatterObject().FormatQxXViewText(text->textId(), text->PublishedText(), formTemplateId,
                                                            qbeUpdate);
    }
    page.EmbedStack().Pop();
    return html;
}

// Renders without a placed instance: the instance id is 0 and no filter update is signalled. The
// parameters are kept in a named local because GetSearchViewOutput takes them by non-const
// reference.
std::string StandardTextFormatter::GetSearchViewPreviewOutput(long formTemplateId, long searchViewId,
                                                              std::string_view parameterString, long searchType) {
    EmbedParam paramObj = Page().TextFormatterObject().CreateEmbedParam(parameterString);
    return GetSearchViewOutput(formTemplateId, searchViewId, false, 0, paramObj, searchType);
}

// The suppress setting is tested first, so a page without the header does not get its style sheet
// either.
std::string StandardTextFormatter::GetSearchedForHeader(Feature& templateFeature, std::string_view searchString) {
    if (Common::SettingIsTrue(templateFeature, "SuppressSearchedFor")) {
        return {};
    }
    WqClass& page = Page();
    const std::string id = std::to_string(templateFeature.StyleSheetId());
    page.AddStyleSheet(id, "");
    // The style sheet id is part of each class name, so id 7 gives SearchResultsHeader7. The
    // visitor's words are encoded to show as plain text, while the prompt is written as the
    // setting holds it.
    return "<div class=\"SearchResultsHeader" + id + "\"><span class=\"SearchedForPrompt" + id + "\">" +
           platform::CStr(templateFeature.GetSetting("SearchedForPrompt")) + "</span><span class=\"SearchedForText" +
           id + "\">" + page.ScriptingContext()->HTMLEncode(searchString) + "</span></div>";
}

// Goes by the template's fields and not by the names in the request, so the lines follow the field
// order and unknown names are ignored.
std::string StandardTextFormatter::GetQbeCriteriaText(formTemplate& formTemplate) {
    WqClass& page = Page();
    const IWqScriptingContext& context = *page.ScriptingContext();
    const bool posted = context.ServerVariables("REQUEST_METHOD") == "POST";
    const platform::asp::RequestCollection& request = posted ? context.RequestForm() : context.RequestQueryString();
    const std::vector<std::string> names = request.Names();
    const auto forms = page.Visit()->Features()->Forms();
    // The optional space after a comma matters: several values of one field are joined with ", "
    // below, so posted ids 3 and 14 become "3, 14" and still match. "3,,4" does not.
    const platform::RegExp idList = patterns::MakeRegExp("^\\d+(?:,\\s?\\d+)*$");

    std::string lines;
    for (const auto& field : formTemplate.GetFirstDetailFieldColl()) {
        const std::string q = std::to_string(field->QueryFieldId());
        const std::string fieldKey = "Field_" + q;
        // For field 12 this takes Field_12 and Field_12_3, but neither Field_123, which is another
        // field, nor Field_12_searchtype.
        const platform::RegExp keyPattern = patterns::MakeRegExp("^Field_" + q + "(?:_\\d+)?$");
        std::string value;
        for (const std::string& name : names) {
            if (!keyPattern.Test(name)) {
                continue;
            }
            // One name can carry several values; empty ones are skipped so that no stray comma
            // appears.
            for (const std::string& one : request.Values(name)) {
                if (!one.empty()) {
                    value += (value.empty() ? "" : ", ") + one;
                }
            }
        }
        const long type = field->PrimitiveType();
        // Date fields go on even when empty, because their range arrives under names ending in
        // start and finish, which the pattern above does not match.
        if (value.empty() && type != DataFeedDatePrimitive) {
            continue;
        }
        switch (type) {
        case DataFeedLongPrimitive: {
            // For these two kinds the request holds option ids, which are replaced by the options'
            // texts. Other whole-number fields show the value as it was sent.
            const std::string dataType = field->FormDataType();
            if (dataType == "ddloption" || dataType == "radiooption") {
                // the option ids are cleaned by the forms manager before they reach its statement
                value = JoinColumn(forms->GetFieldOptionRs(field->srcFieldId(), value), "value");
            }
            break;
        }
        case DataFeedDatePrimitive: {
            const auto range = page.GetRequestDateTime(fieldKey + "start", fieldKey + "finish");
            // Text that is not a date turns into an empty string, and so counts as an open end of
            // the range.
            const auto shown = [](const std::string& text) {
                const platform::Variant date(text);
                return platform::IsDate(date) ? Common::FormatDate(platform::CDate(date), "d lm yyyy") : std::string();
            };
            const std::string start = shown(range[0]);
            const std::string finish = shown(range[1]);
            // An open end shows as a bare dash: a start alone gives the date followed by " - ", a
            // finish alone "- " and the date. With neither, the value is cleared and the field
            // gets no line.
            if (!start.empty()) {
                value = start + " - " + finish;
            } else if (!finish.empty()) {
                value = "- " + finish;
            } else {
                value.clear();
            }
            break;
        }
        case DataFeedBooleanPrimitive:
            // "either" does not narrow the search, so it is not listed as a criterion.
            if (value == "either") {
                value.clear();
            }
            break;
        case DataFeedSingleRecordLinkPrimitive:
        case DataFeedMultiRecordLinkPrimitive:
            // With search type "cat" the value is a list of record ids and is shown by the
            // records' navigation names; with another type the text itself is shown.
            if (platform::CStr(page.RequestForm().Item(fieldKey + "_searchtype")) == "cat") {
                // A value that is not a plain id list is dropped, which leaves the field without a
                // line and skips the record lookup.
                value = idList.Test(value)
                            ? JoinColumn(forms->GetNavigationFieldRsByRecordIds(field->SrcFieldTargetFormFeatureId(),
                                                                                wq::Common::CleanIdList(value, "0")),
                                         "navigationfield")
                            : std::string();
            }
            break;
        default:
            break;
        }
        if (!value.empty()) {
            // The value can be the visitor's own text, so it is encoded; the title and the line
            // break around it are written as markup.
            lines += field->BestTitle() + ":&nbsp;" + context.HTMLEncode(value) + "<br />";
        }
    }
    // Without criteria the method ends before loading the feature or adding its style sheet, so
    // the page gets no empty paragraph.
    if (lines.empty()) {
        return {};
    }
    const auto feature = page.Visit()->Features()->GetFeature(formTemplate.FeatureId());
    const ShutDownGuard<Feature> guard(*feature);
    const std::string id = std::to_string(feature->StyleSheetId());
    page.AddStyleSheet(id, "");
    return "<p class=\"QueryCriteria" + id + "\">" + lines + "</p>";
}

} // namespace wq::page
