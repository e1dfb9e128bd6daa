#pragma once
// For the library only: the parameter set of one signed request (names and values percent-encoded as they are
// added) and its normalised string (RFC 5849 3.4.1.3.2), built once at the first Get_Parameters.

#include "core/feeds/OAuthUtils.h"

#include <string>
#include <string_view>

namespace wq {

class OAuthQS {
public:
    // Adds the encoded name with the encoded value; a name already in the set raises 457, the set keeping the
    // first value.
    void Add(std::string_view name, std::string_view value);
    void Add(std::string_view name, long value);
    // Sorts the set by name and joins name=value with "&" at the first call; later calls give the same text.
    std::string Get_Parameters();
    // For the library only: the set itself (sorted after Get_Parameters).
    OAuthParameterSet& ParameterDictionary() { return parameters_; }

private:
    OAuthParameterSet parameters_;
    std::string normalised_;
    bool built_ = false;
};

} // namespace wq
