/*
 * Builds SQL from a search phrase in two passes over the same token list: one for the match
 * condition, one for the relevance sums. Setters that affect the condition only clear parsed_; the
 * next Parse, Phrase or read of a part calls Run, which sorts the terms into the four parts and
 * joins their conditions. In advanced mode the parts are input as well as output: Compose first
 * builds the phrase from them, then Run refills them from it. GetRelevanceExp does not call Run
 * but reads phrase_ as it stands, so in advanced mode Parse or Phrase has to come first.
 */
#include "core/search/SearchString.h"

#include "core/common/Common.h"
#include "core/common/Utilities.h"

#include <algorithm>
#include <cctype>

namespace wq {
namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string TrimBlanks(std::string_view text) {
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end && text[start] == ' ') {
        ++start;
    }
    while (end > start && text[end - 1] == ' ') {
        --end;
    }
    return std::string(text.substr(start, end - start));
}

std::string Replaced(std::string text, char from, std::string_view to) {
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        if (c == from) {
            result += to;
        } else {
            result += c;
        }
    }
    return result;
}

// A word holding a character other than a letter or digit is searched as a quoted phrase: the operators of a
// boolean-mode full-text search (+ < > ( ) ~ * @ and the like) would change the search or fail the statement, and a
// "*" after a word of punctuation alone fails it too; inside quotes the full-text parser takes them for separators.
bool HoldsFullTextOperator(std::string_view word) {
    for (const char c : word) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up belong to non-ASCII letters and do not make a word quoted. The cast
        // matters because std::isalnum is undefined for a negative char.
        if (byte < 0x80 && !std::isalnum(byte)) {
            return true;
        }
    }
    return false;
}

// Without a "+" before them, boolean mode takes the two quoted forms as alternatives: "e mail"
// becomes ("e mail" "e-mail"), and a row with either one matches.
std::string QuotedPhrasePair(const std::string& phrase) {
    return "(\"" + phrase + "\" \"" + Replaced(phrase, ' ', "-") + "\")";
}

} // namespace

void SearchString_Field::Configure(std::string_view column, std::string_view keyword, bool isFullText, double weight,
                                   std::string_view aggregate) {
    column_ = column;
    keyword_ = keyword;
    isFullText_ = isFullText;
    weight_ = weight;
    aggregate_ = aggregate;
}

void SearchString::AddField(std::string_view keyword, std::string_view column, bool isFullText, double weight,
                            std::string_view aggregate) {
    SearchString_Field field;
    field.Configure(column, keyword, isFullText, weight, aggregate);
    fields_.push_back(std::move(field));
    parsed_ = false;
}

// In advanced mode the next Run replaces this phrase with the one composed from the parts.
void SearchString::SetSearchString(std::string_view phrase) {
    phrase_ = phrase;
    parsed_ = false;
}

std::string SearchString::Parse() {
    Run();
    return condition_;
}

void SearchString::ClearFields() {
    fields_.clear();
    parsed_ = false;
}

std::string SearchString::Phrase() {
    Run();
    return phrase_;
}

void SearchString::Advanced(bool value) {
    advanced_ = value;
    parsed_ = false;
}

void SearchString::AllWords(std::string_view words) {
    allWords_ = TrimBlanks(words);
    parsed_ = false;
}

void SearchString::AnyWords(std::string_view words) {
    anyWords_ = TrimBlanks(words);
    parsed_ = false;
}

void SearchString::WithoutWords(std::string_view words) {
    withoutWords_ = TrimBlanks(words);
    parsed_ = false;
}

void SearchString::ExactPhrase(std::string_view phrase) {
    exactPhrase_ = TrimBlanks(phrase);
    parsed_ = false;
}

// Answers the words as the parser sorted them, which can differ from what was set: in advanced
// mode "red OR blue" set here is read back from AnyWords as "red blue".
std::string SearchString::AllWords() {
    Run();
    return allWords_;
}

std::string SearchString::AnyWords() {
    Run();
    return anyWords_;
}

std::string SearchString::WithoutWords() {
    Run();
    return withoutWords_;
}

std::string SearchString::ExactPhrase() {
    Run();
    return exactPhrase_;
}

void SearchString::IgnoreWordFragments(bool) {}

bool SearchString::IgnoreWordFragments() {
    return false;
}

