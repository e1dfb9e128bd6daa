#pragma once
// The formatter of one record of a sale view: it answers the sale tags (16: 0 the add button, 1 the update button,
// 2 the stock level, 4 the quantity input; 32 a free-text sale-view field; 14 on the price field of data type
// "currency", the price in a span that the price update script follows) and hands every other tag to the custom
// view's record formatter, which hands what it does not know to the standard formatter.
//
// Configure, then SetNextRecord, FormatText and ListenerScript per record, then ShutDown.

#include "page/text/ITextFormatter.h"
#include "platform/xml/XmlNode.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {
class Feature;
class OrderItem;
class QueryOutputPage;
} // namespace wq

namespace wq::page {

class WqClass;
class CustomViewTextFormatter;

class SaleViewTextFormatter : public ITextFormatter {
public:
    ~SaleViewTextFormatter() override;
    // The current item document is the posted item, else the edited basket item's document (either may be null);
    // the basket item is set only while one is edited.
    virtual void Configure(WqClass& page, Feature& queryFeature, QueryOutputPage& outputPage,
                           platform::XmlDocumentPtr currentItemDom, std::shared_ptr<OrderItem> cartItem, bool useStock,
                           long priceQueryFieldId, long styleSheetId);
    virtual void SetNextRecord(platform::XmlNodePtr record, std::string_view formId, long stockLevel);
    void ShutDown() override;

    std::string FormatText(long textId, std::string_view text, EmbedParam& paramObj) override;
    std::string ExpandTag(long textId, const platform::Match& match, EmbedParam& paramObj) override;

    // The listener calls collected while the current record's text was formatted.
    const std::string& ListenerScript() const noexcept { return listenerScript_; }

protected:
    // The inner record formatter; a test hands in its own.
    virtual std::shared_ptr<CustomViewTextFormatter> NewRecordFormatter();
    // The price html of the tag for the current record and its percentage.
    virtual std::string PriceHtml(const platform::Match& match, double& percentage);

private:
    CustomViewTextFormatter& Inner() const;
    std::string Encode(std::string_view text) const;
    std::string Button(std::string_view text) const;
    std::string SaleViewFieldInput(long fieldId) const;
    std::string Price(const platform::Match& match);

    WqClass* page_ = nullptr;               // not owned
    Feature* queryFeature_ = nullptr;       // not owned
    QueryOutputPage* outputPage_ = nullptr; // not owned
    platform::XmlDocumentPtr currentItemDom_;
    std::shared_ptr<OrderItem> cartItem_;
    bool useStock_ = false;
    long priceQueryFieldId_ = 0;
    long styleSheetId_ = 0;
    std::shared_ptr<CustomViewTextFormatter> inner_;
    platform::XmlNodePtr record_;
    std::string formId_;
    long stockLevel_ = 0;
    long priceCounter_ = 0;
    std::string listenerScript_;
};

} // namespace wq::page
