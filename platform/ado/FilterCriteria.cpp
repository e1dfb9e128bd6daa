/*
 * Turns criteria text into a tree of nodes by recursive descent and tests rows against that tree.
 * Expression, Term and Factor each handle one level of precedence and call the next, all moving
 * one shared position through the text. Field names become positions and most values are converted
 * to the field's type during the parse, so matching a row never goes back to the text. As the
 * leaves hold field positions, a tree must be matched against data with the field layout it was
 * parsed for.
 */
#include "platform/ado/FilterCriteria.h"

#include "platform/ado/FieldValue.h"
#include "platform/automation/Ascii.h"
#include "platform/automation/Error.h"

#include <charconv>
#include <string>

namespace wq::platform {

namespace {

// Glob match without regard to ASCII case; * and % match any run of characters.
bool Like(std::string_view text, std::string_view pattern) {
    // starP is the last wildcard passed and starT the place in the text where its run ends for
    // now; a mismatch lengthens that run by one and retries. For 'abcbd' against 'a*bd' the first
    // b fits but c does not fit d, so the run grows until the second b and the d match.
    std::size_t t = 0, p = 0, starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '%')) {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && ascii::Lower(pattern[p]) == ascii::Lower(text[t])) {
            ++p;
            ++t;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // The text is used up, and wildcards left over may match nothing: 'ab' fits 'ab*'.
    while (p < pattern.size() && (pattern[p] == '*' || pattern[p] == '%'))
        ++p;
    return p == pattern.size();
}

// How deep parentheses may nest: far past any filter the system writes.
constexpr int kMaxNesting = 100;

class Parser {
public:
    Parser(std::string_view text, const RecordsetData& data) : s_(text), data_(data) {}

    // OR binds last because each operand is a whole AND chain from Term. A lone operand is
    // returned without a wrapper, so a = 1 OR b = 2 AND c = 3 becomes an OR of one leaf and one
    // AND node.
    FilterCriteria::Node Expression() {
        FilterCriteria::Node first = Term();
        if (!Keyword("OR"))
            return first;
        FilterCriteria::Node node;
        node.leaf = false;
        node.isAnd = false;
        node.children.push_back(std::move(first));
        do
            node.children.push_back(Term());
        while (Keyword("OR"));
        return node;
    }

    // Expression simply stops at whatever it cannot continue with, so a stray ) or a second clause
    // without AND or OR is caught only here.
    void End() {
        SkipBlanks();
        if (i_ != s_.size())
            Invalid();
    }

private:
    FilterCriteria::Node Term() {
        FilterCriteria::Node first = Factor();
        if (!Keyword("AND"))
            return first;
        FilterCriteria::Node node;
        node.leaf = false;
        node.isAnd = true;
        node.children.push_back(std::move(first));
        do
            node.children.push_back(Factor());
        while (Keyword("AND"));
        return node;
    }

    FilterCriteria::Node Factor() {
        SkipBlanks();
        if (Peek() == '(') {
            ++i_;
            // Each level costs the parser (and Matches) a few stack frames.
            if (++depth_ > kMaxNesting) {
                Invalid();
            }
            FilterCriteria::Node inner = Expression();
            SkipBlanks();
            if (Peek() != ')')
                Invalid();
            ++i_;
            // A failure throws out of the whole parse, so only this path has to lower the depth.
            // Groups side by side do not add up, only nested ones.
            --depth_;
            return inner;
        }
        FilterCriteria::Node leaf;
        const std::string name = Name();
        const auto field = data_.index.Find(name);
        if (!field)
            throw Error(ErrorNumber::ItemNotFound, "ADODB.Recordset",
                        "Item cannot be found in the collection corresponding to the requested name or ordinal.");
        leaf.field = *field;
        leaf.op = Operator();
        // A quoted text or number after LIKE stays text: a pattern such as '20%' is matched
        // against the cell's text, whatever the field's type.
        leaf.value = Value(data_.fields[*field].type, leaf.op == FilterCriteria::Op::Like);
        // Null has no order and no pattern, so it is refused here with other operators, and
        // Evaluate can treat it as a plain yes or no.
        if (leaf.value.IsNull() && leaf.op != FilterCriteria::Op::Equal && leaf.op != FilterCriteria::Op::NotEqual)
            Invalid();
        return leaf;
    }

    std::string Name() {
        SkipBlanks();
        std::string name;
        // Brackets let a name hold blanks or operator signs, as in [Unit Price]; what stands
        // between them is taken unchanged.
        if (Peek() == '[') {
            const auto close = s_.find(']', i_);
            if (close == std::string_view::npos)
                Invalid();
            name = std::string(s_.substr(i_ + 1, close - i_ - 1));
            i_ = close + 1;
            return name;
        }
        // A bare name ends at an operator sign as well as at a blank, so qty>=5 and qty >= 5 both
        // give qty.
        while (i_ < s_.size() && !ascii::IsSpace(s_[i_]) && s_[i_] != '=' && s_[i_] != '<' && s_[i_] != '>')
            name += s_[i_++];
        if (name.empty())
            Invalid();
        return name;
    }

    FilterCriteria::Op Operator() {
        SkipBlanks();
        using Op = FilterCriteria::Op;
        auto take = [&](std::string_view op) {
            if (s_.substr(i_, op.size()) != op)
                return false;
            i_ += op.size();
            return true;
        };
        // The two-character signs must come first: taking < out of <=5 would leave =5 to be read
        // as the value.
        if (take("<="))
            return Op::LessOrEqual;
        if (take(">="))
            return Op::GreaterOrEqual;
        if (take("<>"))
            return Op::NotEqual;
        if (take("="))
            return Op::Equal;
        if (take("<"))
            return Op::Less;
        if (take(">"))
            return Op::Greater;
        if (Keyword("LIKE"))
            return Op::Like;
        Invalid();
    }

