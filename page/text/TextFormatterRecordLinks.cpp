// The inputs of record-link fields: the option sources they read, the effective value of a field, the form field's
// input with its filter levels and the criterion input of a query-by-example form.
#include "core/common/Common.h"
#include "core/common/Patterns.h"
#include "core/features/Features.h"
#include "core/forms/wqFormField.h"
#include "core/forms/wqForms.h"
#include "core/request/visit/Visit.h"
#include "page/consumer/IWqScriptingContext.h"
#include "page/text/FilterOptionSources.h"
#include "page/text/ShutDownGuard.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/regexp/RegExp.h"

namespace wq::page {

std::shared_ptr<IFilterOptionSource>
TextFormatter::CreateFormFilterOptionSource(std::shared_ptr<wqFormField> field,
                                            const platform::Dictionary* embedPropertyDict, long filterFieldId,
                                            long filterRecordId) {
    std::shared_ptr<FormFilterOptionSource> source = Formatters().NewFormFilterOptionSource();
    source->Configure(Page(), std::move(field), embedPropertyDict);
    source->SetFilter(filterFieldId, filterRecordId);
    return source;
}

std::shared_ptr<IFilterOptionSource>
TextFormatter::CreateQueryFilterOptionSource(std::shared_ptr<wqFormField> field,
                                             const platform::Dictionary* embedPropertyDict) {
    std::shared_ptr<QueryFilterOptionSource> source = Formatters().NewQueryFilterOptionSource();
    source->Configure(Page(), std::move(field), embedPropertyDict);
    return source;
}

std::string TextFormatter::GetQueryFilterFirstSelection(IFilterOptionSource& source) {
    auto* query = dynamic_cast<QueryFilterOptionSource*>(&source);
    std::string first = query ? query->GetFirstSelection() : std::string();
    return first.empty() ? "0_0" : first;
}

std::string TextFormatter::GetRecordLinkInput(std::shared_ptr<wqFormField> field, std::string_view name,
                                              std::string_view value, std::string_view styleSuffix, bool single) {
    RequireRecordLinkNames(name, styleSuffix);
    if (!field) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "TextFormatter", "Object variable not set");
    }
    const long targetForm = field->targetFormFeatureId();
    if (targetForm < 1 && field->TargetQueryFeatureId() < 1) {
        return {};
    }
    std::shared_ptr<IFilterOptionSource> source = targetForm < 1 ? CreateQueryFilterOptionSource(field, nullptr)
                                                                 : CreateFormFilterOptionSource(field, nullptr, 0, 0);
    ShutDownGuard<IFilterOptionSource> guard(*source);
    std::string html;
    if (source->GetRecordCount() <= field->MaxOptions()) {
        source->OpenSource();
        html = single ? GetRecordLinkDropDown(*field, name, value, styleSuffix, *source)
                      : GetRecordLinkCheckBoxes(*source, name, value);
        source->CloseSource();
    } else {
        html = single ? GetRecordLinkSearchBox(*field, name, value, styleSuffix, *source)
                      : GetRecordLinkListBox(*field, name, value, styleSuffix, *source);
    }
    return html;
}

std::array<std::string, 2> TextFormatter::GetFormLinkInputByFieldId(long fieldId, long recordId, std::string_view name,
                                                                    std::string_view value, long indent, bool postBack,
                                                                    std::string_view styleSuffix, bool custom,
                                                                    const platform::Dictionary& embedPropertyDict) {
    RequireRecordLinkNames(name, styleSuffix);
    std::shared_ptr<wqFormField> field = Page().Visit()->Features()->Forms()->GetField2(fieldId);
    return GetFormLinkInput(recordId, std::move(field), name, value, indent, postBack, styleSuffix, custom,
                            &embedPropertyDict);
}

std::string TextFormatter::GetFormLinkInputHtml(long fieldId, std::string_view name, std::string_view value,
                                                long indent, bool postBack, std::string_view styleSuffix, bool custom) {
    RequireRecordLinkNames(name, styleSuffix);
    const platform::Dictionary none;
    std::shared_ptr<wqFormField> field = Page().Visit()->Features()->Forms()->GetField2(fieldId);
    const auto html = GetFormLinkInput(0, std::move(field), name, value, indent, postBack, styleSuffix, custom, &none);
    return html[0] + html[1];
}

