// The site-data migrations of thresholds 1.0057 to 1.0281, split as the first half's are into
// definitions and file work outside the step's transaction and row work inside it.

#include "core/common/Common.h"
#include "core/common/Utilities.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/sites/ISiteFeature.h"
#include "core/styles/style.h"
#include "core/templates/FormTemplates.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Date.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/CompiledPattern.h"
#include "update/SiteData.h"

#include <string>
#include <vector>

namespace wq::update {

namespace {

// Every error thrown from these steps carries this text as its source.
constexpr std::string_view kSource = "wqUpdate.Update";
using M = TemplateManager;

// The result is nothing but digits and perhaps a minus sign, so the steps can splice it into SQL
// text without quoting or escaping it.
std::string Str(long n) {
    return std::to_string(n);
}

// Throws when the schema has no utility object or that object has shut down. Callers put it
// straight after a call whose outcome they cannot see otherwise, so that a step stops there and
// does not go on writing rows with a dead utility object.
void RequireLive(Schema& schema, std::string_view what) {
    if (!schema.Utility() || schema.Utility()->IsShutDown()) {
        throw Error(ErrorNumber::InvalidProcedureCall, std::string(kSource), std::string(what) + " failed.");
    }
}

// Turns a null utility or a null style manager into an error, so callers can chain DestroyCache
// directly. The reference returned keeps nothing alive; the steps use it within a single
// expression and do not store it.
style& StyleOf(Schema& schema) {
    auto s = schema.Utility() ? schema.Utility()->Style() : nullptr;
    if (!s) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kSource), "No style manager is available.");
    }
    return *s;
}

// Template refreshes and text entries, in the order given.
struct Refresh {
    M manager;
    long componentId;
};
void RefreshAll(Schema& schema, long siteId, std::initializer_list<Refresh> refreshes) {
    for (const Refresh& r : refreshes) {
        RefreshTemplates(schema, siteId, r.manager, r.componentId);
    }
}

void Step1_0057(Schema& s, long id) {
    RefreshAll(s, id, {{M::Settings, 900}, {M::Settings, 3600}});
}
void Step1_0058(Schema& s, long id) {
    RefreshAll(s, id, {{M::Settings, 1200}});
}

// Gives the style tags of layout zones an owner. The zone number is cut from the end of the tag's
// name, the zone's lowest elementid is looked up, and that id becomes the tag's subownerid. Tags
// of a zone with no layoutzone row are deleted. The query reads just the tags with subownerid 0,
// so a tag that already has an owner is not handled again.
void LayoutTags(Schema& schema, long siteId) {
    SiteDatabase site(schema, siteId);
    // Group 2 is the zone number. ".LOnavlinkselected12 A:hover" gives 12. In ".LOheading15" the 1
    // belongs to "heading1", so the zone is 5, and ".LOheading1" does not match at all because no
    // digit is left for the zone.
    static const platform::CompiledPattern a("(^\\.LO(?:navlink|heading(?:1|2))(?:selected)?(\\d+)(?: A)?)(?::hover)?$",
                                             platform::CompiledPattern::IgnoreCase);
    // The divider and zone names have no selected, anchor or hover forms, so the number must end
    // the name: ".LOnavdivider7" gives 7. Unlike the pattern above, this one is sensitive to case.
    static const platform::CompiledPattern b("^\\.LO(?:zone|navdivider)(\\d+)$", 0);
    std::vector<std::pair<long, std::string>> tags;
    // The rows are copied into a vector first, because the loop below updates, copies and deletes
    // rows of the same table. Tags copied on the way are therefore not visited. The unescaped dot
    // in the SQL expression matches any character, so this query may read too much; the two
    // patterns above make the final choice.
    ForEachRow(
        schema.Query(site.Sql("SELECT tagid, name FROM wq_<siteid>.tag WHERE name REGEXP "
                              "'^.LO(heading(1|2)|navlink|navdivider|zone)' AND subownerid = 0 ORDER BY name, "
                              "tagid;")),
        [&](platform::Fields& f) { tags.emplace_back(platform::CLng(f["tagid"].Value()), FieldText(f["name"])); });
    long lastZone = 0;
    long element = 0;
    for (const auto& [tagId, name] : tags) {
        long zone = 0;
        if (const auto m = FirstMatch(a, name)) {
            // Nine digits give at most 999999999, which fits even a 32-bit long, so std::stol
            // cannot overflow. A longer number becomes 0 and the tag is skipped below.
            zone = m->Group(2).size() <= 9 ? std::stol(m->Group(2)) : 0;
        } else if (const auto n = FirstMatch(b, name)) {
            zone = n->Group(1).size() <= 9 ? std::stol(n->Group(1)) : 0;
        }
        // Zero stands both for a name that neither pattern matches and for an unusable number.
        // Such a tag stays untouched: it is neither given an owner nor deleted.
        if (zone <= 0) {
            continue;
        }
        // The element found is kept while consecutive tags name the same zone. The list is sorted
        // by name and not by zone, so a zone can come up again later, which costs one more query
        // but gives the same element.
        if (zone != lastZone) {
            // The reset matters: if the zone has no layoutzone row, the callback does not run, and
            // the element of the previous zone would otherwise be given to this zone's tags.
            element = 0;
            ForEachRow(schema.Query(site.Sql("SELECT elementid FROM wq_<siteid>.layoutzone WHERE zoneid = " +
                                             Str(zone) + " ORDER BY elementid LIMIT 1;")),
                       [&](platform::Fields& f) { element = platform::CLng(f["elementid"].Value()); });
        }
        if (element != 0) {
            // The owner is set before the copy is made, so the row that CopyTagWithAttributes
            // starts from already has its subownerid.
            site.Run("UPDATE wq_<siteid>.tag SET subownerid = " + Str(element) + " WHERE tagid = " + Str(tagId) + ";");
            if (name.find("navlink") != std::string::npos) {
                // The copy differs in name by one word: ".LOnavlink12 A" is copied as ".LOchild12
                // A", and below ".LOnavdivider12" as ".LOnavchilddivider12". Heading and zone tags
                // get an owner but no copy.
                CopyTagWithAttributes(schema, siteId, tagId, platform::Replace(name, "navlink", "child"));
            } else if (name.find("navdivider") != std::string::npos) {
                CopyTagWithAttributes(schema, siteId, tagId, platform::Replace(name, "navdivider", "navchilddivider"));
            }
        } else {
            // The zone has no element, so the tag has nothing to belong to. Its attributes go with
            // it, as they are tied to it by tagid alone and would otherwise be left behind.
            site.Run("DELETE FROM wq_<siteid>.tag WHERE tagid = " + Str(tagId) + ";");
            site.Run("DELETE FROM wq_<siteid>.attribute WHERE tagid = " + Str(tagId) + ";");
        }
        lastZone = zone;
    }
    RefreshTemplates(schema, siteId, M::Style, 300);
}

