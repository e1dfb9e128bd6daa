// The sources of queries: the tables a query may draw from, its output fields with their sources, and the SQL
// table names and column expressions of sources that the query engine writes into its statements.
#include "core/templates/FormTemplates.h"

#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Recordset.h"

#include <string>

namespace wq {

namespace {

std::string N(long value) {
    return std::to_string(value);
}

// The data feed components whose tables and parameters the sources name.
enum DataFeedComponentEnum : long {
    UserDataFeedComponent = 2500,
    OrderChargeDataFeedComponent = 3500,
    OrderPaymentDataFeedComponent = 4000,
    SearchLogDataFeedComponent = 4200,
    MembershipDataFeedComponent = 4400,
    AccountDataFeedComponent = 4900,
    AccountPaymentDataFeedComponent = 5200,
    AccountInvoiceDataFeedComponent = 5300,
};

// The head every branch of GetFieldWithSrcRs shares: the output field's columns and whether every source of the
// query field is the same source field.
constexpr std::string_view kFieldHead =
    "SELECT ftf.formtemplatefieldid, ftf.featureid, ftf.title, ftf.formatstring, ftf.regexid, ftf.sort, ftf.total, "
    "ftf.groupby, ftf.grandtotal, ftf.showfield, ftf.sequence, ftf.linktype, ftf.linkrel, ftf.replacedotandq, "
    "ftf.outputtype, ftf.urlencode, ftf.linktarget, ftf.linkformtemplatefieldid, ftf.newwindow, "
    "ftf.addalllinkparams, ftf.hovertype, ftf.hoverqueryfieldid, ftf.hovertarget, ftf.hovernewwin, "
    "ftf.hoverallparams, ftf.prefix, ftf.prefixlen, ftf.suffix, ftf.suffixlen, ftf.charreplacement, "
    "ftf.linktitlequeryfieldid, CASE WHEN (SELECT COUNT(*) FROM querytable sub_qt INNER JOIN queryfieldsrc sub_qfs ON "
    "sub_qt.querytableid = sub_qfs.querytableid WHERE sub_qfs.queryfieldid = qfs.queryfieldid AND (sub_qfs.srcfieldid "
    "<> qfs.srcfieldid Or sub_qt.srcid <> qt.srcid Or sub_qt.type <> qt.type OR sub_qfs.subtype <> qfs.subtype ) ) = "
    "0 THEN 1 ELSE 0 END ";
constexpr std::string_view kSourcePart = ", qt.querytableid, qt.type AS querytabletype, qt.srcid AS querytablesrcid, "
                                         "qfs.srcfieldid, qfs.subtype";
constexpr std::string_view kProxySourcePart =
    ", qt.querytableid, 2, f.formfeatureid AS querytablesrcid, ff.formfieldid, qfs.subtype";
constexpr std::string_view kCommonJoin = "FROM querytable qt INNER JOIN queryfieldsrc qfs ON qt.querytableid = "
                                         "qfs.querytableid INNER JOIN formtemplatefield ftf ON qfs.queryfieldid = "
                                         "ftf.formtemplatefieldid ";

struct Branch {
    std::string_view sourcePart, columns, joins, test;
};

constexpr Branch kBranches[] = {
    // forms
    {kSourcePart,
     "900 AS srcfieldcomponentid, ff.featureid AS srcfieldfeatureid, ff.prompt AS backuptitle, ff.type AS "
     "formfieldtype, ff.targetformfeatureid, ff.targetformquantityfieldid, ff.multiplesaleviewoption, f.securefiles AS "
     "storesecurely, -1 AS datafeedfieldtype, -1 AS datafeeddatatype, ff.directurlfeatureid, ff.directurlprefix, "
     "ff.targetqueryfeatureid, ff.targetqueryvaluefieldid, ff.targetquerytextfieldid, 0 AS proxyfieldid ",
     "INNER JOIN formfield ff ON qfs.srcfieldid = ff.formfieldid INNER JOIN form f ON ff.featureid = f.formfeatureid ",
     "qt.type = 2 "},
    // form links: their source fields are the fixed ids 0, 1 and 4
    {kSourcePart,
     "-1, -1, CASE WHEN qfs.srcfieldid = 0 THEN 'Source RecordId' WHEN qfs.srcfieldid = 1 THEN 'Object RecordId' WHEN "
     "qfs.srcfieldid = 4 THEN 'Sequence' ELSE '' END, '', 0, 0, 0, 0, -1, -1, 0, '', 0, 0, 0, 0 ",
     "", "qt.type = 1 "},
    // data feeds
    {kSourcePart,
     "f.componentid, dff.featureid, dff.prompt, '', 0, 0, 0, 0, dff.fieldtype, dff.datatype, 0, '', 0, 0, "
     "0, 0 ",
     "INNER JOIN datafeedfield dff ON qfs.srcfieldid = dff.fieldid INNER JOIN feature f ON dff.featureid = "
     "f.featureid ",
     "qt.type = 0 AND dff.datatype <> 12 "},
    // data feed fields that point at a form field: presented as that form's field
    {kProxySourcePart,
     "900, ff.featureid, ff.prompt, ff.type, ff.targetformfeatureid, ff.targetformquantityfieldid, "
     "ff.multiplesaleviewoption, f.securefiles, -1, -1, ff.directurlfeatureid, ff.directurlprefix, "
     "ff.targetqueryfeatureid, ff.targetqueryvaluefieldid, ff.targetquerytextfieldid, dff.fieldid ",
     "INNER JOIN datafeedfield dff ON qfs.srcfieldid = dff.fieldid INNER JOIN formfield ff ON dff.pointer = "
     "ff.formfieldid INNER JOIN form f ON ff.featureid = f.formfeatureid ",
     "qt.type = 0 AND dff.datatype = 12 "},
};

} // namespace

std::shared_ptr<platform::Recordset> FormTemplates::GetSrcTableRs(long user) {
    (void)user;
    return Utility()->SiteDB()->RunQuery(
        "SELECT f.featurename AS name, 0 AS type, f.featureid AS srcid FROM feature f INNER JOIN "
        "wq_wendquill.componenttype ct ON f.componentid = ct.componentid WHERE ct.componenttype = 2 AND f.componentid "
        "<> 900 UNION SELECT f.featurename AS name, 2 AS type, f.featureid AS srcid FROM feature f WHERE f.componentid "
        "= 900 UNION SELECT CONCAT(f.featurename, '.', ff.prompt, '_', tf.featurename), 1, ff.formfieldid FROM feature "
        "f INNER JOIN formfield ff ON f.featureid = ff.featureid INNER JOIN feature tf ON ff.targetformfeatureid = "
        "tf.featureid WHERE ff.type IN('multiformlink', 'productfamily') ORDER BY name;");
}

std::shared_ptr<platform::Recordset> FormTemplates::GetTableGroupRs(long queryId) {
    return Utility()->SiteDB()->RunQuery("SELECT * FROM querytablegroup WHERE queryid = " + N(queryId) +
                                         " ORDER BY sequence;");
}

std::string FormTemplates::GetFieldWithSrcSql(long tableGroupId, long queryFieldId) {
    std::string condition = "WHERE qt.tablegroupid = " + N(tableGroupId) + " AND ";
    if (queryFieldId > 0) {
        condition += "ftf.formtemplatefieldid = " + N(queryFieldId) + " AND ";
    }
    std::string sql;
    bool first = true;
    for (const Branch& branch : kBranches) {
        if (!first) {
            sql += "UNION ";
        }
        sql += std::string(kFieldHead) + (first ? " AS validparam" : "") + std::string(branch.sourcePart) + ", " +
               std::string(branch.columns) + std::string(kCommonJoin) + std::string(branch.joins) + condition +
               std::string(branch.test);
        first = false;
    }
    return sql + (queryFieldId > 0 ? ";" : "ORDER BY sequence;");
}

std::shared_ptr<platform::Recordset> FormTemplates::GetFieldWithSrcRs(long tableGroupId, long queryFieldId) {
    return Utility()->SiteDB()->RunQuery(GetFieldWithSrcSql(tableGroupId, queryFieldId));
}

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

std::string FormTemplates::GetSrcFieldSql(long componentId, long featureId, long fieldId, std::string_view fieldType,
                                          long dataFeedFieldType, long dataFeedDataType, bool pattern) {
    if (componentId == FormComponent && (fieldType == "username" || fieldType == "updatedby")) {
        return pattern ? R"((?:form_\d+\.userid|User\.userid))" : "User.userid";
    }
    if (componentId != FormComponent && dataFeedFieldType == 3) {
        return R"((?:form_\d+\.userid|User\.userid))";
    }
    return GetFormSrcFieldSql(componentId, featureId, fieldId, fieldType, dataFeedFieldType, dataFeedDataType);
}

std::string FormTemplates::GetFormSrcFieldSql(long componentId, long featureId, long fieldId,
                                              std::string_view fieldType, long dataFeedFieldType,
                                              long dataFeedDataType) {
    (void)dataFeedFieldType;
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
        if (fieldType == "created") {
            return "f" + form + "cr";
        }
        if (fieldType == "updated") {
            return "f" + form + "up";
        }
        if (fieldType == "ddloption" || fieldType == "radiooption" || fieldType == "date") {
            return "f" + form + "f" + N(fieldId);
        }
        return {};
    }
    struct Placeholder {
        long component, dataType;
        const char* sql;
    };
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
    return {};
}

} // namespace wq
