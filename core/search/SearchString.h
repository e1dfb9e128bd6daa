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
    // Forgets the fields added.
    virtual void ClearFields();
    // The two relevance expressions of the parsed phrase over the added fields; both "" when it gives none.
    virtual void GetRelevanceExp(std::string& expression1, std::string& expression2);
    // The phrase as set ("" for none).
    virtual std::string Phrase();
    // The advanced search: its switch and its four parts.
    virtual void Advanced(bool value);
    virtual void AllWords(std::string_view words);
    virtual void AnyWords(std::string_view words);
    virtual void WithoutWords(std::string_view words);
    virtual void ExactPhrase(std::string_view phrase);
    // How the words match, and whether a grouped query is grouped by relevance alone.
    virtual void MatchMode(long mode);
    virtual void GroupByRelevanceOnly(bool value);
};

} // namespace wq
