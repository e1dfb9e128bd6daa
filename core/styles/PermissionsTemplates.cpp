// The permission templates of a site: the security documents of the installation written into the
// grants of a component's templates.
#include "core/styles/Permissions.h"

#include "core/common/FieldValues.h"
#include "core/features/Cache.h"
#include "core/features/Component.h"
#include "core/features/PropertyFiles.h"
#include "core/features/Templates.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/queryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "core/styles/PermissionsSql.h"
#include "core/users/UserGroups.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"

#include <map>
#include <string>
#include <vector>

namespace wq {

using permissionsql::Number;
using permissionsql::Quoted;

namespace {

// Name of the file looked for in a component's own folder; its permissions are added to those of
// DefaultSecurity.xml.
constexpr std::string_view kSecurityFile = "security.xml";

// Splits at commas without trimming and keeps empty items: "a,b" gives two items, "a," gives "a"
// and an empty one, and the empty text gives a single empty item.
std::vector<std::string> SplitList(std::string_view list) {
    std::vector<std::string> items;
    std::size_t start = 0;
    // Start may equal the size, which happens after a trailing comma; that last round adds the
    // empty item and then breaks.
    while (start <= list.size()) {
        const std::size_t comma = list.find(',', start);
        const std::size_t end = comma == std::string_view::npos ? list.size() : comma;
        items.emplace_back(list.substr(start, end - start));
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    return items;
}

// The group names of a `grant` list: one trailing comma is ignored.
std::vector<std::string> GroupNames(std::string_view list) {
    if (!list.empty() && list.back() == ',') {
        list.remove_suffix(1);
    }
    // Needed because SplitList would turn an empty list into one empty name. "Editors," becomes
    // "Editors" above and yields one group, while "," yields none.
    if (list.empty()) {
        return {};
    }
    return SplitList(list);
}

// Whether the comma list holds the id as a whole item.
bool ListHoldsId(std::string_view list, long id) {
    // Comparing whole items keeps 4 from matching in "14,40". Blanks count too: in "3, 4" the
    // second item is " 4" and doesn't match 4.
    const std::string text = std::to_string(id);
    for (const std::string& item : SplitList(list)) {
        if (item == text) {
            return true;
        }
    }
    return false;
}

// Used for both the stored group names and the names in the document, so that the map lookup
// ignores case.
std::string Lower(std::string_view text) {
    return platform::LCase(text);
}

} // namespace

// Returns whether the text could be read. An absent attribute reads as false and succeeds; a text
// CBool refuses returns false and leaves value as it was, so that the caller can raise an error
// naming the permission.
bool Permissions::ReadBooleanText(const std::optional<std::string>& text, bool& value) {
    if (!text) {
        value = false;
        return true;
    }
    try {
        value = platform::CBool(platform::Variant(*text));
        return true;
    } catch (const Error&) {
        return false;
    }
}

// Builds the security document of a component: the defaults, then the component's own permissions
// behind them, then the exclusions. The caller must look at parseError, since defaults that don't
// parse are returned as they are.
platform::XmlDocumentPtr Permissions::GetComponentSecurityDom(Component& component) {
    const std::string folderName = component.folderName();
    const long componentId = component.ComponentId();
    // A folder name leading out of the components folder raises here, before anything is read.
    const std::string ownPath =
        folderName.empty() ? std::string() : ComponentFilePath(Utility(), folderName, kSecurityFile);
    auto document = LoadDefaultPropertyFile(Utility(), "DefaultSecurity.xml");
    if (document->parseError().errorCode != 0) {
        return document;
    }
    auto target = document->selectSingleNode("security/permissions");
    if (target && !ownPath.empty()) {
        auto own = LoadPropertyFile(ownPath);
        // A component file that doesn't parse is passed over, and the component then gets the
        // defaults alone.
        if (own->parseError().errorCode == 0) {
            const platform::XmlNodeList permissions = own->selectNodes("security/permissions/permission");
            for (long i = 0; i < permissions.length(); ++i) {
                target->appendChild(permissions.item(i)->cloneNode(true));
            }
        }
    }
    // Runs after the merge so that it reaches the component's own permissions as well as the
    // defaults.
    RemoveExcludedNodes(*document, componentId);
    return document;
}

// The document is built before the template row is inserted, so an error raised while reading it
// leaves no row behind. If the document has a parse error, the template is still created, without
// grants from it, and its id is returned.
long Permissions::CreateTemplate(long siteId, Component& component) {
    auto utility = Utility();
    auto templates = utility ? utility->Templates() : nullptr;
    if (!templates) {
        return 0;
    }
    const long componentId = component.ComponentId();
    auto document = GetComponentSecurityDom(component);
    const long templateId = templates->InsertTemplateRow(siteId, componentId, SettingType::Permissions);
    if (templateId >= 1 && !utility->IsShutDown() && document->parseError().errorCode == 0) {
        ApplySecurityDom(siteId, componentId, templateId, *document);
    }
    return templateId;
}

// Reloads the grants first and clears the component's caches afterwards, so that sets built from
// then on see the new grants. The feature id 0 addresses no single feature.
void Permissions::UpdateTemplates(long siteId, Component& component, bool) {
    const long componentId = component.ComponentId();
    auto cache = Utility() ? Utility()->Cache() : nullptr;
    if (componentId < -1 || !cache) {
        return;
    }
    ReloadTemplates(siteId, component);
    if (!Utility()->IsShutDown()) {
        cache->ClearCaches(siteId, 0, componentId, SettingType::Permissions, 0);
    }
}

// Applies the current security document to the existing templates of the component. This adds
// missing grants and removes revoked ones; grants the document doesn't mention stay.
void Permissions::ReloadTemplates(long siteId, Component& component) {
    auto templates = Utility() ? Utility()->Templates() : nullptr;
    if (!templates) {
        return;
    }
    const long componentId = component.ComponentId();
    auto document = GetComponentSecurityDom(component);
    if (document->parseError().errorCode != 0) {
        return;
    }
    auto rs = templates->GetTemplateId_WithSiteId(siteId, componentId, SettingType::Permissions);
    if (!rs || rs->Eof()) {
        return;
    }
    // The ids are collected and the recordset closed before the first write, because
    // ApplySecurityDom runs many statements of its own.
    std::vector<long> templateIds;
    for (; !rs->Eof(); rs->MoveNext()) {
        templateIds.push_back(FieldLong(rs->Fields()["templateid"]));
    }
    rs->Close();
    for (const long templateId : templateIds) {
        if (Utility()->IsShutDown()) {
            return;
        }
        ApplySecurityDom(siteId, componentId, templateId, *document);
    }
}

// Writes the grants and revokes of the document into one template in a single transaction. The
// `grant` attribute of a permission applies to whichever component is being loaded, its `grant`
// child elements just to the components they list.
void Permissions::ApplySecurityDom(long siteId, long componentId, long templateId, platform::XmlDocument& document) {
    if (templateId < 1) {
        throw Error(ErrorNumber::InvalidProcedureCall, std::string(kModuleName),
                    "ApplySecurityDom needs a template id of 1 or more.");
    }
    auto utility = Utility();
    auto userGroups = utility ? utility->UserGroups() : nullptr;
    auto db = utility ? utility->SiteDB() : nullptr;
    if (!userGroups || !db) {
        return;
    }
    const platform::XmlNodeList permissions = document.selectNodes("/security/permissions/permission");
    if (permissions.length() == 0) {
        return;
    }
    // Every `implicit` is read before the first write.
    std::vector<bool> implicitFlags;
    for (long i = 0; i < permissions.length(); ++i) {
        auto element = permissions.item(i);
        bool implicit = false;
        if (!ReadBooleanText(element->getAttribute("implicit"), implicit)) {
            throw Error(ErrorNumber::TypeMismatch, std::string(kModuleName),
                        "The implicit text of the permission \"" + element->getAttribute("name").value_or("") +
                            "\" is not a Boolean.");
        }
        implicitFlags.push_back(implicit);
    }
    auto groupRs = userGroups->GetGroupRs_WithSiteId(siteId, "", "");
    if (!groupRs) {
        return;
    }
    // Group names compare as the server compares them: without case.
    std::map<std::string, long> groupIds;
    for (; !groupRs->Eof(); groupRs->MoveNext()) {
        // On two names that differ in case alone, emplace keeps the group read first.
        groupIds.emplace(Lower(FieldText(groupRs->Fields()["groupname"])), FieldLong(groupRs->Fields()["groupid"]));
    }
    groupRs->Close();

    DbTransaction transaction(db, utility);
    // Names that match no group of the site are skipped, so a document may mention groups that a
    // site doesn't have.
    auto applyList = [&](long permissionId, const std::vector<std::string>& names, bool revoke) {
        for (const std::string& name : names) {
            const auto found = groupIds.find(Lower(name));
            if (found != groupIds.end() && !utility->IsShutDown()) {
                SetTemplateGrant(siteId, permissionId, templateId, found->second, revoke);
            }
        }
    };
    for (long i = 0; i < permissions.length(); ++i) {
        auto element = permissions.item(i);
        const long permissionId =
            GetOrCreatePermissionId(siteId, element->getAttribute("name").value_or(""), implicitFlags[i]);
        // Leaves before the Commit below, so that the template isn't committed with part of its
        // permissions.
        if (utility->IsShutDown() || permissionId < 1) {
            return;
        }
        // The attribute is applied before the child elements, so a child with revoke="1" can take
        // back for one component what the attribute granted in general.
        applyList(permissionId, GroupNames(element->getAttribute("grant").value_or("")),
                  element->getAttribute("revoke").value_or("") == "1");
        const platform::XmlNodeList grants = element->selectNodes("grant");
        for (long g = 0; g < grants.length(); ++g) {
            auto child = grants.item(g);
            if (!ListHoldsId(child->getAttribute("componentids").value_or(""), componentId)) {
                continue;
            }
            applyList(permissionId, GroupNames(child->getAttribute("usergroups").value_or("")),
                      child->getAttribute("revoke").value_or("") == "1");
        }
        if (utility->IsShutDown()) {
            return;
        }
    }
    transaction.Commit();
}

// The implicit flag is part of the search, so one name can have two rows, one for each flag.
// Returns 0 without a connection or when the visit shuts down during a fruitless search.
long Permissions::GetOrCreatePermissionId(long siteId, std::string_view name, bool implicit) {
    auto utility = Utility();
    auto db = utility ? utility->SiteDB() : nullptr;
    auto databases = utility ? utility->DataBases() : nullptr;
    if (!db || !databases) {
        return 0;
    }
    const std::string s = "wq_" + Number(siteId);
    const long id = databases->GetLongFromQuery(
        "SELECT permissionid FROM " + s + ".permission WHERE permissionname = " + Quoted(name) +
            (implicit ? " AND implicit <> 0" : " AND implicit = 0") + " ORDER BY permissionid LIMIT 1;",
        "permissionid", db.get(), 0);
    if (id != 0 || utility->IsShutDown()) {
        return id;
    }
    auto builder = databases->GetQueryBuilder();
    builder->AddStringField("permissionname", name);
    builder->AddBoolField("implicit", implicit);
    return static_cast<long>(builder->ExecuteInsert_WithSiteId(*db, siteId, "permission"));
}

// Changes a single grant and can be repeated without harm to the result: a revoke deletes the row
// if there is one, and a grant adds one if there is none. The tables are named with the site's
// database because the site is given by the caller.
void Permissions::SetTemplateGrant(long siteId, long permissionId, long templateId, long groupId, bool revoke) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    const std::string table = "wq_" + Number(siteId) + ".grantpermission";
    const std::string rows = "templateid = " + Number(templateId) + " AND groupid = " + Number(groupId) +
                             " AND permissionid = " + Number(permissionId);
    if (revoke) {
        db->ExecuteQuery("DELETE FROM " + table + " WHERE " + rows + ";");
        return;
    }
    // The test and the insert are one statement. A row already there is left alone, including its
    // deny value.
    db->ExecuteQuery("INSERT INTO " + table + "(groupid, permissionid, templateid, deny, overgroupid) SELECT " +
                     Number(groupId) + ", " + Number(permissionId) + ", " + Number(templateId) +
                     ", 0, 0 FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM " + table + " WHERE " + rows + ");");
}

} // namespace wq
