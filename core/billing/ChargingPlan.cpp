/*
 * Reads a charging plan from the database on demand, turns it into an XML document and writes an
 * edited document back. Property reads pass through LoadRow, which fills the fields once, while
 * the bands have their own loader and flag. A flag is set only when its query gave a recordset,
 * and a write clears it so that the next read fetches the stored values. The id given to Configure
 * keys the statements, until LoadRow finds no such row and sets it to 0. An update settles the
 * lock state first, then reads the document, and only then writes, inside one transaction.
 */
#include "core/billing/ChargingPlan.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/common/Utilities.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XmlNode.h"

namespace wq {

namespace {

constexpr const char* kClassName = "ChargingPlan";

// A null amount becomes zero, so callers cannot tell an unset price or limit from one of 0.
platform::Currency FieldMoney(const platform::Field& field) {
    const platform::Variant& value = field.Value();
    return value.IsNull() ? platform::Currency{} : platform::CCur(value);
}

// The child element the plan's document must have.
platform::XmlNodePtr Child(const platform::XmlNode& parent, std::string_view name) {
    // Throwing here lets callers use the result without a null check. UpdateWithDomElement makes
    // these calls before it opens its transaction, so a missing element stops it before any write.
    auto child = parent.selectSingleNode(name);
    if (!child) {
        throw Error(ErrorNumber::ObjectVariableNotSet, kClassName,
                    "The charging plan element has no " + std::string(name) + " element");
    }
    return child;
}

// A money attribute the document must have, as invariant text.
platform::Currency MoneyAttribute(const platform::XmlNode& node, std::string_view name) {
    const auto value = node.getAttribute(name);
    if (!value) {
        throw Error(ErrorNumber::InvalidUseOfNull, kClassName,
                    "The " + node.nodeName() + " element has no " + std::string(name) + " attribute");
    }
    // Parses the same text form that GetXmlDom produces with GetUsCurrStr, so amounts can go out
    // in a document and come back.
    return Utilities().GetCurrFromUsStr(*value);
}

// A whole-number attribute; 0 when it is missing or not a number.
long WholeAttribute(const platform::XmlNode& node, std::string_view name) {
    // More lenient than MoneyAttribute: a UsageBand without BandStart is taken as a band starting
    // at 0, while one without UnitPrice raises an error.
    const auto value = node.getAttribute(name);
    return value ? Common::ToLong(platform::Variant(*value), 0) : 0;
}

} // namespace

// Must come before the first property read. The load flags are not reset here, so a later call
// with another id would leave the fields of the plan already loaded in place.
void ChargingPlan::Configure(IUtility* utility, long chargingPlanId) {
    Manager::Configure(utility);
    id_ = chargingPlanId;
}

// Counts a missing utility as stopped, so once this returns false the caller can use Utility()
// without checking it again.
bool ChargingPlan::Stopped() const {
    return !Utility() || Utility()->IsShutDown();
}

// ---------------------------------------------------------------- loading

std::shared_ptr<platform::Recordset> ChargingPlan::GetPlanRs() {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    // The joins look up the names of the two successor plans. They are left joins, so a plan
    // without a successor, or with one whose row is gone, still comes back.
    return db ? db->RunQuery("SELECT cp.*, COALESCE(rcp.name, '') AS replacementplanname, "
                             "COALESCE(srcp.name, '') AS sitereplacementplanname "
                             "FROM wq_wendquill.chargingplan cp "
                             "LEFT JOIN wq_wendquill.chargingplan rcp ON cp.replacementplanid=rcp.id "
                             "LEFT JOIN wq_wendquill.chargingplan srcp ON cp.sitereplacementplanid=srcp.id "
                             "WHERE cp.id=" +
                             std::to_string(id_) + ";")
              : nullptr;
}

std::shared_ptr<platform::Recordset> ChargingPlan::GetUsageBandRs() {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    // The order matters: bands_ keeps it, and a unit's price comes from the last band starting at
    // or below its index.
    return db ? db->RunQuery("SELECT * FROM wq_wendquill.chargingplanusageband WHERE chargingplanid=" +
                             std::to_string(id_) + " ORDER BY bandstart;")
              : nullptr;
}

void ChargingPlan::LoadRow() {
    if (rowLoaded_) {
        return;
    }
    auto rs = GetPlanRs();
    if (!rs) {
        return; // the statement failed and has ended the visit
    }
    // Set before the check for an empty result, so an id without a row is looked up once and not
    // on each property read. After a failed query the flag stays false.
    rowLoaded_ = true;
    if (rs->Eof()) {
        id_ = 0;
        rs->Close();
        return;
    }
    auto& f = rs->Fields();
    siteId_ = FieldLong(f["siteid"]);
    name_ = FieldText(f["name"]);
    locked_ = FieldFlag(f["locked"]);
    hidden_ = FieldFlag(f["hidden"]);
    creditLimit_ = FieldMoney(f["creditlimit"]);
    startUpCharge_ = FieldMoney(f["startupcharge"]);
    monthlyFixedCharge_ = FieldMoney(f["monthlyfixedcharge"]);
    monthlyUsageUnit_ = FieldLong(f["monthlyusageunit"]);
    currencyId_ = FieldLong(f["currencyid"]);
    replacementPlanName_ = FieldText(f["replacementplanname"]);
    // The joined name shows whether the successor exists. If the row holds replacement id 12 but
    // there is no plan 12, the name comes back empty and the id reads -1.
    replacementPlanId_ = replacementPlanName_.empty() ? -1 : FieldLong(f["replacementplanid"]);
    replacementDate_ = FieldDate(f["replacementdate"]);
    siteReplacementPlanName_ = FieldText(f["sitereplacementplanname"]);
    siteReplacementPlanId_ = siteReplacementPlanName_.empty() ? -1 : FieldLong(f["sitereplacementplanid"]);
    siteReplacementPlanDays_ = FieldLong(f["sitereplacementplandays"]);
    rs->Close();
}

void ChargingPlan::LoadUsageBands() {
    if (bandsLoaded_) {
        return;
    }
    auto rs = GetUsageBandRs();
    if (!rs) {
        return;
    }
    bandsLoaded_ = true;
    // Needed on a reload after an update, when the former bands are still held; without it the new
    // ones would be appended to them. A failed query returns earlier and leaves the list as it
    // was.
    bands_.clear();
    for (; !rs->Eof(); rs->MoveNext()) {
        bands_.push_back({FieldLong(rs->Fields()["bandstart"]), FieldMoney(rs->Fields()["unitprice"])});
    }
    rs->Close();
}

// ---------------------------------------------------------------- the row

long ChargingPlan::Id() {
    // Not a plain accessor: the first call may run a query, and the configured id turns to 0 if
    // the plan has no row.
    LoadRow();
    return id_;
}

std::string ChargingPlan::Name() {
    LoadRow();
    return name_;
}

long ChargingPlan::SiteId() {
    LoadRow();
    return siteId_;
}

long ChargingPlan::CurrencyId() {
    LoadRow();
    return currencyId_;
}

platform::Currency ChargingPlan::CreditLimit() {
    LoadRow();
    return creditLimit_;
}

platform::Currency ChargingPlan::MonthlyFixedCharge() {
    LoadRow();
    return monthlyFixedCharge_;
}

MonthlyUsageUnitEnum ChargingPlan::MonthlyUsageUnit() {
    LoadRow();
    // The stored number is cast without a range check, so a value outside the enum reaches the
    // caller unchanged.
    return static_cast<MonthlyUsageUnitEnum>(monthlyUsageUnit_);
}

platform::Currency ChargingPlan::StartUpCharge() {
    LoadRow();
    return startUpCharge_;
}

long ChargingPlan::ReplacementPlanId() {
    LoadRow();
    return replacementPlanId_;
}

platform::Date ChargingPlan::ReplacementDate() {
    LoadRow();
    return replacementDate_;
}

long ChargingPlan::SiteReplacementPlanId() {
    LoadRow();
    return siteReplacementPlanId_;
}

long ChargingPlan::SiteReplacementPlanDays() {
    LoadRow();
    return siteReplacementPlanDays_;
}

bool ChargingPlan::Locked() {
    LoadRow();
    return locked_;
}

bool ChargingPlan::Hidden() {
    LoadRow();
    return hidden_;
}

// ---------------------------------------------------------------- writes

void ChargingPlan::SetLocked() {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    db->ExecuteQuery("UPDATE wq_wendquill.chargingplan SET locked=-1 WHERE id=" + std::to_string(id_) + ";");
    // Keeps an already loaded row in step with the database without another read. If the row is
    // not loaded yet, LoadRow later takes the flag from the table.
    locked_ = true;
}

// Removes the stored bands but leaves bands_ and its flag alone; a caller that goes on using the
// object must clear bandsLoaded_ itself, as UpdateWithDomElement does.
void ChargingPlan::DeleteUsageBands() {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (db) {
        db->ExecuteQuery("DELETE FROM wq_wendquill.chargingplanusageband WHERE chargingplanid=" + std::to_string(id_) +
                         ";");
    }
}

std::shared_ptr<platform::XmlDocument> ChargingPlan::GetXmlDom() {
    // The row comes first because it can set the id to 0, and the band query uses that id.
    LoadRow();
    LoadUsageBands();
    const Utilities utilities;
    auto doc = platform::XmlDocument::Create();
    auto plan = doc->appendChild(doc->createElement("ChargingPlan"));
    plan->setAttribute("Id", id_);
    plan->setAttribute("Locked", locked_ ? "1" : "0");
    plan->setAttribute("CreditLimit", utilities.GetUsCurrStr(creditLimit_));
    plan->setAttribute("StartUpCharge", utilities.GetUsCurrStr(startUpCharge_));
    plan->setAttribute("MonthlyFixedCharge", utilities.GetUsCurrStr(monthlyFixedCharge_));
    plan->setAttribute("MonthlyUsageUnit", monthlyUsageUnit_);
    plan->setAttribute("CurrencyId", currencyId_);
    plan->appendChild(doc->createElement("Name"))->text(name_);

    auto replacement = plan->appendChild(doc->createElement("ReplacementPlan"));
    // A successor that names no plan goes out as -1. Its name is there for the reader of the
    // document; UpdateWithDomElement takes just the id and the date from this element.
    replacement->setAttribute("Id", replacementPlanId_);
    replacement->appendChild(doc->createElement("Name"))->text(replacementPlanName_);
    replacement->appendChild(doc->createElement("Date"))
        ->text(Common::SqlDateTime(platform::Variant(replacementDate_)));

    auto siteReplacement = plan->appendChild(doc->createElement("SiteReplacementPlan"));
    siteReplacement->setAttribute("Id", siteReplacementPlanId_);
    siteReplacement->setAttribute("Days", siteReplacementPlanDays_);
    siteReplacement->appendChild(doc->createElement("Name"))->text(siteReplacementPlanName_);

    auto bands = plan->appendChild(doc->createElement("UsageBands"));
    for (const UsageBand& band : bands_) {
        auto node = bands->appendChild(doc->createElement("UsageBand"));
        node->setAttribute("BandStart", band.bandStart);
        node->setAttribute("UnitPrice", utilities.GetUsCurrStr(band.unitPrice));
    }
    return doc;
}

bool ChargingPlan::UpdateWithDomElement(platform::XmlNode& element) {
    // Asked first because it may have to load the row, and a failure there ends the visit, which
    // the next check catches. The value is kept in a local, so one answer governs both the reading
    // and the writing below.
    const bool locked = Locked();
    if (Stopped()) {
        return false;
    }
    auto db = Utility()->SiteDB();
    auto databases = Utility()->DataBases();
    if (!db || !databases) {
        return false;
    }
    // Everything is read before the first write, so that a document missing a part changes nothing.
    auto builder = databases->GetInsertUpdateQueryBuilder();
    builder->TableName("wq_wendquill.chargingplan");
    builder->WhereClause("id=" + std::to_string(id_));
    builder->AddStringUpdateParam("name", Child(element, "Name")->text());
    builder->AddCurrencyUpdateParam("creditlimit", MoneyAttribute(element, "CreditLimit"));

    auto replacement = Child(element, "ReplacementPlan");
    platform::Date replacementDate =
        platform::CDate(platform::Variant(Common::SqlDateTime(platform::Variant(Child(*replacement, "Date")->text()))));
    // Today() is midnight, so on 10 June a date of 10 June 00:00 is moved to the year 3001, while
    // 10 June 09:00 still counts as ahead and is kept.
    if (replacementDate <= platform::Today()) {
        replacementDate = platform::Date::FromParts(3001, 1, 1);
    }
    builder->AddLongUpdateParam("replacementplanid", WholeAttribute(*replacement, "Id"));
    builder->AddDateUpdateParam("replacementdate", replacementDate);

    std::vector<UsageBand> bands;
    // On a locked plan these parts are not even looked at, so a document without charges or bands
    // is accepted and any it does carry are ignored.
    if (!locked) {
        builder->AddCurrencyUpdateParam("startupcharge", MoneyAttribute(element, "StartUpCharge"));
        builder->AddCurrencyUpdateParam("monthlyfixedcharge", MoneyAttribute(element, "MonthlyFixedCharge"));
        builder->AddLongUpdateParam("monthlyusageunit", WholeAttribute(element, "MonthlyUsageUnit"));
        builder->AddLongUpdateParam("currencyid", WholeAttribute(element, "CurrencyId"));
        auto siteReplacement = Child(element, "SiteReplacementPlan");
        builder->AddLongUpdateParam("sitereplacementplanid", WholeAttribute(*siteReplacement, "Id"));
        builder->AddLongUpdateParam("sitereplacementplandays", WholeAttribute(*siteReplacement, "Days"));
        // Finding no UsageBand is not an error: the list stays empty and the plan ends up with no
        // bands.
        for (const auto& node : element.selectNodes("UsageBands/UsageBand")) {
            bands.push_back({WholeAttribute(*node, "BandStart"), MoneyAttribute(*node, "UnitPrice")});
        }
    }

    // Opened after the last read that can throw, so the plan row and its bands are changed
    // together or not begun.
    DbTransaction transaction(db, Utility());
    builder->ExecuteUpdateQuery(*db);
    builder->ShutDown();
    rowLoaded_ = false;
    // A failed update ends the visit, and the existing bands are then not touched.
    if (!locked && !Stopped()) {
        // Has to run before the inserts: it deletes by plan id and would otherwise take the new
        // bands too. A plan with bands at 0 and 100 that receives 0 and 500 ends with just the
        // latter two.
        DeleteUsageBands();
        for (const UsageBand& band : bands) {
            // Stops at the first insert that ended the visit instead of sending further
            // statements.
            if (Stopped()) {
                break;
            }
            auto insert = databases->GetInsertUpdateQueryBuilder();
            insert->TableName("wq_wendquill.chargingplanusageband");
            insert->AddLongUpdateParam("chargingplanid", id_);
            insert->AddLongUpdateParam("bandstart", band.bandStart);
            insert->AddCurrencyUpdateParam("unitprice", band.unitPrice);
            insert->ExecuteInsertQuery(*db);
            insert->ShutDown();
        }
        bandsLoaded_ = false;
    }
    // Also reached when the loop broke off early, so the caller learns the outcome from Commit
    // alone.
    return transaction.Commit();
}

} // namespace wq