// ---- helpers

void TextFormatter::RequireRecordLinkNames(std::string_view name, std::string_view styleSuffix) {
    static const platform::RegExp kName = patterns::MakeRegExp("^[A-Za-z_][A-Za-z0-9_]*$");
    static const platform::RegExp kSuffix = patterns::MakeRegExp("^[0-9]*$");
    // The name enters attributes, scripts and request keys, the suffix class names: neither may carry markup.
    if (name.size() > 200 || !kName.Test(name) || styleSuffix.size() > 10 || !kSuffix.Test(styleSuffix)) {
        throw Error(ErrorNumber::InvalidProcedureCall, "TextFormatter",
                    "A record-link input needs a name of letters, digits and \"_\" and a numeric style suffix");
    }
}

std::string TextFormatter::Encoded(std::string_view text) const {
    return Page().ScriptingContext()->HTMLEncode(text);
}

void TextFormatter::LinkRecordLinkScripts() {
    WqClass& page = Page();
    page.AddFileLink1("../v/js/QueryFilter.js");
    page.AddFileLink1("../v/js/wqDrag.js");
    page.AddFileLink1("../v/js/wqBwHlpr.js");
    page.SetCheckForNoScript(true);
}

namespace {

constexpr long kOptionAutoComplete = 1;
constexpr long kOptionAutoHide = 2;
constexpr long kOptionHideIfCompleted = 4;
constexpr long kOptionLinkToSelf = 64;
constexpr long kAlwaysHiddenProperty = 3; // TextEmbedPropertyTypeAlwaysHidden

bool IsEmptyLink(std::string_view value) {
    return value.empty() || value == "0" || value == "0_0";
}

// The items of a list of link values as a form posts them (separated by commas, each optionally after one blank).
bool ListHolds(std::string_view list, std::string_view value) {
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = list.find(',', start);
        std::string_view item =
            list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (!item.empty() && item.front() == ' ') {
            item.remove_prefix(1);
        }
        if (item == value) {
            return true;
        }
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    return false;
}

} // namespace

std::string TextFormatter::GetRecordLinkValue(long recordId, wqFormField& field, std::string_view value) {
    std::string s(value);
    const long target = field.targetFormFeatureId();
    const long completion = field.PageParamCompletion();
    if (target != 0 && (completion == 2 || (completion == 1 && IsEmptyLink(s)))) {
        WqClass& page = Page();
        const std::string form = std::to_string(target);
        const std::string requested = page.wqRequest("form_" + form + ".replyids");
        if (!requested.empty()) {
            s = form + "_" + requested;
        } else if (!page.FormDataForSiblings().empty()) {
            const platform::RegExp pattern = patterns::MakeRegExp("form_(" + form + ")\\.replyids=(\\d+)");
            const platform::MatchCollection matches = pattern.Execute(page.FormDataForSiblings());
            if (matches.Count() > 0) {
                s = platform::CStr(matches.Item(0).SubMatches(0)) + "_" + platform::CStr(matches.Item(0).SubMatches(1));
            }
        }
        if (s.empty() && recordId != 0 && field.GetOption(kOptionLinkToSelf) && field.FeatureId() == target) {
            s = form + "_" + std::to_string(recordId);
        }
    }
    return IsLinkValue(s) ? s : std::string("0_0");
}

std::string TextFormatter::GetQueryLinkDefaultValue(IFilterOptionSource& source) {
    return GetQueryFilterFirstSelection(source);
}

