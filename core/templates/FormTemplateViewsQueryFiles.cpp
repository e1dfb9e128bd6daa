// The query-file paths of views: stable, unguessable paths of RSS feeds and other query files below the site's
// folder, the rssfilelookup rows that map them back to their page and parameters, and their clean-up.
#include "core/common/Common.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/files/FileManagement.h"
#include "core/request/installation/Installation.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/templates/FormTemplateViews.h"
#include "core/users/Users.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/scripting/FileError.h"
#include "platform/scripting/Paths.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace wq {

namespace {

constexpr std::string_view kClass = "FormTemplateViews";
constexpr std::size_t kDigestLength = 32;
constexpr std::size_t kBlock = 8;
// Position k of a file name holds block kBlockOrder[k] of the digest (not the identity, so a digest written in its
// natural order names no file).
constexpr std::array<std::size_t, 4> kBlockOrder = {2, 0, 3, 1};
// The columns' length: a longer value would be cut by the server, and its row never found again.
constexpr long kLongestValue = 1024;
// The lookup rows one placed instance may have with a query part in their page address.
constexpr long kMostRowsPerInstance = 1000;

std::string N(long value) {
    return std::to_string(value);
}

std::string Quoted(std::string_view text) {
    return "'" + Common::SqlEscape(platform::Variant(std::string(text))) + "'";
}

bool IsDigest(std::string_view text) {
    if (text.size() != kDigestLength) {
        return false;
    }
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

bool IsLowerWord(std::string_view text, std::size_t shortest, std::size_t longest) {
    if (text.size() < shortest || text.size() > longest) {
        return false;
    }
    for (const char c : text) {
        if (c < 'a' || c > 'z') {
            return false;
        }
    }
    return true;
}

// A requested path of the query-file form: its kind, ids (their digits), file name and extension.
struct RequestedPath {
    std::string_view kind;
    std::array<std::string_view, 3> ids;
    std::string_view name;
    std::string_view extension;
};

// The path cut at "/" into its parts when it has the form "<kind>/<digits>/<digits>/<digits>/<32 hex>.<2-5 a-z>".
std::optional<RequestedPath> ParseRequestedPath(std::string_view path) {
    std::array<std::string_view, 5> parts;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::size_t slash = path.find('/');
        if ((slash == std::string_view::npos) != (i + 1 == parts.size())) {
            return std::nullopt;
        }
        parts[i] = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    RequestedPath requested;
    requested.kind = parts[0];
    if (requested.kind != "rss" && requested.kind != "qf") {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        requested.ids[i] = parts[i + 1];
        if (requested.ids[i].empty() || requested.ids[i].find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
    }
    const std::string_view file = parts[4];
    if (file.size() <= kDigestLength || file[kDigestLength] != '.') {
        return std::nullopt;
    }
    requested.name = file.substr(0, kDigestLength);
    requested.extension = file.substr(kDigestLength + 1);
    if (!IsDigest(requested.name) || !IsLowerWord(requested.extension, 2, 5)) {
        return std::nullopt;
    }
    return requested;
}

// The id of a run of digits when it fits a 32-bit signed number.
std::optional<long> ParseId(std::string_view digits) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<long>(value);
}

std::string FileNameOfDigest(std::string_view digest) {
    std::string name;
    name.reserve(kDigestLength);
    for (const std::size_t block : kBlockOrder) {
        name += digest.substr(block * kBlock, kBlock);
    }
    return name;
}

std::string DigestOfFileName(std::string_view name) {
    std::string digest(kDigestLength, '0');
    for (std::size_t k = 0; k < kBlockOrder.size(); ++k) {
        digest.replace(kBlockOrder[k] * kBlock, kBlock, name.substr(k * kBlock, kBlock));
    }
    return digest;
}

// "queryid = q AND viewid = v AND instanceid = i" of the ids that are 1 or more; "" when none is.
std::string MatchCondition(long queryId, long viewId, long instanceId) {
    std::string condition;
    const std::pair<std::string_view, long> ids[] = {
        {"queryid", queryId}, {"viewid", viewId}, {"instanceid", instanceId}};
    for (const auto& [column, id] : ids) {
        if (id >= 1) {
            condition += (condition.empty() ? "" : " AND ") + std::string(column) + " = " + N(id);
        }
    }
    return condition;
}

} // namespace

std::string FormTemplateViews::BuildQueryFilePath(std::string_view kind, long queryId, long viewId, long instanceId,
                                                  std::string_view hash, std::string_view fileExtension) {
    return "../" + std::string(kind) + "/" + N(queryId) + "/" + N(viewId) + "/" + N(instanceId) + "/" +
           FileNameOfDigest(hash) + "." + std::string(fileExtension);
}

std::string FormTemplateViews::GetQueryFilePath(long queryId, long viewId, long instanceId, std::string_view pageUrl,
                                                std::string_view params, std::string_view fileExtension) {
    return GetOrCreateQueryFileHash("qf", queryId, viewId, instanceId, pageUrl, params, fileExtension);
}

std::string FormTemplateViews::GetRssFilePath(long queryId, long viewId, long instanceId, std::string_view pageUrl,
                                              std::string_view params) {
    return GetOrCreateQueryFileHash("rss", queryId, viewId, instanceId, pageUrl, params, "xml");
}

std::string FormTemplateViews::GetOrCreateQueryFileHash(std::string_view kind, long queryId, long viewId,
                                                        long instanceId, std::string_view pageUrl,
                                                        std::string_view params, std::string_view fileExtension) {
    if (platform::Len(pageUrl) > kLongestValue || platform::Len(params) > kLongestValue) {
        throw Error(ErrorNumber::InvalidProcedureCall, std::string(kClass),
                    "A query file's page address and parameters may have at most 1024 characters each.");
    }
    auto utility = Utility();
    auto db = utility ? utility->SiteDB() : nullptr;
    if (!db) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClass), "The views service has no site database.");
    }
    const std::string combination = "queryid = " + N(queryId) + " AND viewid = " + N(viewId) +
                                    " AND instanceid = " + N(instanceId) + " AND params = " + Quoted(params) +
                                    " AND pageurl = " + Quoted(pageUrl);
    std::string digest;
    if (auto rs = db->RunQuery("SELECT hash FROM rssfilelookup WHERE " + combination + ";")) {
        for (; !rs->Eof() && digest.empty(); rs->MoveNext()) {
            // a row whose digest was altered names no file: it is passed over
            if (std::string hash = Common::GetFieldStr(rs->Fields()["hash"]); IsDigest(hash)) {
                digest = std::move(hash);
            }
        }
        rs->Close();
    }
    if (digest.empty() && pageUrl.find('?') != std::string_view::npos &&
        utility->DataBases()->GetLongFromQuery("SELECT COUNT(*) AS n FROM rssfilelookup WHERE queryid = " + N(queryId) +
                                                   " AND viewid = " + N(viewId) + " AND instanceid = " + N(instanceId) +
                                                   ";",
                                               "n", db.get(), 0) >= kMostRowsPerInstance) {
        // an instance with this many addresses takes its page's address without a query part from now on
        return GetOrCreateQueryFileHash(kind, queryId, viewId, instanceId, pageUrl.substr(0, pageUrl.find('?')), params,
                                        fileExtension);
    }
    if (digest.empty()) {
        const std::string letters = utility->Users()->GetRandomString(15);
        digest = utility->Installation()->Md5HexString(letters + N(queryId) + N(viewId) + N(instanceId) +
                                                       std::string(pageUrl) + std::string(params));
        if (!IsDigest(digest)) {
            throw Error(ErrorNumber::InternalError, std::string(kClass), "A query file's digest cannot be made.");
        }
        db->ExecuteQuery("INSERT INTO rssfilelookup(queryid, viewid, instanceid, pageurl, params, pass, hash, dir) "
                         "VALUES(" +
                         N(queryId) + ", " + N(viewId) + ", " + N(instanceId) + ", " + Quoted(pageUrl) + ", " +
                         Quoted(params) + ", " + Quoted(letters) + ", " + Quoted(digest) + ", " + Quoted(kind) + ");");
    }
    return BuildQueryFilePath(kind, queryId, viewId, instanceId, digest, fileExtension);
}

