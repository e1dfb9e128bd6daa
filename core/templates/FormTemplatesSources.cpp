// The sources of queries: the tables a query may draw from, its output fields with their sources, and the SQL
// table names and column expressions of sources that the query engine writes into its statements.
#include "core/templates/FormTemplates.h"

#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/templates/QueryDefinitionCache.h"
#include "platform/ado/Recordset.h"

#include <string>

namespace wq {

namespace {

// Turns an id into digits, so the ids placed into the SQL texts and table names below come from
// numbers and need no quoting or escaping.
std::string N(long value) {
    return std::to_string(value);
}

// The output fields of a table group with their sources, in one pass over the group's field sources: each source
// row joins the definition of its kind (a form's field and form, a data feed's field and feature, or the form field a
// feed field points at) and keeps the row only when that definition exists, as four joined branches would; DISTINCT
// drops repeated rows as their UNION did. A source read as a form field when its kind is a feed field pointing at one
// (data type 12) is presented as that form's field, with the feed field in proxyfieldid.
constexpr std::string_view kFieldColumns =
    "SELECT DISTINCT ftf.formtemplatefieldid, ftf.featureid, ftf.title, ftf.formatstring, ftf.regexid, ftf.sort, "
    "ftf.total, ftf.groupby, ftf.grandtotal, ftf.showfield, ftf.sequence, ftf.linktype, ftf.linkrel, "
    "ftf.replacedotandq, ftf.outputtype, ftf.urlencode, ftf.linktarget, ftf.linkformtemplatefieldid, ftf.newwindow, "
    "ftf.addalllinkparams, ftf.hovertype, ftf.hoverqueryfieldid, ftf.hovertarget, ftf.hovernewwin, "
    "ftf.hoverallparams, ftf.prefix, ftf.prefixlen, ftf.suffix, ftf.suffixlen, ftf.charreplacement, "
    "ftf.linktitlequeryfieldid, CASE WHEN (SELECT COUNT(*) FROM querytable sub_qt INNER JOIN queryfieldsrc sub_qfs ON "
    "sub_qt.querytableid = sub_qfs.querytableid WHERE sub_qfs.queryfieldid = qfs.queryfieldid AND (sub_qfs.srcfieldid "
    "<> qfs.srcfieldid Or sub_qt.srcid <> qt.srcid Or sub_qt.type <> qt.type OR sub_qfs.subtype <> qfs.subtype ) ) = "
    "0 THEN 1 ELSE 0 END AS validparam, qt.querytableid, "
    "CASE WHEN pf.formfeatureid IS NOT NULL THEN 2 ELSE qt.type END AS querytabletype, "
    "CASE WHEN pf.formfeatureid IS NOT NULL THEN pf.formfeatureid ELSE qt.srcid END AS querytablesrcid, "
    "CASE WHEN pf.formfeatureid IS NOT NULL THEN pff.formfieldid ELSE qfs.srcfieldid END AS srcfieldid, qfs.subtype, "
    "CASE qt.type WHEN 2 THEN 900 WHEN 1 THEN -1 ELSE COALESCE(fe.componentid, 900) END AS srcfieldcomponentid, "
    "CASE qt.type WHEN 2 THEN ff.featureid WHEN 1 THEN -1 ELSE COALESCE(pff.featureid, dff.featureid) END AS "
    "srcfieldfeatureid, "
    "CASE qt.type WHEN 2 THEN ff.prompt WHEN 1 THEN CASE WHEN qfs.srcfieldid = 0 THEN 'Source RecordId' WHEN "
    "qfs.srcfieldid = 1 THEN 'Object RecordId' WHEN qfs.srcfieldid = 4 THEN 'Sequence' ELSE '' END ELSE "
    "COALESCE(pff.prompt, dff.prompt) END AS backuptitle, "
    "COALESCE(ff.type, pff.type, '') AS formfieldtype, "
    "COALESCE(ff.targetformfeatureid, pff.targetformfeatureid, 0) AS targetformfeatureid, "
    "COALESCE(ff.targetformquantityfieldid, pff.targetformquantityfieldid, 0) AS targetformquantityfieldid, "
    "COALESCE(ff.multiplesaleviewoption, pff.multiplesaleviewoption, 0) AS multiplesaleviewoption, "
    "COALESCE(f.securefiles, pf.securefiles, 0) AS storesecurely, "
    "CASE WHEN fe.featureid IS NOT NULL THEN dff.fieldtype ELSE -1 END AS datafeedfieldtype, "
    "CASE WHEN fe.featureid IS NOT NULL THEN dff.datatype ELSE -1 END AS datafeeddatatype, "
    "COALESCE(ff.directurlfeatureid, pff.directurlfeatureid, 0) AS directurlfeatureid, "
    "COALESCE(ff.directurlprefix, pff.directurlprefix, '') AS directurlprefix, "
    "COALESCE(ff.targetqueryfeatureid, pff.targetqueryfeatureid, 0) AS targetqueryfeatureid, "
    "COALESCE(ff.targetqueryvaluefieldid, pff.targetqueryvaluefieldid, 0) AS targetqueryvaluefieldid, "
    "COALESCE(ff.targetquerytextfieldid, pff.targetquerytextfieldid, 0) AS targetquerytextfieldid, "
    "CASE WHEN pf.formfeatureid IS NOT NULL THEN dff.fieldid ELSE 0 END AS proxyfieldid ";
// The test on qt.type sits in the join conditions because srcfieldid means something different per
// kind: 5 may be both a form field and a feed field, and only the definition of the row's own kind
// may join. Data type 12 splits feed fields further: such a field joins pff and pf through its
// pointer and leaves fe null, any other joins fe and leaves pff and pf null. The column
// expressions rely on this, testing pf or fe for null to pick a branch.
constexpr std::string_view kFieldSources =
    "FROM querytable qt INNER JOIN queryfieldsrc qfs ON qt.querytableid = qfs.querytableid INNER JOIN "
    "formtemplatefield ftf ON qfs.queryfieldid = ftf.formtemplatefieldid "
    "LEFT JOIN formfield ff ON qt.type = 2 AND qfs.srcfieldid = ff.formfieldid "
    "LEFT JOIN form f ON ff.featureid = f.formfeatureid "
    "LEFT JOIN datafeedfield dff ON qt.type = 0 AND qfs.srcfieldid = dff.fieldid "
    "LEFT JOIN feature fe ON dff.datatype <> 12 AND dff.featureid = fe.featureid "
    "LEFT JOIN formfield pff ON dff.datatype = 12 AND dff.pointer = pff.formfieldid "
    "LEFT JOIN form pf ON pff.featureid = pf.formfeatureid ";
// A source row counts when the definition of its kind was found.
constexpr std::string_view kFieldSourceFound =
    "(f.formfeatureid IS NOT NULL OR qt.type = 1 OR fe.featureid IS NOT NULL OR pf.formfeatureid IS NOT NULL) ";

} // namespace

// Lists what can be picked as a source, as name, type and srcid. What srcid holds depends on the
// type: a feature id for types 0 and 2, but the id of the linking form field for type 1. The
// statement goes straight to the site database and not through QueryDefinitionCache.
std::shared_ptr<platform::Recordset> FormTemplates::GetSrcTableRs(long user) {
    (void)user;
    // The first branch leaves out component 900 so that a form appears only in the second one, as
    // type 2. The third builds its name from three parts: a form Orders with a field Item that
    // targets Products gives "Orders.Item_Products". A link field whose target feature does not
    // exist is dropped by the inner join. The third branch needs no column aliases, since a UNION
    // takes its names from the first SELECT, and ORDER BY sorts the combined rows.
    return Utility()->SiteDB()->RunQuery(
        "SELECT f.featurename AS name, 0 AS type, f.featureid AS srcid FROM feature f INNER JOIN "
        "wq_wendquill.componenttype ct ON f.componentid = ct.componentid WHERE ct.componenttype = 2 AND f.componentid "
        "<> 900 UNION SELECT f.featurename AS name, 2 AS type, f.featureid AS srcid FROM feature f WHERE f.componentid "
        "= 900 UNION SELECT CONCAT(f.featurename, '.', ff.prompt, '_', tf.featurename), 1, ff.formfieldid FROM feature "
        "f INNER JOIN formfield ff ON f.featureid = ff.featureid INNER JOIN feature tf ON ff.targetformfeatureid = "
        "tf.featureid WHERE ff.type IN('multiformlink', 'productfamily') ORDER BY name;");
}

// Read through the definition cache, which finds entries by statement text, so the same query id
// reaches the same kept rows until they go stale. A changed wording here would simply start a new
// entry.
std::shared_ptr<platform::Recordset> FormTemplates::GetTableGroupRs(long queryId) {
    return QueryDefinitionCache::Instance().Read(
        *Utility(), "SELECT * FROM querytablegroup WHERE queryid = " + N(queryId) + " ORDER BY sequence;");
}

// Builds the statement for the fields of one table group, or for a single field of it when
// queryFieldId is above 0. With group 7 and field 0 the conditions read "qt.tablegroupid = 7 AND
// (...)"; with field 15, "ftf.formtemplatefieldid = 15 AND" comes between them.
std::string FormTemplates::GetFieldWithSrcSql(long tableGroupId, long queryFieldId) {
    // Read for every output page: made in one piece.
    std::string sql;
    // The extra 120 characters hold the literals added below and two ids of up to 20 characters,
    // about 100 in the longest case, so the appends need no second allocation.
    sql.reserve(kFieldColumns.size() + kFieldSources.size() + kFieldSourceFound.size() + 120);
    // The constant pieces end with a space, which is what keeps the keywords apart once they are
    // joined; a new piece has to do the same.
    sql.append(kFieldColumns).append(kFieldSources).append("WHERE qt.tablegroupid = ").append(N(tableGroupId));
    sql.append(" AND ");
    if (queryFieldId > 0) {
        sql.append("ftf.formtemplatefieldid = ").append(N(queryFieldId)).append(" AND ");
    }
    // The found condition is a chain of ORs and depends on its own parentheses to combine with the
    // conditions before it. Only the whole group is sorted. A single field can still give several
    // rows, one per distinct source, and their order is then left to the server.
    sql.append(kFieldSourceFound).append(queryFieldId > 0 ? ";" : "ORDER BY sequence;");
    return sql;
}

// Equal arguments produce equal text, and therefore the same cache entry. The whole group and a
// single field of it are separate entries.
std::shared_ptr<platform::Recordset> FormTemplates::GetFieldWithSrcRs(long tableGroupId, long queryFieldId) {
    return QueryDefinitionCache::Instance().Read(*Utility(), GetFieldWithSrcSql(tableGroupId, queryFieldId));
}

// Names the table that holds a source's records, or gives an empty string when there is none,
// which callers have to check before building a FROM clause. Form 42 gives "form_42", while links
// of whatever form share one table. componentId matters only for data feeds, and srcId only for
// forms and external lookups.
std::string FormTemplates::GetSrcTableName(long tableType, long componentId, long srcId) {
    if (tableType == QuerySrcTableTypeForm) {
        return "form_" + N(srcId);
    }
    if (tableType == QuerySrcTableTypeFormLink) {
        return "formlink";
    }
    if (tableType != QuerySrcTableTypeDataFeed) {
        return {};
    }
    // Several components may share a table: order items and cart items both read orderitem. The
    // account tables carry a wq_wendquill qualifier because they are named outside the site's own
    // database, as componenttype is in GetSrcTableRs.
    switch (componentId) {
    case UserDataFeedComponent:
        return "security";
    case OrderItemDataFeedComponent:
    case CartItemDataFeedComponent:
        return "orderitem";
    case OrderDataFeedComponent:
        return "customerorder";
    case OrderChargeDataFeedComponent:
        return "ordercharge";
    case OrderPaymentDataFeedComponent:
        return "orderpayment";
    case SearchLogDataFeedComponent:
        return "searchlog";
    case MembershipDataFeedComponent:
        return "usergroup";
    case CartDataFeedComponent:
        return "basket";
    case AccountDataFeedComponent:
        return "wq_wendquill.account";
    case ExternalLookupFeedComponent: {
        // An external lookup has no table of its own but names a form in its feature's settings: a
        // setting of 57 gives "form_57", and 0 or less means no table. The setting is copied into
        // a local before the feature is shut down.
        auto feature = Utility()->Features()->GetFeature(srcId);
        const long table = feature->GetStandardLongSetting(FeatureSetttingTypeTargetTable);
        feature->ShutDown();
        return table > 0 ? "form_" + N(table) : std::string();
    }
    case ReferalDataFeedComponent:
        return "referal";
    case AccountPaymentDataFeedComponent:
        return "wq_wendquill.accountpayment";
    case AccountInvoiceDataFeedComponent:
        return "wq_wendquill.accountinvoice";
    default:
        return {};
    }
}

// Answers for user fields first and leaves the rest to GetFormSrcFieldSql. The order matters for a
// form's username field: here it gives User.userid, whereas the other method, called directly,
// gives the userid column of the form's own table.
std::string FormTemplates::GetSrcFieldSql(long componentId, long featureId, long fieldId, std::string_view fieldType,
                                          long dataFeedFieldType, long dataFeedDataType, bool pattern) {
    if (componentId == FormComponent && (fieldType == "username" || fieldType == "updatedby")) {
        // The pattern is a regular expression for recognising a column in text, not SQL to run: it
        // matches form_12.userid as well as User.userid. Its dots are escaped so that they match
        // only a dot.
        return pattern ? R"((?:form_\d+\.userid|User\.userid))" : "User.userid";
    }
    if (componentId != FormComponent && dataFeedFieldType == 3) {
        return R"((?:form_\d+\.userid|User\.userid))";
    }
    return GetFormSrcFieldSql(componentId, featureId, fieldId, fieldType, dataFeedFieldType, dataFeedDataType);
}

// Gives the expression under which a source field is known in the engine's statements, or an empty
// string when the field has none.
std::string FormTemplates::GetFormSrcFieldSql(long componentId, long featureId, long fieldId,
                                              std::string_view fieldType, long dataFeedFieldType,
                                              long dataFeedDataType) {
    (void)dataFeedFieldType;
    // This branch returns in every case, so a form field never reaches the feed table below. Some
    // kinds give a column qualified by the form's table, others a short name made from ids.
    if (componentId == FormComponent) {
        const std::string form = N(featureId);
        if (fieldType == "recordid") {
            return "form_" + form + ".replyids";
        }
        if (fieldType == "username") {
            return "form_" + form + ".userid";
        }
        if (fieldType == "viewhash") {
            return "form_" + form + ".vc";
        }
        if (fieldType == "edithash") {
            return "form_" + form + ".ec";
        }
        // For form 12 this gives "f12cr", and an update time "f12up". The form id keeps the names
        // of two forms in one statement apart.
        if (fieldType == "created") {
            return "f" + form + "cr";
        }
        if (fieldType == "updated") {
            return "f" + form + "up";
        }
        // These kinds can occur several times in one form, so the field id joins the name: field
        // 34 of form 12 gives "f12f34".
        if (fieldType == "ddloption" || fieldType == "radiooption" || fieldType == "date") {
            return "f" + form + "f" + N(fieldId);
        }
        return {};
    }
    struct Placeholder {
        long component, dataType;
        const char* sql;
    };
    // Looked up by component and data type together, since neither is enough alone: a cart item
    // gives qp2 for data type 1 and qp0 for 7. The pairs are distinct, so the order of rows has no
    // effect; a second row for an existing pair would never be reached.
    static constexpr Placeholder kPlaceholders[] = {
        {UserDataFeedComponent, 0, "User.userid"},   {UserDataFeedComponent, 17, "qp4"},
        {OrderItemDataFeedComponent, 1, "qp0"},      {OrderDataFeedComponent, 0, "qp0"},
        {OrderDataFeedComponent, 30, "qp4"},         {OrderChargeDataFeedComponent, 0, "qp0"},
        {OrderPaymentDataFeedComponent, 0, "qp0"},   {SearchLogDataFeedComponent, 11, "qp1"},
        {CartDataFeedComponent, 0, "qp2"},           {CartItemDataFeedComponent, 1, "qp2"},
        {CartItemDataFeedComponent, 7, "qp0"},       {AccountDataFeedComponent, 3, "qp5"},
        {ReferalDataFeedComponent, 0, "qp4"},        {AccountPaymentDataFeedComponent, 0, "qp6"},
        {AccountPaymentDataFeedComponent, 1, "qp5"}, {AccountPaymentDataFeedComponent, 2, "qp0"},
        {AccountInvoiceDataFeedComponent, 0, "qp7"}, {AccountInvoiceDataFeedComponent, 1, "qp5"},
    };
    for (const Placeholder& p : kPlaceholders) {
        if (p.component == componentId && p.dataType == dataFeedDataType) {
            return p.sql;
        }
    }
    // Feeds without a row end here, even ones that have a table name, such as memberships.
    return {};
}

} // namespace wq
