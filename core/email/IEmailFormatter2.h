#pragma once
// The contract of every e-mail formatter: an e-mail event passes each of its messages through one,
// which fills in the items of the occasion (a new site, a suspended site, an order). The formatters
// and their members come with the e-mail subsystem; the hosting code only hands them on.

namespace wq {

class IEmailFormatter2 {
public:
    virtual ~IEmailFormatter2() = default;
};

} // namespace wq
