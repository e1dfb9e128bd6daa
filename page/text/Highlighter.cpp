#include "page/text/Highlighter.h"

#include "core/common/Patterns.h"
#include "page/PageCommon.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/automation/Error.h"
#include "platform/regexp/CompiledPattern.h"
#include "platform/regexp/MatchCollection.h"
#include "platform/regexp/PatternCache.h"

#include <cmath>
#include <vector>

namespace wq::page {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// "&", letters, digits or "#", then ";": a character reference, copied like a tag. The length of the reference
// starting at `at`, 0 when none starts there.
std::size_t CharacterReferenceLength(std::string_view text, std::size_t at) {
    std::size_t i = at + 1;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ';') {
            return i > at + 1 ? i + 1 - at : 0;
        }
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '#')) {
            return 0;
        }
        ++i;
    }
    return 0;
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithNoCase(std::string_view text, std::size_t at, std::string_view prefix) {
    if (text.size() - at < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (Lower(text[at + i]) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// The element name of a start tag `<name ...>` is `name` (followed by the tag's end, a blank or "/").
bool IsStartTagOf(std::string_view tag, std::string_view name) {
    if (!StartsWithNoCase(tag, 1, name) || tag.size() < name.size() + 2) {
        return false;
    }
    const char next = tag[name.size() + 1];
    return next == '>' || next == '/' || next == ' ' || next == '\t' || next == '\r' || next == '\n' || next == '\f';
}

// The end of the element's content and close tag from `from` on: past the ">" of "</name", else the text's end.
std::size_t EndOfElement(std::string_view text, std::size_t from, std::string_view name) {
    for (std::size_t at = text.find("</", from); at != kNone; at = text.find("</", at + 2)) {
        if (StartsWithNoCase(text, at + 2, name)) {
            const std::size_t close = text.find('>', at + 2 + name.size());
            return close == kNone ? text.size() : close + 1;
        }
    }
    return text.size();
}

// The next stretch from `from` on that is copied unchanged: a tag ("<" up to the next ">"; a script or style
// element whole, its content and close tag included), an HTML-encoded embed tag or a character reference. {text.size(),
// text.size()} when none follows.
std::pair<std::size_t, std::size_t> NextCopiedStretch(std::string_view text, std::size_t from) {
    const auto next = [&text](std::size_t at) {
        for (; at < text.size(); ++at) {
            if (text[at] == '<' || text[at] == '&') {
                return at;
            }
        }
        return kNone;
    };
    for (std::size_t at = next(from); at != kNone; at = next(at + 1)) {
        if (text[at] == '&') {
            // an HTML-encoded embed tag, "&lt;#" up to the next "#" when "&gt;" follows it, is copied whole
            if (text.substr(at, 5) == "&lt;#") {
                const std::size_t hash = text.find('#', at + 5);
                if (hash != kNone && text.substr(hash, 5) == "#&gt;") {
                    return {at, hash + 5};
                }
            }
            if (const std::size_t length = CharacterReferenceLength(text, at)) {
                return {at, at + length};
            }
            continue;
        }
        const std::size_t close = text.find('>', at + 1);
        if (close == kNone) {
            break; // no tag can start here or later: every "<" from here on is text
        }
        const std::string_view tag = text.substr(at, close + 1 - at);
        for (const std::string_view name : {std::string_view("script"), std::string_view("style")}) {
            if (IsStartTagOf(tag, name) && tag[tag.size() - 2] != '/') {
                return {at, EndOfElement(text, close + 1, name)};
            }
        }
        return {at, close + 1};
    }
    return {text.size(), text.size()};
}

} // namespace

void Highlighter::HighlightClass(std::string_view highlightClass) {
    class_ = highlightClass;
}

void Highlighter::IgnoreWordFragments(bool ignore) {
    ignoreWordFragments_ = ignore;
    prepared_ = false;
}

void Highlighter::HighlightString(std::string_view searchString) {
    highlightString_ = searchString;
    prepared_ = false;
}

std::string Highlighter::Highlight2(std::string_view text, long maxLength, std::string_view searchString) {
    HighlightString(searchString);
    return Highlight(text, maxLength);
}

const std::string& Highlighter::GetWordPattern() {
    if (prepared_) {
        return pattern_;
    }
    pattern_.clear();
    compiled_.reset();
    std::string search;
    search.reserve(highlightString_.size());
    for (const char c : highlightString_) {
        if (c != '(' && c != ')') {
            search += c;
        }
    }
    std::vector<std::string> words;
    if (!search.empty()) {
        const platform::RegExp tokens = patterns::MakeRegExp("\"[^\"]*\"|[\\S]+", true);
        for (const platform::Match& match : tokens.Execute(search)) {
            const std::string& token = match.Value();
            if (token.size() > 1 && token.front() == '"' && token.back() == '"') {
                words.push_back(token.substr(1, token.size() - 2));
            } else if (token.front() == '-' || token == "OR" || token == "|") {
                continue; // an excluded word or an operator
            } else {
                words.push_back(token);
                if (token.find('-') != std::string::npos) {
                    std::string blanks = token;
                    for (char& c : blanks) {
                        if (c == '-') {
                            c = ' ';
                        }
                    }
                    words.push_back(std::move(blanks));
                }
            }
        }
    }
    std::string alternatives;
    for (const std::string& word : words) {
        if (!word.empty()) {
            alternatives += (alternatives.empty() ? "" : "|") + Common::RegExpEscape(word);
        }
    }
    if (!alternatives.empty()) {
        pattern_ = "(" + alternatives + ")";
        if (ignoreWordFragments_) {
            pattern_ = "\\b" + pattern_ + "\\b";
        }
    }
    prepared_ = true;
    return pattern_;
}

std::string Highlighter::Highlight(std::string_view text, long maxLength) {
    try {
        if (GetWordPattern().empty()) {
            return std::string(text);
        }
        if (!compiled_) {
            compiled_ = platform::PatternCache::Shared().Get(pattern_, platform::CompiledPattern::IgnoreCase);
        }
        if (maxLength > 0) {
            static const std::string kTags = "</?[a-z]+(<#[^#]*#>|[^>])*>|&lt;#[^#]*#&gt;";
            const std::string bare = patterns::MakeRegExp(kTags, true, true).Replace(text, "");
            return Mark(CutAroundWords(bare, maxLength));
        }
        return Mark(text);
    } catch (const Error&) {
        // a pattern the layer refuses, a runaway search or a text that is no UTF-8: the text as it stands
        return std::string(text);
    }
}

std::string Highlighter::Mark(std::string_view text) const {
    const std::string open = "<span class=\"" + platform::asp::HTMLEncode(class_) + "\">";
    static constexpr std::string_view kClose = "</span>";
    std::string out;
    out.reserve(text.size() + text.size() / 8);

    // The next match of the pattern over the whole text from `searchedFrom` on, searched again only once the walk
    // has passed it. Tags and character references begin and end with characters that are no word characters, so a
    // match lying wholly inside one stretch of text is the match a search of that stretch alone would find; one
    // reaching into a copied stretch is searched again within its stretch.
    std::size_t matchStart = 0;
    std::size_t matchEnd = 0;
    bool found = false;
    const auto search = [&](std::string_view subject, std::size_t from, bool checked) {
        const platform::MatchOffsets match = compiled_->Search(subject, from, checked);
        found = static_cast<bool>(match);
        if (found) {
            matchStart = match.Start();
            matchEnd = match.End();
        }
    };
    search(text, 0, false); // checks the UTF-8 of the whole text once

    const auto markStretch = [&](std::size_t begin, std::size_t end) {
        std::size_t at = begin;
        while (found && at < end) {
            if (matchStart < at) {
                search(text, at, true);
                if (!found) {
                    break;
                }
            }
            if (matchStart >= end) {
                break;
            }
            if (matchEnd > end || matchEnd == matchStart) {
                // The match reaches into a copied stretch: search this stretch alone for the rest of it.
                const std::string_view stretch = text.substr(begin, end - begin);
                for (std::size_t local = at - begin; local < stretch.size();) {
                    const platform::MatchOffsets match = compiled_->Search(stretch, local, true);
                    if (!match || match.End() == match.Start()) {
                        break;
                    }
                    out.append(stretch, local, match.Start() - local);
                    out += open;
                    out.append(stretch, match.Start(), match.End() - match.Start());
                    out += kClose;
                    local = match.End();
                    at = begin + local;
                }
                matchStart = 0; // behind the walk: searched again from the next stretch
                break;
            }
            out.append(text, at, matchStart - at);
            out += open;
            out.append(text, matchStart, matchEnd - matchStart);
            out += kClose;
            at = matchEnd;
        }
        out.append(text, at, end - at);
    };

    std::size_t at = 0;
    while (at < text.size()) {
        const auto [copiedStart, copiedEnd] = NextCopiedStretch(text, at);
        markStretch(at, copiedStart);
        out.append(text, copiedStart, copiedEnd - copiedStart);
        at = copiedEnd;
    }
    return out;
}

std::string Highlighter::CutAroundWords(std::string_view text, long maxLength) const {
    // code point k starts at byte starts[k]; starts.back() is the text's length in bytes
    std::vector<std::size_t> starts;
    starts.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            starts.push_back(i);
        }
    }
    starts.push_back(text.size());
    const long length = static_cast<long>(starts.size()) - 1;
    if (length <= maxLength) {
        return std::string(text);
    }
    platform::RegExp words;
    words.Pattern(pattern_);
    words.Global(true);
    words.IgnoreCase(true);
    const platform::MatchCollection matches = words.Execute(text);
    if (matches.Count() == 0) {
        return std::string(text.substr(0, starts[maxLength]));
    }
    const double first = matches.Item(0).FirstIndex();
    double start = first - maxLength / 2.0;
    if (matches.Count() >= 2) {
        const long prefix = std::min<long>(length, maxLength + static_cast<long>(first));
        const platform::MatchCollection near = words.Execute(text.substr(0, starts[prefix]));
        if (near.Count() >= 2) {
            const platform::Match& last = near.Item(near.Count() - 1);
            const double end = last.FirstIndex() + last.Length();
            start = first - (maxLength - (end - first)) / 2.0;
        }
    }
    if (start < 1) {
        start = 1;
    }
    const long s = static_cast<long>(std::nearbyint(start)); // half to even
    if (s > length) {
        return {};
    }
    std::size_t begin = starts[s - 1];
    std::size_t end = starts[std::min(length, s - 1 + maxLength)];
    // A character reference cut by an edge of the window is dropped.
    for (std::size_t amp = text.find('&'); amp != kNone && amp < end; amp = text.find('&', amp + 1)) {
        const std::size_t referenceEnd = amp + CharacterReferenceLength(text, amp);
        if (referenceEnd == amp) {
            continue;
        }
        if (amp < begin && referenceEnd > begin) {
            begin = std::min(referenceEnd, end);
        }
        if (amp < end && referenceEnd > end) {
            end = std::max(amp, begin);
        }
    }
    std::string window(text.substr(begin, end - begin));
    if (s > 1) {
        if (const std::size_t space = window.find(' '); space != std::string::npos) {
            window = "..." + window.substr(space);
        }
    }
    if (end < text.size()) {
        if (const std::size_t space = window.rfind(' '); space != std::string::npos) {
            window = window.substr(0, space + 1) + "...";
        }
    }
    return window;
}

} // namespace wq::page
