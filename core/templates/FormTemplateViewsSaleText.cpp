// The copy of a view to a new feature, and the sale-view text fields: each field embed (major 32) in the text of a
// sale view names its saleviewtextfield row by its minor, and its options are the field's name.
#include "core/templates/FormTemplateViews.h"

#include "core/common/Common.h"
#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/IUtility.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/RegExp.h"

#include <cstdint>
#include <string>
#include <vector>

namespace wq {

namespace {

// The embed major of a sale-view text field.
constexpr long kSaleViewFieldMajor = 32;
// The length of saleviewtextfield.name.
constexpr long kNameLength = 50;

// The minor of an embed as a 32-bit number; 0 (a new field) for anything else.
long MinorOf(const std::string& text) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    const long long value = std::stoll(text);
    return value <= INT32_MAX ? static_cast<long>(value) : 0;
}

} // namespace

void FormTemplateViews::CopyView(long sourceFeatureId, long newFeatureId) {
    auto utility = Utility();
    auto db = utility->SiteDB();
    auto features = utility->Features();
    const std::string source = std::to_string(sourceFeatureId);
    const std::string copy = std::to_string(newFeatureId);
    DbTransaction transaction(db, utility);
    if (db->ExecuteQuery("INSERT INTO formtemplateview(formtemplateviewfeatureid, formtemplateviewtype, "
                         "formtemplatefeatureid) SELECT " +
                         copy +
                         ", formtemplateviewtype, formtemplatefeatureid FROM formtemplateview WHERE "
                         "formtemplateviewfeatureid = " +
                         source + ";") < 0 ||
        db->ExecuteQuery("INSERT INTO formtemplateviewfield(formtemplateviewfeatureid, formtemplateviewfieldtype, "
                         "formtemplatefieldid, text) SELECT " +
                         copy +
                         ", formtemplateviewfieldtype, formtemplatefieldid, text FROM formtemplateviewfield "
                         "WHERE formtemplateviewfeatureid = " +
                         source + ";") < 0) {
        return;
    }
    auto sourceFeature = features->GetFeature(sourceFeatureId);
    if (sourceFeature && sourceFeature->ComponentId() == ViewComponent) {
        auto text = features->Texts()->GetTextByFeatureId(newFeatureId, 1);
        const long textId = text ? text->textId() : 0;
        if (textId >= 1) {
            std::vector<std::pair<long, std::string>> fields;
            for (auto rs = db->RunQuery("SELECT * FROM saleviewtextfield WHERE featureid = " + source + ";");
                 rs && !rs->Eof(); rs->MoveNext()) {
                fields.emplace_back(Common::ToLong(rs->Fields()["fieldid"].Value(), 0),
                                    Common::GetFieldStr(rs->Fields()["name"]));
            }
            platform::Dictionary minors;
            for (const auto& [fieldId, name] : fields) {
                if (db->ExecuteQuery("INSERT INTO saleviewtextfield(featureid, textid, name) VALUES(" + copy + ", " +
                                     std::to_string(textId) + ", '" + Common::SqlEscape(platform::Variant(name)) +
                                     "');") < 1) {
                    return;
                }
                minors.Set(platform::Variant("Minor" + std::to_string(fieldId)),
                           platform::Variant(std::to_string(db->GetLastInsertId())));
            }
            if (minors.Count() > 0) {
                text->RemapEmbedMinors(kSaleViewFieldMajor, minors);
            }
        }
    }
    if (utility->IsShutDown()) {
        return;
    }
    transaction.Commit();
}

void FormTemplateViews::UpdateSaleViewTextFields(Text& text) {
    auto utility = Utility();
    auto db = utility->SiteDB();
    auto pattern = utility->Features()->Texts()->GetEmbedTagRegExp(std::to_string(kSaleViewFieldMajor), false);
    const long textId = text.textId();
    if (textId < 1) {
        return;
    }
    const std::string textIdText = std::to_string(textId);
    // The stored text as it stands: the text object's copy is trimmed, and every character around the tags stays.
    auto stored = db->RunQuery_WithSiteId(text.SiteId(), "SELECT text FROM text WHERE textid = " + textIdText + ";");
    const std::string current =
        stored && !stored->Eof() ? Common::GetFieldStr(stored->Fields()["text"]) : text.PublishedText();
    std::string kept;
    const auto keep = [&kept](long id) { kept += (kept.empty() ? "" : ",") + std::to_string(id); };

    DbTransaction transaction(db, utility);
    const auto matches = pattern->Execute(current);
    if (matches.Count() > 0) {
        std::string result;
        long position = 0;
        bool changed = false;
        for (const auto& match : matches) {
            // The text between the previous tag and this one, exactly as it stands.
            result += platform::Mid(current, position + 1, match.FirstIndex() - position);
            const std::string name =
                Common::SqlEscape(platform::Variant(platform::Left(match.SubMatchText(5), kNameLength)));
            long minor = MinorOf(match.SubMatchText(3));
            if (minor < 1) {
                if (db->ExecuteQuery("INSERT INTO saleviewtextfield(featureid, textid, name) VALUES(" +
                                     std::to_string(text.FeatureId()) + ", " + textIdText + ", '" + name + "');") < 1) {
                    return;
                }
                minor = static_cast<long>(db->GetLastInsertId());
                // The tag rebuilt from its parts around the new minor.
                result += match.SubMatchText(0) + match.SubMatchText(1) + match.SubMatchText(2) +
                          std::to_string(minor) + match.SubMatchText(4) + match.SubMatchText(5) + match.SubMatchText(6);
                changed = true;
            } else {
                if (db->ExecuteQuery("UPDATE saleviewtextfield SET name = '" + name + "' WHERE fieldid = " +
                                     std::to_string(minor) + " AND textid = " + textIdText + ";") < 0) {
                    return;
                }
                result += platform::Mid(current, match.FirstIndex() + 1, match.Length());
            }
            keep(minor);
            position = match.FirstIndex() + match.Length();
        }
        result += platform::Mid(current, position + 1);
        if (changed) {
            text.SaveTextDirect(result);
        }
    }
    // A field still embedded in the previous version keeps its row, so that the version can come back.
    for (const auto& match : pattern->Execute(text.PreviousText())) {
        if (const long minor = MinorOf(match.SubMatchText(3)); minor >= 1) {
            keep(minor);
        }
    }
    std::string statement = "DELETE FROM saleviewtextfield WHERE textid = " + textIdText;
    if (!kept.empty()) {
        statement += " AND fieldid NOT IN(" + Common::CleanIdList(kept) + ")";
    }
    if (db->ExecuteQuery(statement + ";") < 0 || utility->IsShutDown()) {
        return;
    }
    transaction.Commit();
}

} // namespace wq
