// wq_form_host
//
// The HTTP host of the form mail browser test: wqhost's host and page runner over the installation under $WQ_ROOT,
// with the form post page's stand-in body (FormStandIn.h) registered for component 900, which no part of the
// installation serves. It serves until SIGINT or SIGTERM, then stops and exits 0.

#include "host/StopSignals.h"
#include "tests/browser/FormStandIn.h"
#include "tests/browser/StandInHost.h"


int main() {
    const wq::host::StopSignals signals;
    return wq::test::ServeStandInHost(signals, "wq_form_host", [] { wq::test::RegisterFormStandIn(); });
}