void Step1_0062(Schema& s, long id) {
    UpdateTextEntries(s, id, 3900);
}
// Despite its name this is the file half of its step: the table at the end puts it in the slot
// that runs outside the transaction. It works on files by site id and needs no schema.
void Step1_0063(Schema&, long id) {
    CopySiteTemplateFiles(id, "EmailTest");
}

// Deletes the caches of one type that belong to a template (templateid above 0), together with
// their featurecache rows. Callers must clear the features' own references to these caches
// themselves, as the steps for 1.0066 and 1.0082 do.
void DropCaches(Schema& schema, long siteId, long type) {
    SiteDatabase site(schema, siteId);
    auto databases = schema.Utility() ? schema.Utility()->DataBases() : nullptr;
    if (!databases) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kSource), "No databases object is available.");
    }
    // The ids are read before anything is deleted, because both deletes need them: once the cache
    // rows are gone, the featurecache rows could no longer be found by type and templateid.
    const std::string list = databases->GetCommaSeparatedListFromQuery(
        site.Sql("SELECT cacheid FROM wq_<siteid>.cache WHERE type = " + Str(type) + " AND templateid > 0;"),
        "cacheid");
    // Checked before the list is looked at, so that an empty list left by a shutdown is not taken
    // to mean that there are no caches to delete.
    RequireLive(schema, "Reading the caches");
    // With no ids the statements would end in "IN()", which MySQL rejects as a syntax error.
    if (!list.empty()) {
        const std::string ids = Common::CleanIdList(list, "0");
        site.Run("DELETE FROM wq_<siteid>.cache WHERE cacheid IN(" + ids + ");");
        site.Run("DELETE FROM wq_<siteid>.featurecache WHERE cacheid IN(" + ids + ");");
    }
}

void Step1_0066(Schema& s, long id) {
    DropCaches(s, id, 2);
    // Follows the deletion so that no feature keeps the id of a deleted cache. It clears the id in
    // every feature that has one, not just in those whose cache was of type 2.
    SiteDatabase(s, id).Run("UPDATE wq_<siteid>.feature SET permissioncacheid = 0 WHERE permissioncacheid > 0;");
}

void Step1_0068(Schema& s, long id) {
    SiteDatabase site(s, id);
    // The table need not exist in every site database. Without this test the update would fail and
    // take the step down with it; the later steps guard their tables in the same way.
    if (site.Has("formtemplateviewfield")) {
        // Flags in these tables are stored as -1 for true and 0 for false, so the value is -1 and
        // not 1. CreateSaleViewFieldEmbed reads this column later and treats any value other than
        // 0 as true.
        site.Run("UPDATE wq_<siteid>.formtemplateviewfield SET hideitemifnooptions = -1 WHERE "
                 "formtemplateviewfieldtype IN(6, 7);");
    }
    RefreshAll(s, id, {{M::Settings, 100}});
}

void Step1_0069(Schema& s, long id) {
    RefreshAll(s, id, {{M::Permissions, 1900}, {M::Settings, 1000}, {M::Style, 1000}});
    SiteDatabase site(s, id);
    if (site.Has("event")) {
        site.Run("UPDATE wq_<siteid>.event SET name = 'Order Completion' WHERE name = 'Order Payment';");
    }
    // Both tables are needed, since the payments decide and the orders are changed. One payment
    // with live = 0 is enough to mark its order as not live; several for the same order just
    // repeat the same update.
    if (site.Has("customerorder") && site.Has("orderpayment")) {
        for (const long order :
             Ids(s, site.Sql("SELECT orderid FROM wq_<siteid>.orderpayment WHERE live = 0 ORDER BY orderid;"),
                 "orderid")) {
            site.Run("UPDATE wq_<siteid>.customerorder SET live = 0 WHERE orderid = " + Str(order) + ";");
        }
    }
}

void Files1_0071(Schema& s, long id) {
    CopyComponentTemplateFiles(s, id, 1000, true);
}
void Step1_0071(Schema& s, long id) {
    RefreshAll(s, id, {{M::Settings, 1000}});
}

void Step1_0072(Schema& s, long id) {
    // The steps here place tags by cssorder: 50 for ".LOpage", 500 for names containing "basefont"
    // and 550 for the basket links. Sorted by that column, they follow one another in this order.
    SiteDatabase(s, id).Run("UPDATE wq_<siteid>.tag SET cssorder = 500 WHERE name LIKE '%basefont%';");
    RefreshAll(s, id,
               {{M::Settings, 900},
                {M::Permissions, 900},
                {M::Style, 900},
                {M::Settings, 3700},
                {M::Permissions, 3700},
                {M::Style, 3700},
                {M::Permissions, 800},
                {M::Style, 800}});
    for (const long component : GetStandardComponentIds()) {
        RefreshTemplates(s, id, M::Style, component);
    }
}

// The indexes are made here and not in a row step because MySQL commits implicitly when an index
// is created. Inside the step's transaction that would also commit the rows changed so far and
// leave them beyond a rollback.
void Files1_0074(Schema& s, long id) {
    CopyComponentTemplateFiles(s, id, 1450, true);
    CopySiteTemplateFiles(id, "ServerManager");
    SiteDatabase site(s, id);
    site.Index("tag", "cssid_idx", "cssid");
    site.Index("tag", "templateid_idx", "templateid");
    site.Index("tag", "overrideid_idx", "overrideid");
    site.Index("attribute", "tagid_idx", "tagid");
}

// Stands in the step table twice, for thresholds 1.0078 and 1.008, so a change here affects both.
void Step1_0078(Schema& s, long id) {
    RefreshAll(s, id, {{M::Settings, 1000}});
}

