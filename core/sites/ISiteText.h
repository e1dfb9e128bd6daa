#pragma once
// A text as the hosting code sees it, without depending on the text class: `Text` implements it.
// The interface's own member gives "".

#include <string>

namespace wq {

class ISiteText {
public:
    virtual ~ISiteText() = default;
    // The published text.
    virtual std::string Text() { return {}; }
};

} // namespace wq
