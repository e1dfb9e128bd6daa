/*
 * Holds a process-wide table of functions that produce a page's main body, keyed by component id.
 * GetMainBody takes the component of the visit's current feature, looks up its function and runs
 * it on the page.
 */
#include "page/runner/PageHelper.h"

#include "core/common/NotBuilt.h"
#include "core/features/Feature.h"
#include "core/request/visit/Visit.h"
#include "page/wqclass/WqClass.h"

#include <map>
#include <mutex>
#include <shared_mutex>

namespace wq::page {

namespace {
std::shared_mutex& BodiesMutex() {
    // Created on first use, so registering from another file's static initializer works whatever
    // the order of initialization.
    static std::shared_mutex mutex;
    return mutex;
}
std::map<long, PageHelper::MainBody>& Bodies() {
    static std::map<long, PageHelper::MainBody> bodies;
    return bodies;
}
} // namespace

void PageHelper::RegisterMainBody(long componentId, MainBody body) {
    const std::unique_lock lock(BodiesMutex());
    if (body) {
        Bodies()[componentId] = std::move(body);
    } else {
        Bodies().erase(componentId);
    }
}

// Returns a copy, so the body runs after the lock is released and may itself register bodies
// without deadlock.
PageHelper::MainBody PageHelper::RegisteredMainBody(long componentId) {
    const std::shared_lock lock(BodiesMutex());
    const auto found = Bodies().find(componentId);
    return found == Bodies().end() ? MainBody() : found->second;
}

std::string PageHelper::GetMainBody(WqClass& page) {
    const auto visit = page.Visit();
    const auto feature = visit ? visit->CurrentFeature() : nullptr;
    // Without a visit or feature the id is 0, which is looked up like any other.
    const long componentId = feature ? feature->ComponentId() : 0;
    const MainBody body = RegisteredMainBody(componentId);
    if (!body) {
        RaiseNotBuilt("PageHelper", "GetMainBody of component " + std::to_string(componentId));
    }
    return body(page);
}

} // namespace wq::page
