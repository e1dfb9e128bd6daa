/*
 * Looks up one match by checked index; the reference returned points into the collection, so it
 * must not outlive it.
 */
#include "platform/regexp/MatchCollection.h"

namespace wq::platform {

const Match& MatchCollection::Item(long index) const {
    if (index < 0 || index >= Count()) {
        throw Error(ErrorNumber::InvalidProcedureCall, "MatchCollection",
                    "Invalid procedure call or argument: no match " + std::to_string(index));
    }
    return matches_[static_cast<std::size_t>(index)];
}

} // namespace wq::platform
