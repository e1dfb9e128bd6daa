#pragma once
// Adds up CSS lengths written as a whole number followed by a unit ("177px", "2em"), to give a layout block or a
// tag's box its total width. Lengths of one unit add up; a second unit makes the total unknown for good, since
// lengths of different units cannot be added without the page.
//
// Add takes only a positive number with a unit ("auto", "", "0px" and "50" are refused and change nothing). Sum and
// Max are the sum and the largest length with the unit, or "" when nothing positive was added or units were mixed.

#include <string>
#include <string_view>

namespace wq::page {

class LayoutThickness {
public:
    // True when the length was a positive whole number followed by a unit (and units were not mixed before).
    bool Add(std::string_view length);
    std::string Sum() const;
    std::string Max() const;

private:
    std::string WithUnit(long value) const;

    long sum_ = 0;
    long max_ = 0;
    std::string unit_;
    bool valid_ = true;
};

} // namespace wq::page