    Variant Value(DataTypeEnum fieldType, bool like) {
        SkipBlanks();
        const char c = Peek();
        if (c == '\'' || c == '"') {
            std::string text;
            ++i_;
            for (;;) {
                if (i_ >= s_.size())
                    Invalid();
                // Only the quote that opened the text can end it, so "it's" needs no doubling,
                // while 'it''s' gives the same text.
                if (s_[i_] == c) {
                    if (i_ + 1 < s_.size() && s_[i_ + 1] == c) {
                        text += c;
                        i_ += 2;
                        continue;
                    }
                    ++i_;
                    break;
                }
                text += s_[i_++];
            }
            if (like)
                return Variant(std::move(text));
            return ForField(Variant(std::move(text)), fieldType);
        }
        if (c == '#') {
            const auto close = s_.find('#', i_ + 1);
            if (close == std::string_view::npos)
                Invalid();
            Date d;
            if (!FieldValue::ParseDate(s_.substr(i_ + 1, close - i_ - 1), d))
                Invalid();
            i_ = close + 1;
            return Variant(d);
        }
        if (Keyword("NULL"))
            return Variant::Null();
        // The number stops before a closing parenthesis, which Factor still has to see in (qty >
        // 5). It must convert to its last character: 12abc is refused, not read as 12.
        std::size_t end = i_;
        while (end < s_.size() && !ascii::IsSpace(s_[end]) && s_[end] != ')')
            ++end;
        const std::string_view number = s_.substr(i_, end - i_);
        double d = 0;
        const auto [p, ec] = std::from_chars(number.data(), number.data() + number.size(), d);
        if (number.empty() || ec != std::errc{} || p != number.data() + number.size())
            Invalid();
        i_ = end;
        if (like)
            return Variant(std::string(number));
        return ForField(Variant(d), fieldType);
    }

    // The value in the field's own kind when it converts, so that '5' finds 5 and '2020-01-02'
    // a date; as given when it does not.
    static Variant ForField(Variant value, DataTypeEnum type) {
        try {
            return FieldValue::Coerce(value, type);
        } catch (const Error&) {
            return value;
        }
    }

    // Takes whole words only, so OR is not read out of ORDER. When the answer is false, the
    // position has moved past blanks at most, and the caller can try something else from there.
    bool Keyword(std::string_view word) {
        SkipBlanks();
        if (s_.size() - i_ < word.size())
            return false;
        for (std::size_t k = 0; k < word.size(); ++k)
            if (ascii::Lower(s_[i_ + k]) != ascii::Lower(word[k]))
                return false;
        const std::size_t after = i_ + word.size();
        if (after < s_.size() && !ascii::IsSpace(s_[after]) && s_[after] != '(' && s_[after] != '\'' &&
            s_[after] != '#')
            return false;
        i_ = after;
        return true;
    }

    void SkipBlanks() {
        while (i_ < s_.size() && ascii::IsSpace(s_[i_]))
            ++i_;
    }
    // Gives a NUL character at the end of the text, so callers can compare without a bounds check.
    char Peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    [[noreturn]] void Invalid() const {
        throw Error(AdoError::InvalidArgument, "ADODB.Recordset", "Invalid filter criteria: " + std::string(s_));
    }

    std::string_view s_;
    const RecordsetData& data_;
    std::size_t i_ = 0;
    int depth_ = 0; // parentheses open at the current position
};

// Children are tested in the order written until one settles the result: a false one for AND, a
// true one for OR. When none does, AND is true and OR is false.
bool Evaluate(const FilterCriteria::Node& node, const RecordsetData& data, std::size_t row) {
    using Op = FilterCriteria::Op;
    if (!node.leaf) {
        for (const auto& child : node.children) {
            const bool m = Evaluate(child, data, row);
            if (node.isAnd && !m)
                return false;
            if (!node.isAnd && m)
                return true;
        }
        return node.isAnd;
    }
    const Variant& cell = data.Cell(row, node.field);
    const bool cellNull = cell.IsNull() || cell.IsEmpty();
    if (node.value.IsNull())
        return node.op == Op::Equal ? cellNull : !cellNull;
    // A null cell fails every comparison with a real value, <> included: a row whose qty is Null
    // is not found by qty <> 5.
    if (cellNull)
        return false;
    if (node.op == Op::Like)
        return Like(FieldValue::ToText(cell), node.value.AsString());
    const int c = FieldValue::Compare(cell, node.value);
    switch (node.op) {
    case Op::Equal:
        return c == 0;
    case Op::NotEqual:
        return c != 0;
    case Op::Less:
        return c < 0;
    case Op::LessOrEqual:
        return c <= 0;
    case Op::Greater:
        return c > 0;
    case Op::GreaterOrEqual:
        return c >= 0;
    case Op::Like:
        break;
    }
    return false;
}

} // namespace

FilterCriteria FilterCriteria::Parse(std::string_view criteria, const RecordsetData& data) {
    Parser parser(criteria, data);
    FilterCriteria result;
    result.root_ = parser.Expression();
    parser.End();
    return result;
}

// Only reads the stored tree, so criteria are parsed once and then tested row after row, as
// Recordset does in Rebuild and Find.
bool FilterCriteria::Matches(const RecordsetData& data, std::size_t row) const {
    return Evaluate(root_, data, row);
}

} // namespace wq::platform
