#pragma once
// The page body of a feature whose component has a page class of its own (NewComponentPage): Main gives the body
// html for the page object; the class holds the page and its feature only while Main runs.

#include <memory>
#include <string>

namespace wq {
class Feature;
}

namespace wq::page {

class WqClass;

class IComponentPage {
public:
    virtual ~IComponentPage() = default;
    virtual std::string Main(WqClass& page) = 0;
};

// What a page class keeps while its Main runs: the page object and the visit's current feature (null without one),
// set into its members on construction and let go of on every path when the holder ends.
class HeldPage {
public:
    HeldPage(WqClass& page, WqClass*& pageSlot, std::shared_ptr<Feature>& featureSlot);
    HeldPage(const HeldPage&) = delete;
    HeldPage& operator=(const HeldPage&) = delete;
    ~HeldPage();

private:
    WqClass*& pageSlot_;
    std::shared_ptr<Feature>& featureSlot_;
};

// The page class of the component (the section 500, the log-in box 3000, the upload folder 4500, the cookie-clear
// box 5400, the pager 5600 and the panel 6000 so far); nullptr for others.
std::unique_ptr<IComponentPage> NewComponentPage(long componentId);

} // namespace wq::page
