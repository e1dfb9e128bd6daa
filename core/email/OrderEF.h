#pragma once
// The formatters of e-mails about a shop order. OrderEF expands the order tags (17): the id, amounts, the charge
// summary, the item listings, the billing and shipping fields, the summary page link and the completion date; every
// other tag goes to the page formatter it wraps. OrderPaymentEF expands the payment tags (18) from the order's
// payments in its own currency, read once on the first such tag, and wraps an OrderEF. Amounts are written as
// "1,234.50"; in an HTML e-mail the multi-line texts (charges, listings, full addresses) break lines with "<br>",
// their values encoded.

#include "core/email/EmailFormatterBase.h"
#include "platform/automation/Currency.h"
#include "platform/automation/Date.h"

#include <memory>
#include <string>

namespace wq {

class IUtility;
class Order;
class User;

class OrderEF : public EmailFormatterBase {
public:
    void Configure(IUtility* utility, long siteId, long featureId, std::shared_ptr<Order> order);
    void ConfigureForEditing(IUtility* utility, std::shared_ptr<User> editingUser);
    void ShutDown();

    std::string ExpandEmbedTag(Email* email, long tagType, long subType) override;
    std::string ExpandEmbedTagAsHtml(Email* email, long tagType, long subType) override;
    void AddEmbedOptions(platform::XmlDocument& dom, EmailFormatterHelper& helper) override;
    long FormatterType() const override { return OrderEF2; }
    void ExpandToEmbed(long tagType, long subType, std::string& email, std::string& name, long& userId) override;

    // The tag's text before any line-break conversion.
    std::string OrderText(long subType);
    // Whether the tag's text has its line breaks converted in an HTML e-mail.
    static bool BreaksLines(long subType);

private:
    std::string MoneyText(platform::Currency amount);
    std::string ItemListing(bool itemNumbers);

    long featureId_ = 0;
    std::shared_ptr<Order> order_;
};

class OrderPaymentEF : public EmailFormatterBase {
public:
    void Configure(IUtility* utility, long siteId, long featureId, std::shared_ptr<Order> order);
    void ConfigureForEditing(IUtility* utility, std::shared_ptr<User> editingUser);
    void ShutDown();

    std::string ExpandEmbedTag(Email* email, long tagType, long subType) override;
    std::string ExpandEmbedTagAsHtml(Email* email, long tagType, long subType) override;
    void AddEmbedOptions(platform::XmlDocument& dom, EmailFormatterHelper& helper) override;
    long FormatterType() const override { return OrderPaymentEF2; }

private:
    void LoadPayments();

    long featureId_ = 0;
    std::shared_ptr<Order> order_;
    bool loaded_ = false;
    platform::Currency amount_{};
    std::string transactionIds_;
    platform::Date date_{};
};

} // namespace wq
