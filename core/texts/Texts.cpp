/*
 * Turns a component's text.xml into rows of a site's text table, adding the blocks that are new
 * and refreshing the settings of those already there. CreateFeatureTextEntries drives the work in
 * two passes: the first reads and checks the whole declaration into memory, the second looks up
 * each block with FindTextId and then calls UpdateTextSettings or InsertText. Those three helpers
 * fetch the site connection themselves and quietly do nothing, or return 0, when there is none or
 * the site id is below 1. DeleteFeatureTexts takes the opposite direction and works on the
 * unqualified table name instead of a wq_<siteId> one.
 */
#include "core/texts/Texts.h"

#include "core/features/PropertyFiles.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/queryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/scripting/FileError.h"
#include "platform/scripting/FileSystem.h"
#include "platform/scripting/Paths.h"
#include "platform/xml/XmlDocument.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wq {

namespace {

constexpr std::string_view kFeatureIdPlaceholder = "<#wqTextFeatureId#>";

std::string Number(long value) {
    return std::to_string(value);
}

// One checked `Text` element of a declaration, with its default text read.
struct TextEntry {
    long subFeatureId = 0;
    long textType = 0;
    std::string editPermission;
    std::string publishPermission;
    // Stays empty when the attribute is absent, and that empty value is also written over an
    // existing row's setting.
    std::string publishFuturePermission;
    std::string approvalRequestEmailSetting;
    // Used only when the block is inserted; for a block that already has a row it is read and then
    // ignored. Empty when no default file is named or the named file does not exist.
    std::string defaultText;
};

// Only an absent attribute raises. An attribute that is present but empty passes and is returned
// as "", so a permission may be declared empty on purpose.
std::string Required(const platform::XmlNode& element, std::string_view name, const std::string& path) {
    std::optional<std::string> value = element.getAttribute(name);
    if (!value) {
        throw Error(ErrorNumber::InvalidUseOfNull, "Texts",
                    "The Text element of " + path + " has no " + std::string(name) + " attribute.");
    }
    return *value;
}

// Converts with std::stol and then checks two things it does not: that the whole text was used,
// and that the value fits 32 bits even where long is wider. "12" gives 12; "12a" stops after two
// of three characters and raises; "3000000000" raises on every platform, through the range check
// or through the exception stol throws.
long WholeNumber(const platform::XmlNode& element, std::string_view name, const std::string& path) {
    const std::string text = platform::Trim(Required(element, name, path));
    std::size_t used = 0;
    long value = 0;
    bool ok = !text.empty();
    if (ok) {
        try {
            value = std::stol(text, &used);
            ok = used == text.size() && value >= INT32_MIN && value <= INT32_MAX;
        } catch (const std::exception&) {
            ok = false;
        }
    }
    if (!ok) {
        throw Error(ErrorNumber::TypeMismatch, "Texts",
                    "The " + std::string(name) + " of a Text element of " + path + " is not a whole number.");
    }
    return value;
}

// The search resumes behind the inserted text, so a replacement that itself contains the searched
// text is not replaced again and the loop ends.
std::string ReplaceAll(std::string text, std::string_view what, std::string_view with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

} // namespace

// A block is identified by feature id and SubFeatureId. If text.xml names one SubFeatureId twice,
// the second element finds the row the first one inserted and only rewrites its settings, so the
// first default text and the last settings win.
void Texts::CreateFeatureTextEntries(long siteId, std::string_view componentFolder, long featureId) {
    auto utility = Utility();
    auto db = utility && siteId >= 1 ? utility->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    // Raises 75 for a folder name that leads out of the components folder.
    const std::string path = ComponentFilePath(utility, componentFolder, "text.xml");
    const platform::FileSystem files;
    if (!files.FileExists(path)) {
        return;
    }
    const std::string folder = platform::FileSystem::GetParentFolderName(path);
    auto document = platform::XmlDocument::Create();
    document->load(path);
    if (document->parseError().errorCode != 0) {
        if (Visit* visit = utility->GetVisit()) {
            visit->ReportError("Texts", "CreateFeatureTextEntries()", "dom error loading file: " + path, "n/a", "n/a");
        }
        return;
    }
    // Entries are collected before any row is touched because Required, WholeNumber and the path
    // check can throw. Writing inside this loop would leave the elements before a bad one applied
    // and the rest not.
    std::vector<TextEntry> entries;
    const platform::XmlNodeList elements = document->selectNodes("Texts/Text");
    for (long i = 0; i < elements.length(); ++i) {
        const platform::XmlNode& element = *elements.item(i);
        TextEntry entry;
        entry.subFeatureId = WholeNumber(element, "SubFeatureId", path);
        entry.editPermission = Required(element, "EditPermission", path);
        entry.publishPermission = Required(element, "PublishPermission", path);
        entry.publishFuturePermission = element.getAttribute("PublishFuturePermission").value_or("");
        entry.approvalRequestEmailSetting = Required(element, "ApprovalRequestEmailSetting", path);
        entry.textType = WholeNumber(element, "TextType", path);
        if (auto fileName = element.getAttribute("DefaultFileName")) {
            // The name is resolved against the component folder first, so the inside check judges
            // the final path and not the spelling in the attribute. It also comes before
            // FileExists, so a name leading outside raises whether or not such a file is there.
            const std::string file = platform::Paths::Resolve(folder + "/" + *fileName);
            if (!platform::Paths::IsInside(folder, file)) {
                platform::RaiseFileError(ErrorNumber::PathFileAccessError, "Texts", file,
                                         "outside the component folder");
            }
            if (files.FileExists(file)) {
                entry.defaultText =
                    ReplaceAll(files.OpenTextFile(file).ReadAll(), kFeatureIdPlaceholder, Number(featureId));
            }
        }
        entries.push_back(std::move(entry));
    }
    for (const TextEntry& entry : entries) {
        // Checked before each entry, so a shutdown stops between blocks. Rows already written
        // stay, and a later run carries on from them because existing blocks are updated.
        if (utility->IsShutDown()) {
            return;
        }
        const long textId = FindTextId(siteId, featureId, entry.subFeatureId);
        if (textId > 0) {
            UpdateTextSettings(siteId, textId, entry.editPermission, entry.publishPermission,
                               entry.publishFuturePermission, entry.approvalRequestEmailSetting, entry.textType);
        } else {
            InsertText(siteId, featureId, entry.subFeatureId, entry.editPermission, entry.publishPermission,
                       entry.publishFuturePermission, entry.defaultText, entry.approvalRequestEmailSetting,
                       entry.textType);
        }
    }
}

// The create path already handles both new and existing blocks, so a changed declaration needs no
// other steps. A block dropped from text.xml keeps its row, since nothing here deletes.
void Texts::UpdateFeatureTextEntries(long siteId, std::string_view componentFolder, long featureId) {
    CreateFeatureTextEntries(siteId, componentFolder, featureId);
}

// For site 7, feature 12 and subfeature 3 the query reads wq_7.text with featureid = 12 AND
// subfeatureid = 3. The caller takes any result above 0 as an existing block.
long Texts::FindTextId(long siteId, long featureId, long subFeatureId) {
    auto utility = Utility();
    auto db = utility && siteId >= 1 ? utility->SiteDB() : nullptr;
    if (!db) {
        return 0;
    }
    return utility->DataBases()->GetLongFromQuery("SELECT textid FROM wq_" + Number(siteId) +
                                                      ".text WHERE featureid = " + Number(featureId) +
                                                      " AND subfeatureid = " + Number(subFeatureId) + ";",
                                                  "textid", db.get(), 0);
}

// Leaves the text column out of the field list, which is what keeps edited content when a
// declaration is applied again.
void Texts::UpdateTextSettings(long siteId, long textId, std::string_view editPermission,
                               std::string_view publishPermission, std::string_view publishFuturePermission,
                               std::string_view approvalRequestEmailSetting, long textType) {
    auto utility = Utility();
    auto db = utility && siteId >= 1 ? utility->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    auto builder = utility->DataBases()->GetQueryBuilder();
    builder->AddStringField("editpermission", editPermission);
    builder->AddStringField("publishpermission", publishPermission);
    builder->AddStringField("publishfuturepermission", publishFuturePermission);
    builder->AddStringField("approvalrequestemailsetting", approvalRequestEmailSetting);
    builder->AddLongField("texttype", textType);
    builder->ExecuteUpdate(*db, "wq_" + Number(siteId) + ".text", "textid = " + Number(textId));
}

long Texts::InsertText(long siteId, long featureId, long subFeatureId, std::string_view editPermission,
                       std::string_view publishPermission, std::string_view publishFuturePermission,
                       std::string_view text, std::string_view approvalRequestEmailSetting, long textType) {
    auto utility = Utility();
    auto db = utility && siteId >= 1 ? utility->SiteDB() : nullptr;
    if (!db) {
        return 0;
    }
    auto builder = utility->DataBases()->GetQueryBuilder();
    builder->AddLongField("featureid", featureId);
    builder->AddLongField("subfeatureid", subFeatureId);
    builder->AddStringField("editpermission", editPermission);
    builder->AddStringField("publishpermission", publishPermission);
    builder->AddStringField("publishfuturepermission", publishFuturePermission);
    builder->AddStringField("text", text);
    builder->AddStringField("approvalrequestemailsetting", approvalRequestEmailSetting);
    builder->AddLongField("texttype", textType);
    return static_cast<long>(builder->ExecuteInsert_WithSiteId(*db, siteId, "wq_" + Number(siteId) + ".text"));
}

void Texts::DeleteFeatureTexts(long featureId) {
    auto utility = Utility();
    auto db = utility ? utility->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    const std::string ids = utility->DataBases()->GetCommaSeparatedListFromQuery(
        "SELECT textid FROM text WHERE featureid = " + Number(featureId) + ";", "textid", db.get());
    // A feature without texts yields an empty list, and DeleteTextList is then not called at all.
    if (!ids.empty()) {
        DeleteTextList(ids);
    }
}

} // namespace wq
