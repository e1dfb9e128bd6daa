#include "page/layout/Layout.h"

#include "core/common/NotBuilt.h"
#include "core/features/Feature.h"

namespace wq::page {

namespace {
constexpr const char* kClass = "Layout";
}

Layout::Layout() = default;
Layout::~Layout() = default;

void Layout::Configure(WqClass& page) {
    page_ = &page;
    RaiseNotBuilt(kClass, "Configure");
}

void Layout::ShutDown() {
    if (layoutFeature_) {
        layoutFeature_->ShutDown();
    }
    layoutFeature_.reset();
    currentFeature_.reset();
    page_ = nullptr;
}

std::array<std::string, 2> Layout::GetLayout(LayoutTypeEnum /*layoutType*/) {
    RaiseNotBuilt(kClass, "GetLayout");
}

std::string Layout::GetElementContent(long /*elementId*/, std::string_view /*embedSuffix*/) {
    RaiseNotBuilt(kClass, "GetElementContent");
}

} // namespace wq::page
