#pragma once
// The style sheets kept in a site's database: a sheet (`css` row, CSS) owns tags (`tag` rows with
// its id in `cssid`, CSSTag), each tag owns its properties (`attribute` rows). A tag may inherit
// values from other sheet tags and from named tags of features' styles (`tagdependancy`); the
// inherited values are copied into the tag's own rows (`inherited` -1) while the tag's cache is
// built. A sheet's cache is built when every tag is built and its CSS files css<id>ie.css (and
// css<id>email.css) are written in the site's g folder. One per style model (style.CSSs);
// the CSS and CSSTag objects it hands out are short-lived views on the current site's database.
// Virtual members are the seams tests replace through style::SetCSSsFactory.

#include "core/common/Manager.h"

#include <memory>
#include <string_view>

namespace wq::platform {
class Recordset;
}

namespace wq {

class CSS;
class CSSTag;

class CSSs : public Manager {
public:
    // The sheet of the id (nothing is read).
    virtual std::shared_ptr<CSS> GetCss(long cssId);
    // A new sheet (a `css` row with every column at its default).
    std::shared_ptr<CSS> CreateCss();
    // The tag of the id in any sheet.
    std::shared_ptr<CSSTag> GetTag(long tagId);
    // Resets the built sheet tags that inherit the named tag of a feature's style: for a feature
    // in the navigation tree the dependencies of the features below it that have the component;
    // for the site feature those of every feature of the component; for a feature of the component
    // its own dependencies.
    virtual void ResetFeatureTagDependants(long featureId, long componentId, std::string_view tagName);

    // internal: resets the tag of each (cssid, tagid) row, in the order of the rows.
    void ResetTagsOfRows(platform::Recordset& rows);
};

// The visit's CSSs service (through its style model); nullptr after the visit has shut down.
Service<CSSs> VisitCSSs(IUtility* utility);

} // namespace wq
