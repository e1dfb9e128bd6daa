// The walk of an event's part tree and the copy of an event into another feature.
#include "core/events/wqEvent.h"

#include "core/common/Common.h"
#include "core/common/NotBuilt.h"
#include "core/email/Email.h"
#include "core/email/Emails.h"
#include "core/email/IEmailFormatter.h"
#include "core/email/IEmailFormatter2.h"
#include "core/events/EventActions.h"
#include "core/events/wqEventDelay.h"
#include "core/events/wqEventPart.h"
#include "core/events/wqEvents.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/forms/wqForm.h"
#include "core/forms/wqFormField.h"
#include "core/forms/wqFormRecord.h"
#include "core/forms/wqForms.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <map>
#include <vector>

namespace wq {

namespace {

std::string N(long value) { return std::to_string(value); }

// The fallback is 0, so a column that ToLong can't convert looks the same as a stored zero; code
// here therefore treats ids below 1 as absent.
long LongOf(platform::Recordset& rs, std::string_view column) {
    return Common::ToLong(rs.Fields()[std::string(column)].Value(), 0);
}

// Gives empty text for a missing dictionary, a missing key and a Null or Empty value alike, so
// callers can pass recordValues_.get() even after ReleaseRecordDicts has reset it.
std::string TextOf(const platform::Dictionary* dict, const std::string& key) {
    if (!dict) {
        return {};
    }
    const platform::Variant* value = dict->LookupString(key);
    return value && !value->IsNull() && !value->IsEmpty() ? platform::CStr(*value) : std::string();
}

// Wait before a failed status update is tried again: a failure at 14:05 is scheduled for 14:15.
constexpr long kRetryMinutes = 10;

} // namespace

// Builds new dictionaries instead of changing the old ones, so whoever still shares the earlier
// recordValues_ pointer keeps the earlier values. WalkParts calls this again once an action has
// changed the record.
void wqEvent::LoadRecordDicts() {
    auto form = Utility()->Features()->Forms()->GetForm(formFeatureId_);
    recordValues_ = std::make_shared<platform::Dictionary>(form->GetRecordLinkValueDict(recordId_));
    fieldTypes_ = std::make_shared<platform::Dictionary>(form->GetFieldTypeDict());
}

void wqEvent::ReleaseRecordDicts() {
    recordValues_.reset();
    fieldTypes_.reset();
}

// Decides whether the walk goes below a condition part. The meaning of integerValue depends on
// subType: a yes/no flag for the record-created test, a field id for the criteria test.
bool wqEvent::ConditionPasses(long subType, long integerValue, const std::string& criteria) {
    std::string op;
    std::string value;
    wqEvents::SplitCriteria(criteria, op, value);
    switch (subType) {
    case FormRecordCreatedConditionType:
        // Only 1 asks for a new record. Every other value, 0 included, passes just when the record
        // is not new.
        return integerValue == 1 ? newRecord_ : !newRecord_;
    case FormFieldCriteriaConditionType: {
        // The value and the type of one field sit in two dictionaries under different keys: field
        // 42 is read from "field_42_src" in recordValues_ and from "field_42" in fieldTypes_.
        const std::string recordValue = TextOf(recordValues_.get(), "field_" + N(integerValue) + "_src");
        const std::string fieldType = TextOf(fieldTypes_.get(), "field_" + N(integerValue));
        return Utility()->Features()->Forms()->ValueMatchesCriteria(fieldType, recordValue, op, value);
    }
    default:
        // An unknown condition fails, so the parts below it don't run.
        return false;
    }
}

// Picks the formatter that fits the action, then sends the stored e-mail through it. The formatter
// depends on state the event already holds (recordValues_, resetUser_ with newPassword_, or
// order_), so that state must be set before the walk starts. An unknown subtype sends nothing.
void wqEvent::RunEmailAction(long subType, long emailId) {
    auto utility = Utility();
    Visit* visit = utility->GetVisit();
    auto emails = visit->Emails();
    const long siteId = utility->ContextSiteId();
    std::shared_ptr<IEmailFormatter2> formatter;
    switch (subType) {
    case FormRecordChangeEmailActionType:
        formatter = emails->GetFormRecordChangeEF(siteId, featureId_, formFeatureId_, recordId_, recordValues_);
        break;
    case LoginResetPasswordEmailActionType:
    case LoginRegisterUserEmailActionType:
        // A resumed registration whose user is gone has no one to write to.
        if (!resetUser_) {
            return;
        }
        formatter = emails->GetLoginPasswordResetEF(siteId, featureId_, *resetUser_, newPassword_);
        break;
    case CartOrderPaymentEmailActionType:
        // A resumed payment whose order is gone has nothing to tell.
        if (!order_) {
            return;
        }
        formatter = emails->GetOrderPaymentEF(siteId, featureId_, *order_);
        break;
    default:
        return;
    }
    auto email = emails->GetEmail(featureId_, emailId);
    // The fire parameters go along only when the e-mail itself asks for them; otherwise Send gets
    // an empty string.
    email->Send(*formatter, featureId_, email->AddDefaultParentParams() ? fireParameters_ : std::string());
}

// Runs sibling parts in sequence order and recurses below each condition that passes and each
// delay that is already due. WalkParts(0, 0) walks the top level, WalkParts(7, 0) the children of
// part 7, and WalkParts(0, 5) part 5 alone with whatever lies below it. True means the whole walk
// must end, and each level hands that up to its caller.
bool wqEvent::WalkParts(long parentPartId, long partId) {
    auto utility = Utility();
    auto db = utility->SiteDB();
    auto events = utility->Events();
    // partId counts only when parentPartId is 0. The eventid test applies in both forms, so a part
    // id belonging to another event finds no row.
    const std::string base = "SELECT eventpart.* FROM eventpart WHERE " +
                             (parentPartId == 0 && partId > 0 ? "eventpartid = " + N(partId)
                                                              : "parentid = " + N(parentPartId)) +
                             " AND eventid = " + N(eventId_) + " ";
    // The walk starts above 0 and moves strictly upwards, so siblings need positive, distinct
    // sequences to be visited. With sequences 1, 2 and 5 the queries ask for > 0, > 1, > 2 and
    // finally > 5, which finds nothing.
    long lastSequence = 0;
    bool stop = false;
    while (!stop) {
        // One row is fetched per turn instead of holding a recordset open over the siblings,
        // because the actions below run their own statements and may change the data. Each turn
        // therefore sees the parts as they are now.
        auto rs = db->RunQuery(base + "AND sequence > " + N(lastSequence) + " ORDER BY sequence LIMIT 1;");
        if (!rs || rs->Eof()) {
            break;
        }
        const long id = LongOf(*rs, "eventpartid");
        const long integerValue = LongOf(*rs, "integervalue");
        const std::string text = Common::GetFieldStr(rs->Fields()["longtextvalue"]);
        const long subType = LongOf(*rs, "subtype");
        const long partType = LongOf(*rs, "eventparttype");
        lastSequence = LongOf(*rs, "sequence");
        // Everything needed has been copied out by now, so the recordset is closed before any
        // action or recursion uses the database.
        rs->Close();

        // Stays false for actions, so nothing below an action is ever walked; CreateEventPart2
        // likewise refuses an action as parent.
        bool descend = false;
        switch (partType) {
        case ConditionEventPartType:
            descend = ConditionPasses(subType, integerValue, text);
            break;
        case DelayEventPartType: {
            const platform::Date due = events->GetDelay(integerValue)->ComputeDueTime(fireParameters_,
                                                                                       recordValues_.get());
            // A due time still ahead parks this branch: the wake-up keeps the part id, the fire
            // data and both keys, and the parts below wait. The siblings after it still run now. A
            // due time equal to now or past goes straight on to the children.
            if (due > platform::Now()) {
                events->CreateWakeUp(eventId_, id, BuildFireDataXml(), due, keyId1_, keyId2_, false);
            } else {
                descend = true;
            }
            break;
        }
        case ActionEventPartType:
            switch (subType) {
            case FormRecordChangeEmailActionType:
            case LoginResetPasswordEmailActionType:
            case LoginRegisterUserEmailActionType:
            case CartOrderPaymentEmailActionType:
                // An id of 0 means no e-mail is attached to the part, which is also what CopyEvent
                // stores when an e-mail could not be copied.
                if (integerValue > 0) {
                    RunEmailAction(subType, integerValue);
                }
                break;
            case TwitterStatusUpdateActionType:
            case LinkedInStatusUpdateActionType: {
                const bool done = subType == TwitterStatusUpdateActionType
                                      ? events->GetTwitterAction(id)->Execute(fireParameters_, recordValues_.get())
                                      : events->GetLinkedInAction(id)->Execute(fireParameters_, recordValues_.get());
                if (!done) {
                    // Tried again alone, later.
                    events->CreateWakeUp(eventId_, id, BuildFireDataXml(),
                                         platform::DateAdd("n", kRetryMinutes, platform::Now()), keyId1_, keyId2_,
                                         true);
                }
                break;
            }
            case ExternalLookupActionType:
                events->GetExternalLookupAction(id)->Execute(fireParameters_, recordValues_.get());
                break;
            case ActionType_TableRecUD_RegEx:
                if (events->GetTableRecUDAction(id)->Execute(formFeatureId_, recordId_, recordValues_.get(),
                                                             fieldTypes_.get())) {
                    // The action reported a change, so both dictionaries are read again; otherwise
                    // later conditions and actions in this walk would judge the old field values.
                    LoadRecordDicts();
                }
                break;
            case ActionType_TableRecUD_Delete:
                utility->Features()->Forms()->GetRecord(formFeatureId_, recordId_)->Delete();
                // The record is gone, so no later part may use it. The flag ends this loop and,
                // through the return value, every level above.
                stop = true;
                break;
            default:
                break;
            }
            break;
        default:
            break;
        }
        // Checked after each part, since the work just done may have shut the visit down.
        // Returning true also stops the callers further up.
        if (utility->IsShutDown()) {
            return true;
        }
        if (descend && !stop) {
            // Takes over the result from below, so a record deletion deep in the tree ends the
            // siblings of all its ancestors too.
            stop = WalkParts(id, 0);
        }
        if (parentPartId == 0 && partId > 0) {
            break; // one part asked for: exactly that part
        }
    }
    return stop;
}

// ---------------------------------------------------------------- copy

void wqEvent::CopyPartProperties(long newPartId, long oldPartId) {
    auto db = Utility()->SiteDB();
    const long copied = db->ExecuteQuery(
        "INSERT INTO eventpartproperty(eventpartid, propertytype, currentvaluetype, copiedpropertyid) SELECT " +
        N(newPartId) + ", propertytype, currentvaluetype, propertyid FROM eventpartproperty WHERE eventpartid = " +
        N(oldPartId) + ";");
    if (copied > 0) {
        db->ExecuteQuery("INSERT INTO eventpartpropertyvalue(propertyid, valuetype, text, integer_value) SELECT "
                         "epp.propertyid, eppv.valuetype, eppv.text, eppv.integer_value FROM eventpartproperty epp "
                         "INNER JOIN eventpartpropertyvalue eppv ON epp.copiedpropertyid = eppv.propertyid WHERE "
                         "epp.eventpartid = " +
                         N(newPartId) + ";");
    }
}

// Duplicates one delay row and returns the new id, or 0 when there was no delay or the insert did
// not add exactly one row.
long wqEvent::CopyDelay(long sourceFeatureId, long targetFeatureId, long delayId) {
    (void)sourceFeatureId, (void)targetFeatureId;
    if (delayId < 1) {
        return 0;
    }
    auto db = Utility()->SiteDB();
    // Used for both the insert list and the select list, so the two keep the same order. A column
    // left out of this text is not carried over to the copy.
    static constexpr const char* kColumns =
        "delayuntiltype, delayuntildate, delayuntilnexttype, delayuntilformfieldid, delayuntilqueryinstanceid, "
        "delayuntilqueryfieldid, adjustbytype, adjustbytimespan, adjustbyformfieldid, adjustbyqueryinstanceid, "
        "adjustbyqueryfieldid, subtractadjustby";
    const long copied = db->ExecuteQuery(std::string("INSERT INTO eventdelay(") + kColumns +
                                         ", copieddelayid) SELECT " + kColumns +
                                         ", delayid FROM eventdelay WHERE delayid = " + N(delayId) + ";");
    return copied == 1 ? static_cast<long>(db->GetLastInsertId()) : 0;
}

// Recreates this event and its part tree in the target feature, translating the ids stored in the
// parts. fieldMap and optionMap must already lead from the source's field and option ids to the
// new ones. Nothing is copied when CreateEvent refuses, for instance because the target already
// has an event of this type.
void wqEvent::CopyEvent(Feature& sourceFeature, Feature& targetFeature, platform::Dictionary& fieldMap,
                        platform::Dictionary& optionMap, IEmailFormatter& emailFormatter) {
    Load();
    auto utility = Utility();
    auto events = utility->Events();
    auto newEvent = events->CreateEvent(targetFeature, eventType_, name_);
    if (!newEvent) {
        return;
    }
    const long newEventId = newEvent->EventId();
    const long sourceId = sourceFeature.FeatureId();
    const long targetId = targetFeature.FeatureId();
    auto forms = utility->Features()->Forms();
    // Tries the id as text first and then as a number, since the dictionary may be keyed either
    // way: 15 is looked up as "15", then as 15. An id without an entry gives 0.
    const auto mapped = [](platform::Dictionary& map, long id) {
        const platform::Variant* value = map.LookupString(N(id));
        if (!value) {
            value = map.Lookup(platform::Variant(id));
        }
        return value ? Common::ToLong(*value, 0) : 0;
    };
    // Leads from old part ids to new ones. It works because the rows come ordered by level and a
    // child's level is one above its parent's, so a parent is entered before its children ask for
    // it.
    std::map<long, long> partMap;
    auto rs = utility->SiteDB()->RunQuery("SELECT * FROM eventpart WHERE eventid = " + N(eventId_) +
                                          " ORDER BY level, sequence;");
    struct Row {
        long id, parentId, type, subType, integerValue, sequence;
        std::string name, text;
    };
    // All rows are read and the recordset is closed before the first insert, as the loop below
    // writes to the same table.
    std::vector<Row> rows;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        rows.push_back({LongOf(*rs, "eventpartid"), LongOf(*rs, "parentid"), LongOf(*rs, "eventparttype"),
                        LongOf(*rs, "subtype"), LongOf(*rs, "integervalue"), LongOf(*rs, "sequence"),
                        Common::GetFieldStr(rs->Fields()["name"]), Common::GetFieldStr(rs->Fields()["longtextvalue"])});
    }
    if (rs) {
        rs->Close();
    }
    for (const Row& row : rows) {
        const long newParent = row.parentId == 0 ? 0 : partMap[row.parentId];
        auto part = events->CreateEventPart2(newEventId, newParent, row.type, row.subType, row.name, row.id);
        const long newPartId = part->eventPartId();
        if (newPartId < 1) {
            continue;
        }
        CopyPartProperties(newPartId, row.id);
        long integerValue = row.integerValue;
        std::string text = row.text;
        if (row.type == ConditionEventPartType && row.subType == FormFieldCriteriaConditionType) {
            integerValue = mapped(fieldMap, row.integerValue);
            std::string op;
            std::string value;
            if (integerValue >= 1 && !text.empty()) {
                wqEvents::SplitCriteria(text, op, value);
                const long optionId = Common::ToLong(platform::Variant(value), 0);
                // Converting back to text makes sure the criteria value is exactly a plain number:
                // "31" qualifies, while "031" and "31 cm" stay as they are.
                if (optionId > 0 && std::to_string(optionId) == value) {
                    const std::string fieldType = forms->GetField2(integerValue)->FieldType();
                    // Only these two field types have an option id as their criteria value; a
                    // number compared with another kind of field is an ordinary value and must not
                    // be translated. With option 31 mapped to 77, "op/31" becomes "op/77".
                    if (fieldType == "ddloption" || fieldType == "radiooption") {
                        text = op + "/" + N(mapped(optionMap, optionId));
                    }
                }
            }
        } else if (row.type == DelayEventPartType) {
            // The copy gets a delay row of its own, so changing the delay in one feature leaves
            // the other alone.
            integerValue = CopyDelay(sourceId, targetId, row.integerValue);
        } else if (row.type == ActionEventPartType && row.subType == ActionType_TableRecUD_RegEx) {
            // Called after CopyPartProperties, so the new part's property rows are in place when
            // the action translates its field ids.
            events->GetTableRecUDAction(newPartId)->Copy(fieldMap);
        } else if (row.type == ActionEventPartType && row.subType == FormRecordChangeEmailActionType &&
                   row.integerValue > 0) {
            auto copy = utility->GetVisit()->Emails()->CopyEmail(sourceId, targetId, row.integerValue,
                                                                 &emailFormatter);
            integerValue = copy ? copy->emailId() : 0;
        }
        part->IntegerValue(integerValue);
        part->longTextValue(text);
        // Keeps the source's sequence, which WalkParts relies on to run the copied siblings in the
        // same order.
        part->Sequence(row.sequence);
        part->Update();
        partMap[row.id] = newPartId;
        if (utility->IsShutDown()) {
            return;
        }
    }
}

} // namespace wq
