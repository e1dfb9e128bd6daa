#pragma once
// One tag of a database style sheet (a `tag` row with a `cssid`), with its dependencies
// (`tagdependancy`: on another sheet tag, or on the named tag of a feature's style cache) and its
// cache: the inherited values copied into its own `attribute` rows (`inherited` -1) while its
// `cachebuilt` flag is set. Configured by name or by id; the row is read once, on the first read
// of CssId, TagId, Name, Media or CacheBuilt (no row: id 0, name "", not built).
//
// Precedence of a property name in a built tag: the tag's own value; else the value of the
// dependency with the highest inherit sequence that offers it (ties by row id); within one source,
// its first row of that name. Dependencies never form a cycle: AddTagDependency and
// UpdateTagDependency change nothing when the source inherits, directly or through other tags,
// from this tag; a build reads a source already being built in its call chain as it stands.

#include "core/request/visit/Service.h"
#include "platform/xml/XmlDocument.h"

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {
class Dictionary;
class Recordset;
} // namespace wq::platform

namespace wq {

class IUtility;

class CSSTag {
public:
    // cssId 0: a tag of any sheet.
    void ConfigureByName(IUtility* utility, long cssId, std::string_view tagName);
    void ConfigureById(IUtility* utility, long cssId, long tagId);

    long CssId();
    long TagId();
    std::string Name();
    long Media();
    bool CacheBuilt();

    // When built: resets the tag's sheet (and the sheets depending on it), clears the flag,
    // deletes the inherited rows and resets every tag inheriting from this one. Nothing otherwise.
    void ResetCache();
    // Deletes the tag's inherited rows, writes the values it inherits now (one INSERT) and sets
    // the flag; sources not built are built first.
    void BuildCache();
    // style/tag/attribute document of the tag's own values, or of all its values (built first).
    platform::XmlDocumentPtr GetExportTagDom(bool includeInherited);
    // The tag's editing document (TagStyle.xml): its effective values as defaults, or its own
    // values over what it would inherit.
    platform::XmlDocumentPtr GetEditTagDom(bool effectiveValuesOnly);
    // Adds a dependency on a sheet tag (excludeInherited -1: the source's own values only);
    // nothing for a source id below 1, the tag's own id, or a source inheriting from this tag.
    void AddTagDependency(long sourceTagId, long inheritSequence, long excludeInherited);
    // Re-points the dependencies of the sequence to another sheet tag, with the same refusals.
    void UpdateTagDependency(long newSourceTagId, long inheritSequence);
    // Adds a dependency on the named tag of a feature's style.
    void AddFeatureTagDependency(long featureId, std::string_view tagName, long inheritSequence);

    // internal
    // The tag's dependency rows, highest inherit sequence first (ties by row id).
    std::shared_ptr<platform::Recordset> GetDependencyRs();
    // Property name to value of the tag's rows (own only, or with the inherited ones).
    std::shared_ptr<platform::Dictionary> GetAttributeDict(bool includeInherited);
    // What the tag would inherit, its own values not hiding any; nothing is written.
    std::shared_ptr<platform::Dictionary> GetInheritedAttributeDict();

private:
    struct Candidate {
        std::string name;
        std::string value;
        long reference = 0;
    };
    void Load();
    void BuildCache(std::set<long>& building);
    // The values the dependencies offer for names not yet taken, in precedence order.
    std::vector<Candidate> CollectInherited(std::vector<std::string> taken, std::set<long>& building);
    // Whether this tag takes values from the tag, directly or through other tags.
    bool InheritsFrom(long tagId);
    // Whether the source tag takes values from this one.
    bool InheritsFromThis(long sourceTagId);

    ServicePtr<IUtility> utility_; // not owned
    long cssId_ = 0;
    std::string query_;
    bool loaded_ = false;
    long tagId_ = 0;
    std::string name_;
    long media_ = 0;
    bool cacheBuilt_ = false;
};

} // namespace wq