// Splits one country setting into two. A DefaultCountryId of 5 in an override of component 1000
// gives a DefaultBillingCountryId and a DefaultShippingCountryId of 5 with the same overrideid and
// type, and the source row stays. The insert does not look for rows already there, so it relies on
// the step running once per site.
void Step1_0081(Schema& s, long id) {
    SiteDatabase site(s, id);
    for (const char* name : {"DefaultBillingCountryId", "DefaultShippingCountryId"}) {
        site.Run(std::string("INSERT INTO wq_<siteid>.setting(overrideid, name, type, integer_value) SELECT "
                             "s.overrideid, '") +
                 name +
                 "', s.type, s.integer_value FROM wq_<siteid>.setting s INNER JOIN wq_<siteid>.override o ON "
                 "s.overrideid = o.overrideid WHERE s.name = 'DefaultCountryId' AND o.componentid = 1000;");
    }
    RefreshAll(s, id, {{M::Settings, 1000}});
}

void Step1_0082(Schema& s, long id) {
    DropCaches(s, id, 0);
    SiteDatabase site(s, id);
    // Clears the style cache id in the features after the caches of type 0 are deleted, for the
    // same reason as in the step for 1.0066: no feature may point at a cache row that is gone.
    site.Run("UPDATE wq_<siteid>.feature SET stylecacheid = 0 WHERE stylecacheid > 0;");
    site.Run("UPDATE wq_<siteid>.tag SET cssorder = 50 WHERE name = '.LOpage';");
}

void Step1_0086(Schema& s, long id) {
    RefreshAll(s, id, {{M::Style, 1000}, {M::Settings, 1000}, {M::Style, 4300}});
    UpdateTextEntries(s, id, 4300);
}

void Files1_0087(Schema& s, long id) {
    CopyComponentTemplateFiles(s, id, 1000, true);
}
void Step1_0087(Schema& s, long id) {
    RefreshAll(s, id, {{M::Settings, 1000}});
    UpdateTextEntries(s, id, 1000);
}

void Step1_0089(Schema& s, long id) {
    SiteDatabase site(s, id);
    if (site.Has("event")) {
        // Rows are found by their old name, so an event renamed earlier or given another name by
        // the site is left alone, and a second run finds nothing.
        site.Run("UPDATE wq_<siteid>.event SET name='Record Change' WHERE name='Form Record Change';");
    }
}

void Step1_009(Schema& s, long id) {
    UpdateTextEntries(s, id, 3100);
}

void Files1_0091(Schema& s, long id) {
    CopyComponentTemplateFiles(s, id, 900, true);
}
// Copies the FormFeatureId setting of each feature of component 3700 into the standard long
// setting of type FeatureSetttingTypeTargetTable. The old setting is read but not removed.
void Step1_0091(Schema& s, long id) {
    auto features = s.Utility() ? s.Utility()->Features() : nullptr;
    if (!features) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kSource), "No features manager is available.");
    }
    for (const long featureId : FeaturesOfComponent(s, id, 3700)) {
        // A feature that cannot be read stops the whole step with an error. Skipping it would let
        // the step finish with that feature's setting not carried over.
        auto feature = features->GetFeature_WithSiteId(id, featureId);
        if (!feature) {
            throw Error(ErrorNumber::InvalidProcedureCall, std::string(kSource),
                        "Feature " + Str(featureId) + " could not be read.");
        }
        // A missing or non-numeric setting falls back to 0. Such a feature gets no new setting,
        // because 0 and negative numbers are not taken as feature ids.
        const long value = ToLongOr(feature->GetSetting("FormFeatureId"), 0);
        if (value > 0) {
            feature->SetStandardLongSetting(FeatureSetttingTypeTargetTable, value);
        }
        // The feature is shut down whether or not a setting was written, and the check after it
        // stops the loop before the next feature is opened on a dead utility object.
        feature->ShutDown();
        RequireLive(s, "A form data entry setting");
    }
    RefreshAll(s, id, {{M::Settings, 900}});
}

void Step1_0094(Schema& s, long id) {
    RefreshAll(s, id, {{M::Style, 1000}, {M::Settings, 1000}});
}
void Step1_0096(Schema& s, long id) {
    UpdateTextEntries(s, id, 500);
    UpdateTextEntries(s, id, 400);
    RefreshAll(s, id, {{M::Permissions, 500}, {M::Permissions, 400}});
}
void Files1_0098(Schema&, long id) {
    CopySiteTemplateFiles(id, "gs");
}
void Step1_0099(Schema& s, long id) {
    // Of the four backslashes C++ leaves two and the MySQL string literal one, so the expression
    // sees an escaped dot and matches a real dot. It has no end anchor, so longer names such as
    // ".emptybasketlink:hover" are updated as well.
    SiteDatabase(s, id).Run(
        "UPDATE wq_<siteid>.tag SET cssorder = 550 WHERE name REGEXP "
        "'^\\\\.(emptybasketlink|continueshoppinglink|continuetocheckoutlink|returntobasketlink)';");
    // Comes after the update, so a style cache for component 1000 that is built later starts from
    // the new cssorder values.
    StyleOf(s).DestroyCache(id, 1000);
    RequireLive(s, "Destroying the style cache");
}
void Step1_01(Schema& s, long id) {
    UpdateTextEntries(s, id, 1200);
}

// Walks from the utility object to the visit and on to its utilities; a null at any of these
// points ends in the same error. Callers can therefore use the result without testing it.
Utilities& UtilitiesOf(Schema& s) {
    Visit* visit = s.Utility() ? s.Utility()->GetVisit() : nullptr;
    auto utilities = visit ? visit->Utilities() : nullptr;
    if (!utilities) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kSource), "No utilities object is available.");
    }
    return *utilities;
}

// The log-in texts written from the feature's old link settings.
void LoginTexts(Schema& s, long id) {
    StyleOf(s).DestroyCache(id, 100);
    RequireLive(s, "Destroying the log-in style cache");
    // The updates below change existing text rows and add none, so this has to run first: any
    // entries it adds for subfeatures 2 and 3 are then there to be filled.
    UpdateTextEntries(s, id, 100);
    SiteDatabase site(s, id);
    for (const long featureId : FeaturesOfComponent(s, id, 100)) {
        auto feature = SiteFeature(s, id, featureId);
        // Reads from the open feature, so both texts must be complete before the feature is shut
        // down.
        auto setting = [&](std::string_view name) { return SettingText(*feature, name); };
        // Text 2 joins the link for a forgotten log-in with the error message for an invalid one.
        // For feature 57 the link target is "../57/" followed by the Embed.42.2 placeholder. The
        // embed at the start is written with escaped angle brackets, while the ones inside the
        // link targets use plain brackets; the two spellings must be kept as they are.
        const std::string text2 =
            "&lt;#Embed.41.3:Log-in form - Registration Text#&gt;<p>" + setting("PreForgetLink") + "<a href=\"../" +
            Str(featureId) + "/<#Embed.42.2#>\">" + setting("ForgetLink") + "</a>" + setting("PostForgetLink") +
            "</p><div class=\"errormessagewqStyleCacheId\"><ul><li>" + setting("InvalidLogIn") + "</li></ul></div>";
        // Text 3 holds the registration link, built like the link above but with the Embed.42.1
        // placeholder.
        const std::string text3 = "<p>" + setting("PreRegisterLink") + "<a href=\"../" + Str(featureId) +
                                  "/<#Embed.42.1#>\">" + setting("RegisterLink") + "</a>" +
                                  setting("PostRegisterLink") + "</p>";
        feature->ShutDown();
        RequireLive(s, "Reading the log-in settings");
        // Each text is escaped as a whole just before it enters the SQL, since it contains setting
        // values that may hold quotes.
        site.Run("UPDATE wq_<siteid>.text SET text = '" + EscapeSqlText(text2) +
                 "' WHERE featureid = " + Str(featureId) + " AND subfeatureid = 2;");
        site.Run("UPDATE wq_<siteid>.text SET text = '" + EscapeSqlText(text3) +
                 "' WHERE featureid = " + Str(featureId) + " AND subfeatureid = 3;");
    }
}

