#pragma once
// Marks the words of a search string in a text: every occurrence is wrapped in <span class="CLASS">…</span>, the
// letter case of the text kept. HTML tags, embed tags (raw or HTML-encoded), character references (such as "&amp;")
// and the content of script and style elements are copied unchanged and never marked inside, so a word that also stands
// in an address or an attribute marks only the text shown. With a maximum length above 0 the text is first stripped of
// its tags and cut down to a window of at most that many code points around the words (broken words at the cut replaced
// by
// "...").
//
// The search string: "(" and ")" are ignored; a double-quoted phrase is one word; a word starting with "-" and the
// operators "OR" and "|" (case-sensitive) are not marked; a word holding "-" also marks the same word with blanks in
// its place ("e-mail" marks "e mail" too). Words match literally and without regard to case, the earliest word of the
// string winning where several match at one place; with IgnoreWordFragments only whole words are marked.
//
// Marking never fails a page: a search string without words, or one the regular-expression layer refuses, and a
// text that is not UTF-8 leave the text unchanged. The word pattern is built on the first use after the search
// string or the fragment setting changed; one object is used by one thread at a time.

#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class CompiledPattern;
}

namespace wq::page {

class Highlighter {
public:
    // The CSS class of the span (attribute-encoded when written); takes effect at once.
    void HighlightClass(std::string_view highlightClass);
    void IgnoreWordFragments(bool ignore);
    void HighlightString(std::string_view searchString);

    // HighlightString = searchString (it stays set), then Highlight.
    std::string Highlight2(std::string_view text, long maxLength, std::string_view searchString);
    // The text with the search words marked; maxLength 0 or less: no cut-off.
    std::string Highlight(std::string_view text, long maxLength);

    // The pattern of the search words ("" when the string holds none), as it is searched without regard to case.
    const std::string& GetWordPattern();

private:
    // The text with every word match outside tags, character references and scripts marked.
    std::string Mark(std::string_view text) const;
    // The window of at most `maxLength` code points around the words of a text without tags.
    std::string CutAroundWords(std::string_view text, long maxLength) const;

    std::string class_;
    bool ignoreWordFragments_ = false;
    std::string highlightString_;
    std::string pattern_;
    bool prepared_ = false;
    std::shared_ptr<const platform::CompiledPattern> compiled_;
};

} // namespace wq::page
