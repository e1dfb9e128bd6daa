// The view editor's document written back: the template the view shows and the field (or literal) of each role of
// its type. The whole document is read and checked before anything is written, the writes run in one transaction,
// and only then are the view's query files voided and the query indexes re-checked; any failure returns false with
// nothing written.
#include "core/templates/FormTemplateView.h"

#include "core/common/Common.h"
#include "core/common/Utilities.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/templates/FormTemplateInstances.h"
#include "core/templates/FormTemplateViews.h"
#include "core/templates/FormTemplates.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/xml/XPathLiteral.h"
#include "platform/xml/XmlDocument.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace wq {

namespace {

constexpr std::string_view kClassName = "FormTemplateView";
// The length of formtemplateviewfield.text.
constexpr long kTextLength = 100;

// A missing attribute and a text that is no number both come out as 0, so a bad number never
// rejects the document by itself.
long LongOf(std::optional<std::string> text) {
    return text ? Common::ToLong(platform::Variant(*text), 0) : 0;
}

// Nine significant digits are enough to restore any float exactly, which suits the FLOAT column:
// 0.1 gives "0.1" and 1234567.891 gives "1234567.89". The longest result, with sign and exponent,
// stays well inside the 32 characters.
std::string Sql(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", value);
    return buffer;
}

} // namespace