bool FormTemplateViews::IsQueryFilePath(std::string_view path) {
    return ParseRequestedPath(path).has_value();
}

bool FormTemplateViews::IsRssPath(std::string_view path) {
    const auto requested = ParseRequestedPath(path);
    return requested && requested->kind == "rss" && requested->extension == "xml";
}

bool FormTemplateViews::CheckQueryFilePath(std::string_view path, long& queryId, long& viewId, long& instanceId,
                                           std::string& pageUrl, std::string& parameterString) {
    queryId = viewId = instanceId = 0;
    pageUrl.clear();
    parameterString.clear();
    const auto requested = ParseRequestedPath(path);
    if (!requested) {
        return false;
    }
    std::array<long, 3> ids{};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto id = ParseId(requested->ids[i]);
        if (!id) {
            return false; // no row has an id beyond 32 bits
        }
        ids[i] = *id;
    }
    auto utility = Utility();
    auto db = utility ? utility->SiteDB() : nullptr;
    const auto site = utility ? utility->Site() : nullptr;
    // A site without a query page has no lookup table: such a path is an ordinary request there.
    if (!db || !site || !utility->DataBases()->TableExists("wq_" + N(site->SiteId()), "rssfilelookup", db.get())) {
        return false;
    }
    auto rs = db->RunQuery("SELECT pageurl, params FROM rssfilelookup WHERE queryid = " + N(ids[0]) +
                           " AND viewid = " + N(ids[1]) + " AND instanceid = " + N(ids[2]) +
                           " AND hash = " + Quoted(DigestOfFileName(requested->name)) + ";");
    if (!rs || rs->Eof()) {
        return false;
    }
    queryId = ids[0];
    viewId = ids[1];
    instanceId = ids[2];
    pageUrl = Common::GetFieldStr(rs->Fields()["pageurl"]);
    parameterString = Common::GetFieldStr(rs->Fields()["params"]);
    rs->Close();
    return true;
}

