// What the payment gateways' pages ask of the shop: whether a transaction id is new for its payment type, and
// the raw notification kept as it came. Gateways post their credentials with some notifications, so in data made
// of form-encoded pairs the values of password and secret parameters are stored as "***".

#include "core/shop/OrderProcessorFeatures.h"

#include "core/common/Common.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/shop/ShopSql.h"
#include "platform/ado/Recordset.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace wq {

using shopsql::Id;
using shopsql::Text;

namespace {

bool NameCharacter(unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == '~' || c == '%' || c == '+' || c == '[' ||
           c == ']' || c == '*';
}

// Whether a parameter of this (encoded) name holds a secret: the decoded name holds "password" or "secret" or ends
// in "pw" or "pwd", in any case.
bool SecretName(std::string_view encoded) {
    std::string name = Common::UrlDecode(encoded);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name.find("password") != std::string::npos || name.find("secret") != std::string::npos ||
           name.ends_with("pw") || name.ends_with("pwd");
}

// The data with the values of secret parameters as "***"; data that are not form-encoded pairs (a name of
// characters other than those of an encoded name) as given.
std::string RedactedTransactionData(std::string_view data) {
    struct Pair {
        std::size_t valueStart;
        std::size_t valueEnd;
        bool secret;
    };
    std::vector<Pair> pairs;
    std::size_t start = 0;
    while (start <= data.size()) {
        std::size_t end = data.find('&', start);
        if (end == std::string_view::npos) {
            end = data.size();
        }
        const std::string_view piece = data.substr(start, end - start);
        const std::size_t equals = piece.find('=');
        const std::string_view name = piece.substr(0, equals);
        if (!std::all_of(name.begin(), name.end(),
                         [](char c) { return NameCharacter(static_cast<unsigned char>(c)); }) ||
            (name.empty() && !piece.empty())) {
            return std::string(data);
        }
        if (equals != std::string_view::npos) {
            pairs.push_back({start + equals + 1, end, SecretName(name)});
        }
        start = end + 1;
    }
    std::string out(data);
    for (auto pair = pairs.rbegin(); pair != pairs.rend(); ++pair) {
        if (pair->secret) {
            out.replace(pair->valueStart, pair->valueEnd - pair->valueStart, "***");
        }
    }
    return out;
}

} // namespace

bool OrderProcessorFeatures::CheckUniqueTransaction(std::string_view transactionId, long orderPaymentType) {
    auto rs = Utility()->SiteDB()->RunQuery(
        "SELECT orderpaymentid FROM orderpayment WHERE paymenttype = " + Id(orderPaymentType) +
        " AND transactionid = '" + Text(transactionId) + "' LIMIT 1;");
    return !rs || rs->Eof();
}

void OrderProcessorFeatures::DumpTransaction(long orderId, bool valid, std::string_view postData,
                                             std::string_view getData, long paymentType) {
    Utility()->SiteDB()->ExecuteQuery(
        "INSERT INTO transactiondump(orderid, valid, postdata, getdata, paymenttype, dumptime) VALUES(" + Id(orderId) +
        ", " + (valid ? "-1" : "0") + ", '" + Text(RedactedTransactionData(postData)) + "', '" +
        Text(RedactedTransactionData(getData)) + "', " + Id(paymentType) + ", '" + shopsql::NowLiteral() + "');");
}

} // namespace wq
