/*
 * Reads and changes one node of an event's part tree, together with the rows that hang on it. The
 * row is loaded on first use, and setters change only the copy in memory. Update compares that
 * copy with the values last loaded or saved, checks what changed, writes it in a transaction and
 * then moves the comparison values on. Deleting clears the dependent rows in a transaction and
 * leaves owned e-mails until after the commit. An id of 0 after loading means there is no such
 * part, and the methods that change the part or build its documents then do nothing.
 */
#include "core/events/wqEventPart.h"

#include "core/common/Common.h"
#include "core/email/Email.h"
#include "core/email/Emails.h"
#include "core/events/wqEvent.h"
#include "core/events/EventActions.h"
#include "core/events/wqEventDelay.h"
#include "core/events/wqEvents.h"
#include "core/features/Features.h"
#include "core/forms/wqFormField.h"
#include "core/forms/wqForms.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateInstances.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

namespace wq {

namespace {

std::string N(long value) { return std::to_string(value); }

std::string Escaped(std::string_view text) { return Common::SqlEscape(platform::Variant(std::string(text))); }

long LongOf(platform::Recordset& rs, std::string_view column) {
    return Common::ToLong(rs.Fields()[std::string(column)].Value(), 0);
}

// The `type` of the formtemplateinstance rows whose baseid is a part id. GetQueryInstanceRs writes
// the same number into its SQL, so keep them equal.
constexpr long kPartInstanceType = 12;

} // namespace

void wqEventPart::Load() {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    const std::string id = N(eventPartId_);
    // A part that belongs to an event gets its feature from that event. A part not yet placed in
    // one is found through its tempassign row of type 3, whose ownerid lands in the "featureid"
    // column because a UNION names its columns after the first SELECT.
    auto rs = Utility()->SiteDB()->RunQuery(
        "SELECT ep.*, e.featureid AS featureid FROM eventpart ep INNER JOIN event e ON ep.eventid = e.eventid WHERE "
        "eventpartid = " +
        id +
        " UNION SELECT ep.*, ta.ownerid FROM eventpart ep INNER JOIN tempassign ta ON ep.eventpartid = ta.assignid "
        "WHERE ep.eventpartid = " +
        id + " AND ta.assigntype = 3;");
    if (!rs || rs->Eof()) {
        // Marks the part as absent. The other methods test for an id below 1 instead of keeping a
        // separate flag.
        eventPartId_ = 0;
        return;
    }
    featureId_ = LongOf(*rs, "featureid");
    // The loaded copies are what Update compares against to see a move or a new value.
    eventId_ = loadedEventId_ = LongOf(*rs, "eventid");
    parentId_ = loadedParentId_ = LongOf(*rs, "parentid");
    partType_ = LongOf(*rs, "eventparttype");
    subType_ = LongOf(*rs, "subtype");
    name_ = Common::GetFieldStr(rs->Fields()["name"]);
    sequence_ = LongOf(*rs, "sequence");
    level_ = LongOf(*rs, "level");
    ancestors_ = Common::GetFieldStr(rs->Fields()["ancestors"]);
    integerValue_ = loadedIntegerValue_ = LongOf(*rs, "integervalue");
    longTextValue_ = loadedLongTextValue_ = Common::GetFieldStr(rs->Fields()["longtextvalue"]);
    // No event yet: the part is held by its tempassign row until Update gives it one.
    temporary_ = eventId_ < 1;
}

// All accessors load first. For a setter this is essential, since a later Load would replace the
// assigned value with the stored one.
long wqEventPart::eventPartId() { Load(); return eventPartId_; }
long wqEventPart::FeatureId() { Load(); return featureId_; }
long wqEventPart::EventId() { Load(); return eventId_; }
void wqEventPart::EventId(long value) { Load(); eventId_ = value; }
long wqEventPart::ParentId() { Load(); return parentId_; }
void wqEventPart::ParentId(long value) { Load(); parentId_ = value; }
std::string wqEventPart::Name() { Load(); return name_; }
void wqEventPart::Name(std::string_view value) { Load(); name_ = std::string(value); }
long wqEventPart::Sequence() { Load(); return sequence_; }
void wqEventPart::Sequence(long value) { Load(); sequence_ = value; }
std::string wqEventPart::longTextValue() { Load(); return longTextValue_; }
void wqEventPart::longTextValue(std::string_view value) { Load(); longTextValue_ = std::string(value); }
long wqEventPart::IntegerValue() { Load(); return integerValue_; }
void wqEventPart::IntegerValue(long value) { Load(); integerValue_ = value; }
long wqEventPart::EventPartType() { Load(); return partType_; }
long wqEventPart::SubType() { Load(); return subType_; }
long wqEventPart::Level() { Load(); return level_; }
std::string wqEventPart::Ancestors() { Load(); return ancestors_; }

// The checks run before the transaction opens, so a refusal writes nothing. The refused values do
// stay in the object, and the next Update tests them again.
bool wqEventPart::Update() {
    Load();
    if (eventPartId_ < 1) {
        return false;
    }
    auto utility = Utility();
    auto events = utility->Events();
    const bool eventChanged = eventId_ != loadedEventId_;
    // Checked only on a change, so a part without an event can still be saved as it is. Moving to
    // event id 0 is refused, as the target must exist.
    if (eventChanged) {
        auto event = events->GetEvent(eventId_);
        if (event->EventId() < 1 || event->FeatureId() != featureId_ || !event->IsPartAllowed(partType_, subType_)) {
            return false;
        }
    }
    const bool parentChanged = parentId_ != loadedParentId_;
    long level = level_;
    std::string ancestors = ancestors_;
    // A root part. Any parent id below 1 is stored as 0, and the path starts with that 0: part 7
    // gets level 0 and ancestors "0,7".
    if (parentId_ < 1) {
        parentId_ = 0;
        level = 0;
        ancestors = "0," + N(eventPartId_);
    } else if (parentChanged || eventChanged) {
        auto parent = events->GetEventPart(parentId_);
        if (parentId_ == eventPartId_ || parent->eventPartId() < 1 || parent->EventId() != eventId_ ||
            parent->EventPartType() == ActionEventPartType) {
            return false;
        }
        // Never under its own subtree.
        const std::string parentPath = "," + parent->Ancestors() + ",";
        // The commas around both sides make whole ids match. Part 5 is found in ",0,5,9,", so it
        // cannot move below part 9, while ",0,15," does not match it.
        if (parentPath.find("," + N(eventPartId_) + ",") != std::string::npos) {
            return false;
        }
        // Under a root part 3 with the path "0,3", part 7 gets level 1 and "0,3,7".
        level = parent->Level() + 1;
        ancestors = parent->Ancestors() + "," + N(eventPartId_);
    }
    const bool valueChanged = integerValue_ != loadedIntegerValue_;
    const bool textChanged = longTextValue_ != loadedLongTextValue_;
    // These checks look only at changed values, so renaming or moving a condition does not fail
    // over a value stored earlier.
    if (partType_ == ConditionEventPartType) {
        if (subType_ == FormRecordCreatedConditionType && valueChanged && integerValue_ != 0 && integerValue_ != 1) {
            return false;
        }
        if (subType_ == FormFieldCriteriaConditionType && (valueChanged || textChanged)) {
            // The criterion needs at least one character before its first slash: "x/5" goes on to
            // the next check, "/5" and "x" are refused.
            const auto slash = longTextValue_.find('/');
            if (slash == std::string::npos || slash == 0) {
                return false;
            }
            std::string op;
            std::string value;
            wqEvents::SplitCriteria(longTextValue_, op, value);
            // For this condition integerValue_ is the id of a form field, whose type decides which
            // operators and values are valid.
            auto field = utility->Features()->Forms()->GetField2(integerValue_);
            if (!field || !wqForms::IsValidCriteria(field->FieldType(), op, value)) {
                return false;
            }
        }
    }
    auto db = utility->SiteDB();
    auto features = utility->Features();
    DbTransaction transaction(db, utility.get());
    // The part now owns the newly assigned delay, so the delay's temporary assignment is dropped.
    // This happens in the same transaction as the row that refers to it.
    if (partType_ == DelayEventPartType && valueChanged) {
        features->DeleteTempAssign(EventDelayTempAssignType, integerValue_, featureId_);
    }
    // An e-mail action takes over its new e-mail in the same way.
    if (partType_ == ActionEventPartType && wqEvents::IsEmailActionType(subType_) && valueChanged) {
        features->DeleteTempAssign(EventEmailTempAssignType, integerValue_, featureId_);
    }
    db->ExecuteQuery("UPDATE eventpart SET eventid = " + N(eventId_) + ", parentid = " + N(parentId_) +
                     ", ancestors = '" + Escaped(ancestors) + "', level = " + N(level) +
                     ", sequence = " + N(sequence_) + ", name = '" + Escaped(name_) +
                     "', integervalue = " + N(integerValue_) + ", longtextvalue = '" + Escaped(longTextValue_) +
                     "' WHERE eventpartid = " + N(eventPartId_) + ";");
    if (eventChanged || parentChanged) {
        // The rows directly below this part follow it to its event, and their paths are rebuilt
        // from the new one: with "0,3,7" here, child 9 gets "0,3,7,9".
        db->ExecuteQuery("UPDATE eventpart SET eventid = " + N(eventId_) + ", ancestors = CONCAT('" +
                         Escaped(ancestors) + "', ',', eventpartid) WHERE parentid = " + N(eventPartId_) + ";");
    }
    // The part has reached an event, so it no longer needs its temporary assignment.
    if (temporary_ && eventId_ >= 1) {
        features->DeleteTempAssign(EventPartTempAssignType, eventPartId_, featureId_);
    }
    // On a failed commit the comparison values stay as they were, so a retry still sees the same
    // changes.
    if (!transaction.Commit()) {
        return false;
    }
    // From here the object matches the stored row, and a second Update without new values finds
    // nothing changed.
    level_ = level;
    ancestors_ = ancestors;
    loadedEventId_ = eventId_;
    loadedParentId_ = parentId_;
    loadedIntegerValue_ = integerValue_;
    loadedLongTextValue_ = longTextValue_;
    temporary_ = eventId_ < 1;
    return true;
}

void wqEventPart::DeleteRows(std::vector<long>& emails) {
    Load();
    if (eventPartId_ < 1) {
        return;
    }
    auto utility = Utility();
    auto db = utility->SiteDB();
    const std::string id = N(eventPartId_);
    // The owned delay goes first, through its own DeleteRows, which also removes its placed
    // queries in this transaction.
    if (partType_ == DelayEventPartType && integerValue_ > 0) {
        utility->Events()->GetDelay(integerValue_)->DeleteRows();
    }
    if (partType_ == ActionEventPartType && wqEvents::IsEmailActionType(subType_) && integerValue_ > 0) {
        // Only noted here. The caller deletes the e-mails with DeleteEmails once its commit has
        // succeeded.
        emails.push_back(integerValue_);
    }
    if (partType_ == ActionEventPartType && subType_ == ActionType_TableRecUD_RegEx) {
        utility->Events()->GetTableRecUDAction(eventPartId_)->Delete();
    }
    db->ExecuteQuery("DELETE FROM eventwakeup WHERE eventpartid = " + id + ";");
    db->ExecuteQuery("DELETE FROM eventpart WHERE eventpartid = " + id + ";");
    // The property ids must be read before eventpartproperty is emptied, since the values are
    // reachable only through them. The "0" stands in when there are none, because an empty IN() is
    // not valid SQL.
    const std::string properties = Common::CleanIdList(
        utility->DataBases()->GetCommaSeparatedListFromQuery(
            "SELECT propertyid FROM eventpartproperty WHERE eventpartid = " + id, "propertyid", db.get()),
        "0");
    db->ExecuteQuery("DELETE FROM eventpartpropertyvalue WHERE propertyid IN(" + properties + ");");
    db->ExecuteQuery("DELETE FROM eventpartproperty WHERE propertyid IN(" + properties + ");");
    // Here the fallback is an empty string, so the test below can skip the call when no query is
    // placed.
    const std::string instances = Common::CleanIdList(
        utility->DataBases()->GetCommaSeparatedListFromQuery(
            "SELECT formtemplateinstanceid FROM formtemplateinstance WHERE baseid = " + id +
                " AND type = " + N(kPartInstanceType) + ";",
            "formtemplateinstanceid", db.get()),
        "");
    if (!instances.empty()) {
        utility->Features()->FormTemplateInstances()->DeleteInstanceList(instances);
    }
    // A temporary part has no place among an event's siblings, so only its assignment goes.
    // Otherwise the gap is closed: after deleting number 2 of 1, 2, 3, 4, the later two become 2
    // and 3.
    if (temporary_) {
        utility->Features()->DeleteTempAssign(EventPartTempAssignType, eventPartId_, featureId_);
    } else {
        db->ExecuteQuery("UPDATE eventpart SET sequence = sequence - 1 WHERE eventid = " + N(eventId_) +
                         " AND parentid = " + N(parentId_) + " AND sequence > " + N(sequence_) + ";");
    }
    // loaded_ stays true, so the row is not looked up again and further deletes or updates on this
    // object return early.
    eventPartId_ = 0;
}

void wqEventPart::Delete() {
    Load();
    if (eventPartId_ < 1) {
        return;
    }
    auto utility = Utility();
    std::vector<long> emails;
    {
        // The inner block ends the transaction's lifetime before the e-mails are deleted. If the
        // commit fails, the method returns and the e-mails are kept, as the part still refers to
        // them.
        DbTransaction transaction(utility->SiteDB(), utility.get());
        DeleteRows(emails);
        if (!transaction.Commit()) {
            return;
        }
    }
    // featureId_ is still set at this point; DeleteRows clears only the part id.
    DeleteEmails(utility.get(), featureId_, emails);
}

void wqEventPart::DeleteEmails(IUtility* utility, long featureId, const std::vector<long>& emails) {
    for (const long emailId : emails) {
        utility->GetVisit()->Emails()->GetEmail(featureId, emailId)->Delete();
        // Tested after each deletion, so a shutdown during one stops the loop and leaves the
        // remaining e-mails alone.
        if (utility->IsShutDown()) {
            return;
        }
    }
}

// Only a record-update action has this data. Its action object is found by the part's id and adds
// its own element below the root made here.
platform::XmlDocumentPtr wqEventPart::GetDataDom() {
    Load();
    if (eventPartId_ < 1 || partType_ != ActionEventPartType || subType_ != ActionType_TableRecUD_RegEx) {
        return nullptr;
    }
    auto dom = platform::XmlDocument::Create();
    auto root = dom->createElement("Data");
    dom->appendChild(root);
    Utility()->Events()->GetTableRecUDAction(eventPartId_)->AppendDataEl(*dom, root);
    return dom;
}

// Accepts the same single kind of part as GetDataDom and ignores the call for others, without
// telling the caller.
void wqEventPart::UpdateWithDataEl(const platform::XmlNodePtr& dataEl) {
    Load();
    if (eventPartId_ < 1 || partType_ != ActionEventPartType || subType_ != ActionType_TableRecUD_RegEx) {
        return;
    }
    Utility()->Events()->GetTableRecUDAction(eventPartId_)->UpdateWithDataEl(dataEl);
}

platform::XmlDocumentPtr wqEventPart::GetPropertiesEl() {
    Load();
    if (eventPartId_ < 1 || partType_ != ActionEventPartType) {
        return nullptr;
    }
    auto events = Utility()->Events();
    // Each of these subtypes keeps its properties in its own action object, looked up by the
    // part's id. A new subtype with properties needs a case here and in SetPropertiesEl, or it can
    // be read but not written.
    switch (subType_) {
    case TwitterStatusUpdateActionType:
        return events->GetTwitterAction(eventPartId_)->GetPropertiesEl();
    case ExternalLookupActionType:
        return events->GetExternalLookupAction(eventPartId_)->GetPropertiesEl();
    case LinkedInStatusUpdateActionType:
        return events->GetLinkedInAction(eventPartId_)->GetPropertiesEl();
    default:
        return nullptr;
    }
}

// The counterpart of GetPropertiesEl. For a part without such properties the call has no effect.
void wqEventPart::SetPropertiesEl(const platform::XmlNodePtr& propertiesEl) {
    Load();
    if (eventPartId_ < 1 || partType_ != ActionEventPartType) {
        return;
    }
    auto events = Utility()->Events();
    switch (subType_) {
    case TwitterStatusUpdateActionType:
        events->GetTwitterAction(eventPartId_)->SetPropertiesEl(propertiesEl);
        break;
    case ExternalLookupActionType:
        events->GetExternalLookupAction(eventPartId_)->SetPropertiesEl(propertiesEl);
        break;
    case LinkedInStatusUpdateActionType:
        events->GetLinkedInAction(eventPartId_)->SetPropertiesEl(propertiesEl);
        break;
    default:
        break;
    }
}

std::shared_ptr<platform::Recordset> wqEventPart::GetQueryInstanceRs() {
    // Loading first turns the id of an absent part into 0, so the query then asks for baseid 0.
    Load();
    return Utility()->SiteDB()->RunQuery("SELECT formtemplateinstanceid, name FROM formtemplateinstance WHERE baseid = " +
                                         N(eventPartId_) + " AND type = 12 ORDER BY name;");
}

} // namespace wq
