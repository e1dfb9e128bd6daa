/*
 * Holds the fixed description of the built-in feeds in one constant table and answers lookups on
 * it. Feed finds a feed by component id, Field goes through Feed to find a field type within it,
 * and Sql turns the stored expression pattern into SQL for a given alias. The lookups return
 * pointers into the table instead of copies, and nullptr when there is no match, so callers have
 * to test the result before using it. Nothing here touches the database or a site; settings that
 * depend on a feature, such as negation, are only named here and are applied by DataFeeds.
 */
#include "core/feeds/DataFeedCatalogue.h"

#include "core/features/FeatureTypes.h"

#include <algorithm>

namespace wq {

namespace {

// The data types (DataFeedDataType).
constexpr long kText = 0, kLongText = 1, kLong = 2, kUserId = 3, kCountryId = 4, kEmail = 5, kDateTime = 6,
               kCurrency = 7, kBoolean = 8, kCurrencyId = 9, kFeatureId = 10, kUserGroupId = 11;
// The criteria value types (QueryInstanceFieldValueTypeEnum).
constexpr long kLiteralValue = 0, kParentValue = 1, kUserOrderIdValue = 5, kParentCookieValue = 6;

// Builds the table on the first call and returns the same object from then on. Being a local
// static, it is initialized once even when several threads make the first call together, and
// nothing changes it afterwards, so pointers and spans into it stay valid while the program runs.
// The k constants above repeat enumeration values and have to stay in step with them:
// DataFeedField stores the data type in its row, and DataFeeds switches on the enumeration's own
// names.
const std::vector<DataFeedCatalogueFeed>& AllFeeds() {
    // The rows are filled by position in the member order of DataFeedCatalogueField, so giving a
    // late member means spelling out the ones before it: Current Balance passes false, {}, 0 and
    // true just to reach its negate setting. Row order is the order GetFieldArr shows, while the
    // number is what datafeedfield stores; Address 2 is therefore 13 yet stands right after 8.
    // Moving a row is harmless to stored fields, but renumbering one changes what existing rows
    // mean. A number may appear only once per feed, because lookups stop at the first match.
    static const std::vector<DataFeedCatalogueFeed> feeds = {
        {UserDataFeedComponent,
         "security",
         false,
         {
             {0, "User Id", kUserId, "%.userid", true},
             {1, "Title", kText, "%.title"},
             {2, "First Name", kText, "%.firstname"},
             {3, "Last Name", kText, "%.lastname"},
             {4, "Email", kEmail, "%.username"},
             {5, "Company", kText, "%.company"},
             {6, "Position", kText, "%.position"},
             {7, "Telephone", kText, "%.telephone"},
             {8, "Address 1", kText, "%.address1"},
             {13, "Address 2", kText, "%.address2"},
             {14, "City / Town", kText, "%.town"},
             {15, "Region / Province / County", kText, "%.county"},
             {9, "Post Code", kText, "%.postcode"},
             {10, "Country", kCountryId, "%.countryid"},
             {16, "Receive Emails", kBoolean, "%.receiveemails"},
             {11, "Created", kDateTime, "%.created"},
             {17, "Referral Id", kLong, "%.referalid", true, {kParentValue, kParentCookieValue}},
             {12, "Validated", kBoolean, "%.validated"},
         }},
        {MembershipDataFeedComponent,
         "usergroup",
         true,
         {
             {0, "User Id", kUserId, "%.userid"},
             {1, "User Group Id", kUserGroupId, "%.groupid"},
             {2, "User Group Name", kLongText, "%gt.displayname"},
             {3, "Valid From", kDateTime, "%.validfrom"},
             {4, "Valid Until", kDateTime, "%.validuntil"},
         }},
        {OrderDataFeedComponent,
         "customerorder",
         false,
         {
             {0, "Order Id", kLong, "%.orderid", true, {kParentValue, kParentCookieValue}},
             {18, "Cart FeatureId", kFeatureId, "%.featureid"},
             {1, "User Id", kUserId, "%.userid"},
             {30, "Referral Id", kLong, "%.referalid", true, {kParentValue, kParentCookieValue}},
             {2, "Fully Paid", kBoolean, "%.fullypaid"},
             {3, "Currency Id", kCurrencyId, "%.currencyid"},
             {4, "Gross Amount", kCurrency, "%.grossamount"},
             {5, "Net Amount", kCurrency, "%.grossamount + %.chargetotal"},
             {6, "Completion Date", kDateTime, "%.completed"},
             {7, "Billing Name", kText, "%.billingname"},
             {8, "Billing Organization", kText, "%.billingorganization"},
             {9, "Billing Address 1", kText, "%.billingaddress1"},
             {19, "Billing Address 2", kText, "%.billingaddress2"},
             {20, "Billing City / Town", kText, "%.billingtown"},
             {21, "Billing Region / Province / County", kText, "%.billingcounty"},
             {10, "Billing Postcode", kText, "%.billingpostcode"},
             {11, "Billing Email", kEmail, "%.billingemail"},
             {12, "Billing Telephone", kText, "%.billingtelephone"},
             {28, "Billing Fax", kText, "%.billingfax"},
             {25, "Customer Purchase Number", kText, "%.customerpurchasenumber"},
             {26, "Customer VAT Number", kText, "%.customervatnumber"},
             {13, "Shipping Name", kText, "%.shippingname"},
             {14, "Shipping Organization", kText, "%.shippingorganization"},
             {15, "Shipping Address 1", kText, "%.shippingaddress1"},
             {22, "Shipping Address 2", kText, "%.shippingaddress2"},
             {23, "Shipping City / Town", kText, "%.shippingtown"},
             {24, "Shipping Region / Province / County", kText, "%.shippingcounty"},
             {16, "Shipping Postcode", kText, "%.shippingpostcode"},
             {17, "Shipping Email", kEmail, "%.shippingemail"},
             {27, "Shipping Telephone", kText, "%.shippingtelephone"},
             {29, "Shipping Fax", kText, "%.shippingfax"},
             {31, "Delivery Instructions", kLongText, "%.shippingnotes"},
         }},
        {OrderItemDataFeedComponent,
         "orderitem",
         false,
         {
             {7, "Item Id", kText, "%.itemid"},
             {1, "Order Id", kLong, "%.orderid", true},
             {2, "Title", kText, "%.title"},
             {3, "Description", kLongText, "%.description"},
             {8, "Start Date", kDateTime, "%.availablefrom"},
             {4, "Expiry Date", kDateTime, "%.expirydate"},
             {5, "Quantity", kLong, "%.quantity"},
             {6, "Price", kCurrency, "%.price"},
             {0, nullptr, kLong, "%.orderitemid"},
         }},
        {OrderChargeDataFeedComponent,
         "ordercharge",
         false,
         {
             {0, "Order Id", kLong, "%.orderid", true},
             {3, "Name", kText, "%.name"},
             {4, "Type", kLong, "%.chargecat", false, {kLiteralValue}, 6},
             {2, "Amount", kCurrency, "%.chargeamount"},
             {1, nullptr, kLong, "%.chargeid"},
         }},
        {OrderPaymentDataFeedComponent,
         "orderpayment",
         false,
         {
             {0, "Order Id", kLong, "%.orderid", true},
             {2, "Transaction Id", kText, "%.transactionid"},
             {1, "Amount", kCurrency, "%.amount"},
         }},
        {CartDataFeedComponent,
         "basket",
         false,
         {
             {0, "Cart Id", kLong, "%.basketid", true},
             {5, "Cart FeatureId", kFeatureId, "%.featureid"},
             {1, "User Id", kUserId, "%.userid"},
             {2, "Created", kDateTime, "%.created"},
             {3, "Currency Id", kCurrencyId, "%.currencyid"},
             {4, "Expires", kDateTime, "%.expires"},
             // The item total and item count: members of the enumeration the setter rejects, without a column.
             {6, nullptr, kCurrency, "", false, {}, 0, false},
             {7, nullptr, kLong, "", false, {}, 0, false},
         }},
        {CartItemDataFeedComponent,
         "orderitem",
         false,
         {
             {6, "Item Id", kText, "%.itemid"},
             {7, "Order Id", kLong, "%.orderid", false, {kUserOrderIdValue, kParentValue, kParentCookieValue}},
             {2, "Title", kText, "%.title"},
             {3, "Description", kLongText, "%.description"},
             {4, "Quantity", kLong, "%.quantity"},
             {5, "Price", kCurrency, "%.price"},
             {8, "Line Total", kCurrency, "(%.quantity * %.price)"},
             {0, nullptr, kLong, "%.orderitemid"},
             {1, nullptr, kLong, "%.basketid"},
         }},
        {AccountDataFeedComponent,
         "wq_wendquill.account",
         true,
         {
             {3, "Account Id", kLong, "%.accountid", true, {kParentValue, kParentCookieValue}},
             {0, "User Id", kUserId, "%.userid"},
             {1, "Current Balance", kCurrency, "%.currentbalance", false, {}, 0, true, "NegateCurrentBalanceField"},
             {2, "Currency Id", kCurrencyId, "%.currencyid"},
         }},
        {ReferalDataFeedComponent,
         "referal",
         true,
         {
             {0, "Referral Id", kLong, "%.referalid", true, {kParentValue, kParentCookieValue}},
             {1, "Associate Id", kUserId, "%.associateid"},
             {2, "Referal Date", kDateTime, "%.referaltime"},
         }},
        {AccountPaymentDataFeedComponent,
         "wq_wendquill.accountpayment",
         true,
         {
             {0, "Payment Id", kLong, "%.accountpaymentid", true, {kParentValue, kParentCookieValue}},
             {1, "Account Id", kLong, "%.accountid", true, {kParentValue, kParentCookieValue}},
             {2, "Order Id", kLong, "%.cartorderid", true, {kParentValue, kParentCookieValue}},
             {3, "Date", kDateTime, "%.paymentdate"},
             {4, "Amount", kCurrency, "%.amount", false, {}, 0, true, "NegateAmountField"},
             {5, "Type", kLong, "%.paymenttype", false, {kLiteralValue}, 2},
             {6, "Pending", kBoolean, "%.pending"},
         }},
        {AccountInvoiceDataFeedComponent,
         "wq_wendquill.accountinvoice",
         true,
         {
             {0, "Invoice Id", kLong, "%.accountinvoiceid", true, {kParentValue, kParentCookieValue}},
             {1, "Account Id", kLong, "%.accountid", true, {kParentValue, kParentCookieValue}},
             {2, "Date", kDateTime, "%.invoicedate"},
             {3, "Amount", kCurrency, "%.amount", false, {}, 0, true, "NegateAmountField"},
             {4, "Type", kLong, "%.invoicetype", false, {kLiteralValue}, 3},
             {5, "Pending", kBoolean, "%.pending"},
         }},
        {SearchLogDataFeedComponent,
         "searchlog",
         false,
         {
             {11, "Record Id", kLong, "%.searchlogid", true},
             {0, "User Id", kUserId, "%.userid"},
             {1, "Feature Id", kFeatureId, "%.featureid"},
             {3, "Result Count", kLong, "%.resultcount"},
             {4, "Search Link", kText, "%.searchlink"},
             {5, "Search Terms", kText, "%.searchstring"},
             {6, "Date", kDateTime, "%.created"},
             {7, "Client Ip Address", kText, "%.clientip"},
             {8, "Server Ip Address", kText, "%.serverip"},
             {9, "Site Referer", kText, "%.sitereferer"},
             {10, "Page Referer", kText, "%.pagereferer"},
             {2, nullptr, kLong, "%.subfeatureid"},
         }},
    };
    // The pattern "%gt.displayname" of the membership feed shows that the alias can also be a
    // prefix: with alias "m" it becomes "mgt.displayname", so the query using it has to provide a
    // table under that second alias as well as under "m".
    return feeds;
}

} // namespace

// The span is a view of the static table, not a copy; it needs no owner and keeps the table's
// order.
std::span<const DataFeedCatalogueFeed> DataFeedCatalogue::Feeds() {
    return AllFeeds();
}

// The component id is the key and not the table name, since the order item and cart item feeds
// both read "orderitem" with different field numbers. Order Id, for example, is type 1 in the
// first and type 7 in the second.
const DataFeedCatalogueFeed* DataFeedCatalogue::Feed(long componentId) {
    const auto& feeds = AllFeeds();
    const auto found = std::find_if(feeds.begin(), feeds.end(), [componentId](const DataFeedCatalogueFeed& f) {
        return f.componentId == componentId;
    });
    // The end iterator must not be dereferenced, so the test comes before the element's address is
    // taken.
    return found == feeds.end() ? nullptr : &*found;
}

// Field numbers have meaning only together with a component: type 1 is Title in the user feed but
// User Id in the order feed. A result that isn't null doesn't mean the type can be offered or set.
// Cart type 6 is found, yet it has no display name, isn't accepted and has an empty expression, so
// callers check the member they depend on.
const DataFeedCatalogueField* DataFeedCatalogue::Field(long componentId, long fieldType) {
    const DataFeedCatalogueFeed* feed = Feed(componentId);
    if (feed == nullptr) {
        // An unknown component gives the same nullptr as an unknown type. A caller that treats the
        // two differently has to ask Feed as well, as the FieldType setter of DataFeedField does.
        return nullptr;
    }
    const auto found = std::find_if(feed->fields.begin(), feed->fields.end(),
                                    [fieldType](const DataFeedCatalogueField& f) { return f.fieldType == fieldType; });
    return found == feed->fields.end() ? nullptr : &*found;
}

// Copies the pattern character by character and puts the alias in place of each "%". For the cart
// item feed's Line Total and alias "ci", "(%.quantity * %.price)" becomes "(ci.quantity *
// ci.price)"; its parentheses keep it a single term inside a larger expression.
std::string DataFeedCatalogue::Sql(const DataFeedCatalogueField& field, std::string_view alias) {
    std::string sql;
    // The loop needs a terminated string, so a type without a column has "" and not nullptr; it
    // ends at once and the result is empty.
    for (const char* c = field.sql; *c != '\0'; ++c) {
        // There is no escape for "%", so a pattern can't contain a literal one, such as a modulo
        // operator or a LIKE wildcard.
        if (*c == '%') {
            // The alias goes in as it stands, without quotes or a dot; the dot belongs to the
            // pattern.
            sql += alias;
        } else {
            sql += *c;
        }
    }
    return sql;
}

} // namespace wq
