// Empty step tables, so that the component links before its server and site-schema steps are in
// this branch. Delete this file when ServerSteps.cpp, SiteSchemaSteps1.cpp and SiteSchemaSteps2.cpp
// arrive (the link then reports duplicate definitions).
#include "update/Schema.h"

namespace wq::update {

const std::vector<ServerStep>& ServerSteps() {
    static const std::vector<ServerStep> steps;
    return steps;
}

const std::vector<SiteStep>& SiteSchemaStepsFirstHalf() {
    static const std::vector<SiteStep> steps;
    return steps;
}

const std::vector<SiteStep>& SiteSchemaStepsSecondHalf() {
    static const std::vector<SiteStep> steps;
    return steps;
}

} // namespace wq::update
