#pragma once
// What every script program of the background queue starts with: the arguments it is given ("/siteid <n>
// /featureid <n>") and a background visit of the site they name, with the feature it names.

#include "core/request/visit/Visit.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq {
class Feature;
}

namespace wq::jobs {

// The whole number after `name` in the arguments; 0 when it is missing or no number.
long Argument(const std::vector<std::string>& arguments, std::string_view name);

// The site and feature a script runs for, with the site's visit, which the script shuts down when it is done.
struct ScriptVisit {
    long siteId = 0;
    long featureId = 0;
    std::shared_ptr<Visit> visit;
    std::shared_ptr<Feature> feature; // null when the site has no such feature
    int exitCode = 0;                 // the program's answer when `visit` is null
};

// Opens the visit of the site the arguments name and looks up their feature. No visit (and exit code 2) when they
// name no site or feature; no visit (exit code 0) when the site is stopped or cannot be read, so nothing is done.
ScriptVisit OpenScriptVisit(const std::vector<std::string>& arguments);

// Shuts the visit down unless it is down already.
void EndVisit(Visit& visit);

} // namespace wq::jobs
