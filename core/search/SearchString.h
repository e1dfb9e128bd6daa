#pragma once
// The search-phrase parser: turns a phrase typed by a visitor (words, quoted phrases, "-" words that must not occur,
// alternatives joined by "OR" or "|", words addressed to one column as keyword=word) into one SQL condition over the
// fields added: REGEXP tests, and MATCH ... AGAINST in boolean mode for full-text columns. It also splits the phrase
// into the four parts of an advanced search form, composes a phrase from such parts, and builds relevance sums.
// Made only by Databases.GetSearchString. Parsing is lazy: the first read after a change parses once.
// Every text of the phrase reaches the SQL inside string literals only, through the escaping helpers.
// Virtual so that tests can hand out doubles (Databases::SetSearchStringFactory).

#include "core/common/Manager.h"

#include <string>
#include <string_view>
#include <vector>

namespace wq {

// How the words of a phrase match.
enum SearchWordMatchTypeEnum : long {
    SearchWordMatchTypeWholeWords = 0,     // word-start and word-end boundaries
    SearchWordMatchTypeTruncatedWords = 1, // words that begin with the term
    SearchWordMatchTypeWordFragments = 2,  // the term anywhere (full-text columns are tested by REGEXP too)
};

// One searchable column.
class SearchString_Field {
public:
    void Configure(std::string_view column, std::string_view keyword, bool isFullText, double weight,
                   std::string_view aggregate);
    const std::string& Column() const { return column_; }
    const std::string& Keyword() const { return keyword_; }
    bool IsFullText() const { return isFullText_; }
    double Weight() const { return weight_; }
    const std::string& Aggregate() const { return aggregate_; }

private:
    std::string column_;
    std::string keyword_;
    bool isFullText_ = false;
    double weight_ = 0;
    std::string aggregate_;
};

class SearchString : public Manager {
public:
    // Adds a searchable column, addressed in a phrase by its keyword ("username=smith").
    virtual void AddField(std::string_view keyword, std::string_view column, bool isFullText, double weight,
                          std::string_view aggregate);
    // The phrase to parse, stored as given (the let of the SearchString property, which C++ cannot name after its
    // class).
    virtual void SetSearchString(std::string_view phrase);
    // The SQL condition of the phrase over the added fields; "" when there is none (a caller's search then finds
    // nothing).
    virtual std::string Parse();
    // Forgets the fields added.
    virtual void ClearFields();
    // The relevance sums of the phrase over the full-text fields: natural-language mode and boolean mode; "0" when
    // the phrase has no term or no field qualifies.
    virtual void GetRelevanceExp(std::string& expression1, std::string& expression2);
    // The phrase after parsing: in advanced mode the one composed from the four parts.
    virtual std::string Phrase();
    // The advanced search: its switch and its four parts (lets trim blanks; getters parse first).
    virtual void Advanced(bool value);
    virtual void AllWords(std::string_view words);
    virtual void AnyWords(std::string_view words);
    virtual void WithoutWords(std::string_view words);
    virtual void ExactPhrase(std::string_view phrase);
    virtual std::string AllWords();
    virtual std::string AnyWords();
    virtual std::string WithoutWords();
    virtual std::string ExactPhrase();
    // Accepted and ignored; reads false.
    virtual void IgnoreWordFragments(bool value);
    virtual bool IgnoreWordFragments();
    // How the words match (SearchWordMatchTypeEnum), and whether the relevance sums take only the fields grouped
    // by ("Group By").
    virtual void MatchMode(long mode);
    virtual long MatchMode();
    virtual void GroupByRelevanceOnly(bool value);
    virtual bool GroupByRelevanceOnly();

    void ShutDown() override;

private:
    struct Token {
        bool without = false; // a run of "-" came before it
        std::string text;     // quotes removed, blanks trimmed
    };
    static std::vector<Token> Tokens(std::string_view phrase);
    void Compose();
    void Run();
    std::string TermCondition(const std::string& text, bool without, bool phrase) const;

    std::string phrase_;
    std::vector<SearchString_Field> fields_;
    std::string allWords_;
    std::string exactPhrase_;
    std::string anyWords_;
    std::string withoutWords_;
    bool advanced_ = false;
    long matchMode_ = SearchWordMatchTypeWholeWords;
    bool groupByRelevanceOnly_ = false;
    bool parsed_ = false;
    std::string condition_;
};

} // namespace wq