// Each commission paid for a cart order linked to its order: the earliest payment of the
// associate's account in the order's currency, of the commission's amount, within five seconds
// after the order was completed.
void CommissionPayments(Schema& s, long id) {
    SiteDatabase site(s, id);
    // The payments lie in the shared database wq_wendquill and not in the site's own, so the
    // tables of both are tested, and the cartorderid column too. If one of them is missing there
    // is nothing to link and the step does nothing.
    if (!site.Has("customerorder") || !site.Has("commission") || !s.TableExists("wq_wendquill", "accountpayment") ||
        !s.ColumnExists("wq_wendquill", "accountpayment", "cartorderid")) {
        return;
    }
    Utilities& utilities = UtilitiesOf(s);
    // Reads the commissions in pages of 50: page 0 starts at row 0, page 2 at row 100, and the
    // first empty page ends the loop. The offsets stay valid because the loop writes to
    // accountpayment and to neither of the tables being paged.
    for (long page = 0;; ++page) {
        struct Row {
            long orderId, currencyId, associateId;
            platform::Date completed;
            platform::Currency commission;
        };
        // A page is read into memory before its rows are worked on, since each row needs a query
        // and perhaps an update of its own.
        std::vector<Row> rows;
        ForEachRow(s.Query(site.Sql("SELECT o.orderid, o.completed, o.currencyid, (o.grossamount + o.chargetotal) AS "
                                    "amount, c.commission,  c.associateid FROM wq_<siteid>.customerorder o INNER JOIN "
                                    "wq_<siteid>.commission c ON o.orderid = c.orderid ORDER BY o.orderid LIMIT " +
                                    Str(page * 50) + ", 50;")),
                   [&](platform::Fields& f) {
                       rows.push_back({platform::CLng(f["orderid"].Value()), platform::CLng(f["currencyid"].Value()),
                                       platform::CLng(f["associateid"].Value()),
                                       platform::CDate(f["completed"].Value()),
                                       platform::CCur(f["commission"].Value())});
                   });
        if (rows.empty()) {
            return;
        }
        for (const Row& r : rows) {
            const std::string from = utilities.GetIsoDateTime(r.completed);
            // Both ends are included. An order completed at 10:00:58 takes payments from 10:00:58
            // up to and including 10:01:03.
            const std::string till = utilities.GetIsoDateTime(platform::DateAdd("s", 5, r.completed));
            long paymentId = 0;
            // The account is picked by site, currency and user, the payment by amount, type and
            // time. If several payments fit, the earliest wins, and the id decides between equal
            // times, so the choice is the same on each run over the same rows. The amount is
            // formatted by GetUsCurrStr, as SQL needs a decimal point whatever the locale.
            ForEachRow(s.Query("SELECT ap.accountpaymentid FROM wq_wendquill.account a INNER JOIN "
                               "wq_wendquill.accountpayment ap ON a.accountid = ap.accountid WHERE a.siteid = " +
                               Str(id) + " AND a.currencyid = " + Str(r.currencyId) + " AND a.userid = " +
                               Str(r.associateId) + " AND ap.amount = " + utilities.GetUsCurrStr(r.commission) +
                               " AND ap.paymenttype = 2 AND ap.paymentdate >= '" + from + "' AND ap.paymentdate <= '" +
                               till + "' ORDER BY ap.paymentdate ASC, ap.accountpaymentid ASC LIMIT 1;"),
                       [&](platform::Fields& f) { paymentId = platform::CLng(f["accountpaymentid"].Value()); });
            // Zero means that no payment fitted; the order is then left without a link and the
            // step goes on.
            if (paymentId > 0) {
                // Goes through the schema and not through the site database object, as the table
                // is named with its full shared database name.
                s.Execute("UPDATE wq_wendquill.accountpayment SET cartorderid = " + Str(r.orderId) +
                          " WHERE accountpaymentid = " + Str(paymentId) + ";");
            }
        }
    }
}

