/*
 * Hands out sheet and tag objects bound to the current visit and resets the tags that depend on a
 * feature's style. ResetFeatureTagDependants chooses the affected tags by the feature's place in
 * the site and passes the rows to ResetTagsOfRows, which CSSTag::ResetCache also calls for its own
 * dependants. The two therefore recurse into each other until they meet tags whose flag is already
 * clear.
 */
#include "core/styles/CSSs.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/queryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "core/styles/CSS.h"
#include "core/styles/CSSTag.h"
#include "core/styles/style.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

#include <string>
#include <utility>
#include <vector>

namespace wq {

namespace {

std::string Number(long value) {
    return std::to_string(value);
}

} // namespace

// Each call makes a new object, so two callers asking for the same sheet do not share its
// in-memory flag.
std::shared_ptr<CSS> CSSs::GetCss(long cssId) {
    auto css = std::make_shared<CSS>();
    css->Configure(Utility(), cssId);
    return css;
}

// The insert's result becomes the sheet id. Without a database the caller still gets an object,
// with id 0, rather than null.
std::shared_ptr<CSS> CSSs::CreateCss() {
    auto utility = Utility();
    auto db = utility ? utility->SiteDB() : nullptr;
    auto databases = utility ? utility->DataBases() : nullptr;
    if (!db || !databases) {
        return GetCss(0);
    }
    auto builder = databases->GetQueryBuilder();
    return GetCss(static_cast<long>(builder->ExecuteSiteInsert(*db, "css")));
}

// Sheet 0 means the tag is found by its id alone, whichever sheet holds it.
std::shared_ptr<CSSTag> CSSs::GetTag(long tagId) {
    auto tag = std::make_shared<CSSTag>();
    tag->ConfigureById(Utility(), 0, tagId);
    return tag;
}

void CSSs::ResetFeatureTagDependants(long featureId, long componentId, std::string_view tagName) {
    auto utility = Utility();
    auto features = utility ? utility->Features() : nullptr;
    auto db = utility ? utility->SiteDB() : nullptr;
    if (!features || !db) {
        return;
    }
    auto feature = features->GetFeature(featureId);
    // The ids are copied out because the feature is shut down before they are used to choose the
    // query.
    const long navigationId = feature->NavigationId();
    const long ownId = feature->FeatureId();
    const long ownComponentId = feature->ComponentId();
    feature->ShutDown();
    if (utility->IsShutDown()) {
        return;
    }
    const std::string name = "'" + Common::SqlEscape(platform::Variant(tagName)) + "'";
    std::string sql;
    // A feature with a navigation node affects the features of the given component below it. For
    // node 12, the ancestor list ",3,12,40," matches '%,12,%' while ",3,112," does not, thanks to
    // the commas.
    if (navigationId >= 1) {
        // Every node whose ancestor list holds the feature's node as a whole entry, not the node itself.
        sql = "SELECT t.tagid, t.cssid FROM navigation n INNER JOIN navigation dn ON dn.ancestors LIKE CONCAT('%,', "
              "n.navigationid, ',%') AND dn.navigationid <> n.navigationid "
              "INNER JOIN feature df ON dn.featureid = df.featureid "
              "INNER JOIN tagdependancy td ON dn.featureid = td.featureid "
              "INNER JOIN tag t ON td.dependanttagid = t.tagid WHERE n.featureid = " +
              Number(featureId) + " AND td.tagname = " + name + " AND df.componentid = " + Number(componentId) + ";";
    } else if (ownId >= 1 && ownComponentId == SiteComponent) {
        // A feature of the site component without a node reaches dependants on every feature of
        // the given component, so the query has no condition on featureId.
        sql = "SELECT t.tagid, t.cssid FROM feature df INNER JOIN tagdependancy td ON df.featureid = td.featureid "
              "INNER JOIN tag t ON td.dependanttagid = t.tagid WHERE td.tagname = " +
              name + " AND df.componentid = " + Number(componentId) + ";";
    } else if (ownComponentId == componentId) {
        // A feature without a node, outside the site component, affects only the tags that depend
        // on it directly, and only when the component is its own.
        sql = "SELECT t.tagid, t.cssid FROM tagdependancy td INNER JOIN tag t ON td.dependanttagid = t.tagid "
              "WHERE td.featureid = " +
              Number(featureId) + " AND td.tagname = " + name + ";";
    } else {
        return;
    }
    if (auto rs = db->RunQuery(sql)) {
        ResetTagsOfRows(*rs);
    }
}

void CSSs::ResetTagsOfRows(platform::Recordset& rows) {
    // The ids are copied and the recordset closed first, since each reset runs more queries and
    // can enter this method again.
    std::vector<std::pair<long, long>> tags;
    for (; !rows.Eof(); rows.MoveNext()) {
        tags.emplace_back(FieldLong(rows.Fields()["cssid"]), FieldLong(rows.Fields()["tagid"]));
    }
    rows.Close();
    std::shared_ptr<CSS> sheet;
    for (const auto& [cssId, tagId] : tags) {
        if (!Utility() || Utility()->IsShutDown()) {
            return;
        }
        // The sheet object is reused while consecutive rows name the same sheet: (2,10), (2,11),
        // (5,4) need two objects. Unsorted rows give the same resets, only with more objects.
        if (!sheet || sheet->CssId() != cssId) {
            sheet = GetCss(cssId);
        }
        sheet->GetTagById(tagId)->ResetCache(); // stops at tags already clear, so cycles end
    }
}

// Gives null when the visit or its style model is absent, so callers have to test the result, as
// CSSTag does before a reset or a build.
Service<CSSs> VisitCSSs(IUtility* utility) {
    auto styleModel = utility ? utility->Style() : nullptr;
    return styleModel ? styleModel->CSSs() : nullptr;
}

} // namespace wq