void SearchString::MatchMode(long mode) {
    matchMode_ = mode;
    parsed_ = false;
}

long SearchString::MatchMode() {
    return matchMode_;
}

// parsed_ stays as it is, because only GetRelevanceExp reads this switch and it computes its sums
// anew on every call.
void SearchString::GroupByRelevanceOnly(bool value) {
    groupByRelevanceOnly_ = value;
}

bool SearchString::GroupByRelevanceOnly() {
    return groupByRelevanceOnly_;
}

void SearchString::ShutDown() {
    fields_.clear();
    Manager::ShutDown();
}

// The matches of (-*)((?:"[^"]*")|(?:[\S]+)) from left to right: a run of hyphens, then a double-quoted stretch
// without inner quotes or a run of non-blank characters. Hyphens followed by a blank or the end give up their last
// hyphen to the token, as the pattern's backtracking does.
std::vector<SearchString::Token> SearchString::Tokens(std::string_view phrase) {
    std::vector<Token> tokens;
    const std::size_t n = phrase.size();
    std::size_t at = 0;
    while (at < n) {
        if (IsSpace(phrase[at])) {
            ++at;
            continue;
        }
        std::size_t body = at;
        while (body < n && phrase[body] == '-') {
            ++body;
        }
        // The character at "at" is not a blank, so reaching a blank or the end here means at least
        // one hyphen was passed and the step back stays inside the token. A lone "-" thus becomes
        // a plain token "-", which Run later drops.
        if (body == n || IsSpace(phrase[body])) {
            --body; // the last hyphen is the token
        }
        std::size_t end = body;
        // A quote that is never closed does not open a phrase: "red wine with only the first quote
        // gives the two tokens red and wine, their quotes removed below.
        if (phrase[body] == '"' && phrase.find('"', body + 1) != std::string_view::npos) {
            end = phrase.find('"', body + 1) + 1;
        } else {
            while (end < n && !IsSpace(phrase[end])) {
                ++end;
            }
        }
        Token token;
        token.without = body > at;
        std::string text;
        for (std::size_t i = body; i < end; ++i) {
            if (phrase[i] != '"') {
                text += phrase[i];
            }
        }
        token.text = TrimBlanks(text);
        tokens.push_back(std::move(token));
        at = end;
    }
    return tokens;
}

// Writes the parts in phrase syntax, in an order that keeps them apart: the alternatives come
// before the required words, and the first word after them without an OR closes their group. Exact
// "dry white", any "red blue", all "wine" and without "sweet" give "dry white" red OR blue wine
// -sweet, the first two words in quotes.
void SearchString::Compose() {
    std::string composed;
    if (!exactPhrase_.empty()) {
        composed += "\"" + exactPhrase_ + "\" ";
    }
    if (!anyWords_.empty()) {
        // Doubled blanks do no harm: they yield OR twice in a row, which sets the same flag again.
        composed += Replaced(anyWords_, ' ', " OR ") + " ";
    }
    composed += allWords_;
    if (!withoutWords_.empty()) {
        // The blank put in front gives the first word its hyphen too: "x y" becomes " -x -y".
        composed += Replaced(" " + withoutWords_, ' ', " -");
    }
    phrase_ = TrimBlanks(composed);
}

