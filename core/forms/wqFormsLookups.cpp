// The forms service's look-ups of forms, fields, options and records: the objects it hands out, the field and
// option rows of a form, the site's forms, and the record count of a form.
#include "core/forms/wqForms.h"

#include "core/common/Common.h"
#include "core/forms/FormRecordQuery.h"
#include "core/forms/FormsSql.h"
#include "core/request/data/Databases.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

namespace wq {

namespace {

// Hands out form objects and reads or counts the rows behind them. The object methods make a new
// instance per call and bind it to the current utility through Configure; the row methods build
// one statement and return its recordset for the caller to walk. GetFieldColl joins both ways by
// filling field objects from the rows of GetFieldRs, and GetFieldFromColl searches such a
// collection without another query. CreateFieldOption is the one method here that writes.
constexpr std::string_view kClassName = "wqForms";

// Makes an SQL literal of a text: the escape runs first, then the quotes go around the result.
// Text that goes into a statement here passes through it; numbers go through std::to_string.
std::string Quoted(std::string_view text) {
    return "'" + Common::SqlEscape(platform::Variant(std::string(text))) + "'";
}

} // namespace

// ---------------------------------------------------------------- the objects handed out

std::shared_ptr<wqForm> wqForms::GetForm(long formFeatureId) {
    auto form = std::make_shared<wqForm>();
    form->Configure(Utility(), formFeatureId);
    return form;
}

// Each call gives a separate object, so a change made to one is not seen in another obtained for
// the same id. Code that needs many fields of a form is better served by GetFieldColl, which reads
// them with one query.
std::shared_ptr<wqFormField> wqForms::GetField2(long formFieldId) {
    auto field = std::make_shared<wqFormField>();
    field->Configure(Utility(), formFieldId);
    return field;
}

std::shared_ptr<wqFormRecord> wqForms::GetRecord(long formFeatureId, long recordId) {
    auto record = std::make_shared<wqFormRecord>();
    record->Configure(Utility(), formFeatureId, recordId);
    return record;
}

std::shared_ptr<wqFormRecordFinder> wqForms::GetRecordFinder(long formFeatureId) {
    auto finder = std::make_shared<wqFormRecordFinder>();
    finder->Configure(Utility(), formFeatureId);
    return finder;
}

// ---------------------------------------------------------------- fields and options

std::shared_ptr<platform::Recordset> wqForms::GetFieldRs(long formFeatureId) {
    return forms::SiteDbOf(Utility(), kClassName)
        ->RunQuery("SELECT * FROM formfield WHERE featureid = " + std::to_string(formFeatureId) + " ORDER BY prompt;");
}

std::vector<std::shared_ptr<wqFormField>> wqForms::GetFieldColl(long formFeatureId) {
    std::vector<std::shared_ptr<wqFormField>> fields;
    for (auto rs = GetFieldRs(formFeatureId); rs && !rs->Eof(); rs->MoveNext()) {
        auto field = std::make_shared<wqFormField>();
        // Configures the field from the current row instead of by id, so it has to happen before
        // MoveNext.
        field->Configure(Utility(), *rs);
        fields.push_back(std::move(field));
    }
    return fields;
}

// Returns nullptr when no field has the id, so the caller must test the result. Null entries in
// the collection are skipped.
std::shared_ptr<wqFormField> wqForms::GetFieldFromColl(const std::vector<std::shared_ptr<wqFormField>>& fields,
                                                       long fieldId) {
    for (const auto& field : fields) {
        if (field && field->FormFieldId() == fieldId) {
            return field;
        }
    }
    return nullptr;
}

std::shared_ptr<platform::Recordset> wqForms::GetFormsRs(long cursorType) {
    return forms::SiteDbOf(Utility(), kClassName)
        ->RunQuery("SELECT featurename, featureid FROM feature WHERE foldername='form' ORDER BY featurename;",
                   cursorType);
}

// An option id below 1 returns all options in their sequence. Otherwise both ids must match, so an
// option of another field gives no row.
std::shared_ptr<platform::Recordset> wqForms::GetFormFieldOptionRs(long fieldId, long optionId) {
    std::string sql = "SELECT ffo.formfieldoptionid, ffo.value FROM formfieldoption ffo WHERE ffo.formfieldid = " +
                      std::to_string(fieldId) + " ";
    sql += optionId < 1 ? std::string("ORDER BY ffo.sequence;")
                        : "AND ffo.formfieldoptionid = " + std::to_string(optionId) + ";";
    return forms::SiteDbOf(Utility(), kClassName)->RunQuery(sql);
}

// Rows come in the options' sequence, not in the order of the ids: "7,3" returns option 3 first if
// it stands first in the field.
std::shared_ptr<platform::Recordset> wqForms::GetFieldOptionRs(long formFieldId, std::string_view optionIds) {
    // IN(0) matches no option.
    return forms::SiteDbOf(Utility(), kClassName)
        ->RunQuery(
            "SELECT formfieldoptionid, value FROM formfieldoption WHERE formfieldid = " + std::to_string(formFieldId) +
            " AND formfieldoptionid IN(" + Common::CleanIdList(optionIds, "0") + ") ORDER BY sequence;");
}

std::shared_ptr<platform::Recordset> wqForms::GetFieldOptionByValueRs(long fieldId, std::string_view value) {
    return forms::SiteDbOf(Utility(), kClassName)
        ->RunQuery("SELECT formfieldoptionid, value FROM formfieldoption WHERE formfieldid = " +
                   std::to_string(fieldId) + " AND value = " + Quoted(value) + ";");
}

// Appends an option and returns its new id, or 0 when the utility has shut down or the insert
// added no row. It does not look whether the field already has the value; GetFieldOptionByValueRs
// answers that.
long wqForms::CreateFieldOption(long fieldId, std::string_view value) {
    auto db = forms::SiteDbOf(Utility(), kClassName);
    const std::string field = std::to_string(fieldId);
    // The new option goes behind the highest sequence: 1, 2 and 5 give 6, gaps stay open. For a
    // field without options MAX is null, and COALESCE turns that into 1.
    const long sequence = Utility()->DataBases()->GetLongFromQuery(
        "SELECT COALESCE(MAX(sequence) + 1, 1) AS sequence FROM formfieldoption WHERE formfieldid = " + field + ";",
        "sequence", db.get(), 1);
    if (Utility()->IsShutDown() ||
        db->ExecuteQuery("INSERT INTO formfieldoption(formfieldid, value, sequence) VALUES(" + field + ", " +
                         Quoted(value) + ", " + std::to_string(sequence) + ");") < 1) {
        return 0;
    }
    // The last insert id belongs to the connection, so it must be read from the same db object
    // that ran the insert, before another insert on it.
    return static_cast<long>(db->GetLastInsertId());
}

// ---------------------------------------------------------------- record count

long wqForms::GetFormRecordCount(long featureId, std::string_view navigationFieldCriteria, long formLinkFieldId,
                                 std::string_view formLinkValue, bool restrictToOwnedRecords) {
    // Takes the owner, text and link conditions that GetNavigationFieldRs takes; a new condition
    // belongs in both.
    FormRecordQuery query(Utility(), featureId);
    if (restrictToOwnedRecords) {
        query.RestrictToOwnedRecords();
    }
    query.TextContains("f.navigationfield", navigationFieldCriteria);
    if (formLinkFieldId != 0) {
        query.FieldEquals(formLinkFieldId, Common::ToLong(platform::Variant(std::string(formLinkValue)), 0));
    }
    auto rs = forms::SiteDbOf(Utility(), kClassName)
                  ->RunQuery("SELECT COUNT(*) AS recordcount " + query.FromAndWhere() + ";");
    // A count of -1 means the query gave no result, which callers can tell from a form with no
    // records (0).
    return rs && !rs->Eof() ? platform::CLng(rs->Fields()["recordcount"].Value()) : -1;
}

} // namespace wq
