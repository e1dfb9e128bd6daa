#pragma once
// The formatter of a section's core text: tag 11.0 becomes the grid of the section's child pages that the visitor may
// view ("View Page", with the section's `AdditionalGroupIds`), other 11.x tags nothing, and every other tag goes to a
// FeatureCoreTextFormatter of the same page and feature (made on first need), so a section's text also has the
// core-feature tags and the standard ones.
//
// The grid ("listtable") has the section's `Cols` and `MinRows` (missing or not numeric: 1) and `Flow`. Each child is
// one cell: its icon (`SectionIcon` with class "sectionlink" for a section, else `PageIcon` and "pagelink") and its
// name, both linked to its target when it has one, with its abstract (rich text) below. The name is plain text and
// HTML-encoded; the target is HTML-encoded. The site's log-in page is shown as the layout's log-in (or log-out) link,
// after an update-details cell when a user is logged in. No visible child: "" rather than an empty table.
//
// Configure, FormatText (any number of times), ShutDown. Using it before Configure or after ShutDown raises 91.

#include "page/text/ITextFormatter.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {
class Feature;
}

namespace wq::page {

class WqClass;
class FeatureCoreTextFormatter;
class GridLayout;

class SectionCoreTextFormatter : public ITextFormatter {
public:
    virtual void Configure(WqClass& page, std::shared_ptr<Feature> feature);
    std::string FormatText(long textId, std::string_view text, EmbedParam& paramObj) override;
    std::string ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) override;
    // Releases the page and the section and shuts the parent formatter down.
    void ShutDown() override;

    // The grid of the section's visible children; "" when there is none.
    std::string GetChildGridHtml(EmbedParam& paramObj);

private:
    FeatureCoreTextFormatter& ParentFormatter();
    void AddChildCell(GridLayout& grid, std::string_view icon, std::string_view linkClass, std::string_view linkText,
                      std::string_view target, std::string_view abstract) const;

    WqClass* page_ = nullptr; // not owned
    std::shared_ptr<Feature> feature_;
    std::shared_ptr<FeatureCoreTextFormatter> parent_;
};

} // namespace wq::page