// The canonical address settings of the features become their first friendly address; the form
// features' replacement character moves onto their fields.
void CanonicalAddresses(Schema& s, long id) {
    SiteDatabase site(s, id);
    // Cuts the scheme, the host and the slash after it, so an address whose path is "shop/shoes"
    // on some host becomes "shop/shoes". Text without a scheme, or without a slash after the host,
    // does not match and is used as it stands.
    static const platform::CompiledPattern scheme("^https?://[^/]+/", platform::CompiledPattern::IgnoreCase);
    std::vector<std::pair<long, std::string>> rows;
    // The order decides when a feature has several canonical settings: each one is put in front of
    // those before it, so the one with the highest settingid ends up first.
    ForEachRow(
        s.Query(site.Sql("SELECT o.featureid, s.text FROM wq_<siteid>.override o INNER JOIN "
                         "wq_<siteid>.setting s ON o.overrideid = s.overrideid WHERE o.type = 1 AND s.name = "
                         "'canonical' ORDER BY s.settingid;")),
        [&](platform::Fields& f) { rows.emplace_back(platform::CLng(f["featureid"].Value()), FieldText(f["text"])); });
    // The text is taken by reference because the host part is cut from it in place.
    for (auto& [featureId, text] : rows) {
        if (const auto m = FirstMatch(scheme, text)) {
            text.erase(m->start, m->end - m->start);
        }
        const std::string f = Str(featureId);
        const std::string t = EscapeSqlText(text);
        // Makes room at sequence 0. With addresses a at 0 and b at 1 and the canonical address b,
        // this gives a at 1 and b at 2, the insert adds b at 0, and the delete removes b at 2,
        // leaving b, then a.
        site.Run("UPDATE wq_<siteid>.directurl SET sequence = sequence + 1 WHERE type = 0 AND intval1 = " + f + ";");
        site.Run("INSERT INTO wq_<siteid>.directurl(type, intval1, directurl, sequence) VALUES(0, " + f + ", '" + t +
                 "', 0);");
        // Removes an older entry for the same address. The condition on sequence protects the row
        // just inserted, which is the one at 0; the order of the others stays, though their
        // numbers may have gaps.
        site.Run("DELETE FROM wq_<siteid>.directurl WHERE type = 0 AND intval1 = " + f + " AND directurl = '" + t +
                 "' AND sequence > 0 ;");
        // The navigation rows hold a copy of the address, so they are changed together with
        // directurl to keep the two in agreement.
        site.Run("UPDATE wq_<siteid>.navigation SET directurl = '" + t + "' WHERE featureid = " + f + ";");
    }
    // Ends just the second part of the step. The addresses above are already converted, and the
    // replacement character can only move if the fields have a column for it.
    if (!site.Has("formfield") || !site.HasColumn("formfield", "directurlreplacementchar")) {
        return;
    }
    for (const long featureId : FeaturesOfComponent(s, id, 900)) {
        auto feature = SiteFeature(s, id, featureId);
        const std::string c = SettingText(*feature, "DirectURLReplacementChar");
        feature->ShutDown();
        RequireLive(s, "Reading a form setting");
        // Anything but a value of exactly one byte is ignored, so an empty or longer setting
        // leaves the fields with the character they have.
        if (c.size() == 1) {
            site.Run("UPDATE wq_<siteid>.formfield SET directurlreplacementchar = '" + EscapeSqlText(c) +
                     "' WHERE featureid = " + Str(featureId) + ";");
        }
    }
}

// The embed row and properties of a sale-view field embed; gives the new embed id.
long CreateSaleViewFieldEmbed(Schema& s, long siteId, long textId, platform::Fields& row) {
    const long fieldId = ToLongOr(row["formtemplatefieldid"].Value(), 0);
    const std::string fieldType = FieldText(row["formfieldtype"]);
    const long multiple = ToLongOr(row["multiplesaleviewoption"].Value(), 0);
    const long viewType = ToLongOr(row["formtemplateviewfieldtype"].Value(), 0);
    const long displayType = ToLongOr(row["displaytype"].Value(), 0);
    const long dataModType = ToLongOr(row["datamodtype"].Value(), 0);
    const long hide = ToLongOr(row["hideitemifnooptions"].Value(), 0);
    // The pair 14 and field id matches the "Embed.14." plus field id that SaleViewEmbeds searches
    // for in the text, so the row and the placeholder refer to the same field.
    s.Execute("INSERT INTO " + SiteDb(siteId) + ".textembed(textid, major, minor) VALUES(" + Str(textId) + ", 14, " +
              Str(fieldId) + ");");
    // Has to be read directly after the insert: the property calls below may insert rows of their
    // own and change the last insert id.
    const long embedId = static_cast<long>(s.Db().GetLastInsertId());
    long format = 0;
    if (fieldType == "multiformlink") {
        // Translates the view field type into the embed's format: 5, 6 and 7 become 1, 3 and 5,
        // while 50 and 51 become 2 and 4. Any other type gives 0.
        switch (viewType) {
        case 5:
            format = 1;
            break;
        case 6:
            format = 3;
            break;
        case 7:
            format = 5;
            break;
        case 50:
            format = 2;
            break;
        case 51:
            format = 4;
            break;
        default:
            format = 0;
            break;
        }
        AddTextEmbedProperty(s, siteId, embedId, 11, 1, hide != 0 ? -1 : 0, "");
    } else {
        // The option for multiple values is tested first and wins over the display type: multiple
        // set with display type 2 gives 1, display type 2 alone gives 5, and everything else gives
        // 3.
        format = multiple != 0 ? 1 : displayType == 2 ? 5 : 3;
        AddTextEmbedProperty(s, siteId, embedId, 12, 0, dataModType == 3 ? 1 : 0, "");
    }
    // Property 10, the format, is written for both kinds of field. Property 11 goes with
    // "multiformlink" alone and property 12 with the other kind.
    AddTextEmbedProperty(s, siteId, embedId, 10, 0, format, "");
    return embedId;
}

// Replaces every occurrence of the first match's text by group 1, the marker and group 3, when the
// first match carries no embed id yet; makes the embed on the first such need.
bool MarkFieldEmbed(std::string& text, const platform::CompiledPattern& pattern, const std::string& marker) {
    // The id in the marker must exist already, as nothing is created here. The text stays
    // unchanged if the pattern is not found or if group 2 shows that the first match already has
    // an embed id, so a text marked earlier is not marked twice.
    const auto m = FirstMatch(pattern, text);
    if (!m || m->Matched(2)) {
        return false;
    }
    // The replacement is by literal text, so identical placeholders share one embed id. With
    // marker "/[wqEmbedId9]", a bare Embed.14.12 placeholder becomes Embed.14.12/[wqEmbedId9].
    text = platform::Replace(text, m->Group(0), m->Group(1) + marker + m->Group(3));
    return true;
}

