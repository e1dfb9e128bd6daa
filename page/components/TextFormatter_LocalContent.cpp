/*
 * Expands the embed tags of a text through a standard formatter that is handed this object as its
 * callback, so ExpandTag here can answer the local-content tags itself and pass the rest back.
 * Configure must come before FormatText, because the standard formatter is built from the page.
 */
#include "page/components/TextFormatter_LocalContent.h"

#include "core/common/Common.h"
#include "page/text/FormatterFactory.h"
#include "page/text/StandardTextFormatter.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Error.h"

namespace wq::page {

namespace {
constexpr long kLocalContentMajor = 44;
}

StandardTextFormatter& TextFormatter_LocalContent::ParentFormatter() {
    if (!page_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "TextFormatter_LocalContent", "Object variable not set");
    }
    if (!parent_) {
        parent_ = page_->TextFormatterObject().Formatters().NewStandardTextFormatter();
        parent_->Configure(*page_);
    }
    return *parent_;
}

std::string TextFormatter_LocalContent::FormatText(long textId, std::string_view text, EmbedParam& paramObj) {
    return ParentFormatter().ExpandEmbedTags(textId, text, paramObj, this);
}

std::string TextFormatter_LocalContent::ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) {
    // The default -1 cannot equal 44, so a major that does not convert goes to the standard
    // formatter.
    if (Common::ToLong(platform::Variant(match.SubMatchText(0)), -1) == kLocalContentMajor) {
        return content_;
    }
    return static_cast<IParentTextFormatter&>(ParentFormatter()).ExpandTag(textId, match, paramObj);
}

void TextFormatter_LocalContent::ShutDown() {
    // After this, ParentFormatter throws until Configure sets a page again.
    page_ = nullptr;
    if (parent_) {
        parent_->ShutDown();
        parent_.reset();
    }
}

} // namespace wq::page
