/*
 * Collects record html as the cells of one grid, which is made on first use and dropped when its
 * html is fetched. The grid's setters and AddRecordHtml all go through Grid(), so the page, the
 * instance and the surround id must be in place before the first of them is called. Marked links
 * in a record are rewritten on the way into the grid. Apart from the grid, the page information of
 * a lone record goes straight to the page object, through field ids that are read from the view's
 * xml once and then kept.
 */
#include "page/text/ViewFormatterHelper.h"

#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateInstance.h"
#include "core/templates/FormTemplateView.h"
#include "core/texts/Text.h"
#include "page/PageCommon.h"
#include "page/layout/GridLayout.h"
#include "page/text/EmbedParam.h"
#include "page/text/ShutDownGuard.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

#include "core/common/Patterns.h"

namespace wq::page {

namespace {

constexpr std::string_view kClass = "ViewFormatterHelper";
constexpr long kSurroundTypeComponent = 1;

// A null element and a missing attribute both give 0, which FieldText takes as "no such field" and
// answers with an empty text.
long AttributeLong(const platform::XmlNodePtr& element, std::string_view name) {
    if (!element) {
        return 0;
    }
    const auto value = element->getAttribute(name);
    return value ? Common::ToLong(platform::Variant(*value), 0) : 0;
}

std::string FieldText(const platform::XmlNode& record, long fieldId) {
    if (fieldId <= 0) {
        return {};
    }
    const platform::XmlNodePtr field = record.selectSingleNode("Field[@FieldId='" + std::to_string(fieldId) + "']");
    return field ? field->text() : std::string();
}

} // namespace

ViewFormatterHelper::ViewFormatterHelper() = default;
ViewFormatterHelper::~ViewFormatterHelper() = default;

void ViewFormatterHelper::Configure(WqClass& page, FormTemplateView* view, FormTemplateInstance* instance,
                                    EmbedParam& paramObj) {
    page_ = &page;
    view_ = view;
    instance_ = instance;
    paramObj_ = &paramObj;
}

void ViewFormatterHelper::ShutDown() {
    page_ = nullptr;
    view_ = nullptr;
    instance_ = nullptr;
    paramObj_ = nullptr;
    grid_.reset();
}

void ViewFormatterHelper::CreateTDs(bool value) {
    Grid().CreateTDs(value);
}
void ViewFormatterHelper::TDsPerCell(long value) {
    Grid().TDsPerCell(value);
}
void ViewFormatterHelper::TitleCell(std::string_view html) {
    Grid().TitleCell(std::string(html));
}
void ViewFormatterHelper::TotalCell(std::string_view html) {
    Grid().TotalCell(std::string(html));
}
void ViewFormatterHelper::SurroundId(long featureId) {
    surroundId_ = featureId;
}

// The new grid is stored only in the last step, so an exception on the way leaves grid_ empty and
// the next call builds it from the start. Once stored, the same grid is returned until GetHtml or
// ShutDown lets it go.
GridLayout& ViewFormatterHelper::Grid() {
    if (grid_) {
        return *grid_;
    }
    if (!page_ || !paramObj_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClass), "Object variable not set");
    }
    auto grid = std::make_unique<GridLayout>();
    long surround = surroundId_;
    if (instance_) {
        grid->Cols(instance_->Cols());
        grid->MinRows(instance_->MinRows());
        grid->Flow(instance_->Flow());
        // A configured instance overrides surroundId_ altogether. With surroundId_ 7, an instance
        // of surround type 1 and surround 12 gives 12, while an instance of another type gives 0
        // and so no divider.
        surround = instance_->SurroundType() == kSurroundTypeComponent ? instance_->Surround() : 0;
    }
    if (surround > 0) {
        const std::shared_ptr<Feature> feature = page_->Visit()->Features()->GetFeature(surround);
        const ShutDownGuard<Feature> guard(*feature);
        if (Common::SettingIsTrue(*feature, "ShowRowDivider")) {
            TextFormatter& formatter = page_->TextFormatterObject();
            std::string divider;
            if (const std::shared_ptr<Text> text = formatter.GetFeatureText(surround, 1)) {
                divider = formatter.FormatWithStandardFormatter(text->textId(), text->PublishedText(), *paramObj_);
                text->ShutDown();
            }
            // The div is set even when the surround has no text, so the row still gets the class
            // numbered by the feature's style sheet, for instance RowDivider5.
            grid->HorDivider("<div class=\"RowDivider" + std::to_string(feature->StyleSheetId()) + "\">" + divider +
                             "</div>");
        }
    }
    grid_ = std::move(grid);
    return *grid_;
}

