#pragma once
// The search-phrase parser: turns a phrase typed by a visitor into one SQL condition over the fields
// added. Made only by Databases.GetSearchString. Its members come with the search subsystem; until
// then they raise. Virtual so that tests can hand out doubles (Databases::SetSearchStringFactory).

#include "core/common/Manager.h"

#include <string>
#include <string_view>

namespace wq {

class SearchString : public Manager {
public:
    // Adds a searchable column, addressed in a phrase by its keyword ("username=smith").
    virtual void AddField(std::string_view keyword, std::string_view column, bool isFullText, double weight,
                          std::string_view aggregate);
    // The phrase to parse (the let of the SearchString property, which C++ cannot name after its class).
    virtual void SetSearchString(std::string_view phrase);
    // The SQL condition of the phrase over the added fields; "" when there is none.
    virtual std::string Parse();
};

} // namespace wq
