#pragma once
// The four jobs of the background service, as the calls each makes into the core. ServiceMain decides when a job
// runs; this seam makes its calls, so that the tests can give ServiceMain a double that records them. VisitJobs makes
// a Visit of its own per job, makes the job's calls on it in their fixed order and shuts it down.

#include <functional>

namespace wq::service {

class ServiceJobs {
public:
    virtual ~ServiceJobs() = default;
    // Configure3 without the request flag: the due scheduled tasks.
    virtual void CrunchLogs() = 0;
    // Configure3 with the request flag: the due scheduled tasks and the queued requests.
    virtual void DoBackgroundService() = 0;
    // Configure4 and PerformScheduledTasks.
    virtual void DoSchedule() = 0;
    // Configure4, the hourly site statistics, `pump` once, then the monthly invoicing.
    virtual void RunHourlyJobs(const std::function<void()>& pump) = 0;
};

// The jobs on visits of the core. A call that ends its visit on a failed statement (reported by the visit into the
// error log) raises, so that the service writes the job's failure entry; the visit is then released without
// ShutDown, which it reports and makes up for itself. The monthly invoicing raises "not built yet" until the billing
// run comes; that answer passes silently. After a stop of the service the invoicing is not started.
class VisitJobs : public ServiceJobs {
public:
    void CrunchLogs() override;
    void DoBackgroundService() override;
    void DoSchedule() override;
    void RunHourlyJobs(const std::function<void()>& pump) override;
};

} // namespace wq::service
