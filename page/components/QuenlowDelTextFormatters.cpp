/*
 * Reads an order item's XML delivery comment and puts its values into the texts shown for failed
 * and successful deliveries. Configure takes the values out of the comment and sets up a parent
 * formatter, so it has to run before FormatText or ExpandTag. FormatText hands the text to the
 * parent and passes this object along, whose ExpandTag answers the delivery's own major number and
 * returns the other tags to the parent. ShutDown releases the parent but leaves the values read as
 * they are.
 */
#include "core/shop/OrderItem.h"
#include "core/texts/TextEmbeds.h"
#include "page/PageCommon.h"
#include "page/components/OrderPaymentSummaryTextFormatter.h"
#include "page/components/QuenlowDelFailTextFormatter.h"
#include "page/components/QuenlowDelSuccessTextFormatter.h"
#include "page/text/StandardTextFormatter.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

#include <array>

namespace wq::page {

namespace {

// The texts of the named children of the comment's document element; empty ones when the comment is empty or not
// well-formed, or lacks the element.
template <std::size_t N> std::array<std::string, N> CommentTexts(OrderItem& item, const char* const (&names)[N]) {
    // The strings start out empty, so the early returns below still give N entries and the callers
    // can index the result without a check.
    std::array<std::string, N> texts;
    const std::string comment = item.DeliveryComment();
    if (comment.empty()) {
        return texts;
    }
    auto document = platform::XmlDocument::Create();
    // A comment that parses but has no document element is treated like one that does not parse,
    // because the loop below dereferences that element.
    if (!document->loadXML(comment) || !document->documentElement()) {
        return texts;
    }
    for (std::size_t i = 0; i < N; ++i) {
        // The lookup starts at the document element, so a plain name finds its direct child. A
        // missing child leaves just its own slot empty:
        // "<DeliveryComment><ErrorCode>17</ErrorCode></DeliveryComment>" read for ErrorCode and
        // ErrorMessage gives "17" and "".
        if (auto node = document->documentElement()->selectSingleNode(names[i])) {
            texts[i] = node->text();
        }
    }
    return texts;
}

} // namespace

// ---------------------------------------------------------------- failure

void QuenlowDelFailTextFormatter::Configure(WqClass& page, std::shared_ptr<OrderItem> orderItem) {
    orderItem_ = std::move(orderItem);
    ConfigureParent(page, page.TextFormatterObject().Formatters().NewStandardTextFormatter());
    if (orderItem_) {
        // The order of the names fixes the indexes used below, and N is deduced from the list, so
        // a further name needs no other change in CommentTexts.
        const auto texts = CommentTexts(*orderItem_, {"ErrorCode", "ErrorMessage"});
        errorCode_ = texts[0];
        errorMessage_ = texts[1];
    }
}

void QuenlowDelFailTextFormatter::ShutDown() {
    orderItem_.reset();
    ShutDownParent();
}

IParentTextFormatter& QuenlowDelFailTextFormatter::ParentFormatter() {
    return ConfiguredParent("QuenlowDelFailTextFormatter");
}

std::string QuenlowDelFailTextFormatter::FormatText(long textId, std::string_view text, EmbedParam& paramObj) {
    return ParentFormatter().ExpandEmbedTags(textId, text, paramObj, this);
}

std::string QuenlowDelFailTextFormatter::ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) {
    // The parent is fetched before the tag is looked at, so the check in ConfiguredParent also
    // runs for this formatter's own tags, which use page_.
    IParentTextFormatter& parent = ParentFormatter();
    // A major number that cannot be read becomes -1 and so goes to the parent like a foreign tag.
    if (Common::ToLong(platform::Variant(match.SubMatchText(0)), -1) != TextEmbedQuenlowDeliveryFail) {
        return parent.ExpandTag(textId, match, paramObj);
    }
    switch (Common::ToLong(platform::Variant(match.SubMatchText(1)), -1)) {
    case 0:
        return page_->HtmlEncode(errorCode_);
    case 1:
        return page_->HtmlEncode(errorMessage_);
    default:
        return {};
    }
}

// ---------------------------------------------------------------- success

void QuenlowDelSuccessTextFormatter::Configure(WqClass& page, std::shared_ptr<Feature> feature,
                                               std::shared_ptr<Order> order, std::shared_ptr<OrderItem> orderItem) {
    if (orderItem) {
        // The item is needed for this one read and is not kept, unlike in the failure formatter.
        installationTag_ = CommentTexts(*orderItem, {"InstallationTag"})[0];
    }
    ConfigureParent(page, page.TextFormatterObject().Formatters().NewOrderPaymentSummaryTextFormatter(),
                    std::move(feature), std::move(order));
}

void QuenlowDelSuccessTextFormatter::ShutDown() {
    ShutDownParent();
}

IParentTextFormatter& QuenlowDelSuccessTextFormatter::ParentFormatter() {
    return ConfiguredParent("QuenlowDelSuccessTextFormatter");
}

std::string QuenlowDelSuccessTextFormatter::FormatText(long textId, std::string_view text, EmbedParam& paramObj) {
    return ParentFormatter().ExpandEmbedTags(textId, text, paramObj, this);
}

std::string QuenlowDelSuccessTextFormatter::ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) {
    IParentTextFormatter& parent = ParentFormatter();
    if (Common::ToLong(platform::Variant(match.SubMatchText(0)), -1) != TextEmbedQuenlowDeliverySuccess) {
        return parent.ExpandTag(textId, match, paramObj);
    }
    // The minor number falls back to -1, so an unreadable one gives the empty string just as 4.1
    // does.
    return Common::ToLong(platform::Variant(match.SubMatchText(1)), -1) == 0 ? page_->HtmlEncode(installationTag_)
                                                                             : std::string();
}

} // namespace wq::page
