// The grid style sheet of a template: a database style sheet whose tags style the grid output (the table, the title
// and total rows and the two row kinds, then each output field's cells), made on first need and kept in
// formtemplate.cssid. A template without a formtemplate row has no sheet: nothing would keep its id, so none is made.
#include "core/templates/formTemplate.h"

#include "core/request/data/DB.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/IUtility.h"
#include "core/styles/CSS.h"
#include "core/styles/CSSTag.h"
#include "core/styles/CSSs.h"
#include "core/templates/FormTemplates.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/xml/XmlDocument.h"

#include <array>
#include <string>
#include <vector>

namespace wq {

namespace {

constexpr std::string_view kClassName = "formTemplate";
// The suffixes of every kind of tag: plain text, links, links under the mouse.
constexpr std::array<std::string_view, 3> kSuffixes = {"", " A", " A:Hover"};
// Five kinds with the three suffixes make the 15 base tags. "row-1" has to stay ahead of "row-2",
// because EnsureGridCss links row-2 to the row-1 tag it met earlier in the same pass.
constexpr std::array<std::string_view, 5> kBaseKinds = {"table", "title", "total", "row-1", "row-2"};
// A field has cells but no table of its own, so "table" is left out, giving 12 tags per field. The
// order of the two rows matters here as well, for CreateFieldCss.
constexpr std::array<std::string_view, 4> kCellKinds = {"title", "total", "row-1", "row-2"};
constexpr long kBaseFontSequence = 10;
constexpr long kBaseTagSequence = 10;
constexpr long kRowOneSequence = 20;

std::string N(long value) {
    return std::to_string(value);
}

bool IsCellKind(std::string_view kind) {
    for (const std::string_view k : kCellKinds) {
        if (k == kind) {
            return true;
        }
    }
    return false;
}

// The kind as a literal inside a REGEXP pattern.
std::string RegExpLiteral(std::string_view text) {
    // Only '-' and '.' are escaped, which is enough for the kinds above: "row-1" becomes "row\-1".
    // A kind with another pattern character would need it added here.
    std::string out;
    for (const char c : text) {
        if (c == '-' || c == '.') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

} // namespace

// Feature 12 gives ".ft-12-". The id is used as held, and Load sets it to 0 when there is no row,
// so members that build names for the sheet load first.
std::string formTemplate::ClassPrefix() const {
    return ".ft-" + N(featureId_) + "-";
}

std::string formTemplate::CellPrefix() const {
    return "td" + ClassPrefix();
}

std::string formTemplate::BaseTagName(std::string_view kind, std::string_view suffix) const {
    return ClassPrefix() + std::string(kind) + std::string(suffix);
}

// For feature 12, kind "row-1", field 34 and suffix " A", this gives "td.ft-12-row-1-34 A".
// StyleIsSet and GridCellStyleIsSetByClsName depend on this layout and have to change with it.
std::string formTemplate::FieldTagName(std::string_view kind, long fieldId, std::string_view suffix) const {
    return CellPrefix() + std::string(kind) + "-" + N(fieldId) + std::string(suffix);
}

std::shared_ptr<CSS> formTemplate::EnsureGridCss() {
    Load();
    if (featureId_ <= 0) {
        return nullptr;
    }
    auto utility = Utility();
    auto sheets = VisitCSSs(utility.get());
    // Once the id is known, neither the row lock nor the transaction is needed.
    if (cssId_ != 0) {
        return sheets->GetCss(cssId_);
    }
    auto db = utility->SiteDB();
    const std::string id = N(featureId_);
    // The row is held while the sheet is made, so that two first requests make one sheet between them.
    DbTransaction transaction(db, utility);
    auto row = db->RunQuery("SELECT cssid FROM formtemplate WHERE featureid = " + id + " FOR UPDATE;");
    if (!row || row->Eof()) {
        return nullptr;
    }
    // The id is read again under the lock, since another request may have stored one after Load
    // read the row. Without this second look its sheet would be replaced by a new one.
    const platform::Variant& stored = row->Fields()["cssid"].Value();
    if (const long existing = stored.IsNull() ? 0 : platform::CLng(stored); existing != 0) {
        cssId_ = existing;
        transaction.Commit();
        return sheets->GetCss(cssId_);
    }
    auto sheet = sheets->CreateCss();
    if (!sheet || sheet->CssId() == 0 ||
        db->ExecuteQuery("UPDATE formtemplate SET cssid=" + N(sheet->CssId()) + " WHERE featureid=" + id + ";") < 0) {
        return nullptr;
    }
    for (const std::string_view suffix : kSuffixes) {
        // Reset for each suffix, so that row-2 is linked to the row-1 tag of the same suffix:
        // "row-2 A" to "row-1 A", not to the plain "row-1".
        std::shared_ptr<CSSTag> rowOne;
        for (const std::string_view kind : kBaseKinds) {
            auto tag = sheet->CreateTag(BaseTagName(kind, suffix));
            if (!tag || utility->IsShutDown()) {
                return nullptr;
            }
            // The table tag gets no link to the base font; the other four kinds take the one with
            // their own suffix, such as ".basefont A".
            if (kind != "table") {
                tag->AddFeatureTagDependency(featureId_, ".basefont" + std::string(suffix), kBaseFontSequence);
            }
            if (kind == "row-1") {
                rowOne = tag;
            } else if (kind == "row-2" && rowOne) {
                tag->AddTagDependency(rowOne->TagId(), kRowOneSequence, 0);
            }
        }
    }
    if (utility->IsShutDown() || !transaction.Commit()) {
        return nullptr;
    }
    // Kept only after the commit. On every earlier failure cssId_ stays 0, so the next call starts
    // over instead of asking for a sheet that was not stored.
    cssId_ = sheet->CssId();
    return sheet;
}

// Turns a null sheet into an error, so callers can use the result unchecked. Calling it can also
// create the sheet, even from a member that only reads.
std::shared_ptr<CSS> formTemplate::RequireGridCss() {
    auto sheet = EnsureGridCss();
    if (!sheet) {
        throw Error(ErrorNumber::InvalidProcedureCall, std::string(kClassName),
                    "Template " + N(featureId_) + " has no row, so it has no grid style sheet");
    }
    return sheet;
}

void formTemplate::CreateFieldCss(long fieldId) {
    auto sheet = RequireGridCss();
    for (const std::string_view suffix : kSuffixes) {
        std::shared_ptr<CSSTag> rowOne;
        for (const std::string_view kind : kCellKinds) {
            auto tag = sheet->CreateTag(FieldTagName(kind, fieldId, suffix));
            if (!tag) {
                return;
            }
            // The base tag is looked up without being created; if it is missing, the field's tag
            // is simply made without that link.
            if (auto base = sheet->GetTag(BaseTagName(kind, suffix), false)) {
                tag->AddTagDependency(base->TagId(), kBaseTagSequence, 0);
            }
            if (kind == "row-1") {
                rowOne = tag;
            } else if (kind == "row-2" && rowOne) {
                // A field's row-2 thus has two links: its base tag at sequence 10 and the field's
                // row-1 at 20.
                tag->AddTagDependency(rowOne->TagId(), kRowOneSequence, -1);
            }
        }
    }
}

void formTemplate::DeleteFieldCss(long fieldId) {
    Load();
    // A template that never had a sheet has no tags to remove.
    if (featureId_ <= 0 || cssId_ == 0) {
        return;
    }
    auto sheet = RequireGridCss();
    for (const std::string_view suffix : kSuffixes) {
        // The same kinds as kCellKinds, written out again: a kind added there must be added here
        // too, or its tags would outlive the field.
        for (const std::string_view kind : {"title", "row-1", "row-2", "total"}) {
            sheet->DeleteTag(FieldTagName(kind, fieldId, suffix));
        }
    }
}

platform::XmlDocumentPtr formTemplate::GetEditTagDom2(std::string_view tagName, long mediaType) {
    (void)mediaType;
    return RequireGridCss()->GetTag(tagName, false)->GetEditTagDom(false);
}

platform::XmlDocumentPtr formTemplate::GetExportTagDom2(std::string_view tagName, long mediaType,
                                                        bool includeInherited) {
    (void)mediaType;
    return RequireGridCss()->GetTag(tagName, false)->GetExportTagDom(includeInherited);
}

void formTemplate::UpdateTagXml(std::string_view tagName, std::string_view xml, bool clearCurrentValues) {
    auto sheet = RequireGridCss();
    // Clearing has to come before the update, or it would wipe the values just applied.
    if (clearCurrentValues) {
        sheet->ClearTagAttributes(tagName);
    }
    sheet->UpdateTagXml(tagName, xml);
}

std::string formTemplate::CSSName() {
    auto sheet = EnsureGridCss();
    if (!sheet) {
        return {};
    }
    if (!sheet->CacheBuilt()) {
        sheet->BuildCache("css");
    }
    return N(sheet->CssId()) + "css";
}

bool formTemplate::GridCellStyleIsSet(long fieldId, std::string_view type) {
    if (!IsCellKind(type)) {
        return false;
    }
    return StyleIsSet(fieldId, type);
}

bool formTemplate::StyleIsSet(long fieldId, std::string_view kind) {
    Load();
    // Answers false here because RequireGridCss below would raise an error for a template without
    // a row.
    if (featureId_ <= 0) {
        return false;
    }
    // For feature 12, kind "row-1" and field 34 the finished pattern is "^td\.ft\-12\-row\-1\-34(
    // |$)". It matches "td.ft-12-row-1-34 A" but not the tag of field 345.
    std::string pattern = "\\.ft\\-" + N(featureId_) + "\\-" + RegExpLiteral(kind);
    if (fieldId > 0) {
        // The field's own tags, with or without a suffix, and not those of a field whose id starts alike.
        pattern = "td" + pattern + "\\-" + N(fieldId) + "( |$)";
    } else {
        // The ending keeps longer names out: the base pattern for "row-1" accepts ".ft-12-row-1
        // A:Hover" but nothing that goes on with "-34".
        pattern += "( |$)";
    }
    auto rows = RequireGridCss()->GetStyledTagRs("^" + pattern);
    return rows && !rows->Eof();
}

bool formTemplate::GridCellStyleIsSetByClsName(std::string_view tagName) {
    std::string name(tagName);
    // At most one suffix is cut, so "td.ft-12-title-34 A:Hover" becomes "td.ft-12-title-34".
    for (const std::string_view suffix : {" A:Hover", " A"}) {
        if (name.size() > suffix.size() && name.ends_with(suffix)) {
            name.resize(name.size() - suffix.size());
            break;
        }
    }
    for (const std::string_view kind : kCellKinds) {
        if (name == BaseTagName(kind, "")) {
            return GridCellStyleIsSet(0, kind);
        }
        const std::string cell = CellPrefix() + std::string(kind) + "-";
        if (name.starts_with(cell)) {
            const std::string digits = name.substr(cell.size());
            // Nine digits always fit a long, so std::stol cannot overflow. A leading zero is
            // refused, which keeps "0" from being taken as the base tags and "034" as another name
            // for field 34.
            if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos ||
                digits[0] == '0') {
                return false;
            }
            return GridCellStyleIsSet(std::stol(digits), kind);
        }
    }
    return false;
}

platform::XmlDocumentPtr formTemplate::GetGridStyleDom() {
    // Called for its error alone: a template without a row fails here instead of giving a document
    // with nothing set.
    RequireGridCss();
    auto document = platform::XmlDocument::Create();
    auto root = document->createElement("GridStyle");
    document->appendChild(root);
    const auto addStyle = [&](long fieldId, const std::string& name) {
        auto style = document->createElement("Style");
        style->setAttribute("FieldId", fieldId);
        style->setAttribute("Name", name);
        const auto addTag = [&](std::string_view kind, const std::string& tagName) {
            auto tag = document->createElement("Tag");
            tag->setAttribute("Kind", kind);
            tag->setAttribute("Name", tagName);
            // Asks StyleIsSet directly, since GridCellStyleIsSet would refuse the "table" kind.
            // Each tag costs one lookup, so three fields take 5 + 3 * 4 = 17.
            tag->setAttribute("IsSet", StyleIsSet(fieldId, kind) ? "-1" : "0");
            style->appendChild(tag);
        };
        if (fieldId == 0) {
            for (const std::string_view kind : kBaseKinds) {
                addTag(kind, BaseTagName(kind, ""));
            }
        } else {
            for (const std::string_view kind : kCellKinds) {
                addTag(kind, FieldTagName(kind, fieldId, ""));
            }
        }
        root->appendChild(style);
    };
    addStyle(0, "Default Style");
    // The fields are collected first, so this recordset has been read to its end before addStyle
    // starts lookups of its own.
    std::vector<std::pair<long, std::string>> fields;
    for (auto rs = Utility()->SiteDB()->RunQuery("SELECT formtemplatefieldid, title FROM formtemplatefield WHERE "
                                                 "featureid = " +
                                                 N(featureId_) + " ORDER BY sequence, formtemplatefieldid;");
         rs && !rs->Eof(); rs->MoveNext()) {
        const platform::Variant& id = rs->Fields()["formtemplatefieldid"].Value();
        const platform::Variant& title = rs->Fields()["title"].Value();
        fields.emplace_back(id.IsNull() ? 0 : platform::CLng(id), title.IsNull() ? "" : platform::CStr(title));
    }
    for (const auto& [fieldId, title] : fields) {
        addStyle(fieldId, title);
    }
    return document;
}

} // namespace wq
