/*
 * Both ways of reading a group go through At for the index check and differ only in what they
 * return for a group that took no part.
 */
#include "platform/regexp/Match.h"

namespace wq::platform {

const std::optional<std::string>& Match::At(long index) const {
    if (index < 0 || index >= SubMatchCount()) {
        throw Error(ErrorNumber::InvalidProcedureCall, "SubMatches",
                    "Invalid procedure call or argument: no sub-match " + std::to_string(index));
    }
    return subMatches_[static_cast<std::size_t>(index)];
}

Variant Match::SubMatches(long index) const {
    const auto& group = At(index);
    return group ? Variant(*group) : Variant();
}

const std::string& Match::SubMatchText(long index) const {
    // Static because the caller gets a reference, which must outlive this call.
    static const std::string none;
    const auto& group = At(index);
    return group ? *group : none;
}

} // namespace wq::platform