void FormTemplateViews::VoidQueryFiles(long queryId, long viewId, long instanceId) {
    const std::string condition = MatchCondition(queryId, viewId, instanceId);
    auto utility = Utility();
    auto features = utility ? utility->Features() : nullptr;
    auto db = utility ? utility->SiteDB() : nullptr;
    if (condition.empty() || !features || !db || !features->ComponentIdIsInstalled(RssViewComponent)) {
        return;
    }
    const std::string siteFolder = SiteFolder();
    auto files = utility->FileManagement();
    auto rs = db->RunQuery("SELECT queryid, viewid, instanceid, hash FROM rssfilelookup WHERE " + condition + ";");
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        const std::string hash = Common::GetFieldStr(rs->Fields()["hash"]);
        if (!IsDigest(hash)) {
            continue; // an altered digest names no file
        }
        const std::string path = BuildQueryFilePath("rss", Common::ToLong(rs->Fields()["queryid"].Value(), 0),
                                                    Common::ToLong(rs->Fields()["viewid"].Value(), 0),
                                                    Common::ToLong(rs->Fields()["instanceid"].Value(), 0), hash, "xml");
        files->DeleteFileByPath(InsideSiteFolder(siteFolder, path.substr(3)));
    }
}

void FormTemplateViews::DeleteQueryFileLookups(long queryId, long viewId, long instanceId) {
    const std::string condition = MatchCondition(queryId, viewId, instanceId);
    auto utility = Utility();
    auto db = utility ? utility->SiteDB() : nullptr;
    if (condition.empty() || !db) {
        return;
    }
    const std::string siteFolder = SiteFolder();
    auto files = utility->FileManagement();
    // By kind too: the rows of one combination may have been made by requests of both kinds.
    auto rs = db->RunQuery("SELECT queryid, viewid, instanceid, dir FROM rssfilelookup WHERE " + condition +
                           " GROUP BY queryid, viewid, instanceid, dir;");
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        const long rowQuery = Common::ToLong(rs->Fields()["queryid"].Value(), 0);
        const long rowView = Common::ToLong(rs->Fields()["viewid"].Value(), 0);
        const long rowInstance = Common::ToLong(rs->Fields()["instanceid"].Value(), 0);
        const std::string dir = Common::GetFieldStr(rs->Fields()["dir"]);
        if (dir == "rss" || dir == "qf") {
            std::string folder = dir + "/" + N(rowQuery);
            if (viewId >= 1 || instanceId >= 1) {
                folder += "/" + N(rowView);
            }
            if (instanceId >= 1) {
                folder += "/" + N(rowInstance);
            }
            files->DeleteFolderByPath(InsideSiteFolder(siteFolder, folder));
        }
        db->ExecuteQuery("DELETE FROM rssfilelookup WHERE queryid = " + N(rowQuery) + " AND viewid = " + N(rowView) +
                         " AND instanceid = " + N(rowInstance) + ";");
    }
}

std::string FormTemplateViews::SiteFolder() const {
    auto utility = Utility();
    const Visit* visit = utility ? utility->GetVisit() : nullptr;
    const auto site = utility ? utility->Site() : nullptr;
    if (!visit || !site) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kClass), "The views service has no site.");
    }
    return visit->GetSitePathById(site->SiteId());
}

std::string FormTemplateViews::InsideSiteFolder(const std::string& siteFolder, std::string_view relative) {
    const std::string path = siteFolder + "/" + std::string(relative);
    if (!platform::Paths::IsInside(siteFolder, path)) {
        platform::RaiseFileError(ErrorNumber::PathFileAccessError, std::string(kClass), path,
                                 "a query file outside the site folder");
    }
    return path;
}

} // namespace wq
