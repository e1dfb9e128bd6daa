/*
 * Shows one currency field of a record as html, its amount raised or lowered by a percentage.
 * Configure reads the field id and options from a tag match, Record supplies the record, and
 * GetHtml finds the field, computes the new amount from its unformatted text and has the output
 * page format it. The arithmetic uses whole numbers taken from the percentage's text; the double
 * is only compared with zero and handed out. GetHtml raises 91 before Configure and returns an
 * empty string while no record is set.
 */
#include "page/text/CurrencyQueryFieldEmbed.h"

#include "core/common/Utilities.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/visit/Visit.h"
#include "page/PageCommon.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"

namespace wq::page {

namespace {

constexpr std::string_view kClass = "CurrencyQueryFieldEmbed";
// More digits than this cannot scale an amount inside Currency's range.
constexpr std::size_t kMaxPercentageDigits = 18;

[[noreturn]] void RaiseOverflow() {
    throw Error(ErrorNumber::Overflow, std::string(kClass), "Overflow");
}

} // namespace

// One pass that needs at least one digit: "", "-" and "." fail, while ".5" and "5." pass. A plus
// sign, a space or a second point fails too. AddPercentage relies on this and parses without
// further checks.
bool CurrencyQueryFieldEmbed::IsPercentageText(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    bool digit = false, point = false;
    for (; i < text.size(); ++i) {
        if (text[i] >= '0' && text[i] <= '9') {
            digit = true;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digit;
}

// For 19.99 and "12.5" the mantissa is 125 with one place, so 199900 * 125 / 100000 gives 249
// units, and 249 * 100 is a scaled change of 24900, or 2.49. Text that is not a percentage returns
// the amount unchanged.
platform::Currency CurrencyQueryFieldEmbed::AddPercentage(platform::Currency amount, std::string_view percentage) {
    if (!IsPercentageText(percentage)) {
        return amount;
    }
    // The percentage as a whole number m and its decimal places d: percentage = m / 10^d.
    bool negative = false;
    __int128 mantissa = 0;
    int places = 0;
    bool afterPoint = false;
    std::size_t digits = 0;
    for (const char c : percentage) {
        if (c == '-') {
            negative = true;
        } else if (c == '.') {
            afterPoint = true;
        } else {
            // Zeros after the point must count, because each one moves the scale: "0.05" gives
            // mantissa 5 with two places.
            if (mantissa == 0 && c == '0' && !afterPoint) {
                continue; // leading zeros
            }
            if (++digits > kMaxPercentageDigits) {
                RaiseOverflow();
            }
            mantissa = mantissa * 10 + (c - '0');
            if (afterPoint) {
                ++places;
            }
        }
    }
    if (negative) {
        mantissa = -mantissa;
    }
    // amount * percentage in whole units, cut down: floor(scaled * m / (10^d * 10000)).
    __int128 divisor = platform::Currency::Scale;
    for (int p = 0; p < places; ++p) {
        divisor *= 10;
    }
    // The scaled amount is below 10^19 in size and the mantissa below 10^18, so the product fits
    // in 128 bits.
    const __int128 product = static_cast<__int128>(amount.scaled) * mantissa;
    __int128 units = product / divisor;
    // Integer division drops the fraction toward zero, so only a negative product with a remainder
    // needs the extra step: 19.99 with -10 gives -199, then -200, a change of -2.00.
    if (product % divisor != 0 && (product < 0)) {
        --units; // toward minus infinity
    }
    // The change is a hundredth of those units: units * 10000 / 100 scaled.
    const __int128 change = units * (platform::Currency::Scale / 100);
    // Tested while still 128 bits wide, since the cast below would silently lose the high bits.
    if (change > INT64_MAX || change < INT64_MIN) {
        RaiseOverflow();
    }
    return amount + platform::Currency::FromScaled(static_cast<std::int64_t>(change));
}

void CurrencyQueryFieldEmbed::Configure(WqClass& page, QueryOutputPage& outputPage, const platform::Match& match) {
    page_ = &page;
    outputPage_ = &outputPage;
    queryFieldId_ = Common::ToLong(platform::Variant(match.SubMatchText(1)), 0);
    lineBreak_ = false;
    percentage_ = 0;
    percentageText_.clear();
    const std::vector<std::string> parts = platform::Split(match.SubMatchText(2), ".");
    if (!parts.empty() && !parts[0].empty()) {
        // The split leaves no point in this part, so the second test admits only digits after an
        // optional minus; "1x" gives no line break, whatever number ToLong makes of it.
        lineBreak_ = Common::ToLong(platform::Variant(parts[0]), 0) == 1 && IsPercentageText(parts[0]);
    }
    if (parts.size() >= 2) {
        // In "1.12p5" the second part "12p5" becomes "12.5". Two "p" would give two points and
        // fail the test, leaving no percentage. Parts after the second are ignored.
        const std::string text = platform::Replace(parts[1], "p", ".");
        if (IsPercentageText(text)) {
            percentageText_ = text;
            percentage_ = page.Visit()->Utilities()->GetDblFromUsStr(text);
        }
    }
}

std::string CurrencyQueryFieldEmbed::FormatAmount(long queryFieldId, std::string_view invariantAmount) {
    return outputPage_->FormatFieldValueById(queryFieldId, invariantAmount);
}

std::string CurrencyQueryFieldEmbed::GetHtml() {
    if (!page_ || !outputPage_) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClass), "Object variable not set");
    }
    if (!record_) {
        return {};
    }
    const platform::XmlNodePtr field =
        TextFormatter::ChildElement(*record_, "Field", "FieldId", std::to_string(queryFieldId_));
    if (!field) {
        return {};
    }
    std::string html;
    const std::optional<std::string> unformatted = field->getAttribute("unformatted");
    if (percentage_ == 0 || !unformatted) {
        html = page_->TextFormatterObject().GetQueryFieldElHtml(*field, 0, false, nullptr, nullptr, "");
    } else {
        const auto utilities = page_->Visit()->Utilities();
        // The new amount is written into a deep copy, so the record's own field keeps its value
        // for later readers.
        const platform::XmlNodePtr copy = field->cloneNode(true);
        const platform::XmlNodeList children = copy->childNodes();
        platform::XmlNodePtr target = copy;
        if (children.length() == 1 && children.item(0)->nodeType() == platform::NODE_ELEMENT &&
            children.item(0)->nodeName() == "a") {
            target = children.item(0);
        }
        const platform::Currency amount = AddPercentage(utilities->GetCurrFromUsStr(*unformatted), percentageText_);
        target->text(FormatAmount(queryFieldId_, utilities->GetUsCurrStr(amount)));
        // The children are fetched again because setting the text replaces them when the target is
        // the copy itself. Only they are written out, so the Field element does not reach the
        // html.
        for (const platform::XmlNodePtr& child : copy->childNodes()) {
            html += child->xml();
        }
    }
    if (lineBreak_) {
        html += "<br />";
    }
    return html;
}

} // namespace wq::page