void SaleViewEmbeds(Schema& s, long id) {
    SiteDatabase site(s, id);
    // The step reads or writes all six tables, so a site lacking one of them is left alone before
    // anything is changed.
    for (const char* table :
         {"formtemplateviewfield", "queryfieldsrc", "querytable", "formfield", "textembed", "textembedproperty"}) {
        if (!site.Has(table)) {
            return;
        }
    }
    for (const long featureId : FeaturesOfComponent(s, id, 1100)) {
        long textId = 0;
        std::string text;
        std::string previous;
        // Takes the text of subfeature 1 and, if there are several, the one with the lowest
        // textid. Without such a row textId stays 0 and the feature is skipped below.
        ForEachRow(s.Query(site.Sql("SELECT textid, text, previoustext FROM wq_<siteid>.text WHERE featureid = " +
                                    Str(featureId) + " AND subfeatureid = 1 ORDER BY textid LIMIT 1;")),
                   [&](platform::Fields& f) {
                       textId = platform::CLng(f["textid"].Value());
                       text = FieldText(f["text"]);
                       previous = FieldText(f["previoustext"]);
                   });
        if (textId <= 0) {
            continue;
        }
        // Follows each view field through its query field and query table to the form field it
        // comes from, because the type that decides whether an embed is needed is stored on that
        // source field.
        auto rs = s.Query(site.Sql(
            "SELECT ftvf.*, ff.type AS formfieldtype, ff.multiplesaleviewoption FROM wq_<siteid>.formtemplateviewfield "
            "ftvf INNER JOIN wq_<siteid>.queryfieldsrc qfs ON ftvf.formtemplatefieldid = qfs.queryfieldid INNER JOIN "
            "wq_<siteid>.querytable qt ON qfs.querytableid = qt.querytableid INNER JOIN wq_<siteid>.formfield ff ON "
            "qfs.srcfieldid = ff.formfieldid WHERE qt.type = 2 AND ff.type IN('multiformlink', 'productfamily') AND "
            "ftvf.formtemplateviewfeatureid = " +
            Str(featureId) + ";"));
        // The two texts are shared by all rows of the feature: each row marks its own field in
        // what the earlier rows left, so the last update written contains the marks of them all.
        ForEachRow(rs, [&](platform::Fields& row) {
            const long fieldId = ToLongOr(row["formtemplatefieldid"].Value(), 0);
            const platform::CompiledPattern pattern(
                "(&lt;#Embed\\.14\\." + Str(fieldId) + ")(/\\[wqEmbedId\\d+\\])?/?([^#]*#&gt;)", 0);
            // Starts at 0 for each field, so a field gets at most one new embed, and both texts
            // carry the same id if both need one.
            long newId = 0;
            // The text, then the previous text: the first that needs an embed id makes the embed.
            for (std::string* t : {&text, &previous}) {
                // Tested here before MarkFieldEmbed tests it again, because the embed row has to
                // exist before the marker can be written, and it must not be created for a field
                // whose placeholder is absent or already marked.
                const auto m = FirstMatch(pattern, *t);
                if (m && !m->Matched(2)) {
                    if (newId == 0) {
                        newId = CreateSaleViewFieldEmbed(s, id, textId, row);
                    }
                    MarkFieldEmbed(*t, pattern, (t == &text ? "/[wqEmbedId" : "[wqEmbedId") + Str(newId) + "]");
                }
            }
            // No new embed means that neither text was changed by this row, so the write is left
            // out.
            if (newId > 0) {
                site.Run("UPDATE wq_<siteid>.text SET text = '" + EscapeSqlText(text) + "', previoustext = '" +
                         EscapeSqlText(previous) + "' WHERE textid = " + Str(textId) + ";");
            }
        });
    }
}

void Step1_0225(Schema& s, long id) {
    SiteDatabase site(s, id);
    if (site.Has("formfield")) {
        // Sets the bit worth 32 where it is clear. Options 5 becomes 37, and 69 becomes 101
        // because 69 modulo 64 is 5. Options 37 already has the bit and is skipped; adding 32
        // again would carry into the next bit.
        site.Run("UPDATE wq_<siteid>.formfield SET options = options + 32 WHERE type = 'productfamily' AND "
                 "MOD(options, 64) < 32;");
    }
}

// Copies the feature and the pointer of each data feed field onto the external lookup row with the
// same fieldid, where the pointer is stored as formfieldid. A null pointer becomes 0. The pairs
// are read first because the join includes the table being updated.
void Step1_0229(Schema& s, long id) {
    SiteDatabase site(s, id);
    if (!site.Has("externallookupfeedfield") || !site.Has("datafeedfield")) {
        return;
    }
    struct Row {
        long fieldId, featureId, pointer;
    };
    std::vector<Row> rows;
    ForEachRow(s.Query(site.Sql("SELECT dff.fieldid, dff.featureid, dff.pointer FROM wq_<siteid>.datafeedfield dff "
                                "INNER JOIN wq_<siteid>.externallookupfeedfield elff ON dff.fieldid = elff.fieldid "
                                "ORDER BY dff.fieldid;")),
               [&](platform::Fields& f) {
                   rows.push_back({platform::CLng(f["fieldid"].Value()), platform::CLng(f["featureid"].Value()),
                                   ToLongOr(f["pointer"].Value(), 0)});
               });
    for (const Row& r : rows) {
        site.Run("UPDATE wq_<siteid>.externallookupfeedfield SET featureid = " + Str(r.featureId) +
                 ", formfieldid = " + Str(r.pointer) + " WHERE fieldid = " + Str(r.fieldId) + ";");
    }
}

void Step1_0234(Schema& s, long id) {
    SiteDatabase site(s, id);
    if (!site.Has("formtemplate")) {
        return;
    }
    struct Row {
        long id, custom, qbx;
    };
    std::vector<Row> rows;
    // Both flags are derived from whether a text exists: subfeature 1 for the custom view,
    // subfeature 2 for the qbx view. The left joins keep templates without a text; their length is
    // null, which fails the comparison and gives 0, just as an empty text does.
    ForEachRow(s.Query(site.Sql(
                   "SELECT q.formtemplateid, CASE WHEN LENGTH(ct.text) > 0 THEN -1 ELSE 0 END AS "
                   "customviewconfigured, CASE WHEN LENGTH(qbxt.text) > 0 THEN -1 ELSE 0 END AS qbxviewconfigured "
                   "FROM wq_<siteid>.formtemplate q LEFT JOIN wq_<siteid>.text ct ON q.featureid = ct.featureid AND "
                   "ct.subfeatureid = 1 LEFT JOIN wq_<siteid>.text qbxt ON q.featureid = qbxt.featureid AND "
                   "qbxt.subfeatureid = 2 ORDER BY q.formtemplateid;")),
               [&](platform::Fields& f) {
                   rows.push_back({platform::CLng(f["formtemplateid"].Value()),
                                   platform::CLng(f["customviewconfigured"].Value()),
                                   platform::CLng(f["qbxviewconfigured"].Value())});
               });
    for (const Row& r : rows) {
        site.Run("UPDATE wq_<siteid>.formtemplate SET customviewconfigured = " + Str(r.custom) +
                 ", qbxviewconfigured = " + Str(r.qbx) + " WHERE formtemplateid = " + Str(r.id) + ";");
    }
}

void Step1_0235(Schema& s, long id) {
    RefreshAll(s, id, {{M::Style, 1000}});
}

