#pragma once
// The stored regular expressions of a site (table `regularexpression`): RegularExpressions makes
// rows and hands out RegularExpression objects, which read their row on first use, apply it to a
// text, copy and delete it, and write or read it as a "RegEx" element for export and import.
// Apply never fails: on any error (a pattern that does not compile, a search stopped by the match
// limits) it reports the error without mailing it and returns the input unchanged. Trailing
// blanks of the pattern and the replacement survive through their length columns.

#include "core/common/Manager.h"
#include "platform/xml/XmlDocument.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {

class RegularExpression;

class RegularExpressions : public Manager {
public:
    // internal: a new row with the column defaults, as its object.
    std::shared_ptr<RegularExpression> CreateRegEx();
    // A new object of the id; nothing is read.
    std::shared_ptr<RegularExpression> GetRegEx(long regExId);
    // A document holding the row's "RegEx" element without its id; nullptr when there is no row.
    platform::XmlDocumentPtr GetRegExExportDom(long regExId);
};

class RegularExpression {
public:
    RegularExpression() = default;
    RegularExpression(const RegularExpression&) = delete;
    RegularExpression& operator=(const RegularExpression&) = delete;
    ~RegularExpression() { ShutDown(); }

    void Configure(IUtility* utility, long regExId);
    void ShutDown() noexcept { utility_ = nullptr; }
    // 0 when no row has the id.
    long RegExId();
    // A new document holding the "RegEx" element with the RegExId attribute.
    platform::XmlDocumentPtr GetDataDom();
    void UpdateWithDataEl_ByVal(const platform::XmlNodePtr& parentEl) { UpdateWithDataEl(parentEl); }
    // internal: appends "RegEx" (Title, Description, Pattern, the flags and numbers as attributes,
    // Replace, TestInput) to the parent.
    platform::XmlNodePtr AppendDataEl(platform::XmlDocument& doc, const platform::XmlNodePtr& parent, bool includeId);
    // internal: writes the values of the parent's "RegEx" child whose RegExId is this id; nothing
    // when there is none. A missing or non-converting IgnoreCase, Global, Multiline, ReturnType or
    // MatchCount raises 13 naming it, writing nothing.
    void UpdateWithDataEl(const platform::XmlNodePtr& parentEl);
    // internal: return type 0 the input with the matches replaced, else the matches joined (type 2
    // at most MatchCount of them); the input when the pattern is empty or anything fails.
    std::string Apply(std::string_view input);
    // internal: a copy of the row as its object; nullptr when there is no row.
    std::shared_ptr<RegularExpression> Copy();
    void Delete();

    const std::string& Title() { return Load(), title_; }
    const std::string& Pattern() { return Load(), pattern_; }
    const std::string& ReplaceStr() { return Load(), replaceStr_; }

private:
    void Load();

    ServicePtr<IUtility> utility_; // not owned
    long regExId_ = 0;
    bool loaded_ = false;
    std::string title_;
    std::string description_;
    std::string pattern_;
    std::string testInput_;
    std::string replaceStr_;
    bool ignoreCase_ = false;
    bool global_ = false;
    bool multiline_ = false;
    long returnType_ = 0;
    long matchCount_ = 1;
};

} // namespace wq
