#pragma once
// The one exception type of every layer: VB's Err object (number, source, description).

#include <stdexcept>
#include <string>
#include <utility>

namespace wq {

// VB and ADO error numbers the system relies on.
namespace ErrorNumber {
inline constexpr long InvalidProcedureCall = 5;
inline constexpr long Overflow = 6;
inline constexpr long SubscriptOutOfRange = 9;
inline constexpr long TypeMismatch = 13;
inline constexpr long InternalError = 51; // the system refused a call that cannot fail otherwise
inline constexpr long ObjectVariableNotSet = 91;
inline constexpr long InvalidUseOfNull = 94;
inline constexpr long CannotCreateObject = 429; // ActiveX component can't create object
inline constexpr long KeyAlreadyExists = 457;   // key already associated with an element of the collection
inline constexpr long NoCurrentRecord = 3021;   // BOF or EOF is true
inline constexpr long ItemNotFound = 3265;      // not in the collection (unknown field)
inline constexpr long ObjectClosed = 3704;      // operation not allowed when the object is closed
inline constexpr long RegExpSyntax = 5017;      // syntax error in regular expression
inline constexpr long ElementNotFound = 32811;  // Scripting.Dictionary: no such key
} // namespace ErrorNumber

class Error : public std::runtime_error {
public:
    Error(long number, std::string source, std::string description)
        : std::runtime_error(description), number_(number), source_(std::move(source)),
          description_(std::move(description)) {}

    long Number() const noexcept { return number_; }
    const std::string& Source() const noexcept { return source_; }
    const std::string& Description() const noexcept { return description_; }

private:
    long number_;
    std::string source_;
    std::string description_;
};

} // namespace wq
