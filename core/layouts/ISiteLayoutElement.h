#pragma once
// A layout element as the site-level routines see it (for any site id): it can build its table
// HTML and store it in the element cache, creating the cache row when missing.

namespace wq {

class ISiteLayoutElement {
public:
    virtual ~ISiteLayoutElement() = default;
    virtual void CreateInitialTextCache() = 0;
};

} // namespace wq