void Step1_0236(Schema& s, long id) {
    SiteDatabase site(s, id);
    if (site.Has("formtemplateinstancefield")) {
        // Marks values that are exactly a "Now" expression. "Now" and "Now Plus 3 Days" match,
        // while "Now plus 3 days" does not, since BINARY makes the comparison sensitive to case,
        // and "Now Plus 1 Day" does not, since just the plural units are listed.
        site.Run("UPDATE wq_<siteid>.formtemplateinstancefield SET valuetype = 7 WHERE valuetype = 0 AND value REGEXP "
                 "BINARY '^Now( (Plus|Minus) [0-9]+ (Years|Months|Days|Hours|Minutes|Seconds))?$';");
    }
}

void Step1_0238(Schema& s, long id) {
    RefreshAll(s, id, {{M::Settings, 900}, {M::Settings, 3700}});
}
void Step1_0239(Schema& s, long id) {
    RefreshAll(s, id, {{M::Settings, 100}});
}
void Step1_0245(Schema& s, long id) {
    RefreshAll(s, id, {{M::Style, 900}, {M::Style, 3700}});
}

// Replaces colour names in the stored style attributes by hex values. The style caches of the
// installed components are destroyed first, and at the end the style sheets and their tags are
// marked as not built.
void Step1_0254(Schema& s, long id) {
    auto features = s.Utility() ? s.Utility()->Features() : nullptr;
    if (!features) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kSource), "No features manager is available.");
    }
    for (const long component : {2300L, 2800L, 1300L, 3900L, 900L,  3700L, 1200L, 800L,  2700L, 2900L, 5900L,
                                 100L,  4100L, 1500L, 1000L, 5600L, 700L,  5400L, 4300L, 4600L, 3200L, 600L,
                                 3100L, 500L,  1600L, 2400L, 400L,  2600L, 5800L, 300L,  3000L, 1100L}) {
        if (features->ComponentIdIsInstalled_WithSiteId(id, component)) {
            StyleOf(s).DestroyCache(id, component);
        }
        // Runs for components that are not installed too, because the question whether one is
        // installed is itself a call after which the utility object may have shut down.
        RequireLive(s, "Destroying a style cache");
    }
    SiteDatabase site(s, id);
    static const std::pair<const char*, const char*> colours[] = {
        {"gainsboro", "#dcdcdc"},    {"silver", "#c0c0c0"},     {"dimgray", "#696969"},
        {"white", "#fff"},           {"darkblue", "#00008b"},   {"lightyellow", "#ffffe0"},
        {"lemonchiffon", "#fffacd"}, {"blue", "#00f"},          {"whitesmoke", "#f5f5f5"},
        {"lightgrey", "#d3d3d3"},    {"darkgray", "#a9a9a9"},   {"lightsteelblue", "#b0c4de"},
        {"black", "#000"},           {"dodgerblue", "#1e90ff"}, {"darkkhaki", "#bdb76b"},
        {"darkred", "#8b0000"},      {"red", "#f00"},           {"yellow", "#ff0"},
        {"orange", "#ffa500"}};
    for (const auto& [name, hex] : colours) {
        // The name must stand as a word of its own, so "darkred" is not taken for "red". LCASE is
        // needed because REPLACE is sensitive to case: "1px solid Silver" becomes "1px solid
        // #c0c0c0". The border attributes are included since their values can hold a colour among
        // other words.
        site.Run(std::string("UPDATE wq_<siteid>.attribute SET value = REPLACE(LCASE(value), '") + name + "', '" + hex +
                 "') WHERE (name LIKE '%color' OR name LIKE 'border-%') AND value REGEXP '(^| )" + name + "( |$)';");
    }
    // Goes through the style sheets one by one and resets the flag on the sheet and on the tags
    // that carry its cssid.
    for (const long css : Ids(s, site.Sql("SELECT cssid FROM wq_<siteid>.css ORDER BY cssid;"), "cssid")) {
        site.Run("UPDATE wq_<siteid>.css SET cachebuilt = 0 WHERE cssid = " + Str(css) + ";");
        site.Run("UPDATE wq_<siteid>.tag SET cachebuilt = 0 WHERE cssid = " + Str(css) + ";");
    }
}

// A definition: a column's new type commits by itself, and giving it again changes nothing.
void Step1_0255(Schema& s, long id) {
    // Although named like a row step, this stands in the table's first slot, outside the
    // transaction.
    SiteDatabase site(s, id);
    if (!site.Has("formfield")) {
        return;
    }
    std::vector<std::pair<long, long>> fields;
    ForEachRow(s.Query(site.Sql("SELECT formfieldid, featureid FROM wq_<siteid>.formfield WHERE type IN('dhtml', "
                                "'memo') ORDER BY formfieldid;")),
               [&](platform::Fields& f) {
                   fields.emplace_back(platform::CLng(f["formfieldid"].Value()),
                                       platform::CLng(f["featureid"].Value()));
               });
    for (const auto& [field, feature] : fields) {
        // Each form keeps its records in a table of its own with one column per field: field 12 of
        // feature 57 is column field_12 of form_57. A form without a table is skipped.
        const std::string table = "form_" + Str(feature);
        if (site.Has(table)) {
            s.ModifyColumnIfPresent(site.Name(), table, "field_" + Str(field), "LONGTEXT DEFAULT '' NOT NULL");
        }
    }
}

void Definitions1_0256(Schema& s, long id) {
    // The key allows one direction for each level of a zone. The table is created in the
    // definitions half because CREATE TABLE commits implicitly in MySQL.
    SiteDatabase(s, id).Create("layoutzonenavlevel(zoneid INT DEFAULT 0 NOT NULl, level INT DEFAULT 0 NOT NULL, "
                               "direction INT DEFAULT 0 NOT NULL, PRIMARY KEY(zoneid, level));");
}
void Step1_0256(Schema& s, long id) {
    SiteDatabase(s, id).Run("UPDATE wq_<siteid>.layoutzone SET flyoutjs = '';");
}

