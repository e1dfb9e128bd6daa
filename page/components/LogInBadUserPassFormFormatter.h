#pragma once
// The formatter of the text shown with the log-in form after a failed log-in (text type 28): the standard tags, and
// tag 41.3, the feature's sub-feature 3 (formatted by a fresh standard formatter) while some access code of the
// user's groups could still admit the user to a group he is not in; nothing otherwise and for other 41.x. The
// style-cache marker becomes the feature's style sheet id.
//
// Configure, FormatText (any number of times), ShutDown; the standard formatter it makes is its parent.

#include "page/text/ChainedTextFormatter.h"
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
class IParentTextFormatter;

class LogInBadUserPassFormFormatter : public ITextFormatter, protected ChainedTextFormatter<StandardTextFormatter> {
public:
    virtual void Configure(WqClass& page, std::shared_ptr<Feature> feature);
    std::string FormatText(long textId, std::string_view text, EmbedParam& paramObj) override;
    std::string ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) override;
    void ShutDown() override;

private:
    IParentTextFormatter& ParentFormatter() const;
    std::string GetAccessCodeText(EmbedParam& paramObj);

    std::shared_ptr<Feature> feature_;
};

} // namespace wq::page
