#include "page/runner/PageHelper.h"

#include <map>
#include <mutex>
#include <shared_mutex>

namespace wq::page {

namespace {
std::shared_mutex& BodiesMutex() {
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

PageHelper::MainBody PageHelper::RegisteredMainBody(long componentId) {
    const std::shared_lock lock(BodiesMutex());
    const auto found = Bodies().find(componentId);
    return found == Bodies().end() ? MainBody() : found->second;
}

} // namespace wq::page
