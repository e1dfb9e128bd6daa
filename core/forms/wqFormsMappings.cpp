// Form mappings: the forms and fields that play a fixed role for a feature (the e-mail loader's message and
// attachment forms and header fields, the licence form of the mail-server product), and the removal of everything
// that names fields about to go.
#include "core/forms/wqForms.h"

#include "core/common/Common.h"
#include "core/events/wqEvents.h"
#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/forms/FormTypes.h"
#include "core/request/data/DB.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/IUtility.h"
#include "core/texts/DirectURLs.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <string>

namespace wq {

namespace {

// Keeps the table formmappingproperty, in which a feature's role is identified by featureid,
// propertytype (0 for forms, 1 for fields) and type, and value holds the form or field that fills
// it. The setters replace one role, GetMappingProperties reads all roles of a feature at once, and
// the two removal methods clear rows by the value they name. Methods that change several things
// open a DbTransaction and call Commit as their last step, so each early return leaves the work
// uncommitted.
std::string N(long value) {
    return std::to_string(value);
}

} // namespace

// Sets, changes or, with a form id below 1, removes the form of one role. For one combination of
// component and role the feature's interest in the form's content moves along with the mapping,
// inside the same transaction.
void wqForms::SetFormMapping(Feature& feature, long formType, long formFeatureId) {
    auto utility = Utility();
    auto db = utility->SiteDB();
    const long featureId = feature.FeatureId();
    // One condition serves the select, the delete and the update, so all three address the same
    // row.
    const std::string role = "WHERE featureid = " + N(featureId) + " AND propertytype = 0 AND type = " + N(formType);
    auto current = db->RunQuery("SELECT value FROM formmappingproperty " + role + ";");
    // No recordset means the read failed; it must not be taken for a missing row, which would lead
    // to an insert.
    if (!current) {
        return;
    }
    // A role whose row holds 0 is updated as any other: inserting a second row would break its key.
    const bool exists = !current->Eof();
    const long old = exists ? platform::CLng(current->Fields()["value"].Value()) : 0;
    const bool follows = feature.ComponentId() == DorrimetSearchComponent && formType == FormMappingEmailMessageForm;
    const long siteId = follows ? feature.SiteId() : 0;
    DbTransaction transaction(db, utility.get());
    long written = 0;
    if (formFeatureId < 1) {
        written = db->ExecuteQuery("DELETE FROM formmappingproperty " + role + ";");
    } else if (exists) {
        written = db->ExecuteQuery("UPDATE formmappingproperty SET value = " + N(formFeatureId) + " " + role + ";");
    } else {
        written = db->ExecuteQuery("INSERT INTO formmappingproperty(featureid, propertytype, type, value) VALUES(" +
                                   N(featureId) + ", 0, " + N(formType) + ", " + N(formFeatureId) + ");");
    }
    // Only a negative result counts as failure. Zero rows is normal, for example when a mapping is
    // removed that was never set.
    if (written < 0) {
        return;
    }
    if (follows) {
        auto features = utility->Features();
        // Going from form 12 to 15 removes the old interest and inserts one for 15; setting 12
        // again touches neither. The removal names no form, only the feature and the interest
        // type, so it has to come before the insert or it could take the new interest too.
        if (old >= 1 && old != formFeatureId) {
            features->RemoveFeatureInterests(featureId, FeatureInterestTypeFormContent);
        }
        if (formFeatureId > 0 && formFeatureId != old && !utility->IsShutDown()) {
            features->InsertFeatureInterest(siteId, featureId, formFeatureId, "", FeatureInterestTypeFormContent);
        }
    }
    transaction.Commit();
}

// Replaces the row by delete and insert, so it need not know whether one exists. A field id below
// 1 stops after the delete and thereby clears the role.
void wqForms::SetFieldMapping(long featureId, long fieldType, long formFieldId) {
    auto utility = Utility();
    auto db = utility->SiteDB();
    DbTransaction transaction(db, utility.get());
    if (db->ExecuteQuery("DELETE FROM formmappingproperty WHERE featureid = " + N(featureId) +
                         " AND propertytype = 1 AND type = " + N(fieldType) + ";") < 0) {
        return;
    }
    if (formFieldId > 0 &&
        db->ExecuteQuery("INSERT INTO formmappingproperty(featureid, propertytype, type, value) VALUES(" +
                         N(featureId) + ", 1, " + N(fieldType) + ", " + N(formFieldId) + ");") < 0) {
        return;
    }
    transaction.Commit();
}

// Returns the feature's mappings keyed by kind and type: the form role of type 3 is under "f3",
// the field role of type 3 under "ff3". The prefixes are needed because both kinds number their
// types independently. A role without a row has no key.
platform::Dictionary wqForms::GetMappingProperties(long featureId) {
    platform::Dictionary mappings;
    auto rs =
        Utility()->SiteDB()->RunQuery("SELECT * FROM formmappingproperty WHERE featureid = " + N(featureId) + ";");
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        const long propertyType = platform::CLng(rs->Fields()["propertytype"].Value());
        const std::string key = (propertyType == 0 ? "f" : "ff") + N(platform::CLng(rs->Fields()["type"].Value()));
        mappings.Item(platform::Variant(key)) = platform::Variant(platform::CLng(rs->Fields()["value"].Value()));
    }
    return mappings;
}

