// The dates of a paid order's items (available from, expiry) and the group memberships they grant. A lifespan or an
// availability delay is a date (yyyy-mm-dd, optionally hh:nn[:ss]), a period of six whole numbers
// ("y-m-d h:n:s", added part by part) or neither (then it changes nothing). 3000-01-01 means open-ended.

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/shop/Order.h"
#include "core/shop/ShopEnums.h"
#include "core/shop/ShopSql.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Date.h"
#include "platform/regexp/RegExp.h"

#include <vector>

namespace wq {

using shopsql::DateTime;
using shopsql::Id;

namespace {

// Reads exactly count decimal digits starting at from. Signs and spaces are refused, and so is a
// range that runs past the end of the text. On a bad character value may hold the digits read so
// far, so use it only after true.
bool Digits(std::string_view text, std::size_t from, std::size_t count, int& value) {
    if (from + count > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// The one place that builds the open-ended date, used both to recognise a missing membership and
// to write one without end.
platform::Date OpenEnded() {
    return platform::Date::FromParts(3000, 1, 1);
}

// An order item's expiry settings as read from the row, so that the recordset can be closed before
// the loop runs its own queries.
struct Item {
    long id;
    std::string sku;
    long quantity;
    std::string lifespan;
    long groupId;
    std::string delay;
    long stackType;
};

} // namespace

// Accepts only real calendar dates in the three fixed lengths: 10 for the date, 16 with minutes,
// 19 with seconds. date is assigned only on success, so a caller's value survives a refusal.
bool Order::IsDateText(std::string_view text, platform::Date& date) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // This length check comes first because the lines below index the text directly, up to
    // position 16 for the longest form.
    if (!(text.size() == 10 || text.size() == 16 || text.size() == 19)) {
        return false;
    }
    if (!Digits(text, 0, 4, year) || text[4] != '-' || !Digits(text, 5, 2, month) || text[7] != '-' ||
        !Digits(text, 8, 2, day)) {
        return false;
    }
    if (text.size() > 10) {
        if (text[10] != ' ' || !Digits(text, 11, 2, hour) || text[13] != ':' || !Digits(text, 14, 2, minute)) {
            return false;
        }
        if (text.size() == 19 && (text[16] != ':' || !Digits(text, 17, 2, second))) {
            return false;
        }
    }
    // The day is checked against its own month, so 2023-02-29 is refused and 2024-02-29 accepted.
    // DaysInMonth is reached only once the month is known to lie between 1 and 12.
    if (year < 100 || month < 1 || month > 12 || day < 1 || day > platform::DaysInMonth(year, month) || hour > 23 ||
        minute > 59 || second > 59) {
        return false;
    }
    date = platform::Date::FromParts(year, month, day, hour, minute, second);
    return true;
}

// Works out the availability and expiry dates of each item that has a lifespan or a user group,
// extends the customer's group memberships, and writes the dates to the item rows. Items with
// neither get the current time in one statement at the end.
void Order::ApplyItemExpiry() {
    EnsureLoaded();
    auto db = SiteDb();
    // The time is taken once, so all items of the order are measured from the same moment.
    const platform::Date now = platform::Now();
    const std::string nowText = DateTime(now);
    auto period = Common::NewPeriodRegExp();
    const auto isPeriod = [&](const std::string& text) { return !text.empty() && period->Test(text); };
    // The date plus the period `times` times; a text that is no period changes nothing.
    const auto addPeriod = [&](platform::Date date, const std::string& text, long times) {
        if (!isPeriod(text)) {
            return date;
        }
        // The period is added once per unit: "0-1-0 0:0:0" with times 3 moves the date by one
        // month three times. A count of 0 leaves the date as it is.
        for (long i = 0; i < times; ++i) {
            date = Common::AddPeriodWithRegExp(date, text, false, *period);
        }
        return date;
    };

    auto rs = db->RunQuery("SELECT orderitemid, itemid AS sku, quantity, lifespan, usergroupid, availabilitydelay, "
                           "expirystacktype FROM orderitem WHERE (lifespan <> '' OR usergroupid > 0) AND orderid = " +
                           Id(orderId_) + ";");
    std::vector<Item> items;
    while (rs && !rs->Eof()) {
        auto& f = rs->Fields();
        items.push_back({FieldLong(f["orderitemid"]), FieldText(f["sku"]), FieldLong(f["quantity"]),
                         FieldText(f["lifespan"]), FieldLong(f["usergroupid"]), FieldText(f["availabilitydelay"]),
                         FieldLong(f["expirystacktype"])});
        rs->MoveNext();
    }
    if (rs) {
        rs->Close();
    }

    for (const Item& item : items) {
        if (Stopped()) {
            return;
        }
        platform::Date date{};
        // Available from.
        platform::Date from = now;
        if (IsDateText(item.delay, date)) {
            // A delay date already in the past means available now, not earlier.
            from = date < now ? now : date;
        } else if (!item.delay.empty()) {
            from = addPeriod(now, item.delay, 1);
        }
        // Expiry.
        platform::Date expiry{};
        const bool fixedExpiry = IsDateText(item.lifespan, date);
        if (fixedExpiry) {
            expiry = date;
            // A fixed expiry wins over the delay. With a delay to 2024-07-01 and a lifespan ending
            // 2024-06-01, the item becomes available on 2024-06-01, so the start does not fall
            // after the end.
            if (expiry < from) {
                from = expiry;
            }
        } else {
            // When the lifespan is neither date nor period, expiry ends up equal to from.
            expiry = addPeriod(from, item.lifespan, item.quantity);
        }
        // Later steps repeat the period from another start, which makes sense only for a period; a
        // fixed end must not move.
        const bool lifespanIsPeriod = !fixedExpiry && isPeriod(item.lifespan);

        // Without a group, the new period is chained to the latest expiry among the customer's
        // other paid items with the same item id. With the Always type, expired ones count too,
        // and only the 1000-01-01 placeholder is left out.
        if (item.groupId <= 0) {
            // Stacking on earlier purchases of the same item by the same customer.
            auto maxRs = db->RunQuery(
                "SELECT MAX(oi.expirydate) AS maxexpirydate FROM customerorder o INNER JOIN orderitem oi ON "
                "o.orderid = oi.orderid WHERE o.userid = " +
                Id(userId_) + " AND o.fullypaid = -1 AND oi.itemid = '" + shopsql::Text(item.sku) +
                "' AND oi.orderitemid <> " + Id(item.id) + " " +
                (item.stackType == OrderExpiryStackTypeAlways ? std::string("AND oi.expirydate <> '1000-01-01 00:00:00' ")
                                                              : "AND oi.expirydate > '" + nowText + "' ") +
                ";");
            if (!maxRs) {
                return;
            }
            const platform::Variant& max = maxRs->Fields()["maxexpirydate"].Value();
            // MAX without GROUP BY gives a row even when nothing matches, so a null value is what
            // says there is no earlier purchase.
            if (!maxRs->Eof() && !max.IsNull()) {
                const platform::Date latest = FieldDate(maxRs->Fields()["maxexpirydate"]);
                // For a one-month item with quantity 2 bought on 2024-05-10, an earlier expiry of
                // 2024-06-01 moves the start there and the end to 2024-08-01. With the Always type
                // the start can also move back into the past.
                if (item.stackType == OrderExpiryStackTypeAlways || latest > from) {
                    from = latest;
                    if (lifespanIsPeriod) {
                        expiry = addPeriod(from, item.lifespan, item.quantity);
                    }
                }
            }
            maxRs->Close();
        } else if (userId_ > 0) {
            auto users = utility_->Users();
            auto user = users ? users->GetUser(utility_->ContextSiteId(), userId_, "", "") : nullptr;
            if (user) {
                const User::ValidDates current = user->GetGroupValidDates(item.groupId);
                platform::Date validFrom = current.validFrom;
                platform::Date validUntil = current.validUntil;
                // A start date of 3000-01-01 is how the user object reports that there is no
                // membership in this group.
                if (validFrom == OpenEnded()) {
                    // No current membership.
                    validFrom = from;
                    validUntil = item.lifespan.empty() ? OpenEnded() : expiry;
                } else {
                    // The Always type continues from the old end even if that has passed, so the
                    // gap uses up part of the new period. The other types continue only a
                    // membership that still runs at from, and otherwise start it afresh.
                    if (item.stackType == OrderExpiryStackTypeAlways) {
                        from = validUntil;
                    } else if (validUntil > from) {
                        from = validUntil;
                    } else if (from > validUntil) {
                        validFrom = from; // the membership starts again
                        validUntil = from;
                    }
                    // A fixed date can lengthen the membership but not shorten it. A period is
                    // added to the current end: until 2024-12-31 plus one year gives 2025-12-31.
                    // An empty lifespan removes the end, and any other text leaves it unchanged.
                    if (fixedExpiry) {
                        validUntil = expiry > validUntil ? expiry : validUntil;
                    } else if (lifespanIsPeriod) {
                        validUntil = addPeriod(validUntil, item.lifespan, item.quantity);
                    } else if (item.lifespan.empty()) {
                        validUntil = OpenEnded();
                    }
                }
                // The item row records the end of the whole membership, not just the part this
                // item added.
                expiry = validUntil;
                if (!Stopped()) {
                    user->SaveGroupValidDates(item.groupId, validFrom, validUntil, true);
                }
                user->ShutDown();
            }
        }
        // Checked again because saving the membership may have stopped the request; the item's
        // dates are then not written.
        if (Stopped()) {
            return;
        }
        db->ExecuteQuery("UPDATE orderitem SET availablefrom = '" + DateTime(from) + "', expirydate = '" +
                         DateTime(expiry) + "' WHERE orderitemid = " + Id(item.id) + ";");
    }
    if (Stopped()) {
        return;
    }
    // Covers the items the first query left out: with no lifespan and no group, both dates are
    // simply the moment of processing.
    db->ExecuteQuery("UPDATE orderitem SET availablefrom = '" + nowText + "', expirydate = '" + nowText +
                     "' WHERE (lifespan = '' AND usergroupid = 0) AND orderid = " + Id(orderId_) + ";");
}

} // namespace wq
