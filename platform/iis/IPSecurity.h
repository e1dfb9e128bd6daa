#pragma once
// Address rights (the "IPSecurity" object of the ADSI provider), the value of the SMTP server properties
// `IPSecurity` and `RelayIpList`: with `GrantByDefault` true every address is granted but those in `IPDeny`, with it
// false only those in `IPGrant`. Addresses are texts as the provider keeps them ("127.0.0.1", or an address and a
// mask "10.0.0.0, 255.0.0.0").

#include "platform/automation/Variant.h"

#include <memory>
#include <string>
#include <vector>

namespace wq::platform::iis {

class IPSecurity : public Object {
public:
    bool GrantByDefault = true;
    std::vector<std::string> IPGrant;
    std::vector<std::string> IPDeny;

    bool operator==(const IPSecurity&) const = default;
};

using IPSecurityPtr = std::shared_ptr<IPSecurity>;

} // namespace wq::platform::iis