// Clears the form from the roles of all features. The condition on propertytype is essential: a
// field role may hold a field id with the same number as this form.
void wqForms::DeleteFormMappingsOfForm(long formFeatureId) {
    Utility()->SiteDB()->ExecuteQuery(
        "DELETE FROM formmappingproperty WHERE propertytype = 0 AND value = " + N(formFeatureId) + ";");
}

// Clears what refers to the fields but leaves their formfield rows in place; deleting those is up
// to the caller. An id list without usable ids returns before any statement, since "IN()" is not
// valid SQL.
void wqForms::RemoveFieldReferences(long formFeatureId, std::string_view fieldIds) {
    const std::string ids = Common::CleanIdList(fieldIds, "");
    if (ids.empty()) {
        return;
    }
    auto utility = Utility();
    auto db = utility->SiteDB();
    DbTransaction transaction(db, utility.get());
    if (db->ExecuteQuery("DELETE FROM formmappingproperty WHERE propertytype = 1 AND value IN(" + ids + ");") < 0) {
        return;
    }
    // The criteria conditions of the form's events that name the fields lose them.
    if (auto events = utility->Events()) {
        events->ClearActionParts(formFeatureId, ids);
        // The calls into other services return no result that is looked at here, so a shutdown of
        // the utility is the sign to stop before Commit.
        if (utility->IsShutDown()) {
            return;
        }
    }
    RemoveFilterLevelsOfFields(ids);
    if (utility->IsShutDown()) {
        return;
    }
    utility->DirectURLs()->DeleteFormFieldListDirectUrls(ids);
    if (utility->IsShutDown()) {
        return;
    }
    // Other link fields may use a removed field for their text, order, quantity or item type.
    // Setting the column to 0 means "not set": TextColumnOf, for one, then falls back to the
    // navigation text.
    for (const char* column : {"targetformtextfieldid", "targetformorderbyfieldid", "targetformquantityfieldid",
                               "targetformitemtypefieldid"}) {
        if (db->ExecuteQuery("UPDATE formfield SET " + std::string(column) + " = 0 WHERE " + column + " IN(" + ids +
                             ");") < 0) {
            return;
        }
    }
    // Last come the rows that belong to the fields themselves through formfieldid: their options,
    // their record links and their own filter levels.
    for (const std::string& statement : {"DELETE FROM formfieldoption WHERE formfieldid IN(" + ids + ");",
                                         "DELETE FROM formlink WHERE formfieldid IN (" + ids + ");",
                                         "DELETE FROM formlinkfilter WHERE formfieldid IN (" + ids + ");"}) {
        if (db->ExecuteQuery(statement) < 0) {
            return;
        }
    }
    transaction.Commit();
}

} // namespace wq
