// Friendly URLs: resolution, the feature URL lists, the record URLs of form fields and cleaning.

#include "core/texts/DirectURLs.h"

#include "core/common/Common.h"
#include "core/common/Patterns.h"
#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/Site.h"
#include "core/templates/FormTemplates.h"
#include "core/texts/TextSql.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/RegExp.h"

#include <tuple>
#include <vector>

namespace wq {

using textsql::Number;

namespace {

// Resolves friendly paths to internal page URLs and maintains the rows they are looked up in. A
// look-up passes through CheckForDirectUrl3, which tries the path and then "*"; ResolveDirectUrl
// reads `directurl` and, when no row matches, hands over to ResolveQueryViewUrl. The excluded
// feature id travels down the whole chain, and each branch ends in a query that leaves that
// feature out. The writing methods pass their text through CleanDirectUrl before it is stored, and
// the feature and record rows share one table, kept apart by type.
constexpr long kDirectUrlViewComponent = 3600;
constexpr long kFormTemplateDirectURLView = 7;
constexpr long kFormTemplateViewDirectURLField = 24;

// Returns the whole SQL literal, quotes included, so callers join it into a statement without
// adding quotes of their own.
std::string Quoted(std::string_view text) {
    return "'" + Common::SqlEscape(platform::Variant(std::string(text))) + "'";
}

} // namespace

// Gives 0 when there is no visit or no site. SiteHasTable relies on this: its test for an id of at
// least 1 fails first, so Utility() is not dereferenced when it is null.
long DirectURLs::CurrentSiteId() {
    auto site = Utility() ? Utility()->Site() : nullptr;
    return site ? site->SiteId() : 0;
}

bool DirectURLs::SiteHasTable(std::string_view table) {
    const long siteId = CurrentSiteId();
    return siteId >= 1 && Utility()->DataBases()->TableExists(textsql::SiteDbName(siteId), table);
}

// ---- resolution

std::string DirectURLs::CheckForDirectURL(std::string_view directUrl) {
    return CheckForDirectURL2(directUrl, "");
}

std::string DirectURLs::CheckForDirectURL2(std::string_view directUrl, std::string_view queryString) {
    return CheckForDirectUrl3(directUrl, queryString, 0);
}

// An empty path skips the first look-up and goes straight to the catch-all entry. An
// excludeFeatureId of 0 is what the shorter overloads pass when nothing is to be excluded.
std::string DirectURLs::CheckForDirectUrl3(std::string_view directUrl, std::string_view queryString,
                                           long excludeFeatureId) {
    std::string result;
    if (!directUrl.empty()) {
        result = ResolveDirectUrl(directUrl, queryString, excludeFeatureId);
    }
    // A path of "*" has just been looked up, so it is not tried twice. The visitor's query string
    // is dropped for the catch-all, which is matched by its bare name.
    if (result.empty() && directUrl != "*" && !(Utility() && Utility()->IsShutDown())) {
        result = ResolveDirectUrl("*", "", excludeFeatureId);
    }
    return result;
}

// Shared last step for feature rows and query views. A deleted feature and the excluded one look
// the same to callers: both give "".
std::string DirectURLs::FeatureUrl(long featureId, long excludeFeatureId) {
    auto db = Utility()->SiteDB();
    auto rs = db->RunQuery("SELECT CONCAT(featureid, '/', componentfile) AS url FROM feature WHERE featureid = " +
                           Number(featureId) + " AND featureid <> " + Number(excludeFeatureId) + ";");
    return rs && !rs->Eof() ? Common::GetFieldStr(rs->Fields()["url"]) : std::string();
}

std::string DirectURLs::ResolveDirectUrl(std::string_view path, std::string_view queryString, long excludeFeatureId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return {};
    }
    // Record URLs need the form fields; without their table such rows lead nowhere. The table is asked
    // about only when a record URL comes first, so that a feature URL costs no more than its look-up.
    auto lookUp = [&](const std::string& types) {
        // Without a query string one comparison is enough. Ordering by type puts a feature row (0)
        // before a record row (1) when both hold the same path.
        if (queryString.empty()) {
            return db->RunQuery("SELECT type, intval1, intval2 FROM directurl WHERE directurl = " + Quoted(path) +
                                types + " ORDER BY type LIMIT 1;");
        }
        // The query is cleaned the same way as stored feature URLs, so the two can match: "news"
        // with "a=1&b=2" is looked up as "news?a=1_b=2". The orderkey column then ranks that match
        // (0) above the bare path (1), whatever their types.
        const std::string withQuery = CleanFeatureUrl(std::string(path) + "?" + std::string(queryString));
        return db->RunQuery(
            "SELECT type, intval1, intval2, 0 AS orderkey FROM directurl WHERE directurl = " + Quoted(withQuery) +
            types + " UNION ALL SELECT type, intval1, intval2, 1 AS orderkey FROM directurl WHERE directurl = " +
            Quoted(path) + types + " ORDER BY orderkey, type LIMIT 1;");
    };
    auto rs = lookUp(" AND type IN(0,1)");
    // The second look-up matters when a record row matched with the query string while a feature
    // row holds the bare path: limiting it to type 0 lets the feature row come forward.
    if (rs && !rs->Eof() && platform::CLng(rs->Fields()["type"].Value()) == DirectURLTypeFormField &&
        !SiteHasTable("formfield")) {
        rs = lookUp(" AND type = 0");
    }
    if (!rs) {
        return {};
    }
    // A matching row settles the result. If its feature is gone or excluded, "" is returned
    // without searching the query views, and CheckForDirectUrl3 goes on to the catch-all.
    if (!rs->Eof()) {
        const long type = platform::CLng(rs->Fields()["type"].Value());
        const long intval1 = platform::CLng(rs->Fields()["intval1"].Value());
        const long intval2 = platform::CLng(rs->Fields()["intval2"].Value());
        if (type == DirectURLTypeFeature) {
            return FeatureUrl(intval1, excludeFeatureId);
        }
        // Here intval1 is the form field and intval2 the record. For record 7 of form 40, with the
        // field pointing at feature 12, the result is "12/<component file>?form_40.replyids=7". A
        // field whose directurlfeatureid is 0 joins to no feature with a real id and yields "".
        auto record =
            db->RunQuery("SELECT CONCAT(f.featureid, '/', f.componentfile, '?form_', ff.featureid, '.replyids=', " +
                         Number(intval2) +
                         ") AS url FROM formfield ff INNER JOIN feature f ON f.featureid = "
                         "ff.directurlfeatureid WHERE ff.formfieldid = " +
                         Number(intval1) + " AND f.featureid <> " + Number(excludeFeatureId) + ";");
        return record && !record->Eof() ? Common::GetFieldStr(record->Fields()["url"]) : std::string();
    }
    if (Utility()->IsShutDown()) {
        return {};
    }
    // The views are searched last and only with their component installed, because each one may
    // have to run a query page of its own.
    const bool viewsInstalled = Utility()->Features()->ComponentIdIsInstalled(kDirectUrlViewComponent);
    return viewsInstalled ? ResolveQueryViewUrl(path, queryString, excludeFeatureId) : std::string();
}