std::array<std::string, 2> TextFormatter::GetFormLinkInput(long recordId, std::shared_ptr<wqFormField> fieldPtr,
                                                           std::string_view name, std::string_view value, long indent,
                                                           bool postBack, std::string_view styleSuffix, bool custom,
                                                           const platform::Dictionary* embedPropertyDict) {
    RequireRecordLinkNames(name, styleSuffix);
    if (!fieldPtr) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "TextFormatter", "Object variable not set");
    }
    wqFormField& field = *fieldPtr;
    WqClass& page = Page();
    const std::string inputName(name);
    const bool autoComplete = field.GetOption(kOptionAutoComplete);
    const bool hideCompleted = field.GetOption(kOptionHideIfCompleted);
    bool alwaysHidden = false;
    if (embedPropertyDict) {
        if (const platform::Variant* hiddenProperty =
                embedPropertyDict->Lookup(platform::Variant(kAlwaysHiddenProperty))) {
            alwaysHidden = Common::ToLong(*hiddenProperty, 0) == 1;
        }
    }
    std::string v = GetRecordLinkValue(recordId, field, value);
    bool hideCandidate = false;
    bool renderHidden = false;
    const long target = field.targetFormFeatureId();
    if (target >= 1 && hideCompleted) {
        hideCandidate = v != value && v != "0_0";
    }

    std::vector<FilterLevel2> levels;
    bool reset = false;
    if (target > 0) {
        reset = BuildFilterLevels(levels, field, inputName, v, postBack);
    }
    const std::size_t filterLevels = levels.size();
    std::string hiddenHtml = "<input type=\"hidden\" name=\"" + inputName + "_FilterCount\" value=\"" +
                             std::to_string(filterLevels) + "\" />";

    FilterLevel2 own;
    own.FormId(target > 0 ? target : 0);
    own.Level = -1;
    own.Prompt = field.Prompt();
    own.DefaultOptionText = field.BlankOptionText();
    own.ClientId = "wqFilterLevel" + page.GetUniqueId(true);
    own.OptionsHtml = "<option value=\"\">" + Encoded(own.DefaultOptionText) + "</option>";
    own.InputName = inputName;
    own.SelectedValue(reset ? std::string_view() : std::string_view(v));

    const auto option = [this](const std::string& optionValue, const std::string& text, bool selected) {
        return "<option value=\"" + Encoded(optionValue) + "\" " + (selected ? "selected=\"selected\" " : "") + ">" +
               Encoded(text) + "</option>";
    };

    if (target < 1 && field.TargetQueryFeatureId() < 1) {
        // neither target form nor target query: the own level stays without options
    } else if (filterLevels > 0 && levels.back().SelectedValue().empty()) {
        own.ListMode = true;
        own.Disabled = true;
    } else {
        std::shared_ptr<IFilterOptionSource> source;
        if (target < 1) {
            source = CreateQueryFilterOptionSource(fieldPtr, embedPropertyDict);
            const long completion = field.PageParamCompletion();
            if (completion == 2 || (completion == 1 && v == "0_0")) {
                v = GetQueryLinkDefaultValue(*source);
                if (v != "0_0") {
                    own.SelectedValue(v);
                    if (hideCompleted) {
                        hideCandidate = true;
                    }
                }
            }
        } else {
            const long filterField = filterLevels > 0 ? levels.back().FilterFieldId : 0;
            const long filterRecord = filterLevels > 0 ? levels.back().SelectedRecordId() : 0;
            source = CreateFormFilterOptionSource(fieldPtr, embedPropertyDict, filterField, filterRecord);
        }
        ShutDownGuard<IFilterOptionSource> guard(*source);
        const long maxOptions = field.MaxOptions();
        if (source->GetRecordCount() > maxOptions) {
            LinkRecordLinkScripts();
            own.SearchMode = true;
            const bool searching = !page.wqRequest(inputName + "_Search").empty();
            if (!searching && !own.SelectedValue().empty()) {
                if (own.SelectedRecordId() == -1) {
                    own.SelectedText = "This Record";
                } else {
                    source->SetSelectedRecordIds(std::to_string(own.SelectedFormId()) + "_" +
                                                 std::to_string(own.SelectedRecordId()));
                    source->OpenSource();
                    if (source->Eof()) {
                        own.SelectedValue("");
                    } else {
                        own.SelectedText = source->Text();
                    }
                    source->CloseSource();
                }
                if (!own.SelectedValue().empty()) {
                    own.OptionsHtml += option(own.SelectedValue(), own.SelectedText, true);
                    if (v == own.SelectedValue() && hideCandidate) {
                        renderHidden = true;
                    }
                }
            }
            if (searching) {
                own.SearchCriteria = page.wqRequest(inputName + "_Criteria");
                source->SearchCriteria(own.SearchCriteria);
                // A search lists at most the field's number of options.
                source->PageSize(maxOptions > 0 ? maxOptions : 1);
                source->OpenSource();
                for (; !source->Eof(); source->MoveNext()) {
                    const std::string optionValue = source->Value();
                    const std::string text = source->Text();
                    const bool selected = !own.SelectedValue().empty() && optionValue == own.SelectedValue();
                    if (selected) {
                        own.SelectedText = text;
                    }
                    own.OptionsHtml += option(optionValue, text, selected);
                    ++own.OptionCount;
                }
                source->CloseSource();
            }
        } else {
            own.ListMode = true;
            source->OpenSource();
            bool first = true;
            while (!source->Eof()) {
                const std::string optionValue = source->Value();
                const std::string text = source->Text();
                ++own.OptionCount;
                source->MoveNext();
                if (autoComplete && own.SelectedRecordId() != -1 && first && source->Eof()) {
                    own.SelectedValue(optionValue);
                }
                first = false;
                const bool selected = !own.SelectedValue().empty() && optionValue == own.SelectedValue();
                if (selected) {
                    own.SelectedText = text;
                    if (v == own.SelectedValue() && hideCandidate) {
                        renderHidden = true;
                    }
                }
                own.OptionsHtml += option(optionValue, text, selected);
            }
            source->CloseSource();
            if (own.SelectedRecordId() == -1) {
                own.OptionsHtml +=
                    "<option value=\"" + Encoded(own.SelectedValue()) + "\" selected=\"selected\">This Record</option>";
                if (v == own.SelectedValue() && hideCandidate) {
                    renderHidden = true;
                }
            }
        }
    }

    if (renderHidden || alwaysHidden) {
        return {std::string(), "<input type=\"hidden\" name=\"" + inputName + "\" value=\"" + Encoded(v) + "\" />"};
    }
    levels.push_back(std::move(own));
    const auto rendered = RenderFilterLevels(field, levels, indent, styleSuffix);
    return {custom ? rendered[1] : rendered[0], hiddenHtml};
}

