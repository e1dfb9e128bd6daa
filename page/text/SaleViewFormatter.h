#pragma once
// A sale view: each record of one page of a placed query shown as an offer. A record that can be bought is the view
// feature's text 1 inside a small form posting to the shop page (setting TargetCartId; "#" without one), a record
// out of stock its text 2 without a form, an empty page its text 3. The records come with their prices expanded
// (GetExpandedSaleDom3); the page gains the style sheet, SaleViewInstance.js and the start-up script that keeps
// the prices of changed options current.
//
// A form of the view posts back with "svf<instance>r<n>=u" in its query string: only then are the posted option
// and sale-view field values read into an item document (built with the XML layer) that the engine prices.
// The stock of a record is its quantity field less what the baskets hold, asked once per stock record of a page.
//
// CartItem and CartItemDom (optional, the basket item editor), Configure, GetViewHtml once, ShutDown.

#include "page/text/Formatters.h"
#include "platform/xml/XmlNode.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wq::page {

class SaleViewTextFormatter;

class SaleViewFormatter : public ViewTextFormatter {
public:
    SaleViewFormatter() : ViewTextFormatter("SaleViewFormatter") {}
    // The basket item being edited and its details document (the basket item editor sets both).
    virtual void CartItem(std::shared_ptr<OrderItem> item);
    virtual void CartItemDom(platform::XmlDocumentPtr dom);

    void Configure(WqClass& page, formTemplate& formTemplate, FormTemplateInstance* instance, Feature& templateFeature,
                   QueryOutputPage& outputPage, FormTemplateView* view) override;
    std::string GetViewHtml(EmbedParam& paramObj) override;
    void ShutDown() override;

    // The item document of this instance's posted form; null when the request posted none for it.
    platform::XmlDocumentPtr GetPostedItemDom();

protected:
    // The record formatter; a test hands in its own.
    virtual std::shared_ptr<SaleViewTextFormatter> NewRecordFormatter();
    // The form and form field that feed the query field of the stock quantity (the first table group's source
    // field when it is a form field); both 0 when no form field feeds it.
    virtual void GetStockField(long quantityFieldId, long& stockFormId, long& stockFieldId);

private:
    void LoadFieldIds(const platform::XmlDocumentPtr& viewDocument);
    // Whether this rendering's output may be kept (SaleViewMemo): a placed instance, no posted form, no search, no
    // surround text, and texts of tags whose output the key and the watched reads decide.
    bool MayKeep(const std::string& recordBody, const std::string& outOfStockBody) const;
    // Everything the output depends on that is not read from the database while the placement is watched.
    std::string MemoKey(const EmbedParam& paramObj, const platform::XmlDocumentPtr& viewDom, long recordTextId,
                        const std::string& recordBody, long outOfStockTextId, const std::string& outOfStockBody,
                        long styleSheetId, long targetCartId, const std::vector<std::string>& affixes) const;
    long GetStockLevel(const platform::XmlNode& record);
    bool IsInStock(long stockLevel) const { return quantityFieldId_ <= 0 || stockLevel >= 1; }
    std::string GetFormStartHtml(const std::string& formId, const std::string& parameterString) const;

    WqClass* page_ = nullptr;                  // not owned
    FormTemplateInstance* instance_ = nullptr; // not owned
    Feature* templateFeature_ = nullptr;       // not owned
    QueryOutputPage* outputPage_ = nullptr;    // not owned
    FormTemplateView* view_ = nullptr;         // not owned
    long instanceId_ = 0;
    std::shared_ptr<OrderItem> cartItem_;
    platform::XmlDocumentPtr cartItemDom_;
    std::string formAction_ = "#";
    bool fieldIdsLoaded_ = false;
    long quantityFieldId_ = 0, priceFieldId_ = 0, stockFormId_ = 0, stockFieldId_ = 0;
    std::map<long, long> stockLevels_; // by stock record id
};

} // namespace wq::page
