// TEMPORARY stand-in so that the core library links until the shared helper module brings
// Common::CryptHash; delete this file when it does (the link then reports a duplicate).
#include "core/common/Common.h"
#include "platform/automation/Error.h"

namespace wq::Common {

std::string CryptHash(std::string_view) {
    throw Error(ErrorNumber::CannotCreateObject, "Common", "CryptHash is not built yet");
}

} // namespace wq::Common