bool FormTemplateView::UpdateWithXmlString(std::string_view xml) {
    // Fills hasRow_, viewType_ and templateFeatureId_, on which everything below depends: the view
    // type picks the roles to expect, and it comes from the row, not from the document.
    Load();
    // A feature that is no view has no roles to store.
    if (!hasRow_) {
        return false;
    }
    auto utility = Utility();
    auto document = platform::XmlDocument::Create();
    if (!document->loadXML(xml)) {
        return false;
    }
    auto root = document->documentElement();
    // Well-formed XML is not enough; the element name tells a view document from any other.
    if (!root || root->nodeName() != "FormTemplateView") {
        return false;
    }
    const long newTemplate = LongOf(root->getAttribute("FormTemplateFeatureId"));
    const auto& roles = FormTemplateViewRoles(viewType_);

    // ---- read and check every role first
    struct Single {
        // The values of one formtemplateviewfield row: fieldId is an output field of the template,
        // 0 for none or -1 for a literal, whose wording is in text.
        long role;
        long fieldId;
        std::string text;
    };
    // The search target role can hold several fields, each with its own float value, so it is
    // stored as a list of rows in document order.
    struct Multi {
        long role;
        std::vector<std::pair<long, double>> fields;
    };
    std::vector<Single> singles;
    // Stays empty for a type without the search target role, and then no such rows are touched. A
    // present but empty list is different: it deletes the rows stored for the role.
    std::optional<Multi> multi;
    const Utilities utilities;
    for (const FormTemplateViewRole& role : roles) {
        if (role.role == FormTemplateViewSearchTargetField) {
            auto field = root->selectSingleNode("Field[@type='" + std::to_string(role.role) + "']");
            if (!field) {
                return false;
            }
            Multi m{role.role, {}};
            for (const auto& node : field->selectNodes("QueryField")) {
                double value = utilities.GetDblFromUsStr(node->getAttribute("FloatValue").value_or(""));
                // An infinite or not-a-number value would be printed as a word in the INSERT and
                // break the statement, so it becomes 0.
                if (!std::isfinite(value)) {
                    value = 0;
                }
                m.fields.emplace_back(LongOf(node->getAttribute("FieldId")), value);
            }
            multi = std::move(m);
            continue;
        }
        Single single{role.role, 0, {}};
        // A named role has its field id in an attribute of the document element; its "Field" is
        // consulted only for a literal. With any other id the text stays empty, so a role changed
        // from the literal "Hello" to field 5 is stored as 5 and '', and the old wording goes.
        if (!role.name.empty()) {
            single.fieldId = LongOf(root->getAttribute(role.name));
            if (single.fieldId == -1) {
                if (auto field = root->selectSingleNode("Field[@name=" + platform::XPathLiteral(role.name) + "]")) {
                    single.text = field->text();
                }
            }
        } else {
            // An unnamed role has no attribute to fall back on, so its "Field" must be there,
            // while a named role without one just reads as field 0 or an empty literal.
            auto field = root->selectSingleNode("Field[@type='" + std::to_string(role.role) + "']");
            if (!field) {
                return false;
            }
            single.fieldId = LongOf(field->getAttribute("queryfieldids"));
            single.text = field->text();
        }
        // Cut before the comparison with the stored row: a literal of 120 characters is compared
        // by its first 100, the part the column can hold, and sending it again changes nothing.
        single.text = platform::Left(single.text, kTextLength);
        singles.push_back(std::move(single));
    }
    std::optional<long> version;
    if (viewType_ == FormTemplateVCardView) {
        auto setting = root->selectSingleNode("Setting[@type='" + std::to_string(FeatureSettingTypeVersion) + "']");
        if (!setting) {
            return false;
        }
        version = Common::ToLong(platform::Variant(setting->text()), 0);
    }

    // ---- write, all or nothing
    const long previousTemplate = templateFeatureId_;
    // From here on the ids and numbers go into the SQL as printed longs; the literal text is the
    // one value that needs escaping.
    const std::string view = std::to_string(featureId_);
    try {
        auto db = utility->SiteDB();
        auto features = utility->Features();
        DbTransaction transaction(db, utility);
        // Only a negative result counts as failure. Zero rows is a success, as when the DELETE
        // below meets a role that had no rows yet.
        const auto run = [&](const std::string& statement) { return db->ExecuteQuery(statement) >= 0; };
        if (newTemplate != previousTemplate) {
            if (!run("UPDATE formtemplateview SET formtemplatefeatureid=" + std::to_string(newTemplate) +
                     " WHERE formtemplateviewfeatureid=" + view + ";")) {
                return false;
            }
            // Runs inside the transaction, so the parameters are removed together with the change
            // of template or not at all.
            features->FormTemplateInstances()->RemoveForeignSubQueryParams(featureId_, newTemplate);
        }
        // A role stored as the document has it is left alone (a Null literal reads as an empty one), so that a
        // document sent back unchanged changes no row.
        std::map<long, std::pair<long, std::string>> stored;
        for (auto rs = db->RunQuery("SELECT formtemplateviewfieldtype, formtemplatefieldid, text FROM "
                                    "formtemplateviewfield WHERE formtemplateviewfeatureid = " +
                                    view + " ORDER BY formtemplateviewfieldid;");
             rs && !rs->Eof(); rs->MoveNext()) {
            stored.try_emplace(Common::ToLong(rs->Fields()["formtemplateviewfieldtype"].Value(), 0),
                               Common::ToLong(rs->Fields()["formtemplatefieldid"].Value(), 0),
                               Common::GetFieldStr(rs->Fields()["text"]));
        }
        for (const Single& single : singles) {
            if (const auto found = stored.find(single.role);
                found != stored.end() && found->second.first == single.fieldId && found->second.second == single.text) {
                continue;
            }
            const std::string where = " WHERE formtemplateviewfeatureid = " + view +
                                      " AND formtemplateviewfieldtype = " + std::to_string(single.role) + ";";
            const std::string text = Common::SqlEscape(platform::Variant(single.text));
            // The row count decides the next step: below 0 ends the method, 0 means the role has
            // no row yet and may need an INSERT, and above 0 the role is done.
            const long matched = db->ExecuteQuery("UPDATE formtemplateviewfield SET formtemplatefieldid = " +
                                                  std::to_string(single.fieldId) + ", text = '" + text + "'" + where);
            if (matched < 0) {
                return false;
            }
            // A role without a field and without a row reads as one with field 0: no row is made for it.
            if (matched == 0 && (single.fieldId != 0 || !single.text.empty()) &&
                !run("INSERT INTO formtemplateviewfield(formtemplateviewfeatureid, formtemplateviewfieldtype, "
                     "formtemplatefieldid, text, float_value) VALUES(" +
                     view + ", " + std::to_string(single.role) + ", " + std::to_string(single.fieldId) + ", '" + text +
                     "', 0);")) {
                return false;
            }
        }
        if (multi) {
            // The rows are replaced only when the list differs, so that a document sent back unchanged changes
            // no row.
            std::vector<std::pair<long, double>> storedFields;
            // Ordered by the auto-increment id, which repeats the order of insertion, so the list
            // can be compared with the document position by position.
            for (auto rs = db->RunQuery("SELECT formtemplatefieldid, float_value FROM formtemplateviewfield WHERE "
                                        "formtemplateviewfeatureid = " +
                                        view + " AND formtemplateviewfieldtype = " + std::to_string(multi->role) +
                                        " ORDER BY formtemplateviewfieldid;");
                 rs && !rs->Eof(); rs->MoveNext()) {
                storedFields.emplace_back(Common::ToLong(rs->Fields()["formtemplatefieldid"].Value(), 0),
                                          utilities.GetDblFromUsStr(Common::GetFieldStr(rs->Fields()["float_value"])));
            }
            // Order counts: fields 4, 7 against 7, 4 are different and get rewritten. Unequal
            // sizes end the loop before its first step, so neither list is read past its end.
            bool same = storedFields.size() == multi->fields.size();
            for (std::size_t i = 0; same && i < storedFields.size(); ++i) {
                // Both sides are narrowed to float because the column keeps no more; 0.1 and
                // 0.1000000001 become the same float and cause no rewrite.
                same = storedFields[i].first == multi->fields[i].first &&
                       static_cast<float>(storedFields[i].second) == static_cast<float>(multi->fields[i].second);
            }
            if (!same) {
                if (!run("DELETE FROM formtemplateviewfield WHERE formtemplateviewfeatureid = " + view +
                         " AND formtemplateviewfieldtype = " + std::to_string(multi->role) + ";")) {
                    return false;
                }
                for (const auto& [fieldId, value] : multi->fields) {
                    if (!run("INSERT INTO formtemplateviewfield(formtemplateviewfeatureid, formtemplateviewfieldtype, "
                             "formtemplatefieldid, text, float_value) VALUES(" +
                             view + ", " + std::to_string(multi->role) + ", " + std::to_string(fieldId) + ", '', " +
                             Sql(value) + ");")) {
                        return false;
                    }
                }
            }
        }
        if (version) {
            // Belongs before the commit, with the role writes; the site id falls back to 0 when
            // the visit has no site.
            auto site = utility->Site();
            features->SetStandardLongSetting_WithSiteId(site ? site->SiteId() : 0, featureId_,
                                                        FeatureSettingTypeVersion, *version);
        }
        // A visit shut down during the writes must not commit what may be a partial set, so this
        // is checked first and the transaction is left uncommitted.
        if (utility->IsShutDown() || !transaction.Commit()) {
            return false;
        }
    } catch (const Error& e) {
        // The error is reported only while there is a visit to take it; the caller gets false
        // either way.
        if (auto visit = utility->GetVisit()) {
            visit->ReportError(kClassName, "UpdateWithXmlString", "The view document was not stored", e.Source(),
                               e.Description());
        }
        return false;
    }
    // The object's cached state changes only after the commit, so a failed update leaves it
    // matching the database. Dropping roles_ makes the next GetQueryFieldId read the new rows.
    templateFeatureId_ = newTemplate;
    roles_.reset();

    // ---- files and indexes follow the committed document
    if (viewType_ == FormTemplateRssView) {
        // Only the view id is given, so the files of every query and instance of this view are
        // deleted. Doing it before the commit could let a file be rebuilt from the old rows.
        utility->Features()->FormTemplateViews()->VoidQueryFiles(0, featureId_, 0);
    }
    if (viewType_ == FormTemplateSearchView) {
        auto templates = utility->Features()->FormTemplates();
        templates->GetFormTemplate(newTemplate)->CheckIndexes();
        // The template left behind may no longer need an index for this view. Going from 5 to 8
        // checks 8 and then 5; staying on 5 checks it once, and a previous 0 is no template.
        if (previousTemplate != newTemplate && previousTemplate > 0) {
            templates->GetFormTemplate(previousTemplate)->CheckIndexes();
        }
    }
    return !utility->IsShutDown();
}

} // namespace wq
