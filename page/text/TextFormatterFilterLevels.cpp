// The filter levels of a record-link field: the chain of drop-downs above the field's own input, each listing the
// records of one form that hold the record chosen in the level above. Each level reads one count and one list of
// records (or the one selected record), never a statement per option.
//
// Stored levels count 1, 2, ... from the link's target form outwards (formlinkfilter.level); the list built here
// holds them from the top (the highest stored level) down, indexed from 0, and the input names carry the stored
// number (NAME + "_Filter" + level).
#include "core/common/Common.h"
#include "core/features/Features.h"
#include "core/forms/wqFormField.h"
#include "core/forms/wqForms.h"
#include "core/request/visit/Visit.h"
#include "page/consumer/IWqScriptingContext.h"
#include "page/text/FilterOptionSources.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/asp/RequestCollection.h"
#include "platform/automation/Conversions.h"

namespace wq::page {

namespace {

constexpr long kOptionAutoComplete = 1;
constexpr long kOptionAutoHide = 2;

std::string Column(platform::Recordset& rs, std::string_view name) {
    return Common::GetFieldStr(rs.Fields().Item(name));
}

long LongColumn(platform::Recordset& rs, std::string_view name) {
    return Common::ToLong(rs.Fields().Item(name).Value(), 0);
}

std::string Text(const platform::Variant& value) {
    return value.IsEmpty() || value.IsNull() ? std::string() : platform::CStr(value);
}

const char* Flag(bool value) {
    return value ? "true" : "false";
}

} // namespace

bool TextFormatter::BuildFilterLevels(std::vector<FilterLevel2>& levels, wqFormField& field, std::string_view name,
                                      std::string_view value, bool postBack) {
    WqClass& page = Page();
    const auto forms = page.Visit()->Features()->Forms();
    const bool autoComplete = field.GetOption(kOptionAutoComplete);
    const long fieldId = field.FormFieldId();
    const std::shared_ptr<platform::Recordset> rows = forms->GetFormLinkFilterDetailRs(fieldId, -1, true);
    if (!rows || rows->State() != platform::adStateOpen || rows->Eof()) {
        return false;
    }

    platform::VariantArray values;
    if (!postBack) {
        FilterLevel2 selected;
        selected.FormId(field.targetFormFeatureId());
        selected.SelectedValue(value);
        if (selected.SelectedRecordId() > 0) {
            values = forms->GetFormLinkFilterValues(fieldId, selected.SelectedRecordId());
        }
    }
    const bool posted = postBack && page.RequestFormOk();
    std::size_t i = 0;
    for (; !rows->Eof(); rows->MoveNext(), ++i) {
        FilterLevel2 level;
        level.FormId(LongColumn(*rows, "targetformfeatureid"));
        level.Level = LongColumn(*rows, "level");
        level.Prompt = Column(*rows, "prompt");
        level.DefaultOptionText = Column(*rows, "defaultoptiontext");
        level.FilterFieldId = LongColumn(*rows, "formfieldid");
        level.ClientId = "wqFilterLevel" + page.GetUniqueId(true);
        level.InputName = std::string(name) + "_Filter" + std::to_string(level.Level);
        if (postBack) {
            level.SelectedValue(posted ? Text(page.RequestForm().Item(level.InputName)) : std::string());
        } else {
            level.SelectedValue(std::to_string(level.FormId()) + "_" +
                                (i < values.size() ? Text(values[i]) : std::string()));
        }
        levels.push_back(std::move(level));
    }

    LinkRecordLinkScripts();
    const IWqScriptingContext& context = *page.ScriptingContext();
    const long maxOptions = field.MaxOptions();
    bool reset = false;
    for (std::size_t k = 0; k < levels.size(); ++k) {
        FilterLevel2& level = levels[k];
        const FilterLevel2* previous = k > 0 ? &levels[k - 1] : nullptr;
        level.OptionsHtml = "<option value=\"\">" + context.HTMLEncode(level.DefaultOptionText) + "</option>";
        if (reset) {
            level.SelectedValue("");
        }
        if (!page.wqRequest(level.InputName + "_Search").empty() ||
            page.wqRequest("UpdatedFilter") == level.InputName) {
            reset = true;
        }
        if (previous && previous->SelectedValue().empty()) {
            level.ListMode = true;
            level.Disabled = true;
            continue;
        }
        const long filterField = previous ? previous->FilterFieldId : 0;
        const long filterRecord = previous ? previous->SelectedRecordId() : 0;
        const long count =
            forms->GetFormRecordCount(level.FormId(), {}, filterField, std::to_string(filterRecord), false);
        const std::shared_ptr<wqFormField> levelField = forms->GetField2(level.FilterFieldId);
        const auto append = [&](const std::string& optionValue, const std::string& text, bool selected) {
            level.OptionsHtml += "<option value=\"" + context.HTMLEncode(optionValue) + "\" " +
                                 (selected ? "selected=\"selected\"" : "") + ">" + context.HTMLEncode(text) +
                                 "</option>";
        };
        if (count <= maxOptions) {
            level.ListMode = true;
            const auto rs = forms->GetFilterRecordSummaryRs(*levelField, filterField, filterRecord, 0, 0, {}, 0);
            const long rowCount = rs && rs->State() == platform::adStateOpen ? rs->RecordCount() : 0;
            for (bool first = true; rs && rs->State() == platform::adStateOpen && !rs->Eof(); rs->MoveNext()) {
                const std::string optionValue = std::to_string(level.FormId()) + "_" + Column(*rs, "replyid");
                const std::string text = Column(*rs, "navigationfield");
                ++level.OptionCount;
                if (autoComplete && first && rowCount == 1 && optionValue != level.SelectedValue()) {
                    level.SelectedValue(optionValue);
                    reset = true;
                }
                first = false;
                const bool selected = optionValue == level.SelectedValue();
                if (selected) {
                    level.SelectedText = text;
                }
                append(optionValue, text, selected);
            }
        } else {
            level.SearchMode = true;
            if (!page.wqRequest(level.InputName + "_Search").empty()) {
                level.SearchCriteria = page.wqRequest(level.InputName + "_Criteria");
                level.SelectedValue("");
                // A search lists at most the field's number of options.
                const auto rs =
                    forms->GetFilterRecordSummaryRs(*levelField, filterField, filterRecord,
                                                    maxOptions > 0 ? maxOptions : 1, 0, level.SearchCriteria, 0);
                for (; rs && rs->State() == platform::adStateOpen && !rs->Eof(); rs->MoveNext()) {
                    const std::string optionValue = std::to_string(level.FormId()) + "_" + Column(*rs, "replyid");
                    append(optionValue, Column(*rs, "navigationfield"), false);
                    ++level.OptionCount;
                }
            } else if (!level.SelectedValue().empty()) {
                const auto rs = forms->GetFilterRecordSummaryRs(*levelField, 0, 0, 0, 0, {}, level.SelectedRecordId());
                if (!rs || rs->State() != platform::adStateOpen || rs->Eof()) {
                    level.SelectedValue("");
                } else {
                    level.SelectedText = Column(*rs, "navigationfield");
                    append(level.SelectedValue(), level.SelectedText, true);
                    ++level.OptionCount;
                }
            }
        }
    }
    return reset;
}

std::array<std::string, 2> TextFormatter::RenderFilterLevels(wqFormField& field, std::vector<FilterLevel2>& levels,
                                                             long indent, std::string_view styleSuffix) {
    WqClass& page = Page();
    const IWqScriptingContext& context = *page.ScriptingContext();
    const bool script = !page.NoScript();
    const bool autoComplete = field.GetOption(kOptionAutoComplete);
    const bool autoHide = autoComplete && field.GetOption(kOptionAutoHide);
    const std::string suffix(styleSuffix);
    const std::string handler = "(this, " + std::to_string(field.FormFieldId()) + ", " + Flag(autoComplete) + ", " +
                                Flag(autoHide) + ", " + std::to_string(field.MaxOptions()) + ");";
    const std::string searchClick = "SearchFormLink" + handler;
    std::array<std::string, 2> html;
    long n = 0;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        FilterLevel2& level = levels[i];
        const bool filterLevel = level.Level != -1;
        const std::string& in = level.InputName;
        const std::string& cid = level.ClientId;
        const std::string v = context.HTMLEncode(level.SelectedValue());
        const bool autoHidden = !level.SearchMode && level.OptionCount == 1 && autoHide;
        if (!script && autoHidden) {
            const std::string hidden =
                "<input type=\"hidden\" name=\"" + in + "\" id=\"" + in + "\" value=\"" + v + "\" />";
            html[0] += hidden;
            html[1] += hidden;
            continue;
        }
        const std::string spacer =
            "<img src=\"../v/images/blank.gif\" style=\"width: " + std::to_string(indent * n) + "px; height: 1px\" />";
        std::string c = n > 0 ? spacer : std::string();
        if (level.ListMode || script) {
            c += "<div style=\"white-space: nowrap;\"><select name=\"" + in + "\" id=\"" + cid + "\" class=\"formddl" +
                 suffix + "\" ";
            if (level.SearchMode && script) {
                c += "style=\"display: none;\" ";
            }
            if (level.Disabled) {
                c += "disabled=\"disabled\" ";
            }
            if (filterLevel) {
                c += "onchange=\"UpdateQueryFilter('" + cid + "', " + std::to_string(field.FormFieldId()) + ", " +
                     Flag(autoComplete) + ", " + Flag(autoHide) + ", " + std::to_string(field.MaxOptions()) + ");\" ";
            }
            c += ">" + level.OptionsHtml + "</select>";
            if (i == 0 && filterLevel) {
                c +=
                    "<input type=\"hidden\" name=\"" + cid + "_Check\" id=\"" + cid + "_Check\" value=\"" + v + "\" />";
                page.AddHeadScript("wqBwHlpr.DoElOnloadCheck('" + cid + "');");
            }
            if (!script && filterLevel) {
                c += "<span> Made a change?</span> <input name=\"" + in + "_Update\" id=\"" + in +
                     "_Update\" class=\"NewFormButton" + suffix + "\" type=\"submit\" value=\"Update\" " +
                     (level.Disabled ? "disabled=\"disabled\" " : "") + " />";
            }
            c += "</div>";
        }
        if (level.SearchMode && !script) {
            const std::string spacerCell = n > 0 ? "<td>" + spacer + "</td>" : std::string();
            c += "<table cellpadding=\"0\" cellspacing=\"0\" border=\"0\"><tr>" + spacerCell;
            if (level.OptionCount < 1 && !v.empty()) {
                c += "<input type=\"hidden\" name=\"" + in + "\" id=\"" + in + "\" value=\"" + v + "\" />" +
                     "<td>Selected:</td><td><input type=\"text\" readonly=\"readonly\" value=\"" +
                     context.HTMLEncode(level.SelectedText) + "\" class=\"formtextbox" + suffix +
                     "\" size=\"30\" name=\"" + in + "_Text\" id=\"" + in + "_Text\" /></td>";
            } else if (level.OptionCount >= 1) {
                c += "<td>Selected:</td><td><select name=\"" + in + "\" id=\"" + in + "\" class=\"formddl" + suffix +
                     "\">" + level.OptionsHtml + "</select></td>";
                if (filterLevel) {
                    c += "<td>" +
                         GetButton(in + "_Update", "submit", "Select", searchClick, "NewFormButton" + suffix,
                                   "NewFormButtonOver" + suffix, "") +
                         "</td>";
                }
            }
            c += "</tr><tr>" + spacerCell + "<td>Find:</td><td><input type=\"text\" class=\"formtextbox" + suffix +
                 "\" value=\"" + context.HTMLEncode(level.SearchCriteria) + "\" size=\"30\" name=\"" + in +
                 "_Criteria\" id=\"" + in + "_Criteria\" /></td><td>" +
                 GetButton(in + "_Search", "submit", "Go", searchClick, "NewFormButton" + suffix,
                           "NewFormButtonOver" + suffix, "") +
                 "</td></tr></table>";
        }
        if (script) {
            c += "<input type=\"text\" readonly=\"readonly\" value=\"" + context.HTMLEncode(level.SelectedText) +
                 "\" class=\"formtextbox" + suffix + "\" size=\"30\" onclick=\"this.form." + in +
                 "_Search.click();\" name=\"" + in + "_Text\" id=\"" + in + "_Text\" " +
                 (level.SearchMode ? "" : "style=\"display: none;\" ") + " />" +
                 GetButton(in + "_Search", "button", "...", searchClick, "NewFormButton" + suffix,
                           "NewFormButtonOver" + suffix, level.SearchMode ? "" : "display: none;");
        }
        const std::string h = autoHidden ? "style=\"display: none;\" " : "";
        html[0] += "<tr><td class=\"forminputprompt\" " + h + ">" + context.HTMLEncode(level.Prompt) +
                   "</td><td class=\"forminputcell\" " + h + ">" + c + "</td></tr>";
        html[1] += "<div " + h + ">" + c + "</div>";
        ++n;
    }
    return html;
}

} // namespace wq::page
