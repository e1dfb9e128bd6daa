/*
 * Expands a section's text by passing it, with itself as the tag handler, to a parent formatter
 * bound to the same page and feature. Tags come back to ExpandTag, which answers the section's own
 * from the navigation and sends the rest on to that parent. ParentFormatter is the gate to this
 * work: it throws unless Configure has set both page and feature, and GetChildGridHtml calls it
 * before it touches either.
 */
#include "page/components/SectionCoreTextFormatter.h"

#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Navigation.h"
#include "core/request/visit/Visit.h"
#include "core/texts/TextEmbeds.h"
#include "page/PageCommon.h"
#include "page/components/FeatureCoreTextFormatter.h"
#include "page/layout/GridLayout.h"
#include "page/layout/Layout.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Error.h"
#include "platform/xml/XmlDocument.h"

namespace wq::page {

namespace {

constexpr std::string_view kClass = "SectionCoreTextFormatter";
constexpr long kChildGridMinor = 0;

std::string Setting(Feature& feature, std::string_view name) {
    return Navigation::SettingText(feature.GetSetting(name));
}

// A missing child element reads as an empty string, so a link without an Abstract still gets its
// cell.
std::string ChildText(const platform::XmlNode& link, std::string_view name) {
    const auto child = link.selectSingleNode(name);
    return child ? child->text() : std::string();
}

} // namespace

// Leaves an existing parent_ as it is, so ShutDown has to come before a second Configure;
// otherwise the parent stays bound to the earlier page and feature.
void SectionCoreTextFormatter::Configure(WqClass& page, std::shared_ptr<Feature> feature) {
    page_ = &page;
    feature_ = std::move(feature);
}

void SectionCoreTextFormatter::ShutDown() {
    page_ = nullptr;
    feature_.reset();
    if (parent_) {
        parent_->ShutDown();
        parent_.reset();
    }
}

FeatureCoreTextFormatter& SectionCoreTextFormatter::ParentFormatter() {
    if (!page_ || !feature_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClass), "Object variable not set");
    }
    if (!parent_) {
        parent_ = page_->TextFormatterObject().Formatters().NewFeatureCoreTextFormatter();
        parent_->Configure(*page_, feature_);
    }
    return *parent_;
}

std::string SectionCoreTextFormatter::FormatText(long textId, std::string_view text, EmbedParam& paramObj) {
    return ParentFormatter().ExpandEmbedTags(textId, text, paramObj, this);
}

std::string SectionCoreTextFormatter::ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) {
    FeatureCoreTextFormatter& parent = ParentFormatter();
    // Text that is not a number becomes -1 and so goes to the parent. Of the tags 11.0, 11.4 and
    // 35.1, the first gives the grid, the second nothing, and the third is the parent's to answer.
    if (Common::ToLong(platform::Variant(match.SubMatchText(0)), -1) != TextEmbedCoreSection) {
        return static_cast<IParentTextFormatter&>(parent).ExpandTag(textId, match, paramObj);
    }
    // The fallback must not be 0, which would turn an unreadable second number into the grid.
    if (Common::ToLong(platform::Variant(match.SubMatchText(1)), -1) != kChildGridMinor) {
        return {};
    }
    return GetChildGridHtml(paramObj);
}

std::string SectionCoreTextFormatter::GetChildGridHtml(EmbedParam& paramObj) {
    ParentFormatter(); // checks the binding
    Feature& section = *feature_;
    const auto visit = page_->Visit();
    // The user is passed as a raw pointer; the object CurrentUser() returns lives until the end of
    // this statement, which covers the call.
    const auto document = visit->Navigation()->GetSectionChildNavDom(section, visit->CurrentUser().get(), "View Page",
                                                                     Setting(section, "AdditionalGroupIds"),
                                                                     paramObj.GetParamStr(ParamStrTypeParent, 0));
    if (!document) {
        return {};
    }
    const platform::XmlNodeList links = document->selectNodes("Navigation/Link");
    if (links.length() == 0) {
        return {};
    }
    GridLayout grid;
    grid.Cols(Common::ToLong(section.GetSetting("Cols"), 1));
    grid.MinRows(Common::ToLong(section.GetSetting("MinRows"), 1));
    grid.Flow(Setting(section, "Flow"));
    const std::string pageIcon = Setting(section, "PageIcon");
    const std::string sectionIcon = Setting(section, "SectionIcon");
    for (const auto& link : links) {
        const long componentId = Common::ToLong(platform::Variant(link->getAttribute("ComponentId").value_or("")), 0);
        const bool isSection = componentId == SectionComponent;
        // Both arms are named const strings declared outside the loop, so the view refers to them
        // directly. A temporary string in either arm would leave it dangling.
        const std::string_view icon = isSection ? sectionIcon : pageIcon;
        const std::string_view linkClass = isSection ? "sectionlink" : "pagelink";
        const std::string abstract = ChildText(*link, "Abstract");
        const std::string target = link->getAttribute("Target").value_or("");
        // Entries 0 and 1 are the text and target of the log-in or log-out link, 2 and 3 those of
        // the update-details link. With entry 2 filled the child takes two cells, and only the
        // second carries the abstract.
        if (componentId == LoginComponent) {
            const auto loginLinks = page_->Layout().GetLoginLinksHtml(target);
            if (!loginLinks[2].empty()) {
                AddChildCell(grid, icon, linkClass, loginLinks[2], loginLinks[3], "");
            }
            AddChildCell(grid, icon, linkClass, loginLinks[0], loginLinks[1], abstract);
        } else {
            // The name is encoded here because AddChildCell writes linkText as given. The target
            // is passed raw, since AddChildCell encodes it and doing so here would encode it
            // twice.
            AddChildCell(grid, icon, linkClass, page_->HtmlEncode(ChildText(*link, "Text")), target, abstract);
        }
    }
    return grid.GetHtml("listtable");
}

void SectionCoreTextFormatter::AddChildCell(GridLayout& grid, std::string_view icon, std::string_view linkClass,
                                            std::string_view linkText, std::string_view target,
                                            std::string_view abstract) const {
    std::string iconHtml = "<img src=\"" + std::string(icon) + "\" style=\"border: 0px;\" alt=\"Icon\" />";
    std::string textHtml(linkText);
    // Icon and text each get an anchor of their own because they are handed to the grid
    // separately; without a target both stay unlinked.
    if (!target.empty()) {
        const std::string open = "<a href=\"" + page_->HtmlEncode(target) + "\">";
        iconHtml = open + iconHtml + "</a>";
        textHtml = open + textHtml + "</a>";
    }
    grid.AddIconAbstractCell(iconHtml, "", textHtml, linkClass, abstract, "abstract");
}

} // namespace wq::page