void SearchString::Run() {
    if (parsed_) {
        return;
    }
    // Compose must read the parts before they are cleared below, as they are its only source.
    if (advanced_) {
        Compose();
    }
    allWords_.clear();
    exactPhrase_.clear();
    anyWords_.clear();
    withoutWords_.clear();
    std::string condition;
    long groupCount = 0;
    std::string groupWords;
    std::string groupCondition;
    bool orFlag = false;

    // Terms are joined by AND, each in its own parentheses so that an OR inside a group stays
    // inside. An empty term, as when no field was added, leaves the condition unchanged.
    const auto join = [&condition](const std::string& term) {
        if (!term.empty()) {
            condition += (condition.empty() ? "(" : " AND (") + term + ")";
        }
    };
    // Ends a run of words linked by OR and files it by size. One word is a required word; the
    // first larger group becomes anyWords_; a later one goes to allWords_ as "a | b", which parses
    // back into the same group when the phrase is composed again.
    const auto closeGroup = [&] {
        if (groupCount == 0) {
            return;
        }
        if (groupCount == 1) {
            allWords_ += groupWords;
        } else if (!anyWords_.empty()) {
            allWords_ += " " + Replaced(TrimBlanks(groupWords), ' ', " | ");
        } else {
            anyWords_ = groupWords;
        }
        join(groupCondition);
        groupCount = 0;
        groupWords.clear();
        groupCondition.clear();
    };

    for (const Token& token : Tokens(phrase_)) {
        if (token.text.empty()) {
            continue;
        }
        if (token.text == "OR" || token.text == "|") {
            orFlag = true;
            continue;
        }
        // A hyphen joins the words of a phrase (e-mail); a text of hyphens alone ("apple - pie") is no term.
        const std::string text = TrimBlanks(Replaced(token.text, '-', " "));
        if (text.empty()) {
            continue;
        }
        // Blanks decide this, not quotes: e-mail has become "e mail" and counts as a phrase, while
        // a single word in quotes is treated like a plain word.
        const bool phrase = text.find(' ') != std::string::npos;
        const std::string term = TermCondition(text, token.without, phrase);
        // Excluded terms and phrases never enter an OR group; they close the open one and are
        // joined by AND on their own. Stored in allWords_ or withoutWords_, their blanks become
        // hyphens, so that "red wine" stays one term as red-wine in those blank-separated lists.
        if (token.without || phrase) {
            closeGroup();
            if (token.without) {
                withoutWords_ += " " + Replaced(text, ' ', "-");
            } else if (!exactPhrase_.empty()) {
                allWords_ += " " + Replaced(text, ' ', "-");
            } else {
                exactPhrase_ = text;
            }
            join(term);
        } else {
            // Without an OR just before it, a word starts a new group. So red OR blue pie gives
            // (red or blue) AND (pie), with "red blue" in anyWords_ and "pie" in allWords_.
            if (!orFlag) {
                closeGroup();
            }
            if (!term.empty()) {
                groupCondition += (groupCondition.empty() ? "" : " OR ") + term;
            }
            groupWords += " " + text;
            ++groupCount;
        }
        orFlag = false;
    }
    closeGroup();
    allWords_ = TrimBlanks(allWords_);
    exactPhrase_ = TrimBlanks(exactPhrase_);
    anyWords_ = TrimBlanks(anyWords_);
    withoutWords_ = TrimBlanks(withoutWords_);
    condition_ = condition;
    parsed_ = true;
}

// Builds the condition of one term over all fields, or over the single field whose keyword and "="
// begin the text: username=smith tests only that column, for smith. The keyword must match in case
// and have at least two characters; the first field added that fits wins.
std::string SearchString::TermCondition(const std::string& text, bool without, bool phrase) const {
    const SearchString_Field* addressed = nullptr;
    std::string term = text;
    for (const SearchString_Field& field : fields_) {
        const std::string& keyword = field.Keyword();
        if (keyword.size() >= 2 && text.size() > keyword.size() && text.compare(0, keyword.size(), keyword) == 0 &&
            text[keyword.size()] == '=') {
            addressed = &field;
            term = text.substr(keyword.size() + 1);
            break;
        }
    }
    if (fields_.empty()) {
        return {};
    }

    std::string pattern;
    for (const char c : term) {
        // These characters are dropped rather than escaped, and this has to happen before the
        // brackets of the phrase pattern are added below.
        if (std::string_view("()[]+-?*").find(c) == std::string_view::npos) {
            pattern += c;
        }
    }
    pattern = Common::SqlRegExpEscape(pattern, "");
    if (phrase) {
        // Lets each gap be a blank or a hyphen, so "e mail" finds both e-mail and e mail.
        pattern = Replaced(pattern, ' ', "[ -]");
    }
    std::string suffix;
    if (matchMode_ == SearchWordMatchTypeWordFragments) {
        suffix = " REGEXP '" + pattern + "' ";
    } else if (matchMode_ == SearchWordMatchTypeTruncatedWords) {
        suffix = " REGEXP '[[:<:]]" + pattern + "'";
    } else {
        suffix = " REGEXP '[[:<:]]" + pattern + "[[:>:]]' ";
    }
    if (without) {
        suffix = " NOT" + suffix;
    }

    std::string clause;
    // clause stays empty for excluded terms and for word fragments, which sends full-text columns
    // to the REGEXP test as well.
    if (!without && matchMode_ != SearchWordMatchTypeWordFragments) {
        std::string words = Common::SqlEscape(platform::Variant(term));
        if (phrase) {
            words = QuotedPhrasePair(words);
        } else if (HoldsFullTextOperator(words)) {
            words = "\"" + words + "\"";
        } else if (matchMode_ == SearchWordMatchTypeTruncatedWords) {
            words += "*";
        }
        clause = "AGAINST ('" + words + "' IN BOOLEAN MODE)";
    }

    const auto columnCondition = [&](const SearchString_Field& field) {
        std::string condition = field.IsFullText() && !clause.empty() ? "MATCH(" + field.Column() + ") " + clause
                                                                      : field.Column() + suffix;
        if (without) {
            // NULL NOT REGEXP yields NULL, so without this test a row with an empty column would
            // drop out although the word does not occur in it.
            condition = "(" + field.Column() + " IS NULL OR " + condition + ")";
        }
        return condition;
    };
    // An excluded word must be absent from every column, while a wanted word needs to occur in
    // just one.
    const std::string joiner = without ? " AND " : " OR ";
    std::string joined;
    if (addressed) {
        joined = columnCondition(*addressed);
    } else {
        for (const SearchString_Field& field : fields_) {
            joined += (joined.empty() ? "" : joiner) + columnCondition(field);
        }
    }
    return "(" + joined + ")";
}