// Asks the output page of each direct-URL view for a record matching the path, and turns the link
// it returns into an internal URL. The three tables are checked first, since the join below would
// fail on a site lacking one of them.
std::string DirectURLs::ResolveQueryViewUrl(std::string_view path, std::string_view queryString,
                                            long excludeFeatureId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db || !SiteHasTable("formtemplateview") || !SiteHasTable("formtemplate") ||
        !SiteHasTable("formtemplateviewfield")) {
        return {};
    }
    auto rs = db->RunQuery(
        "SELECT ftv.formtemplateviewfeatureid AS viewfeatureid, ft.featureid AS queryfeatureid, "
        "ftvf.formtemplatefieldid AS queryfieldid FROM formtemplateview ftv INNER JOIN formtemplate ft ON "
        "ftv.formtemplatefeatureid = ft.featureid INNER JOIN formtemplateviewfield ftvf ON "
        "ftvf.formtemplateviewfeatureid = ftv.formtemplateviewfeatureid WHERE ftv.formtemplateviewtype = " +
        Number(kFormTemplateDirectURLView) +
        " AND ftvf.formtemplateviewfieldtype = " + Number(kFormTemplateViewDirectURLField) + ";");
    if (!rs) {
        return {};
    }
    std::vector<std::pair<long, long>> views;
    // The list is read to its end before any page runs, so the loop below does not depend on this
    // recordset staying open.
    for (; !rs->Eof(); rs->MoveNext()) {
        views.emplace_back(platform::CLng(rs->Fields()["queryfeatureid"].Value()),
                           platform::CLng(rs->Fields()["queryfieldid"].Value()));
    }
    std::string target;
    // The first view that returns a link wins. The query has no ORDER BY, so which view comes
    // first is not fixed when several could match.
    for (const auto& [queryFeatureId, queryFieldId] : views) {
        auto page = Utility()->Features()->FormTemplates()->GetFormTemplate(queryFeatureId)->GetOutputPage2();
        target = page->FindDirectUrlRecord(queryFieldId, path, queryString);
        if (!target.empty()) {
            break;
        }
    }
    if (target.empty()) {
        return {};
    }
    // Only an internal link "../<feature id>/[?query]" is accepted: anything else could lead off the site.
    thread_local const platform::RegExp internal = patterns::MakeRegExp(R"(^\.\./(\d+)/(\?.*)?$)");
    // For "../12/?a=1" the first group is "12" and the second "?a=1". A target such as
    // "../12/page" does not match, because nothing but a query may follow the slash.
    const auto matches = internal.Execute(target);
    if (matches.Count() == 0) {
        return {};
    }
    // Text that does not convert gives 0, which the test below rejects together with the excluded
    // feature.
    const long featureId = Common::ToLong(platform::Variant(matches.Item(0).SubMatchText(0)), 0);
    if (featureId == excludeFeatureId || featureId < 1) {
        return {};
    }
    const std::string url = FeatureUrl(featureId, excludeFeatureId);
    // The query part is added only to a URL that was found; otherwise a bare "?a=1" would pass for
    // a resolved address.
    return url.empty() ? url : url + matches.Item(0).SubMatchText(1);
}

