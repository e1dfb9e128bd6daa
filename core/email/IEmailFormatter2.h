#pragma once
// The formatter an e-mail event expands its fields with. Its members come with the e-mail subsystem.

namespace wq {

class IEmailFormatter2 {
public:
    virtual ~IEmailFormatter2() = default;
};

} // namespace wq
