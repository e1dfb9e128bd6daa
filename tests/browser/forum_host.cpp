// wq_forum_host
//
// The HTTP host of the forum's browser test: wqhost's host and page runner over the installation under $WQ_ROOT,
// with the forum's stand-in page body (ForumStandIn.h) registered for component 800, which no part of the
// installation serves. It serves until SIGINT or SIGTERM, then stops and exits 0.

#include "host/StopSignals.h"
#include "tests/browser/ForumStandIn.h"
#include "tests/browser/StandInHost.h"


int main() {
    const wq::host::StopSignals signals;
    return wq::test::ServeStandInHost(signals, "wq_forum_host", [] { wq::test::RegisterForumStandIn(); });
}
