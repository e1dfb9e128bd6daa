#include "core/texts/TextCache.h"

#include "core/common/NotBuilt.h"

namespace wq {

void TextCache::Verify() {
    RaiseNotBuilt("TextCache", "Verify");
}

} // namespace wq
