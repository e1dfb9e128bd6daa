#pragma once
// A currency field of a record (tag 14 on a currency column) shown with a percentage added to or taken from its
// amount: the options "<line break>.<percentage>" ("1.12p5": a line break after the value, 12.5 per cent; "p"
// stands for the decimal point, a leading "-" lowers the amount). The change is the percentage of the unformatted
// amount cut down to the cent below, computed exactly in Currency (19.99 with 12.5 gives 22.48, with -10 17.99),
// and shown as the column formats its values; a value shown as a single link keeps the link. Without a percentage,
// or for an element without its "unformatted" amount, the field's standard output is shown.
//
// New object, Configure, Record, GetHtml (then Percentage when needed), release.

#include "platform/automation/Currency.h"
#include "platform/regexp/Match.h"
#include "platform/xml/XmlNode.h"

#include <string>
#include <string_view>

namespace wq {
class QueryOutputPage;
}

namespace wq::page {

class WqClass;

class CurrencyQueryFieldEmbed {
public:
    virtual ~CurrencyQueryFieldEmbed() = default;
    void Configure(WqClass& page, QueryOutputPage& outputPage, const platform::Match& match);
    void Record(platform::XmlNodePtr record) { record_ = std::move(record); }
    std::string GetHtml();
    double Percentage() const noexcept { return percentage_; }

    // The amount with the percentage (an invariant number text: digits, one optional "." and a leading "-")
    // added, the change cut down to the cent below; raises 6 when a figure leaves Currency's range.
    static platform::Currency AddPercentage(platform::Currency amount, std::string_view percentage);
    // Whether the text is such a percentage.
    static bool IsPercentageText(std::string_view text);

protected:
    // The column's display text of an invariant amount.
    virtual std::string FormatAmount(long queryFieldId, std::string_view invariantAmount);

private:
    WqClass* page_ = nullptr;               // not owned
    QueryOutputPage* outputPage_ = nullptr; // not owned
    long queryFieldId_ = 0;
    bool lineBreak_ = false;
    double percentage_ = 0;
    std::string percentageText_;
    platform::XmlNodePtr record_;
};

} // namespace wq::page