// ---- the feature's URL list

std::shared_ptr<platform::Recordset> DirectURLs::GetFeatureDirectUrlsRs(long featureId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    return db->RunQuery("SELECT * FROM directurl WHERE type = 0 AND intval1 = " + Number(featureId) +
                        " ORDER BY sequence;");
}

// Without a database the result is still a document with an empty root, so callers need not expect
// null.
platform::XmlDocumentPtr DirectURLs::GetFeatureXMLDom(long featureId) {
    auto doc = platform::XmlDocument::Create();
    auto root = doc->createElement("DirectURLs");
    doc->appendChild(root);
    auto rs = GetFeatureDirectUrlsRs(featureId);
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        auto element = doc->createElement("DirectURL");
        element->text(Common::GetFieldStr(rs->Fields()["directurl"]));
        root->appendChild(element);
    }
    return doc;
}

// Parses and cleans the whole list before the transaction opens, so a malformed document is
// refused before any row is touched.
void DirectURLs::UpdateFeatureXMLDom(long featureId, std::string_view xmlString) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    auto doc = platform::XmlDocument::Create();
    if (!doc->loadXML(xmlString)) {
        throw Error(ErrorNumber::InvalidProcedureCall, "DirectURLs",
                    "The direct URL list is not well-formed XML: " + doc->parseError().reason);
    }
    const std::string feature = Number(featureId);
    std::string primary;
    std::string rows;
    long position = 0;
    for (const auto& node : doc->selectNodes("DirectURLs/DirectURL")) {
        const std::string url = CleanFeatureUrl(node->text());
        // The first element sets the primary URL even when it is empty, which then clears
        // navigation.directurl.
        if (position == 0) {
            primary = url;
        }
        if (!url.empty()) {
            rows += std::string(rows.empty() ? "" : ", ") + "(0, " + feature + ", " + Quoted(url) + ", " +
                    Number(position) + ")";
        }
        // Counted for empty elements too: the list "a", "", "b" is stored as "a" with sequence 0
        // and "b" with sequence 2.
        ++position;
    }
    DbTransaction transaction(db, Utility());
    db->ExecuteQuery("DELETE FROM directurl WHERE type = 0 AND intval1 = " + feature + ";");
    db->ExecuteQuery("UPDATE navigation SET directurl = " + Quoted(primary) + " WHERE featureid = " + feature + ";");
    // An empty list is valid and just removes the URLs; VALUES without a row would be a syntax
    // error.
    if (!rows.empty()) {
        db->ExecuteQuery("INSERT INTO directurl(type, intval1, directurl, sequence) VALUES" + rows + ";");
    }
    transaction.Commit();
}

// ---- record URLs

