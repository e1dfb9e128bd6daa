#pragma once
// The CSS writer: turns (media, selector, property, value) calls into the page text and the
// e-mail text of a style sheet, widening some selectors of the layout and shop classes so that one
// rule also reaches the markup variants the pages produce, and hands the result out as a `style`
// element or as the CSS files <stem>ie.css and <stem>email.css in the site's `g` folder.
//
// Texts reach CSS files and script strings unchanged, so a selector or property name holding
// "{", "}", ";", "<" or a control character, and a value holding "{", "}", "<" or a control
// character, is refused: the writer skips that rule (and its declarations) or that declaration and
// reports it. Outside file mode the text goes inside a script string: selectors, names and values
// are backslash-escaped (\, ", ') as they are appended. Files are written whole (a temporary file
// renamed over the old one) as UTF-8; subfolder and stem may only hold A-Z, a-z, 0-9, "_" and "-".

#include "core/request/visit/Service.h"
#include "platform/regexp/RegExp.h"

#include <string>
#include <string_view>

namespace wq {

class IUtility;

class StyleSheet {
public:
    StyleSheet();

    // Keeps the service locator; file mode on.
    void Configure(IUtility* utility);
    // True: lines end in CR LF; False: in the two characters backslash and "n" (CSS inside a script
    // string).
    void SetFileMode(bool fileMode);
    // Closes an open rule and opens one for the widened selector; media 1 writes to the e-mail
    // text, any other value to the page text.
    void StartTag(long media, std::string_view selector);
    // Appends "name:value;" to the open rule (nothing for the rules .heading and .subheading).
    void AddAttribute(std::string_view name, std::string_view value);
    void EndTag();
    // The page text as a style element.
    std::string GetStyleBlock();
    void WriteFiles(std::string_view stem);
    // Writes <stem>ie.css (also when empty) and, when there are e-mail rules, <stem>email.css to the
    // site's g folder or its subfolder. A failure is reported; nothing comes back to the caller.
    void WriteFilesTo(std::string_view subfolder, std::string_view stem);
    // Whether the page file of the subfolder and stem exists.
    bool FilesExist(std::string_view subfolder, std::string_view stem);
    // "../g[/<subfolder>]/<stem>ie.css", or email.css for media 1.
    std::string GetFileUrl(std::string_view subfolder, std::string_view stem, long media) const;

    const std::string& PageText() const noexcept { return pageText_; }
    const std::string& EmailText() const noexcept { return emailText_; }

    // The rules of what may reach a style sheet (also applied by the style model before it stores
    // a style).
    static bool IsSafeSelector(std::string_view selector);
    static bool IsSafePropertyName(std::string_view name);
    static bool IsSafePropertyValue(std::string_view value);

private:
    std::string Widen(const std::string& selector) const;
    std::string Escaped(std::string_view text) const;
    std::string& Text();
    std::string Folder(std::string_view subfolder) const;
    void Report(std::string_view method, std::string_view message, std::string_view description = {});

    ServicePtr<IUtility> utility_; // not owned
    long media_ = 0;
    std::string pageText_;
    std::string emailText_;
    bool ruleOpen_ = false;
    bool fileMode_ = true;
    std::string lineBreak_ = "\r\n";
    std::string selector_;
    platform::RegExp navLinks_;
    platform::RegExp zones_;
    platform::RegExp prompts_;
    platform::RegExp basketLinks_;
};

} // namespace wq
