#pragma once
// The page-helper object the runner hands to Page.Configure: the host's stand-in for the page's own helper. It
// gives the main body of a feature whose component has no page class of its own, through the body that the
// component's library registered for it.

#include "platform/automation/Variant.h"

#include <functional>
#include <string>

namespace wq::page {

class WqClass;

class PageHelper : public platform::Object {
public:
    using MainBody = std::function<std::string(WqClass&)>;

    // Registers (or, with an empty function, removes) the body of pages of the component. Process-wide; made at
    // start, before pages run.
    static void RegisterMainBody(long componentId, MainBody body);
    // The registered body of the component, or an empty function.
    static MainBody RegisteredMainBody(long componentId);

    // The body of the page's current feature by its component's registered body; raises the not-built error for a
    // component that registered none (and for a page without a feature).
    std::string GetMainBody(WqClass& page);
};

} // namespace wq::page
