#pragma once
// Starting a program that runs on its own, as the shell's execute function does: nothing waits for
// it, and it never becomes a zombie of the caller (it is started by a short-lived intermediate
// process and so belongs to init). It gets the caller's environment, its standard streams on
// /dev/null and a working folder, and inherits no other descriptor. No shell is involved: the
// arguments reach the program exactly as given.

#include <string>
#include <vector>

namespace wq::platform {

class DetachedProcess {
public:
    // Starts `program` (a path; it is not searched for on PATH) with `arguments` in `workingFolder`
    // and returns once the program has been executed or has failed to start. Returns 0 when it
    // started, else the errno of the step that failed (a missing program is ENOENT, one that may
    // not be run EACCES, a missing working folder the error of changing into it).
    static int Start(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& workingFolder);
};

} // namespace wq::platform
