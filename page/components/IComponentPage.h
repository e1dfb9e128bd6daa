#pragma once
// The page body of a feature whose component has a page class of its own (NewComponentPage): Main gives the body
// html for the page object; the class holds the page and its feature only while Main runs.

#include <memory>
#include <string>

namespace wq::page {

class WqClass;

class IComponentPage {
public:
    virtual ~IComponentPage() = default;
    virtual std::string Main(WqClass& page) = 0;
};

// The page class of the component (the section 500, the log-in box 3000, the cookie-clear box 5400, the pager 5600
// and the panel 6000 so far); nullptr for others.
std::unique_ptr<IComponentPage> NewComponentPage(long componentId);

} // namespace wq::page
