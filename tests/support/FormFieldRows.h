#pragma once
// Fields of a form for tests, written as field creation will write them until field editing exists: the formfield
// row through the visit's own site database (so the write reaches the caches as any write does), then the field's
// record-table columns through wqForms.AddFieldColumns. Returns the new field's id; 0 when the visit failed (its
// error report says why).
//
//   FormFieldRows fields(*visit);
//   const long name = fields.Add(formId, "text", "Name");
//   const long target = fields.Add(formId, "formlink", "Customer", "targetformfeatureid = 12");

#include "core/common/Common.h"
#include "core/features/Features.h"
#include "core/forms/wqForms.h"
#include "core/request/data/DB.h"
#include "core/request/visit/Visit.h"

#include <string>
#include <string_view>

namespace wq::test {

class FormFieldRows {
public:
    explicit FormFieldRows(Visit& visit) : visit_(visit) {}

    // A field of the type in the form, at the end of its sequence; `assignments` ("column = value, ...") set further
    // formfield columns before the record table gets its columns.
    long Add(long formFeatureId, std::string_view type, std::string_view prompt = {},
             std::string_view assignments = {}) {
        auto db = visit_.SiteDB();
        const std::string form = std::to_string(formFeatureId);
        if (!db || db->ExecuteQuery("INSERT INTO formfield(featureid, prompt, type, sequence) SELECT " + form + ", '" +
                                    Common::SqlEscape(platform::Variant(prompt)) + "', '" +
                                    Common::SqlEscape(platform::Variant(type)) +
                                    "', COALESCE(MAX(sequence) + 1, 1) FROM formfield WHERE featureid = " + form +
                                    ";") < 1) {
            return 0;
        }
        const long fieldId = static_cast<long>(db->GetLastInsertId());
        if (!assignments.empty() &&
            db->ExecuteQuery("UPDATE formfield SET " + std::string(assignments) +
                             " WHERE formfieldid = " + std::to_string(fieldId) + ";") < 0) {
            return 0;
        }
        visit_.Features()->Forms()->AddFieldColumns(formFeatureId, fieldId, type);
        return visit_.IsShutDown() ? 0 : fieldId;
    }

private:
    Visit& visit_;
};

} // namespace wq::test
