// Connection strings: any text parses or raises wq::Error, and masking hides every password without changing what
// the other entries say.

#include "platform/ado/ConnectionString.h"
#include "fuzz/Require.h"
#include "platform/automation/Error.h"

#include <cstddef>
#include <cstdint>

using wq::fuzz::Require;
using wq::platform::ConnectionString;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Optional, because the parse has to happen inside the try while its result is used after it.
    std::optional<ConnectionString> parsed;
    try {
        parsed.emplace(wq::fuzz::Text(data, size));
    } catch (const wq::Error&) {
        // Rejected text is an allowed outcome, and there is nothing to mask.
        return 0;
    }
    const ConnectionString& cs = *parsed;
    const bool hasPassword = cs.Get("Pwd").has_value() || cs.Get("Password").has_value();
    // Parsed outside the try: masked text that no longer parses raises an error nobody catches,
    // which ends the run as a failure.
    const ConnectionString masked(cs.Masked());
    // Either spelling of the entry counts as a password; without one, masking must not invent any.
    Require(hasPassword ? masked.Password().starts_with("********") : masked.Password().empty(),
            "the masked text shows the mask for the password");
    Require(masked.Server() == cs.Server() && masked.User() == cs.User() && masked.Database() == cs.Database() &&
                masked.Socket() == cs.Socket() && masked.Port() == cs.Port() && masked.Option() == cs.Option() &&
                masked.Charset() == cs.Charset(),
            "masking changes nothing but passwords");
    return 0;
}
