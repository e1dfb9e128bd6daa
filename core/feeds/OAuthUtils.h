#pragma once
// For the library only: the protocol values of one signed OAuth 1.0 request (nonce and time stamp, each taken at
// first use and then fixed for the object), the percent-encoding of RFC 5849, the sorting of a parameter set and
// the reading of one value of a form-encoded answer.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wq {

class IUtility;

// Names with their encoded values in insertion order; names are unique and compared exactly.
using OAuthParameterSet = std::vector<std::pair<std::string, std::string>>;

class OAuthUtils {
public:
    // The time stamp is read from the installation's clock through the locator; without one, the system clock.
    void Configure(IUtility* utility) { utility_ = utility; }

    // 32 lower-case hexadecimal digits of 16 random bytes.
    std::string Nonce();
    // Whole seconds since 1970-01-01 00:00:00 UTC.
    std::int32_t TimeStamp();
    // The value of `name` in a text of the form name=value&name=value, undecoded; "" when no part has that name.
    // A part that is the name alone raises 9.
    static std::string Get_ResponseValue(std::string_view text, std::string_view name);
    // sortBy 1 orders by name in byte order; any other value leaves the set alone.
    static void SortDictionary(OAuthParameterSet& parameters, long sortBy);
    // RFC 5849 3.6 over the UTF-8 octets: unreserved characters copied, every other octet as %XX (upper case).
    static std::string UrlEncode(std::string_view text);

private:
    IUtility* utility_ = nullptr;
    std::string nonce_;
    std::int32_t timeStamp_ = 0;
    bool timeTaken_ = false;
};

} // namespace wq
