// The site-schema steps of 1.0200 to 1.0274 that are more than the addition of a column or an index
// (those are rows of SiteSchemaAdditions), and the file-size fill of 1.0251, which reads the sizes
// and types of uploaded files from disk into new columns of the form record tables.

#include "core/request/data/DB.h"
#include "core/request/data/DBCommand.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/crypto/DataProtection.h"
#include "platform/scripting/Paths.h"
#include "update/Schema.h"
#include "update/Steps.h"

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace wq::update {

namespace {

namespace fs = std::filesystem;

std::string Str(long n) {
    return std::to_string(n);
}

// True also for a table that was created but never filled, which is how LookupUrls tells a
// half-done run from a finished one. LIMIT 1 stops the read at the first row, so the size of the
// table does not matter.
bool IsEmptyTable(const SiteDatabase& site, std::string_view table) {
    return !site.Primitives().HasRows("SELECT 1 FROM " + site.Name() + "." + std::string(table) + " LIMIT 1;");
}

// The type column separates several kinds of rows in this one table: LookupUrls later copies type
// 2 out of it and LookupParameters type 0. Both read it without checking that it exists, so this
// step has to come before them in the list. Nothing here makes rows unique, so the same name may
// occur twice for a feature.
void FeatureNameValueTable(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    site.Create("featurenamevalue (featureid INT DEFAULT 0 NOT NULL, type INT DEFAULT 0 NOT NULL, name VARCHAR(255) "
                "DEFAULT '' NOT NULL, value VARCHAR(255) DEFAULT '' NOT NULL, sequence INT DEFAULT 0 NOT NULL, INDEX "
                "featureid_idx(featureid), INDEX type_idx(type) );");
}

void TextEmbedTables(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    site.Create("textembed(embedid INT AUTO_INCREMENT, textid INT DEFAULT 0 NOT NULL, PRIMARY KEY(embedid), INDEX "
                "textid_idx(textid));");
    // The key on embedid and propertytype allows one row for each property of an embed; a second
    // insert of the same pair is refused by the database. The value sits in integer_value or
    // string_value, with valuetype beside them.
    site.Create("textembedproperty(embedid INT DEFAULT 0 NOT NULL, propertytype INT DEFAULT 0 NOT NULL, valuetype INT "
                "DEFAULT 0 NOT NULL, integer_value INT DEFAULT 0 NOT NULL, string_value VARCHAR(255) DEFAULT '' NOT "
                "NULL, PRIMARY KEY(embedid, propertytype));");
}

void LookupUrls(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    // Sites without the lookup field table have no lookup feeds to move, so they do not get the
    // address table either. LookupSecrets tests for the address table itself and therefore passes
    // over such sites.
    if (!site.Has("externallookupfeedfield")) {
        return;
    }
    // The lookup feed addresses, kept so far as name-value rows of type 2, are copied once. A run that
    // failed after creating the table left it empty; the rerun copies then.
    const bool created = !site.Has("externallookupfeedurl");
    // The test for the table has to come before Create, because afterwards the table exists in
    // either case and the two cases could no longer be told apart.
    if (created) {
        site.Create("externallookupfeedurl(featureid INT DEFAULT 0 NOT NULL, url VARCHAR(255) DEFAULT '' NOT NULL, "
                    "username VARCHAR(50) DEFAULT '' NOT NULL, password VARCHAR(50) DEFAULT '' NOT NULL, sequence INT "
                    "DEFAULT 0 NOT NULL, INDEX featureid_idx(featureid));");
    }
    // A table that already holds rows is left alone, since copying again would double every
    // address: no unique key would stop it. Username and password are not in the column list, so
    // copied rows start with both empty.
    if (created || IsEmptyTable(site, "externallookupfeedurl")) {
        site.Run("INSERT INTO wq_<siteid>.externallookupfeedurl(featureid, url, sequence) SELECT featureid, value, "
                 "sequence FROM wq_<siteid>.featurenamevalue WHERE type = 2;");
    }
}

// The lookup fields get a key of their own, and the field index is made anew, as a plain index.
void LookupFieldKeys(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    if (!site.Has("externallookupfeedfield")) {
        return;
    }
    // MySQL accepts an AUTO_INCREMENT column only when it is a key, so the column and its primary
    // key are added in one statement. Existing rows are numbered by the same statement, and a
    // rerun finds the column and skips it.
    if (!site.HasColumn("externallookupfeedfield", "lookupfieldid")) {
        site.Run("ALTER TABLE wq_<siteid>.externallookupfeedfield ADD COLUMN lookupfieldid INT AUTO_INCREMENT "
                 "FIRST, ADD PRIMARY KEY(lookupfieldid);");
    }
    // Dropping first clears whatever index has this name, whether it came from an older schema or
    // from an earlier run; AddIndex would otherwise meet a name already in use.
    schema.DropIndexIfPresent(site.Name(), "externallookupfeedfield", "fieldid_idx");
    schema.AddIndex(site.Name(), "externallookupfeedfield", "fieldid_idx", "fieldid");
}

// Gathers the request parameters of the lookup feeds in one table from two sources,
// featurenamevalue and externallookupfeedfield. Since paramid is generated, the database would
// accept the same parameters a second time, which is why the table is emptied before the two
// inserts. The change to formfield is independent of the lookup tables and comes before the early
// return, so that sites without lookups get it too.
void LookupParameters(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    if (site.Has("formfield")) {
        site.Run("ALTER TABLE wq_<siteid>.formfield MODIFY COLUMN defaultvalue LONGTEXT DEFAULT '' NOT NULL;");
    }
    if (!site.Has("externallookupfeedfield")) {
        return;
    }
    site.Create("externallookupfeedparam(paramid INT AUTO_INCREMENT, featureid INT DEFAULT 0 NOT NULL, name "
                "VARCHAR(255) DEFAULT '' NOT NULL, type INT DEFAULT 0 NOT NULL, textvalue VARCHAR(255) DEFAULT '' NOT "
                "NULL, longvalue INT DEFAULT 0 NOT NULL, sequence INT DEFAULT 0 NOT NULL, minlength INT DEFAULT -1 NOT "
                "NULL, maxlength INT DEFAULT -1 NOT NULL, PRIMARY KEY(paramid), INDEX featureid_idx(featureid) );");
    // A repeated run starts from an empty table.
    site.Run("DELETE FROM wq_<siteid>.externallookupfeedparam;");
    // Fixed parameters (type 0), then those taken from form fields (type 1, after the fixed ones).
    site.Run("INSERT INTO wq_<siteid>.externallookupfeedparam(featureid, name, textvalue, sequence, type) SELECT "
             "featureid, name, value, sequence, 0 FROM wq_<siteid>.featurenamevalue WHERE type = 0;");
    // Here longvalue carries the form field's id, where fixed parameters use textvalue. The
    // constant 999 sorts these rows behind fixed ones with lower numbers: with fixed sequences 1,
    // 2 and 3 the order is 1, 2, 3, 999. Fields with an empty requestparamname send nothing and
    // get no row. The length limits come from the field, while fixed rows keep the default of -1.
    site.Run("INSERT INTO wq_<siteid>.externallookupfeedparam(featureid, name, longvalue, minlength, maxlength, "
             "sequence, type) SELECT featureid, requestparamname, formfieldid, minrequestlength, maxrequestlength, "
             "999, 1 FROM wq_<siteid>.externallookupfeedfield WHERE requestparamname <> '';");
}

void RssFileLookup(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    // The template files are copied whether or not the site has form templates; only the table
    // below depends on that. Copying overwrites files of the same name, so a rerun after a failure
    // simply repeats it.
    CopySiteTemplateFiles(siteId, "gs");
    if (site.Has("formtemplate")) {
        site.Create("rssfilelookup(queryid INT NOT NULL, viewid INT NOT NULL, instanceid INT NOT NULL, pageurl "
                    "VARCHAR(1024), params VARCHAR(1024), pass VARCHAR(15), hash VARCHAR(32), INDEX "
                    "queryid_idx(queryid), INDEX viewid_idx(viewid), INDEX instanceid_idx(instanceid), INDEX "
                    "hash_idx(hash(15)) );");
        // The column is added apart from the CREATE statement so that a table from an earlier
        // schema gains it too, as CREATE TABLE IF NOT EXISTS leaves such a table unchanged. It has
        // no default, so rows already present hold NULL until the UPDATE gives them their folder.
        site.Add("rssfilelookup", "dir", "VARCHAR(15)");
        site.Run("UPDATE wq_<siteid>.rssfilelookup SET dir = 'rss';");
    }
}

// One guid may stand on many rows, each naming a form and a record, because the guid index is not
// unique. It covers the first 15 of the 32 characters, which keeps the index small; the database
// still compares the full value when it looks up a row.
void FormRecordDeleteTable(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    if (site.Has("formfield")) {
        site.Create("formrecorddelete(guid VARCHAR(32) NOT NULL, formid INT NOT NULL, recordid INT NOT NULL, INDEX "
                    "guid_idx(guid(15)), INDEX formid_idx(formid), INDEX recordid_idx(recordid) );");
    }
}

void RegularExpressions(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    site.Create("regularexpression(regexid INT AUTO_INCREMENT,  title VARCHAR(255) DEFAULT '' NOT NULL, description "
                "LONGTEXT DEFAULT '' NOT NULL, pattern LONGTEXT DEFAULT '' NOT NULL, ignorecase BOOL DEFAULT 0 NOT "
                "NULL, global BOOL DEFAULT 0 NOT NULL, multiline BOOL DEFAULT 0 NOT NULL, returntype INT DEFAULT 0 NOT "
                "NULL, matchcount INT DEFAULT 1 NOT NULL, replacestr VARCHAR(255) DEFAULT '' NOT NULL, testinput "
                "LONGTEXT DEFAULT '' NOT NULL, PRIMARY KEY(regexid));");
}

// Sites without a formfield table have no upload fields, and the query on that table in
// FillFileFieldSizes would fail there, so the test stands before the call.
void FileSizes(Schema& schema, long siteId) {
    if (SiteDatabase(schema, siteId).Has("formfield")) {
        FillFileFieldSizes(schema, siteId);
    }
}

void QueryIndexTable(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    // The table is made only where form template views exist. Its rows are found by query, by
    // source table or by source field, each through an index of its own, and none of these needs
    // to be unique.
    if (site.Has("formtemplateviewfield")) {
        site.Create("queryindex(queryid INT DEFAULT 0 NOT NULL, tabletype INT DEFAULT 0 NOT NULL, srctableid INT "
                    "DEFAULT 0 NOT NULL, srcfieldid INT DEFAULT 0 NOT NULL, indextype INT DEFAULT 0 NOT NULL, INDEX "
                    "queryid_idx(queryid), INDEX srctableid_idx(srctableid), INDEX srcfieldid_idx(srcfieldid) );");
    }
}

// A cached page is identified by feature, query instance and file name; the other columns, such as
// the hashes and the user id, describe the variant but do not take part in the key. As part of the
// primary key, filename cannot be NULL although its definition does not say so. The index on
// expirydate lets expired entries be found without reading the whole table.
void HtmlCache(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    site.Create("htmlcache(featureid INT DEFAULT 0 NOT NULL, queryinstanceid INT DEFAULT 0 NOT NULL, startpoint INT "
                "DEFAULT 0 NOT NULL, parentparamhash VARCHAR(32) DEFAULT '' NOT NULL, querycookiehash VARCHAR(32) "
                "DEFAULT '' NOT NULL, userid INT DEFAULT 0 NOT NULL, usergrouphash VARCHAR(32) DEFAULT '' NOT NULL, "
                "quirkstype INT DEFAULT 0 NOT NULL, ietype INT DEFAULT 0 NOT NULL, ielt9type INT DEFAULT 0 NOT NULL, "
                "filename VARCHAR(100), expirydate DATETIME DEFAULT '1000-01-01 00:00:00' NOT NULL, loggedintype INT "
                "DEFAULT 0 NOT NULL, associateid INT DEFAULT 0 NOT NULL, PRIMARY KEY(featureid, queryinstanceid, "
                "filename), INDEX expirydate_idx(expirydate) );");
}

// The log-in's own tables: remember-me tokens and single-use password-reset tokens, each kept as the
// SHA-256 of the token, never the token; and room for yescrypt password hashes.
void LoginTokens(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    // Widening comes first and touches only the column's definition: stored passwords keep their
    // values, and a site without this column is passed over.
    schema.ModifyColumnIfPresent(site.Name(), "security", "password", "VARCHAR(255) NOT NULL DEFAULT ''");
    site.Create("logintoken(tokenhash VARCHAR(64) NOT NULL DEFAULT '', userid INT NOT NULL DEFAULT 0, created "
                "DATETIME NOT NULL DEFAULT '1000-01-01 00:00:00', expires DATETIME NOT NULL DEFAULT '1000-01-01 "
                "00:00:00', lastused DATETIME NOT NULL DEFAULT '1000-01-01 00:00:00', PRIMARY KEY(tokenhash), INDEX "
                "userid_idx(userid), INDEX expires_idx(expires));");
    // Unlike logintoken, where a user may hold many tokens, the unique index on userid allows one
    // reset row for each user. Code that issues a new token must replace or remove the old row, or
    // its insert fails.
    site.Create("passwordreset(tokenhash VARCHAR(64) NOT NULL DEFAULT '', userid INT NOT NULL DEFAULT 0, created "
                "DATETIME NOT NULL DEFAULT '1000-01-01 00:00:00', expires DATETIME NOT NULL DEFAULT '1000-01-01 "
                "00:00:00', PRIMARY KEY(tokenhash), UNIQUE INDEX userid_idx(userid), INDEX expires_idx(expires));");
}

// ---------------------------------------------------------------- file-size fill

struct FileRecord {
    // One row of a page read by FillFileFieldSizes: the record's key and the path stored in its
    // file field, as it stands in the database.
    long replyId;
    std::string value;
};

// Tells which of two folder trees holds the uploads of a form. A form without a row, a NULL or a
// zero all count as not secure, so the caller then looks under the public web folder.
bool FormHasSecureFiles(const SiteDatabase& site, long featureId) {
    auto rs = site.Primitives().Query(
        site.Sql("SELECT securefiles FROM wq_<siteid>.form WHERE formfeatureid = " + Str(featureId) + ";"));
    bool secure = false;
    if (rs->State() == platform::adStateOpen) {
        if (!rs->Eof()) {
            const platform::Variant& value = rs->Fields()["securefiles"].Value();
            secure = !value.IsNull() && platform::CDbl(value) != 0;
        }
        rs->Close();
    }
    return secure;
}

// Writes the two values of one record through a parameterised command. The table and column names
// cannot be parameters, so they are joined into the text; FillFileFieldSizes builds them from
// numeric ids, as in form_12 and field_7, which gives field_7_filesize and field_7_filetype.
void WriteFileDetails(Schema& schema, const SiteDatabase& site, const std::string& table, const std::string& column,
                      long replyId, double size, const std::string& type) {
    auto databases = schema.Utility() ? schema.Utility()->DataBases() : nullptr;
    if (!databases) {
        throw Error(ErrorNumber::ObjectVariableNotSet, "wqUpdate.Update", "No database helper is available.");
    }
    auto command = databases->GetCommand();
    command->SetQuery(site.Sql("UPDATE wq_<siteid>." + table + " SET " + column + "_filesize = ?, " + column +
                               "_filetype = ? WHERE replyid = ?;"));
    // Parameters are bound by position, so the order of these calls must match the question marks
    // above: size, type, then the record's id.
    command->AddDoubleInputParam(size);
    command->AddStringInputParam(type);
    command->AddLongInputParam(replyId);
    bool failed = false;
    command->ExecuteQuery2(schema.Db(), true, &failed);
    command->ShutDown();
    // ExecuteQuery2 reports failure through the flag. Shutting the command down before the test
    // releases it on this error path as well.
    if (failed) {
        throw Error(ErrorNumber::InvalidProcedureCall, "wqUpdate.Update", "Writing the file size of a record failed.");
    }
}

} // namespace

// Walks back from the end over letters and digits, then requires a point just before them.
// "files/Photo.JPG" gives "jpg" and "a.tar.gz" gives "gz", while "name.", "README" and "a.x-y"
// give an empty string: the first has nothing after the point, the second no point, and in the
// third the walk stops at the hyphen.
std::string GetFileExtension(std::string_view path) {
    std::size_t begin = path.size();
    while (begin > 0 && std::isalnum(static_cast<unsigned char>(path[begin - 1]))) {
        --begin;
    }
    // The test for begin == 0 must come before path[begin - 1], which would otherwise read before
    // the start of the text. The limit of 20 matches the VARCHAR(20) of the _filetype columns, so
    // an extension always fits.
    if (begin == path.size() || begin == 0 || path[begin - 1] != '.' || path.size() - begin > 20) {
        return {};
    }
    std::string extension(path.substr(begin));
    // The cast to unsigned char is required because tolower, like isalnum above, is undefined for
    // negative values, and bytes above 127 are negative where char is signed.
    for (char& ch : extension) {
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    return extension;
}

// Works field by field: check the record table, add the two columns, choose the folder, then read
// the records in pages and write size and type for each file found. Rerunning is possible at any
// point, because columns are added only when missing and a file's details are simply written
// again. Records whose file is not found keep the defaults, -1 and an empty type, so -1 means
// unknown and 0 means an empty file.
void FillFileFieldSizes(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    const std::vector<FormField> fields =
        FormFields(site, "SELECT featureid, formfieldid FROM wq_<siteid>.formfield WHERE type IN('file', 'image');");
    const std::string root = platform::Paths::WQPath();
    for (const FormField& field : fields) {
        const std::string table = FormTable(field);
        const std::string column = FieldColumn(field);
        // A formfield row can exist without its record table or column; such a field has no stored
        // values to measure, and the ALTER and SELECT below would fail on it.
        if (!site.Has(table) || !site.HasColumn(table, column)) {
            continue;
        }
        // The setting belongs to the form, not to the site, so it is read for each field; two
        // forms of one site can keep their files in different trees.
        const bool secure = FormHasSecureFiles(site, field.featureId);
        site.Add(table, column + "_filesize", "DOUBLE DEFAULT -1 NOT NULL");
        site.Add(table, column + "_filetype", "VARCHAR(20) DEFAULT '' NOT NULL");
        const std::string siteFolder =
            platform::Paths::Resolve(root + (secure ? "/sites_secure/" : "/wwwroot/sites/") + Str(siteId));
        // Pages of 50 keep memory bounded on large tables. Counting by offset works although rows
        // are updated between pages, because the updates change neither the filtered column nor
        // replyid: offset 50 still starts at the 51st matching row. The first empty page ends the
        // loop, so 120 records take four queries, at offsets 0, 50, 100 and 150.
        for (long offset = 0;; offset += 50) {
            std::vector<FileRecord> page;
            ForEachRow(schema.Query(site.Sql("SELECT replyid, " + column + " FROM wq_<siteid>." + table + " WHERE " +
                                             column + " <> '' ORDER BY replyid LIMIT " + Str(offset) + ",50;")),
                       [&](platform::Fields& f) {
                           page.push_back({ToLongOr(f["replyid"].Value(), 0), FieldText(f[column])});
                       });
            if (page.empty()) {
                break;
            }
            for (const FileRecord& record : page) {
                // Only values that start with "../" are paths relative to the site's folder;
                // others are skipped and keep the default size. The call substr(2) below drops the
                // two points but keeps the slash, which then joins the folder and the rest.
                if (record.value.rfind("../", 0) != 0) {
                    continue;
                }
                // "../files/a.jpg" lies at <site folder>/files/a.jpg.
                const std::string path = platform::Paths::Resolve(siteFolder + record.value.substr(2));
                // A stored value never names a file outside the site's folder.
                if (!platform::Paths::IsInside(siteFolder, path)) {
                    continue;
                }
                std::error_code error;
                // The error_code form does not throw, so a missing file or a folder of that name
                // is passed over: uploads may have been deleted while their record remained.
                if (!fs::is_regular_file(path, error)) {
                    continue;
                }
                // At this point the file is known to exist, so failing to read its size is treated
                // as a real error and stops the step, rather than leaving the record looking like
                // one without a file.
                const auto size = fs::file_size(path, error);
                if (error) {
                    throw Error(ErrorNumber::InvalidProcedureCall, "wqUpdate.Update",
                                "Reading the size of " + path + " failed: " + error.message());
                }
                // The column is a DOUBLE, which holds whole numbers exactly up to 2 to the power
                // of 53, far beyond the size of an uploaded file.
                WriteFileDetails(schema, site, table, column, record.replyId, static_cast<double>(size),
                                 GetFileExtension(path));
            }
        }
    }
}

// The forum's author addresses hold an IPv6 address in full.
void ForumIpAddress(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    // Only the width of the column changes, so existing addresses stay as they are; a site without
    // a forum has nothing to change.
    if (site.Has("forum")) {
        schema.ModifyColumnIfPresent(site.Name(), "forum", "ipaddress", "VARCHAR(45) DEFAULT '' NOT NULL");
    }
}

// The lookup feeds' secrets at rest: the URL password widens for its protected text, then every plain password and
// every plain signature key (parameter type 3) is protected, one UPDATE a row whose condition names the row and its
// old value, so a second run, or a row changed meanwhile, changes nothing. A key whose protected text would not fit
// the column's 255 characters is left as it is rather than cut.
void LookupSecrets(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    constexpr std::size_t kColumnWidth = 255;
    const platform::DataProtection protection;
    // Values are written into the statement as text, so each one has to pass through here: an
    // apostrophe in a password or URL would otherwise end the literal early.
    const auto quoted = [](std::string_view text) { return "'" + EscapeSqlText(text) + "'"; };
    if (site.Has("externallookupfeedurl")) {
        // The column must be widened before any row is updated, since protected text is longer
        // than the plain password and might not fit the former 50 characters.
        schema.ModifyColumnIfPresent(site.Name(), "externallookupfeedurl", "password",
                                     "VARCHAR(255) DEFAULT '' NOT NULL");
        // This table has no primary key, so a row can be named only by its contents. All five
        // columns are kept for the UPDATE's condition.
        struct UrlRow {
            long featureId, sequence;
            std::string url, userName, password;
        };
        // The rows are collected before the first UPDATE, so the table is not changed while its
        // result is still being read.
        std::vector<UrlRow> rows;
        ForEachRow(schema.Query(site.Sql("SELECT featureid, sequence, url, username, password FROM "
                                         "wq_<siteid>.externallookupfeedurl WHERE password <> '';")),
                   [&](platform::Fields& f) {
                       rows.push_back({ToLongOr(f["featureid"].Value(), 0), ToLongOr(f["sequence"].Value(), 0),
                                       FieldText(f["url"]), FieldText(f["username"]), FieldText(f["password"])});
                   });
        for (const UrlRow& row : rows) {
            // Protecting a value twice would leave text that unprotects to another protected text
            // instead of the password. This test is what lets a run that stopped halfway be
            // repeated.
            if (platform::DataProtection::IsProtectedText(row.password)) {
                continue;
            }
            // Two fully identical rows need no special care: the first UPDATE matches and changes
            // both, and the second finds the old password nowhere and changes nothing.
            site.Run("UPDATE wq_<siteid>.externallookupfeedurl SET password = " +
                     quoted(protection.Protect(row.password)) + " WHERE featureid = " + Str(row.featureId) +
                     " AND sequence = " + Str(row.sequence) + " AND url = " + quoted(row.url) +
                     " AND username = " + quoted(row.userName) + " AND password = " + quoted(row.password) + ";");
        }
    }
    if (site.Has("externallookupfeedparam")) {
        std::vector<std::pair<long, std::string>> keys;
        ForEachRow(schema.Query(site.Sql("SELECT paramid, textvalue FROM wq_<siteid>.externallookupfeedparam WHERE "
                                         "type = 3 AND textvalue <> '';")),
                   [&](platform::Fields& f) {
                       keys.emplace_back(ToLongOr(f["paramid"].Value(), 0), FieldText(f["textvalue"]));
                   });
        // Here paramid names the row by itself; the old key in the condition is there only to
        // notice a change made since the read.
        for (const auto& [paramId, key] : keys) {
            if (platform::DataProtection::IsProtectedText(key)) {
                continue;
            }
            const std::string protectedKey = protection.Protect(key);
            // A protected text of exactly 255 is still stored; one of 256 is skipped, because a
            // cut text could never be turned back into the key.
            if (protectedKey.size() > kColumnWidth) {
                continue;
            }
            site.Run("UPDATE wq_<siteid>.externallookupfeedparam SET textvalue = " + quoted(protectedKey) +
                     " WHERE paramid = " + Str(paramId) + " AND textvalue = " + quoted(key) + ";");
        }
    }
}

// An event wake-up keeps the whole address of the user its run resumes as: an IPv6 address takes up to 45
// characters, which the old width cut.
void WakeUpAddresses(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    if (site.Has("eventwakeup")) {
        schema.ModifyColumnIfPresent(site.Name(), "eventwakeup", "userip", "VARCHAR(45) NOT NULL DEFAULT ''");
    }
}

// The OAuth client's secrets at rest: the consumer secret, the token and the token secret widen for their protected
// text, then every plain value of the three is protected, one UPDATE a row whose condition names the row and its old
// value, so a second run, or a row changed meanwhile, changes nothing.
void OAuthSecrets(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    constexpr std::string_view kWide = "VARCHAR(400) DEFAULT '' NOT NULL";
    const platform::DataProtection protection;
    const auto quoted = [](std::string_view text) { return "'" + EscapeSqlText(text) + "'"; };
    // Handles one column of one table, and is called once for each secret. Table and column names
    // are joined into the statements unquoted, so they must remain the fixed names passed below
    // and never come from data. A missing id or secret column ends the call quietly, as on a site
    // whose table has another shape.
    const auto protect = [&](std::string_view table, std::string_view idColumn, std::string_view column) {
        if (!site.HasColumn(table, idColumn) || !site.HasColumn(table, column)) {
            return;
        }
        std::vector<std::pair<long, std::string>> rows;
        ForEachRow(
            schema.Query(site.Sql("SELECT " + std::string(idColumn) + ", " + std::string(column) +
                                  " FROM wq_<siteid>." + std::string(table) + " WHERE " + std::string(column) +
                                  " <> '';")),
            [&](platform::Fields& f) { rows.emplace_back(ToLongOr(f[idColumn].Value(), 0), FieldText(f[column])); });
        for (const auto& [id, value] : rows) {
            if (platform::DataProtection::IsProtectedText(value)) {
                continue;
            }
            site.Run("UPDATE wq_<siteid>." + std::string(table) + " SET " + std::string(column) + " = " +
                     quoted(protection.Protect(value)) + " WHERE " + std::string(idColumn) + " = " + Str(id) + " AND " +
                     std::string(column) + " = " + quoted(value) + ";");
        }
    };
    if (site.Has("oauthconsumer")) {
        schema.ModifyColumnIfPresent(site.Name(), "oauthconsumer", "secret", kWide);
        protect("oauthconsumer", "consumerid", "secret");
    }
    if (site.Has("oauthtoken")) {
        // Both columns are widened before either is filled. Each is then protected by its own
        // pass, so a run that stops between the two leaves the token protected and the secret
        // plain, and the next run skips the first and completes the second.
        schema.ModifyColumnIfPresent(site.Name(), "oauthtoken", "token", kWide);
        schema.ModifyColumnIfPresent(site.Name(), "oauthtoken", "secret", kWide);
        protect("oauthtoken", "tokenid", "token");
        protect("oauthtoken", "tokenid", "secret");
    }
}

// The steps stand in ascending version order, and some rely on it: 1.0225 and 1.0233 read the
// table made by 1.0210, and 1.0267 protects columns of the tables those two make. A new step
// belongs at the place its version gives it. The list is built on the first call and lives until
// the program ends, so the reference may be kept.
const std::vector<SiteStep>& SiteSchemaStepsSecondHalf() {
    static const std::vector<SiteStep> steps = {
        {1.0210, FeatureNameValueTable}, {1.0224, TextEmbedTables},    {1.0225, LookupUrls},
        {1.0229, LookupFieldKeys},       {1.0233, LookupParameters},   {1.0235, RssFileLookup},
        {1.0238, FormRecordDeleteTable}, {1.0248, RegularExpressions}, {1.0251, FileSizes},
        {1.0257, QueryIndexTable},       {1.0264, HtmlCache},          {1.0266, LoginTokens},
        {1.0267, LookupSecrets},         {1.0272, OAuthSecrets},       {1.0273, WakeUpAddresses},
        {1.0274, ForumIpAddress},
    };
    return steps;
}

} // namespace wq::update
