#pragma once
// The formatter of a feature's core text (its main text): the tags of major 10 describe the context feature and its
// ancestors, and every other tag goes to a standard formatter, made on first need and bound to the same page.
//   10.0 / 10.3  abstract 1 / 2 of the feature (no options or 0) or of its ancestor the options count up to,
//                formatted by a fresh standard formatter (rich text, not encoded);
//   10.1         the name of the feature or of that ancestor, HTML-encoded (a name is plain text);
//   10.2         the navigation route cut at that ancestor (StandardTextFormatter::GetNavRoute);
//   10.4 and up  nothing.
// It is parent as well as child: a child formatter (the section's) hands it the text through ExpandEmbedTags, which
// goes on to the standard formatter with that child, and the tags the child does not own through ExpandTag.
//
// Configure, FormatText (any number of times), ShutDown. Using it before Configure or after ShutDown raises 91.

#include "page/text/IParentTextFormatter.h"
#include "page/text/ITextFormatter.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {
class Feature;
}

namespace wq::page {

class WqClass;
class StandardTextFormatter;

class FeatureCoreTextFormatter : public ITextFormatter, public IParentTextFormatter {
public:
    // The page and the context feature; the feature is kept as the caller holds it.
    virtual void Configure(WqClass& page, std::shared_ptr<Feature>& feature);
    std::string FormatText(long textId, std::string_view text, EmbedParam& paramObj) override;
    // Serves both interfaces: the tags of major 10 here, every other one through the standard formatter.
    std::string ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) override;
    std::string ExpandEmbedTags(long textId, std::string_view text, EmbedParam& paramObj,
                                ITextFormatter* textFormatter) override;
    // Releases the page and the feature and shuts the standard formatter down.
    void ShutDown() override;

private:
    StandardTextFormatter& StandardFormatter();
    std::string ExpandCoreFeatureTag(long minor, std::string_view options, EmbedParam& paramObj);

    WqClass* page_ = nullptr; // not owned
    std::shared_ptr<Feature> feature_;
    std::shared_ptr<StandardTextFormatter> standard_;
};

} // namespace wq::page