void DirectURLs::SetFormRecordDirectUrl(long /*formFeatureId*/, long formFieldId, long recordId,
                                        std::string_view prefix, std::string_view value, std::string_view replacement,
                                        bool replaceDotAndQ) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    const std::string url =
        Quoted(CleanDirectUrl(std::string(prefix) + std::string(value), replacement, replaceDotAndQ));
    const long changed = db->ExecuteQuery("UPDATE directurl SET directurl = " + url + " WHERE type = 1 AND intval1 = " +
                                          Number(formFieldId) + " AND intval2 = " + Number(recordId) + ";");
    // Only a count of 0 leads to the insert. A negative count, which marks a failed statement,
    // does not.
    if (changed == 0) {
        db->ExecuteQuery("INSERT INTO directurl(type, intval1, intval2, directurl) VALUES(1, " + Number(formFieldId) +
                         ", " + Number(recordId) + ", " + url + ");");
    }
}

// Builds the URLs of a field for all records of its form in one insert. It only adds rows;
// DeleteFormFieldDirectUrls is the method that removes a field's earlier ones.
void DirectURLs::CreateFormFieldDirectUrls(long formFeatureId, long formFieldId, std::string_view prefix,
                                           std::string_view replacement, bool replaceDotAndQ) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    const std::string column = "field_" + Number(formFieldId);
    // The comparison with '' also leaves out NULL values, as SQL does not count NULL as different
    // from anything.
    auto rs = db->RunQuery("SELECT replyid, " + column + " FROM form_" + Number(formFeatureId) + " WHERE " + column +
                           " <> '';");
    std::string rows;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        const std::string value = Common::GetFieldStr(rs->Fields()[column]);
        // A row with no text would otherwise get a URL made of the prefix alone.
        if (value.empty()) {
            continue;
        }
        rows += std::string(rows.empty() ? "" : ", ") + "(1, " + Number(formFieldId) + ", " +
                Number(platform::CLng(rs->Fields()["replyid"].Value())) + ", " +
                Quoted(CleanDirectUrl(std::string(prefix) + value, replacement, replaceDotAndQ)) + ")";
    }
    if (!rows.empty()) {
        db->ExecuteQuery("INSERT INTO directurl(type, intval1, intval2, directurl) VALUES" + rows + ";");
    }
}

void DirectURLs::DeleteFormFieldDirectUrls(long formFieldId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (db) {
        db->ExecuteQuery("DELETE FROM directurl WHERE type = 1 AND intval1 = " + Number(formFieldId) + ";");
    }
}

void DirectURLs::DeleteFormFieldListDirectUrls(std::string_view formFieldIds) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    const std::string ids = Common::CleanIdList(formFieldIds, "");
    // CleanIdList may leave nothing of the input, and IN() with an empty list is not valid SQL.
    if (db && !ids.empty()) {
        db->ExecuteQuery("DELETE FROM directurl WHERE type = 1 AND intval1 IN(" + ids + ");");
    }
}

// Record ids are matched together with the fields of this form, because another form can have a
// record with the same number.
void DirectURLs::DeleteFormRecordDirectUrls(long formFeatureId, long recordId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    // The fields of the form name its record URLs; without their table there are none to find.
    if (db && SiteHasTable("formfield")) {
        db->ExecuteQuery(
            "DELETE FROM directurl WHERE type = 1 AND intval2 = " + Number(recordId) +
            " AND intval1 IN(SELECT formfieldid FROM formfield WHERE featureid = " + Number(formFeatureId) + ");");
    }
}

// ---- cleaning

std::shared_ptr<platform::RegExp> DirectURLs::GetIllegalCharsRegExp(bool replaceDotAndQ) {
    auto regExp = std::make_shared<platform::RegExp>();
    // The strict set turns "." and "?" into illegal characters as well: with "_" as replacement,
    // "a b.c" becomes "a_b_c", while the lenient set gives "a_b.c".
    regExp->Pattern(replaceDotAndQ ? R"([^\w/=_\*\-])" : R"([^\w\./=_\*\?\-])");
    // Without the global flag only the first illegal character would be replaced. Each one is
    // replaced singly, so two spaces give two replacements.
    regExp->Global(true);
    return regExp;
}

std::string DirectURLs::CleanDirectUrl(std::string_view text, std::string_view replacement, bool replaceDotAndQ) {
    if (text.empty()) {
        return {};
    }
    // The replacement is text, not a replacement pattern: a "$" in it stays as it is.
    return GetIllegalCharsRegExp(replaceDotAndQ)->Replace(text, platform::Replace(replacement, "$", "$$"));
}

} // namespace wq
