#pragma once
// The page runner of the process: registered once by the program that links the page library, read by the host
// for every page request. Without one, a page request answers 501.

#include "platform/asp/PageRunner.h"

#include <memory>

namespace wq::platform::asp {

class PageRunnerRegistry {
public:
    // Replaces the registered runner (nullptr removes it).
    static void Register(std::shared_ptr<PageRunner> runner);
    static std::shared_ptr<PageRunner> Current();
};

} // namespace wq::platform::asp