void SearchString::GetRelevanceExp(std::string& expression1, std::string& expression2) {
    std::string natural;
    std::string boolean;
    std::string groupNatural;
    std::string groupBoolean;
    long groupCount = 0;
    bool orFlag = false;
    // Every piece begins with a blank. A group of two or more loses it and gets parentheses: " red
    // blue" becomes " (red blue)", whose words are alternatives in boolean mode.
    const auto writeGroup = [&] {
        natural += groupNatural;
        if (groupCount >= 2) {
            boolean += " (" + groupBoolean.substr(1) + ")";
        } else {
            boolean += groupBoolean;
        }
        groupNatural.clear();
        groupBoolean.clear();
        groupCount = 0;
    };
    for (const Token& token : Tokens(phrase_)) {
        const std::string escaped = Common::SqlEscape(platform::Variant(token.text));
        if (escaped.empty()) {
            continue;
        }
        if (escaped == "OR" || escaped == "|") {
            orFlag = true;
            continue;
        }
        const std::string text = TrimBlanks(Replaced(escaped, '-', " "));
        // Excluded words add nothing to relevance; the condition from Parse is what keeps their
        // rows out.
        if (token.without || text.empty()) {
            continue;
        }
        if (text.find(' ') != std::string::npos) {
            natural += " " + text;
            boolean += " " + QuotedPhrasePair(text);
        } else {
            if (!orFlag) {
                writeGroup();
            }
            groupNatural += " " + text;
            if (HoldsFullTextOperator(text)) {
                groupBoolean += " \"" + text + "\"";
            } else {
                groupBoolean += " " + text + (matchMode_ == SearchWordMatchTypeTruncatedWords ? "*" : "");
            }
            ++groupCount;
        }
        orFlag = false;
    }
    writeGroup();
    if (natural.empty() && boolean.empty()) {
        expression1 = "0";
        expression2 = "0";
        return;
    }
    natural.erase(0, 1);
    boolean.erase(0, 1);
    Utilities utilities;
    std::string sum1;
    std::string sum2;
    for (const SearchString_Field& field : fields_) {
        // With groupByRelevanceOnly_ set, a full-text field counts only if its aggregate is
        // exactly "Group By".
        if (!field.IsFullText() || (groupByRelevanceOnly_ && field.Aggregate() != "Group By")) {
            continue;
        }
        const std::string weight = utilities.GetUsDblStr(field.Weight());
        sum1 += "+ (MATCH(" + field.Column() + ") AGAINST('" + natural + "')) * " + weight + " ";
        sum2 += "+ (MATCH(" + field.Column() + ") AGAINST('" + boolean + "' IN BOOLEAN MODE)) * " + weight + " ";
    }
    // Each summand starts with "+ ", so cutting two characters removes the leading sign of the
    // first. With no qualifying field the sum is empty and "0" stands in as a valid expression.
    expression1 = sum1.size() > 2 ? sum1.substr(2) : "0";
    expression2 = sum2.size() > 2 ? sum2.substr(2) : "0";
}

} // namespace wq
