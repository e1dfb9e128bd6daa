// A form field's change of type: the record-table columns of the old type become those of the new one, the rows
// that depended on the old type go, and the field's query indexes follow its new data kind.
//
// Everything that could refuse is checked before the first write: the new type, the columns the old type has and
// the new one adds. The column changes (ALTER TABLE) run before
// the definition row is written, so a failing ALTER ends the visit with the definition untouched; a retry is
// harmless, since the links of step 1 are de-duplicated and every column step looks at the table first. Values
// that do not convert take the server's non-strict conversion (a text "abc" becomes 0 in an integer column).
#include "core/forms/wqFormField.h"

#include "core/common/Common.h"
#include "core/common/NotBuilt.h"
#include "core/common/Utilities.h"
#include "core/features/Features.h"
#include "core/forms/FormsSql.h"
#include "core/forms/wqForms.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbNamedLock.h"
#include "core/request/data/DbTransaction.h"
#include "core/sites/Site.h"
#include "core/templates/FormTemplates.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Strings.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace wq {

namespace {

constexpr std::string_view kClassName = "wqFormField";
// How long a change waits for another change of the same field.
constexpr long kChangeTypeLockSeconds = 30;
constexpr std::string_view kTargetFormDefinition = "INT DEFAULT 0 NOT NULL";
// Groups of duplicate links collapsed per round.
constexpr long kDuplicateBatch = 50;

bool IsMultiLink(std::string_view type) {
    return type == "multiformlink" || type == "productfamily";
}

bool IsChoice(std::string_view type) {
    return type == "radiooption" || type == "ddloption";
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Whether a column of the server's type (SHOW COLUMNS: "int(11)", "varchar(255)", "tinyint(1)") has the shape
// of the definition ("INT DEFAULT 0 NOT NULL", "VARCHAR(255) ...", "BOOL ...").
bool HasShape(std::string serverType, std::string_view definition) {
    std::string wanted = Lower(std::string(definition.substr(0, definition.find(' '))));
    serverType = Lower(serverType);
    if (wanted == "bool") {
        wanted = "tinyint(1)";
    }
    if (wanted.find('(') == std::string::npos) {
        serverType = serverType.substr(0, serverType.find('('));
    }
    return serverType.substr(0, serverType.find(' ')) == wanted;
}

[[noreturn]] void Refuse(long fieldId, const std::string& table, const std::string& why) {
    forms::RaiseInvalid(kClassName,
                        "The type of field " + std::to_string(fieldId) + " of " + table + " cannot change: " + why);
}

} // namespace

bool wqFormField::IndexTakesPrefix(std::string_view fieldType) {
    for (const std::string_view type : {"text", "memo", "dhtml", "email", "creationreferer", "creationpagereferer",
                                        "creationip", "creationserverip"}) {
        if (fieldType == type) {
            return true;
        }
    }
    return false;
}

void wqFormField::ChangeType(std::string_view requestedType) {
    const std::string newType(requestedType);
    Load();
    if (row_.formFieldId < 1 || newType == row_.type) {
        return;
    }
    if (wqForms::GetFieldDataType(newType) == DataFeedUnknownPrimitive) {
        forms::RaiseInvalid(kClassName, "'" + newType + "' is no field type");
    }
    const long id = row_.formFieldId;
    const std::string idText = std::to_string(id);
    const std::string table = Table();
    const std::string column = Column();
    const std::string targetColumn = column + "_targetformid";
    auto db = forms::SiteDbOf(utility_, kClassName);
    auto databases = utility_->DataBases();
    auto features = utility_->Features();
    auto forms = features->Forms();
    auto templates = features->FormTemplates();

    // Two changes of one field run one after the other; the second sees the first's type.
    auto site = utility_->Site();
    const DbNamedLock lock(db, "wq_fieldtype_" + std::to_string(site ? site->SiteId() : 0) + "_" + idText,
                           kChangeTypeLockSeconds);
    if (!lock.Held()) {
        Refuse(id, table, "another change of the field is running");
    }
    auto current = db->RunQuery("SELECT type FROM formfield WHERE formfieldid = " + idText + ";");
    if (!current || current->Eof()) {
        return;
    }
    row_.type = Common::GetFieldStr(current->Fields()["type"]);
    const std::string oldType = row_.type;
    if (newType == oldType) {
        return;
    }

    // ---- checks, before anything is written
    const bool oldHas = wqForms::HasRecordColumn(oldType);
    const bool newHas = wqForms::HasRecordColumn(newType);
    const long newKind = wqForms::GetFieldDataType(newType);
    const auto columnType = [&](const std::string& name) -> std::optional<std::string> {
        auto rs = db->RunQuery("SHOW COLUMNS FROM " + table + " LIKE '" + name + "';");
        if (!rs || rs->Eof()) {
            return std::nullopt;
        }
        return Common::GetFieldStr(rs->Fields()["Type"]);
    };
    const std::string newDefinition = wqForms::GetColumnDefinition(newType);
    bool addColumn = false;
    if (oldHas && !columnType(column)) {
        Refuse(id, table, "the table has no column " + column);
    }
    if (newHas && !oldHas) {
        if (auto type = columnType(column)) {
            if (!HasShape(*type, newDefinition)) {
                Refuse(id, table, "the table has a column " + column + " already");
            }
        } else {
            addColumn = true;
        }
    }
    const bool oldLink = oldType == "formlink";
    const bool newLink = newType == "formlink";
    bool addTarget = false;
    if (oldLink && !columnType(targetColumn)) {
        Refuse(id, table, "the table has no column " + targetColumn);
    }
    if (newLink && !oldLink) {
        if (auto type = columnType(targetColumn)) {
            if (!HasShape(*type, kTargetFormDefinition)) {
                Refuse(id, table, "the table has a column " + targetColumn + " already");
            }
        } else {
            addTarget = true;
        }
    }

    // ---- 1. the single links of a formlink field become link rows
    if (oldLink && IsMultiLink(newType)) {
        db->ExecuteQuery("INSERT INTO formlink(formfieldid, srcrecordid, objrecordid, objformid) SELECT " + idText +
                         ", replyid, " + column + ", " + targetColumn + " FROM " + table + " WHERE " + column +
                         " > 0;");
        for (;;) {
            auto groups =
                db->RunQuery("SELECT COUNT(*) AS total, srcrecordid, objrecordid, objformid FROM formlink "
                             "WHERE formfieldid = " +
                             idText + " GROUP BY srcrecordid, objrecordid, objformid HAVING total > 1 LIMIT " +
                             std::to_string(kDuplicateBatch) + ";");
            if (!groups || groups->Eof()) {
                break;
            }
            for (; !groups->Eof(); groups->MoveNext()) {
                const std::string values = idText + ", " + Common::GetFieldStr(groups->Fields()["srcrecordid"]) + ", " +
                                           Common::GetFieldStr(groups->Fields()["objrecordid"]) + ", " +
                                           Common::GetFieldStr(groups->Fields()["objformid"]);
                const std::string where = "formfieldid = " + idText +
                                          " AND srcrecordid = " + Common::GetFieldStr(groups->Fields()["srcrecordid"]) +
                                          " AND objrecordid = " + Common::GetFieldStr(groups->Fields()["objrecordid"]) +
                                          " AND objformid = " + Common::GetFieldStr(groups->Fields()["objformid"]);
                // One row of the group is left: the delete and the insert stand or fall together.
                DbTransaction transaction(db, utility_);
                if (db->ExecuteQuery("DELETE FROM formlink WHERE " + where + ";") < 0 ||
                    db->ExecuteQuery("INSERT INTO formlink(formfieldid, srcrecordid, objrecordid, objformid) VALUES(" +
                                     values + ");") < 0 ||
                    !transaction.Commit()) {
                    return;
                }
            }
        }
    }

    // ---- 2. the column itself
    if (addColumn) {
        if (db->ExecuteQuery("ALTER TABLE " + table + " ADD COLUMN " + column + " " + newDefinition + ";") < 0) {
            return;
        }
    } else if (oldHas && !newHas) {
        if (db->ExecuteQuery("ALTER TABLE " + table + " DROP COLUMN " + column + ";") < 0) {
            return;
        }
    } else if (oldHas && newHas) {
        if (newKind != DataFeedStringPrimitive) {
            const std::string fullText = FormTemplates::GetQueryIndexName(column, DBIndexTypeFullText);
            if (databases->IndexExists(table, fullText, db.get())) {
                databases->DropIndex(table, fullText, db.get());
            }
        }
        // An index over the first characters of a text column cannot stay on a number column, nor an index over a
        // whole number column on a long text: the field's own index and the standard query index are dropped
        // around the MODIFY when that shape changes, and made again in the new shape (the query index by step 9).
        const bool reshape = IndexTakesPrefix(oldType) != IndexTakesPrefix(newType);
        bool ownIndex = false;
        if (reshape) {
            ownIndex = databases->IndexExists(table, column + "_idx", db.get());
            for (const std::string& index :
                 {column + "_idx", FormTemplates::GetQueryIndexName(column, DBIndexTypeStandard)}) {
                if (databases->IndexExists(table, index, db.get())) {
                    databases->DropIndex(table, index, db.get());
                }
            }
        }
        if (db->ExecuteQuery("ALTER TABLE " + table + " MODIFY " + column + " " + newDefinition + ";") < 0) {
            return;
        }
        if (ownIndex && db->ExecuteQuery("ALTER TABLE " + table + " ADD INDEX " + column + "_idx(" + column +
                                         (IndexTakesPrefix(newType) ? "(15)" : "") + ");") < 0) {
            return;
        }
    }
    // ---- 3. the file columns
    forms->AddFileColumns(row_.featureId, id, newType);
    // ---- 4. the link-target column
    if (addTarget) {
        if (db->ExecuteQuery("ALTER TABLE " + table + " ADD COLUMN " + targetColumn + " " +
                             std::string(kTargetFormDefinition) + ";") < 0) {
            return;
        }
    }
    if (newLink && !oldLink) {
        databases->AddIndexIfMissing(table, targetColumn + "_idx", targetColumn, false, db.get());
    } else if (oldLink && !newLink) {
        if (db->ExecuteQuery("ALTER TABLE " + table + " DROP COLUMN " + targetColumn + ";") < 0) {
            return;
        }
    }

    // ---- 5 to 8: the dependent rows, the definition and the starting values, together
    {
        DbTransaction transaction(db, utility_);
        std::vector<std::string> statements;
        if (oldLink) {
            DeleteFormLinkFilter(0);
            forms->RemoveFilterLevelsOfFields(idText);
        } else if (IsMultiLink(oldType) && !IsMultiLink(newType)) {
            statements.push_back("DELETE FROM formlink WHERE formfieldid = " + idText + ";");
        } else if (oldType == "itemtype") {
            statements.push_back(
                "UPDATE formfield SET targetformitemtypefieldid = 0 WHERE targetformitemtypefieldid = " + idText + ";");
        } else if (oldType == "integer") {
            statements.push_back(
                "UPDATE formfield SET targetformquantityfieldid = 0 WHERE targetformquantityfieldid = " + idText + ";");
        } else if (IsChoice(oldType) && !IsChoice(newType)) {
            statements.push_back("DELETE FROM formfieldoption WHERE formfieldid = " + idText + ";");
        }
        for (const std::string& statement : statements) {
            if (db->ExecuteQuery(statement) < 0) {
                return;
            }
        }
        templates->DeleteUnionFieldsOfFormField(id);
        if (db->ExecuteQuery("UPDATE formfield SET type = '" + Common::SqlEscape(platform::Variant(newType)) +
                             "' WHERE formfieldid = " + idText + ";") < 0) {
            return;
        }
        std::string start;
        if (newType == "date") {
            start = oldType == "created" || oldType == "updated" ? oldType : "'1000-01-01 00:00:00'";
            start = "UPDATE " + table + " SET " + column + " = " + start + ";";
        } else if (newType == "oauthtoken") {
            start = "UPDATE " + table + " SET " + column + " = 0;";
        } else if (newType == "currency") {
            start = "UPDATE " + table + " SET " + column + " = '922337203685477.58' WHERE " + column +
                    " > '922337203685477.58';";
        }
        if (!start.empty() && db->ExecuteQuery(start) < 0) {
            return;
        }
        if (!transaction.Commit()) {
            return;
        }
    }
    row_.type = newType;

    // ---- 9. the query indexes on the new column
    templates->CheckSrcFieldViewIndex(id, wqForms::GetFieldColumnName(id, newType, 0), table, newKind);
}

} // namespace wq
