#pragma once
// One style sheet of the site database (a `css` row) and its tags. Made by CSSs.GetCss and
// CSSs.CreateCss; the row is read once, on the first read of CacheBuilt (a missing row reads as
// not built). ResetCache and BuildCache keep the in-memory flag in step with the row they write;
// another CSS object of the same sheet keeps what it read.
//
// Tag names and attribute texts go verbatim into CSS files, so UpdateTagXml refuses (error 5,
// nothing written, no tag created) an attribute name holding `{`, `}`, `;`, `<` or a control
// character and a value holding `{`, `}`, `<` or a control character; CreateTag refuses a name
// the CSS writer would refuse (StyleSheet: `>` stays allowed as the child combinator).

#include "core/request/visit/Service.h"
#include "platform/xml/XmlDocument.h"

#include <memory>
#include <string_view>

namespace wq::platform {
class Recordset;
}

namespace wq {

class CSSTag;
class IUtility;

class CSS {
public:
    void Configure(IUtility* utility, long cssId);

    long CssId() const noexcept { return cssId_; }
    bool CacheBuilt();

    // Clears the sheet's flag (nothing when it is not built), then, with resetTags, resets each
    // built tag of the sheet as CSSTag.ResetCache does (inherited rows deleted, inheritors reset),
    // then resets every dependent sheet (cssdependancy) with its tags.
    void ResetCache(bool resetTags);
    // When the sheet is not built: builds every tag not built, writes the sheet's CSS files and
    // sets the flag. The name is not read.
    void BuildCache(std::string_view name = "");
    // Inserts a tag of the name and resets the sheet (its tags stay as they are); the new tag.
    std::shared_ptr<CSSTag> CreateTag(std::string_view tagName);
    // Resets the tag (so its inheritors lose its values), then deletes it, its attributes and
    // every dependency naming it.
    void DeleteTag(std::string_view tagName);
    // The tag of the name in this sheet; with create, made when missing. A missing tag has id 0.
    std::shared_ptr<CSSTag> GetTag(std::string_view tagName, bool createIfMissing);
    std::shared_ptr<CSSTag> GetTagById(long tagId);
    // Resets the tag's cache, then deletes all its attribute rows.
    void ClearTagAttributes(std::string_view tagName);
    // Applies a style/tag/attribute document (name, value: "" deletes the property; reference) to
    // the tag, resetting it first; true when the tag had to be created. A text that does not parse
    // or holds no attribute element changes nothing and gives false.
    bool UpdateTagXml(std::string_view tagName, std::string_view xml);
    // tagid, tagname, attname, value of the sheet's tags (with tags without attributes when asked),
    // by tag and attribute name; inherited rows included.
    std::shared_ptr<platform::Recordset> GetTagAttributeRs(bool includeTagsWithoutAttributes);
    // tagid, name of the tags having own attributes whose names match the REGEXP pattern ("": all).
    std::shared_ptr<platform::Recordset> GetStyledTagRs(std::string_view namePattern);

private:
    void Load();
    // Resets the tag of the name; its id, 0 when there is none (or the visit has ended).
    long ResetTagNamed(std::string_view tagName);

    ServicePtr<IUtility> utility_; // not owned
    long cssId_ = 0;
    bool loaded_ = false;
    bool cacheBuilt_ = false;
};

} // namespace wq