std::string TextFormatter::GetRecordLinkDropDown(wqFormField& field, std::string_view name, std::string_view value,
                                                 std::string_view styleSuffix, IFilterOptionSource& openSource) {
    std::string html = "<select name=\"" + std::string(name) + "\" class=\"formddl" + std::string(styleSuffix) +
                       "\"><option value=\"\">" + Encoded(field.BlankOptionText()) + "</option>";
    for (; !openSource.Eof(); openSource.MoveNext()) {
        const std::string optionValue = openSource.Value();
        html += std::string("<option ") + (optionValue == value ? "selected=\"selected\" " : "") + "value=\"" +
                Encoded(optionValue) + "\">" + Encoded(openSource.Text()) + "</option>";
    }
    return html + "</select>";
}

std::string TextFormatter::GetRecordLinkCheckBoxes(IFilterOptionSource& openSource, std::string_view name,
                                                   std::string_view valueList) {
    std::string html;
    for (; !openSource.Eof(); openSource.MoveNext()) {
        const std::string optionValue = openSource.Value();
        html += "<input type=\"checkbox\" name=\"" + std::string(name) + "\" " +
                (ListHolds(valueList, optionValue) ? "checked=\"checked\" " : "") + "value=\"" + Encoded(optionValue) +
                "\" style=\"vertical-align: middle\">&nbsp;" + Encoded(openSource.Text()) + "<br />";
    }
    return html;
}

std::string TextFormatter::GetRecordLinkListBox(wqFormField& field, std::string_view name, std::string_view value,
                                                std::string_view styleSuffix, IFilterOptionSource& source) {
    WqClass& page = Page();
    if (page.NoScript()) {
        return GetRecordLinkNoScriptInput(field, name, value, styleSuffix, source, true);
    }
    page.SetCheckForNoScript(true);
    page.AddFileLink1("../v/js/QueryFilter.js");
    page.AddFileLink1("../v/js/wqDrag.js");
    page.AddFileLink1("../v/js/wqListBox.js");
    page.AddFileLink1("../v/css/DialogueStyle.css");
    const std::string inputName(name);
    page.AddBodyOnLoadItem("InitRecordLinkListBox('" + inputName + "', " + std::to_string(field.FormFieldId()) +
                           ", []);");
    return "<input type=\"hidden\" id=\"" + inputName + "\" name=\"" + inputName + "\" value=\"" + Encoded(value) +
           "\" /><div id=\"" + inputName + "_ListBoxDiv\"></div>";
}

