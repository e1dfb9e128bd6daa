#pragma once
// The stored-mail load script: for a loading feature (component 3800) of the site, loads the messages of its
// loading folder into records (Features.FormLoading.Load), and marks the feature's load task complete. A failure is
// reported (module "LoadEmailForms") and leaves the status at 0; the message folders not yet handled stay where they
// are for the next run. The load keeps itself to one run per feature (its own lock), so the status is not set to
// running meanwhile: a run that is killed leaves nothing that would keep later runs out.

#include <string>
#include <vector>

namespace wq::jobs {

// The arguments "/siteid", id, "/featureid", id (in any order). Returns the exit code: 0 when the load ran or there
// was nothing to do (a stopped site, a feature that is no loading feature), 1 on failure, 2 for arguments that name
// no site or feature.
int RunLoadEmailForms(const std::vector<std::string>& arguments);

} // namespace wq::jobs
