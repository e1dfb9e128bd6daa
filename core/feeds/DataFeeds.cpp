#include "core/feeds/DataFeeds.h"

#include "core/common/NotBuilt.h"

namespace wq {

void DataFeeds::RunScheduledLookup(long, long) {
    RaiseNotBuilt("DataFeeds", "RunScheduledLookup");
}

} // namespace wq