std::string TextFormatter::GetRecordLinkSearchBox(wqFormField& field, std::string_view name, std::string_view value,
                                                  std::string_view styleSuffix, IFilterOptionSource& source) {
    WqClass& page = Page();
    if (page.NoScript()) {
        return GetRecordLinkNoScriptInput(field, name, value, styleSuffix, source, false);
    }
    page.SetCheckForNoScript(true);
    page.AddFileLink1("../v/js/QueryFilter.js");
    page.AddFileLink1("../v/js/wqDrag.js");
    const std::string inputName(name), suffix(styleSuffix);
    return "<input type=\"hidden\" id=\"" + inputName + "\" name=\"" + inputName + "\" value=\"" + Encoded(value) +
           "\" /><input type=\"text\" readonly=\"readonly\" value=\"\" class=\"formtextbox" + suffix +
           "\" size=\"30\" onclick=\"this.form." + inputName + "_Search.click();\" name=\"" + inputName +
           "_Text\" id=\"" + inputName + "_Text\" />" +
           GetButton(inputName + "_Search", "button", "...",
                     "SearchFormLink(this, " + std::to_string(field.FormFieldId()) + ", false, false);",
                     "NewFormButton" + suffix, "NewFormButtonOver" + suffix, "");
}

std::string TextFormatter::GetRecordLinkNoScriptInput(wqFormField& field, std::string_view name, std::string_view value,
                                                      std::string_view styleSuffix, IFilterOptionSource& source,
                                                      bool multiple) {
    WqClass& page = Page();
    const std::string inputName(name), suffix(styleSuffix);
    std::string html = "<table cellpadding=\"0\" cellspacing=\"0\">";
    const bool searching = !page.wqRequest(inputName + "_Search").empty();
    std::string label = "Selected:";
    if ((multiple || !searching) && !value.empty()) {
        if (source.SetSelectedRecordIds(value)) {
            source.OpenSource();
            for (; !source.Eof(); source.MoveNext()) {
                const std::string optionValue = source.Value();
                if (!page.wqRequest(inputName + "_Remove_" + optionValue).empty()) {
                    continue;
                }
                html += "<tr><td>" + label + "</td><td><input type=\"hidden\" name=\"" + inputName + "\" value=\"" +
                        Encoded(optionValue) + "\" /><input type=\"text\" class=\"formtextbox" + suffix +
                        "\" value=\"" + Encoded(source.Text()) + "\" readonly=\"readonly\" size=\"30\" /></td><td>" +
                        GetButton(inputName + "_Remove_" + Encoded(optionValue), "submit", "Remove", "",
                                  "NewFormButton" + suffix, "NewFormButtonOver" + suffix, "") +
                        "</td></tr>";
                label.clear();
            }
            source.CloseSource();
        }
        source.SetSelectedRecordIds("");
    }
    const std::string criteria = page.wqRequest(inputName + "_Criteria");
    if (searching && !criteria.empty()) {
        html += "<tr><td>" + label + "</td><td><select name=\"" + inputName + "\" class=\"formddl" + suffix +
                "\"><option></option>";
        source.SearchCriteria(criteria);
        // A search lists at most the field's number of options.
        source.PageSize(field.MaxOptions() > 0 ? field.MaxOptions() : 1);
        source.OpenSource();
        for (; !source.Eof(); source.MoveNext()) {
            html += "<option value=\"" + Encoded(source.Value()) + "\" >" + Encoded(source.Text()) + "</option>";
        }
        source.CloseSource();
        html += "</select></td></tr>";
    }
    html += "<tr><td>Find:</td><td><input type=\"text\" class=\"formtextbox" + suffix + "\" size=\"30\" id=\"" +
            inputName + "_Criteria\" name=\"" + inputName + "_Criteria\" /></td><td>" +
            GetButton(inputName + "_Search", "submit", "Go", "", "NewFormButton" + suffix, "NewFormButtonOver" + suffix,
                      "") +
            "</td></tr></table>";
    return html;
}

} // namespace wq::page