std::string ViewFormatterHelper::EncodeParentParams(std::string_view params) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(params.size());
    for (const char c : params) {
        // The unsigned value matters: with a signed char, bytes from 0x80 up would compare as
        // negative, pass the blank test below and index kHex out of range.
        const auto byte = static_cast<unsigned char>(c);
        // A blank becomes %20 and a double quote %22. "%", "&" and "=" stay as they are, because
        // the text is already a query string: an existing %41 is not encoded twice.
        if (byte <= 0x20 || byte == 0x7F || c == '"' || c == '\'' || c == '<' || c == '>') {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        } else {
            encoded += c;
        }
    }
    return encoded;
}

std::string ViewFormatterHelper::AppendParentParams(std::string_view html, std::string_view params) {
    // The marker attribute must follow the href in the tag. With parameters a=2, a link to /p?x=1
    // becomes /p?a=2&x=1, and /p#top becomes /p?a=2&#top, so a fragment stays behind the query.
    static const platform::RegExp kLink = patterns::MakeRegExp(
        "(<a[^>]*href=\"[^\"?#]*)[?]?([^\"]*\"[^>]*AppendParentTemplateParameters=\"true\"[^>]*>)", true, true);
    // "$" of the parameters stands for itself in the replacement.
    std::string literal;
    for (const char c : EncodeParentParams(params)) {
        literal += c;
        if (c == '$') {
            literal += '$';
        }
    }
    return kLink.Replace(html, "$1?" + literal + "&$2");
}

void ViewFormatterHelper::AddRecordHtml(std::string_view html) {
    // Grid() comes first because it throws when the parameter object is missing; the next line
    // uses that pointer unchecked.
    GridLayout& grid = Grid();
    grid.AddCell(AppendParentParams(html, paramObj_->ParentParamStr()));
}

std::string ViewFormatterHelper::GetHtml() {
    if (!grid_) {
        return {};
    }
    std::string html = grid_->GetHtml("");
    // The next record or setter starts a fresh grid, so properties such as the title cell have to
    // be set again for it.
    grid_.reset();
    return html;
}

void ViewFormatterHelper::LoadPageInfoFieldIds() {
    if (pageInfoLoaded_) {
        return;
    }
    if (view_) {
        const platform::XmlDocumentPtr document = view_->GetXmlDom();
        const platform::XmlNodePtr root = document ? document->documentElement() : nullptr;
        pageWildcardFieldId_ = AttributeLong(root, "PageWildcardFormTemplateFieldId");
        metaKeywordFieldId_ = AttributeLong(root, "MetaKeywordFormTemplateFieldId");
        metaDescFieldId_ = AttributeLong(root, "MetaDescFormTemplateFieldId");
        canonicalFieldId_ = AttributeLong(root, "CanonicalQueryFieldId");
    }
    // Set without a view too: the ids then stay 0 and every page field reads as empty.
    pageInfoLoaded_ = true;
}

void ViewFormatterHelper::ApplySingleRecordPageInfo(platform::XmlDocument& document) {
    if (!page_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClass), "Object variable not set");
    }
    if (!page_->IsWebRequest()) {
        return;
    }
    const platform::XmlNodeList records = document.selectNodes("FormTemplate/Records/Record");
    // No record or several leave the page's own title and meta data untouched.
    if (records.length() != 1) {
        return;
    }
    LoadPageInfoFieldIds();
    const platform::XmlNode& record = *records.item(0);
    // Here and below, an empty or missing field is skipped, so it cannot blank a value the page
    // already has.
    if (const std::string value = FieldText(record, pageWildcardFieldId_); !value.empty()) {
        page_->SetTitlePageWildcard(value);
        page_->SetPageHitLinkText(value);
        page_->SetPageHitLogLinkQueryString();
    }
    if (const std::string value = FieldText(record, metaKeywordFieldId_); !value.empty()) {
        page_->SetMetaKeywords(value);
    }
    if (const std::string value = FieldText(record, metaDescFieldId_); !value.empty()) {
        page_->SetMetaDescription(value);
    }
    if (const std::string value = FieldText(record, canonicalFieldId_); !value.empty()) {
        page_->SetCanonicalUrl(value);
    }
}

} // namespace wq::page
