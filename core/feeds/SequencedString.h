#pragma once
// One value read from a lookup's answer with its ordering number, by which the run puts the values of a repeated
// answer element in order.

#include <string>
#include <string_view>

namespace wq {

class SequencedString {
public:
    long Sequence() const noexcept { return sequence_; }
    void Sequence(long sequence) noexcept { sequence_ = sequence; }
    const std::string& Value() const noexcept { return value_; }
    void Value(std::string_view value) { value_ = value; }

private:
    long sequence_ = 0;
    std::string value_;
};

} // namespace wq
