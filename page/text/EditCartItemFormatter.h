#pragma once
// The text of a basket feature for editing one basket item: the tag of major 20 minor 0 becomes the purchase form of
// the sale view the item was bought from, filled in with the item's choices; other minors of major 20 give "", and
// every other tag goes to the standard formatter it owns as its parent.
//
// The item's details document (OrderItem.DetailsXml, parsed by the XML layer) names on its document element the
// placed instance ("FormTemplateInstanceId") and the parameter string the item was chosen under
// ("ParameterString"); the sale view sees that parameter string, not the page's. Details that do not parse make the
// whole text the message below, no tag expanded. The form is drawn only when the instance exists and its View is a
// whole number naming a sale view of the instance's own template; otherwise the tag gives the same message.
//
// Configure, one FormatText, ShutDown (or release).

#include "page/text/ChainedTextFormatter.h"
#include "page/text/ITextFormatter.h"
#include "platform/xml/XmlNode.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {
class Feature;
class OrderItem;
} // namespace wq

namespace wq::page {

class WqClass;
class StandardTextFormatter;

class EditCartItemFormatter : public ITextFormatter, protected ChainedTextFormatter<StandardTextFormatter> {
public:
    static constexpr std::string_view kNotFoundMessage = "Sorry, an error occured, could not locate basket item";

    ~EditCartItemFormatter() override;
    virtual void Configure(WqClass& page, std::shared_ptr<Feature> cartFeature, std::shared_ptr<OrderItem> cartItem);
    std::string FormatText(long textId, std::string_view text, EmbedParam& paramObj) override;
    std::string ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) override;
    // Releases the page, the basket feature and the item, and shuts the parent formatter down.
    void ShutDown() override;

private:
    StandardTextFormatter& ParentFormatter();
    std::string GetEditFormHtml();

    std::shared_ptr<Feature> cartFeature_;
    std::shared_ptr<OrderItem> cartItem_;
    platform::XmlDocumentPtr details_; // only while FormatText runs
};

} // namespace wq::page