// The settings come before the indexes (idempotent: each sets the same value again); the
// search-target flag goes with the step's row.
void Definitions1_0257(Schema& s, long id) {
    auto features = s.Utility() ? s.Utility()->Features() : nullptr;
    if (!features) {
        throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kSource), "No features manager is available.");
    }
    for (const long featureId : FeaturesOfComponent(s, id, 3100)) {
        auto feature = features->GetFeature_WithSiteId(id, featureId);
        if (!feature) {
            throw Error(ErrorNumber::InvalidProcedureCall, std::string(kSource),
                        "Feature " + Str(featureId) + " could not be read.");
        }
        const platform::Variant ignore = feature->GetSetting("IgnoreWordFragments");
        bool isTrue = false;
        try {
            // Objects and arrays are ruled out before the comparison. A value that cannot be
            // compared with true raises an error, which the handler below turns into "not true",
            // so an odd setting does not stop the step.
            isTrue = !ignore.IsObject() && !ignore.IsArray() &&
                     platform::CompareVariants(ignore, platform::Variant(true)) == 0;
        } catch (const Error&) {
            isTrue = false;
        }
        // A feature whose IgnoreWordFragments is true is left as it is; for the others, including
        // those without the setting, WordMatchType becomes 2. UpdateSettings is called while the
        // feature is still open, before ShutDown.
        if (!isTrue) {
            feature->SetSetting("WordMatchType", "integer", platform::Variant(static_cast<std::int16_t>(2)));
            feature->UpdateSettings();
        }
        feature->ShutDown();
        RequireLive(s, "A search view setting");
    }
    SiteDatabase site(s, id);
    if (site.Has("formtemplate")) {
        // Collects the ids of the form templates into one list such as "3,7,12", so that a single
        // CheckIndexes call covers them.
        const std::string list = Common::CleanIdList(platform::Join(
            [&] {
                std::vector<std::string> ids;
                for (const long t : Ids(s,
                                        site.Sql("SELECT formtemplateid FROM wq_<siteid>.formtemplate ORDER "
                                                 "BY formtemplateid;"),
                                        "formtemplateid")) {
                    ids.push_back(Str(t));
                }
                return ids;
            }(),
            ","));
        // A site whose formtemplate table is empty needs no form templates manager, so its absence
        // is an error only when there are indexes to check.
        if (!list.empty()) {
            auto templates = features->FormTemplates();
            if (!templates) {
                throw Error(ErrorNumber::ObjectVariableNotSet, std::string(kSource),
                            "No form templates manager is available.");
            }
            templates->CheckIndexes(list);
            RequireLive(s, "Checking the form template indexes");
        }
    }
}
void Step1_0257(Schema& s, long id) {
    SiteDatabase site(s, id);
    if (site.Has("formtemplateviewfield")) {
        site.Run("UPDATE wq_<siteid>.formtemplateviewfield SET float_value = 1 WHERE formtemplateviewfieldtype = 22;");
    }
}

void Step1_0258(Schema& s, long id) {
    RefreshAll(s, id, {{M::Settings, 2600}});
}

void Definitions1_0259(Schema& s, long id) {
    SiteDatabase site(s, id);
    for (const long feature : FeaturesOfComponent(s, id, 900)) {
        const std::string table = "form_" + Str(feature);
        if (site.Has(table)) {
            // REPAIR TABLE answers with a result set, so it is sent as a query and the recordset
            // is closed at once without being read. QUICK limits the repair to the index and
            // leaves the data file alone.
            s.Query("REPAIR TABLE " + site.Name() + "." + table + " QUICK;")->Close();
        }
    }
}

void Step1_0261(Schema& s, long id) {
    UpdateTextEntries(s, id, 5600);
}

// The header, pager and empty-result texts the view formatters read from the query template's settings and the
// site search's: a site made before they were default settings of those components gets them; a text the site's
// template already holds stays as the site set it. A site database without settings has nothing to refresh.
void ViewTexts(Schema& s, long id) {
    SiteDatabase site(s, id);
    if (site.Has("template") && site.Has("setting")) {
        RefreshAll(s, id, {{M::Settings, 1200}, {M::Settings, 600}});
    }
}

} // namespace

// Gives the step table by reference. It is a function-local static, so it is built on the first
// call and stays valid until the program ends.
const std::vector<SiteDataStep>& SiteDataStepsSecondHalf() {
    // Each entry holds the threshold, the file and definition work done outside the transaction,
    // and the row work done inside it; nullptr means that the step has no such part, and 1.024 has
    // neither. The entries ascend by number, so 1.008 stands for 1.0080 and follows 1.0078, and
    // 1.01 follows 1.0099. A new step must keep this order and put anything that commits by itself
    // in the first slot.
    static const std::vector<SiteDataStep> steps = {
        {1.0057, nullptr, Step1_0057},
        {1.0058, nullptr, Step1_0058},
        {1.0061, nullptr, LayoutTags},
        {1.0062, nullptr, Step1_0062},
        {1.0063, Step1_0063, nullptr},
        {1.0066, nullptr, Step1_0066},
        {1.0068, nullptr, Step1_0068},
        {1.0069, nullptr, Step1_0069},
        {1.0071, Files1_0071, Step1_0071},
        {1.0072, nullptr, Step1_0072},
        {1.0074, Files1_0074, nullptr},
        {1.0078, nullptr, Step1_0078},
        {1.008, nullptr, Step1_0078},
        {1.0081, nullptr, Step1_0081},
        {1.0082, nullptr, Step1_0082},
        {1.0086, nullptr, Step1_0086},
        {1.0087, Files1_0087, Step1_0087},
        {1.0089, nullptr, Step1_0089},
        {1.009, nullptr, Step1_009},
        {1.0091, Files1_0091, Step1_0091},
        {1.0094, nullptr, Step1_0094},
        {1.0096, nullptr, Step1_0096},
        {1.0098, Files1_0098, nullptr},
        {1.0099, nullptr, Step1_0099},
        {1.01, nullptr, Step1_01},
        {1.0222, nullptr, LoginTexts},
        {1.0223, nullptr, CommissionPayments},
        {1.0225, nullptr, Step1_0225},
        {1.0229, nullptr, Step1_0229},
        {1.0234, nullptr, Step1_0234},
        {1.0235, nullptr, Step1_0235},
        {1.0236, nullptr, Step1_0236},
        {1.0237, nullptr, CanonicalAddresses},
        {1.0238, nullptr, Step1_0238},
        {1.0239, nullptr, Step1_0239},
        {1.024, nullptr, nullptr},
        {1.0242, nullptr, SaleViewEmbeds},
        {1.0245, nullptr, Step1_0245},
        {1.0254, nullptr, Step1_0254},
        {1.0255, Step1_0255, nullptr},
        {1.0256, Definitions1_0256, Step1_0256},
        {1.0257, Definitions1_0257, Step1_0257},
        {1.0258, nullptr, Step1_0258},
        {1.0259, Definitions1_0259, nullptr},
        {1.0261, nullptr, Step1_0261},
        {1.0281, nullptr, ViewTexts},
    };
    return steps;
}

} // namespace wq::update
