#include "platform/regexp/RegExp.h"

#include "platform/automation/Utf8.h"
#include "platform/regexp/PatternCache.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace wq::platform {

namespace {

// Calls `onMatch` with the first match, and with every further one when `global`. After an empty match the
// walk goes on one code point further (JScript's rule), so an empty match neither repeats nor splits a
// character, and a match that follows it is still found. With MultiLine a CR LF pair is one line end and is
// stepped over whole (unless the pattern names CR or LF): PCRE2 never tries a position between CR and LF when
// it moves on by itself, so stepping into one would let "^" match there only after an empty match, and a
// replacement that marks each line would land between the CR and the LF of an empty line.
template <class OnMatch>
void ForEachMatch(const CompiledPattern& re, std::string_view text, bool global, OnMatch&& onMatch) {
    std::size_t start = 0;
    bool checked = false; // the first search checks the whole text's UTF-8; the rest need not
    for (;;) {
        const MatchOffsets m = re.Search(text, start, checked);
        checked = true;
        if (!m)
            return;
        onMatch(m);
        if (!global)
            return;
        std::size_t next = m.End();
        if (m.Start() == m.End() || next <= start) {
            if (next >= text.size())
                return;
            next = next > start ? next : start;
            if (re.StepsOverCrLf() && text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n')
                next += 2;
            else
                next = utf8::NextBoundary(text, next);
        }
        start = next;
    }
}

// A replacement text split once into literal runs and references to parts of the match.
class Replacement {
public:
    Replacement(std::string_view text, std::uint32_t groupCount) {
        std::size_t literalStart = 0;
        std::size_t i = 0;
        while (i < text.size()) {
            if (text[i] != '$' || i + 1 == text.size()) {
                ++i;
                continue;
            }
            const char c = text[i + 1];
            Piece piece;
            std::size_t length = 2;
            if (c == '$') {
                // "$$" is one literal "$": the second one starts the next literal run.
                AddLiteral(text, literalStart, i);
                literalStart = i + 1;
                i += 2;
                continue;
            } else if (c == '&') {
                piece.kind = Kind::WholeMatch;
            } else if (c == '`') {
                piece.kind = Kind::Before;
            } else if (c == '\'') {
                piece.kind = Kind::After;
            } else if (IsDigit(c)) {
                // "$nn" names group nn only when the pattern has it; else it is group n and a digit, so that
                // "$1" + "12" + "$2" keeps meaning group 1, "12", group 2.
                const std::uint32_t n = static_cast<std::uint32_t>(c - '0');
                const std::uint32_t nn = i + 2 < text.size() && IsDigit(text[i + 2])
                                             ? n * 10 + static_cast<std::uint32_t>(text[i + 2] - '0')
                                             : 0;
                if (nn >= 1 && nn <= groupCount) {
                    piece.group = nn;
                    length = 3;
                } else if (n >= 1 && n <= groupCount) {
                    piece.group = n;
                } else {
                    ++i; // no such group: the "$" stays as it is
                    continue;
                }
                piece.kind = Kind::Group;
            } else {
                ++i;
                continue;
            }
            AddLiteral(text, literalStart, i);
            pieces_.push_back(piece);
            i += length;
            literalStart = i;
        }
        AddLiteral(text, literalStart, text.size());
    }

    void AppendTo(std::string& out, std::string_view subject, const MatchOffsets& m) const {
        for (const Piece& piece : pieces_) {
            switch (piece.kind) {
            case Kind::Literal:
                out += piece.literal;
                break;
            case Kind::Group:
                // A group that took no part gives "".
                if (m.Matched(piece.group))
                    out += subject.substr(m.Start(piece.group), m.End(piece.group) - m.Start(piece.group));
                break;
            case Kind::WholeMatch:
                out += subject.substr(m.Start(), m.End() - m.Start());
                break;
            case Kind::Before:
                out += subject.substr(0, m.Start());
                break;
            case Kind::After:
                out += subject.substr(m.End());
                break;
            }
        }
    }

private:
    enum class Kind { Literal, Group, WholeMatch, Before, After };
    struct Piece {
        Kind kind = Kind::Literal;
        std::string_view literal;
        std::uint32_t group = 0;
    };

    static bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

    void AddLiteral(std::string_view text, std::size_t from, std::size_t to) {
        if (to > from)
            pieces_.push_back(Piece{Kind::Literal, text.substr(from, to - from), 0});
    }

    std::vector<Piece> pieces_;
};

// The patterns this thread used last, in front of the shared cache: a hit takes no lock and hashes nothing.
// Entries are immutable compiled patterns, so one that the shared cache has dropped meanwhile stays valid.
class ThreadPatterns {
public:
    static ThreadPatterns& Instance() {
        thread_local ThreadPatterns patterns;
        return patterns;
    }

    const std::shared_ptr<const CompiledPattern>& Get(std::string_view pattern, unsigned flags) {
        for (std::size_t i = 0; i < used_; ++i) {
            if (recent_[i].flags == flags && recent_[i].text == pattern)
                return recent_[i].compiled;
        }
        auto compiled = PatternCache::Shared().Get(pattern, flags);
        // First in, first out: a hit reorders nothing, and recency across threads is the shared cache's concern.
        Entry& entry = recent_[next_];
        entry.text = compiled->Pattern();
        entry.flags = flags;
        entry.compiled = std::move(compiled);
        next_ = (next_ + 1) % recent_.size();
        if (used_ < recent_.size())
            ++used_;
        return entry.compiled;
    }

    // A compiled pattern with this text and any flags, or null: it holds the text for an object.
    const std::shared_ptr<const CompiledPattern>* WithText(std::string_view pattern) const {
        for (std::size_t i = 0; i < used_; ++i) {
            if (recent_[i].text == pattern)
                return &recent_[i].compiled;
        }
        return nullptr;
    }

private:
    // The key is kept beside the pointer so that a search reads one small array.
    struct Entry {
        std::string_view text; // the text held by `compiled`
        unsigned flags = 0;
        std::shared_ptr<const CompiledPattern> compiled;
    };
    std::array<Entry, 16> recent_;
    std::size_t used_ = 0;
    std::size_t next_ = 0; // the entry the next new pattern replaces
};

} // namespace

void RegExp::Pattern(std::string_view pattern) {
    if (pattern == Pattern())
        return;
    // A pattern this thread used before lends its text, so most objects never copy one.
    if (const auto* holder = ThreadPatterns::Instance().WithText(pattern)) {
        compiled_ = *holder;
        pattern_.clear();
    } else {
        compiled_.reset();
        pattern_.assign(pattern);
    }
}

void RegExp::SetFlag(unsigned flag, bool on) noexcept {
    flags_ = on ? (flags_ | flag) : (flags_ & ~flag);
}

const CompiledPattern& RegExp::Compiled() const {
    if (!compiled_ || compiled_->Flags() != flags_) {
        compiled_ = ThreadPatterns::Instance().Get(Pattern(), flags_);
    }
    return *compiled_;
}

bool RegExp::Test(std::string_view text) const {
    return static_cast<bool>(Compiled().Search(text, 0, false));
}

MatchCollection RegExp::Execute(std::string_view text) const {
    const CompiledPattern& re = Compiled();
    std::vector<Match> matches;
    // Code points of text[0, countedBytes): each match counts on from the previous one, so a global
    // Execute stays linear in the length of the text.
    std::size_t countedBytes = 0;
    std::size_t countedPoints = 0;
    ForEachMatch(re, text, global_, [&](const MatchOffsets& m) {
        if (m.Start() < countedBytes)
            countedBytes = countedPoints = 0;
        countedPoints += utf8::Length(text.substr(countedBytes, m.Start() - countedBytes));
        countedBytes = m.Start();
        const std::string_view value = text.substr(m.Start(), m.End() - m.Start());
        std::vector<std::optional<std::string>> groups;
        groups.reserve(m.GroupCount());
        for (std::uint32_t g = 1; g <= m.GroupCount(); ++g) {
            if (m.Matched(g))
                groups.emplace_back(std::string(text.substr(m.Start(g), m.End(g) - m.Start(g))));
            else
                groups.emplace_back(std::nullopt);
        }
        matches.emplace_back(std::string(value), static_cast<long>(countedPoints),
                             static_cast<long>(utf8::Length(value)), std::move(groups));
    });
    return MatchCollection(std::move(matches));
}

std::string RegExp::Replace(std::string_view text, std::string_view replacement) const {
    const CompiledPattern& re = Compiled();
    const Replacement expansion(replacement, re.GroupCount());
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0; // text[0, copied) is in `out`
    ForEachMatch(re, text, global_, [&](const MatchOffsets& m) {
        out += text.substr(copied, m.Start() - copied);
        expansion.AppendTo(out, text, m);
        copied = m.End();
    });
    out += text.substr(copied);
    return out;
}

} // namespace wq::platform
