/*
 * Carries out each job on a fresh Visit: configure it, make the core calls, shut it down. Check
 * turns a failure recorded on the visit into an Error, which leaves the job before ShutDown and
 * reaches ServiceMain's RunJob.
 */
#include "service/ServiceJobs.h"

#include "core/billing/ChargingPlans.h"
#include "core/common/NotBuilt.h"
#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/search/Performance.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Error.h"
#include "platform/os/StopRequest.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq::service {

namespace {

// Raises when the call just made has ended the visit on a failure (a failed statement: reported and shut down).
void Check(const Visit& visit, std::string_view call) {
    if (visit.OnError()) {
        throw Error(ErrorNumber::InvalidProcedureCall, "wqService",
                    std::string(call) + " ended on a failure; the error log tells which");
    }
}

void Configure3(Visit& visit, bool processRequests) {
    // These locals only take part in the call and are dropped; the two jobs using this helper
    // differ in processRequests alone.
    long siteId = 0;
    long featureId = 0;
    std::shared_ptr<platform::Dictionary> info;
    long token = 0;
    visit.Configure3(siteId, featureId, info, token, processRequests);
    Check(visit, "Visit.Configure3");
}

} // namespace

void VisitJobs::CrunchLogs() {
    const auto visit = std::make_unique<Visit>();
    Configure3(*visit, false);
    visit->ShutDown();
}

void VisitJobs::DoBackgroundService() {
    const auto visit = std::make_unique<Visit>();
    Configure3(*visit, true);
    visit->ShutDown();
}

void VisitJobs::DoSchedule() {
    const auto visit = std::make_unique<Visit>();
    visit->Configure4();
    visit->PerformScheduledTasks();
    Check(*visit, "Visit.PerformScheduledTasks");
    visit->ShutDown();
}

void VisitJobs::RunHourlyJobs(const std::function<void()>& pump) {
    const auto visit = std::make_unique<Visit>();
    visit->Configure4();
    visit->Features()->Performance()->PrepareHourlySiteStats();
    Check(*visit, "Performance.PrepareHourlySiteStats");
    // ServiceMain passes its PumpOnce here, so signals that came during the statistics are handled
    // now. The stop flag is read afterwards and thus also sees a stop that arrived during the
    // pump.
    pump();
    if (!platform::StopRequest::Requested()) {
        try {
            visit->ChargingPlans()->CalculateMonthlyInvoices();
        } catch (const Error& e) {
            // Only this one number is swallowed; other errors go on to the caller.
            if (e.Number() != ErrorNotSupported) {
                throw;
            }
        }
        Check(*visit, "ChargingPlans.CalculateMonthlyInvoices");
    }
    visit->ShutDown();
}

} // namespace wq::service
