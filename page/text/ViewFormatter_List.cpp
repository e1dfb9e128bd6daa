/*
 * Renders the title field of each record as one run of html inside a styled div, optionally with a
 * font size that follows a weight. GetHtml drives everything: it loads the settings, fetches the
 * record document, finds the smallest and largest weight, and then appends title after title to
 * one string. The weight range and the settings are members that the helper methods share, so they
 * must be filled before the first font size is asked for. Configure has to come before GetHtml,
 * which throws when a pointer it needs is null.
 */
#include "page/text/ViewFormatter_List.h"

#include "core/common/Utilities.h"
#include "core/features/Feature.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateView.h"
#include "page/PageCommon.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

#include <cmath>
#include <optional>
#include <vector>

namespace wq::page {

namespace {

constexpr std::string_view kClass = "ViewFormatter_List";

// The record's field of the id (the path Field[@FieldId='<id>']).
platform::XmlNodeRef FieldOf(platform::XmlNodeRef record, long fieldId) {
    return TextFormatter::ChildElement(record, "Field", "FieldId", std::to_string(fieldId));
}

// The records of the document (the path FormTemplate/Records/Record), walked instead of evaluated. The document is
// only read, so no node object is made for what the walk passes.
std::vector<platform::XmlNodeRef> RecordsOf(const platform::XmlDocument& document) {
    // The references are collected in document order, which is the order of the titles in the
    // output. They point into the document, so the caller must keep it alive while using them.
    std::vector<platform::XmlNodeRef> records;
    for (platform::XmlNodeRef formTemplate = document.Ref().firstChild(); formTemplate;
         formTemplate = formTemplate.nextSibling()) {
        if (!formTemplate.IsElement("FormTemplate")) {
            continue;
        }
        for (platform::XmlNodeRef group = formTemplate.firstChild(); group; group = group.nextSibling()) {
            if (!group.IsElement("Records")) {
                continue;
            }
            for (platform::XmlNodeRef record = group.firstChild(); record; record = record.nextSibling()) {
                if (record.IsElement("Record")) {
                    records.push_back(record);
                }
            }
        }
    }
    return records;
}

// The weight field's unformatted value, when the record has that field and the field the attribute.
std::optional<std::string> UnformattedOf(platform::XmlNodeRef record, long fieldId) {
    // An attribute that is there but empty gives an empty string, not nullopt. ComputeWeightRange
    // relies on that difference.
    const platform::XmlNodeRef field = FieldOf(record, fieldId);
    return field ? field.getAttribute("unformatted") : std::nullopt;
}

} // namespace

ViewFormatter_List::~ViewFormatter_List() {
    ShutDown();
}

void ViewFormatter_List::Configure(WqClass& page, formTemplate& formTemplate, FormTemplateView& view,
                                   QueryOutputPage& outputPage, FormTemplateInstance* instance,
                                   std::string_view paramString, Feature& viewFeature, EmbedParam& paramObj) {
    page_ = &page;
    formTemplate_ = &formTemplate;
    view_ = &view;
    outputPage_ = &outputPage;
    instance_ = instance;
    paramString_ = paramString;
    viewFeature_ = &viewFeature;
    paramObj_ = &paramObj;
}

void ViewFormatter_List::ShutDown() {
    page_ = nullptr;
    formTemplate_ = nullptr;
    view_ = nullptr;
    outputPage_ = nullptr;
    instance_ = nullptr;
    paramObj_ = nullptr;
}

// Empty html gets no span at all, so an unset divider, prefix or suffix leaves no empty element
// behind. The html is inserted unescaped, so a setting may hold markup.
std::string ViewFormatter_List::WrapInSpan(std::string_view html, std::string_view className) const {
    if (html.empty()) {
        return {};
    }
    return "<span class=\"" + std::string(className) + "\">" + std::string(html) + "</span>";
}

void ViewFormatter_List::LoadSettings() {
    titleFieldId_ = view_->GetQueryFieldId(FormTemplateViewTitleField);
    weightFieldId_ = view_->GetQueryFieldId(FormTemplateViewWeightField);
    // The point sizes matter only to a view that sizes its titles by a weight.
    if (weightFieldId_ > 0) {
        minFontSize_ = Common::ToLong(viewFeature_->GetSetting("MinFontSize"), 7);
        maxFontSize_ = Common::ToLong(viewFeature_->GetSetting("MaxFontSize"), 30);
    }
    styleSheet_ = std::to_string(viewFeature_->StyleSheetId());
    prefixClass_ = "Prefix" + styleSheet_;
    suffixClass_ = "Suffix" + styleSheet_;
    dividerClass_ = "Divider" + styleSheet_;
    // Built once here, because GetHtml writes it before each title and also uses its length to
    // take it away again.
    dividerHtml_ = WrapInSpan(platform::CStr(viewFeature_->GetSetting("Divider")), dividerClass_);
}

// Returns false and leaves weight as it was when the attribute is missing, empty or not a number
// in US notation. The callers choose the substitute.
bool ViewFormatter_List::WeightOf(platform::XmlNodeRef record, double& weight) const {
    const std::optional<std::string> unformatted = UnformattedOf(record, weightFieldId_);
    if (!unformatted) {
        return false;
    }
    const std::string& text = *unformatted;
    const auto utilities = page_->Visit()->Utilities();
    if (text.empty() || !utilities->IsUsDblStr(text)) {
        return false;
    }
    weight = utilities->GetDblFromUsStr(text);
    return true;
}

void ViewFormatter_List::ComputeWeightRange(const std::vector<platform::XmlNodeRef>& records) {
    weightsPresent_ = true;
    bool first = true;
    for (const platform::XmlNodeRef record : records) {
        // A single record without the attribute turns sizing off for the whole list, while an
        // empty or non-numeric weight only leaves that record out of the range.
        if (!UnformattedOf(record, weightFieldId_)) {
            weightsPresent_ = false;
            return;
        }
        double weight = 0;
        if (!WeightOf(record, weight)) {
            continue;
        }
        if (first) {
            // The first usable weight sets both ends. Starting from 0 instead would stretch the
            // range: weights 5 to 9 would be scaled as 0 to 9.
            smallestWeight_ = largestWeight_ = weight;
            first = false;
        } else {
            smallestWeight_ = std::min(smallestWeight_, weight);
            largestWeight_ = std::max(largestWeight_, weight);
        }
    }
}

long ViewFormatter_List::GetFontSize(platform::XmlNodeRef record) const {
    if (!weightsPresent_) {
        return 0;
    }
    double weight = 0;
    if (!WeightOf(record, weight)) {
        // A record whose weight cannot be read is shown at the small end of the scale.
        weight = smallestWeight_;
    }
    double size = 0;
    // Equal weights would mean a division by zero. The size then stays 0, which ends as 0 below,
    // and GetHtml writes no font size.
    if (largestWeight_ > smallestWeight_) {
        // Linear scale between the two point sizes. With 7 to 30 points and weights 0 to 10, a
        // weight of 5 gives 7 + 5 * 23 / 10 = 18.5.
        size = static_cast<double>(minFontSize_) + (weight - smallestWeight_) *
                                                       static_cast<double>(maxFontSize_ - minFontSize_) /
                                                       (largestWeight_ - smallestWeight_);
    }
    // The whole part and a half, rounded half to even: an even whole part stays, an odd one goes up by one.
    return static_cast<long>(std::nearbyint(Common::RoundDown(size) + 0.5));
}

std::string ViewFormatter_List::GetHtml() {
    if (!page_ || !outputPage_ || !view_ || !viewFeature_ || !paramObj_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClass), "Object variable not set");
    }
    if (outputPage_->TotalRecords() < 1) {
        return {};
    }
    // Must run before the document is fetched, since the weight field's id is an argument of that
    // call.
    LoadSettings();
    // Reset for each output: without a weight field the range is not computed, and the flag must
    // then be false so that GetFontSize gives 0.
    weightsPresent_ = false;
    smallestWeight_ = largestWeight_ = 0;
    // Only read below (a styled link is changed on a copy), so the kept output is lent, not copied.
    const platform::XmlDocumentPtr document = outputPage_->GetExpandedDomToRead(0, std::to_string(weightFieldId_));
    if (!document) {
        return {};
    }
    const std::vector<platform::XmlNodeRef> records = RecordsOf(*document);
    if (weightFieldId_ > 0) {
        ComputeWeightRange(records);
    }
    TextFormatter& formatter = page_->TextFormatterObject();
    const std::string titleId = std::to_string(titleFieldId_);
    std::string html;
    html.reserve(records.size() * 256);
    for (const platform::XmlNodeRef record : records) {
        const platform::XmlNodeRef title = TextFormatter::ChildElement(record, "Field", "FieldId", titleId);
        // A record without the title field adds nothing, not even a divider, though its weight has
        // already counted towards the range.
        if (!title) {
            continue;
        }
        const long size = GetFontSize(record);
        const std::string style = size > 0 ? "font-size: " + std::to_string(size) + "pt;" : std::string();
        // Each title is written straight after its divider; a title of no html takes its divider back.
        const std::size_t before = html.size();
        html += dividerHtml_;
        formatter.AppendQueryFieldElHtml(html, title, 0, false, paramObj_, document.get(), style);
        // Only the divider was added, so the string goes back to its earlier length. This keeps
        // two dividers from standing side by side.
        if (html.size() == before + dividerHtml_.size()) {
            html.resize(before);
        }
    }
    // Checked before the prefix and suffix are added, so these never appear around an empty list.
    if (html.empty()) {
        return {};
    }
    // Any html left here begins with a divider, so cutting its length removes exactly the first
    // one. The view points into html, which must not change until the block is built.
    const std::string_view items = std::string_view(html).substr(dividerHtml_.size());
    const std::string prefix = WrapInSpan(platform::CStr(viewFeature_->GetSetting("Prefix")), prefixClass_);
    const std::string suffix = WrapInSpan(platform::CStr(viewFeature_->GetSetting("Suffix")), suffixClass_);
    std::string block;
    block.reserve(32 + styleSheet_.size() + prefix.size() + items.size() + suffix.size());
    block += "<div class=\"basefont";
    block += styleSheet_;
    block += "\">";
    block += prefix;
    block += items;
    block += suffix;
    block += "</div>";
    return block;
}

} // namespace wq::page
