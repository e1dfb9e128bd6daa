// Stored regular expressions: rows, application, export and import.

#include "core/texts/RegularExpressions.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/common/Utilities.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/texts/TextSql.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/RegExp.h"

#include <optional>

namespace wq {

using textsql::Number;

namespace {

// An attribute read strictly: a whole number (or, for a flag, also "true"/"false").
std::optional<long> WholeNumber(const std::optional<std::string>& text) {
    // Ten characters at most, digits with one optional leading minus: "-5" passes, while "5-",
    // "1.5", " 5" and "" do not. A lone "-" is refused separately because the character test lets
    // it through and std::stol would throw on it.
    if (!text || text->empty() || text->size() > 10 || text->find_first_not_of("-0123456789") != std::string::npos ||
        text->find('-', 1) != std::string::npos || *text == "-") {
        return std::nullopt;
    }
    return std::stol(*text);
}

// The words are tried first in any letter case, then the number, where each value but 0 counts as
// true: "TRUE", "1" and "-1" give true, "0" gives false. A missing attribute passes through
// WholeNumber as no value and raises the same error as "yes" would.
bool FlagAttribute(const platform::XmlNode& element, const char* name) {
    const auto text = element.getAttribute(name);
    if (text) {
        const std::string lowered = platform::LCase(*text);
        if (lowered == "true" || lowered == "false") {
            return lowered == "true";
        }
    }
    const auto number = WholeNumber(text);
    if (!number) {
        throw Error(ErrorNumber::TypeMismatch, "RegularExpression", std::string("Type mismatch: ") + name);
    }
    return *number != 0;
}

// Negative numbers are accepted; range checks on the meaning of the value are not made here.
long NumberAttribute(const platform::XmlNode& element, const char* name) {
    const auto number = WholeNumber(element.getAttribute(name));
    if (!number) {
        throw Error(ErrorNumber::TypeMismatch, "RegularExpression", std::string("Type mismatch: ") + name);
    }
    return *number;
}

// A missing child reads as an empty string, so an update from an element without, say,
// "Description" empties that column. Attributes are treated differently: a missing one raises.
std::string ChildText(const platform::XmlNode& element, const char* name) {
    auto child = element.selectSingleNode(name);
    return child ? child->text() : std::string();
}

} // namespace

// ---- the manager

std::shared_ptr<RegularExpression> RegularExpressions::GetRegEx(long regExId) {
    // Each call builds a separate object. One that has already loaded keeps its values when
    // another object of the same id writes the row.
    auto regEx = std::make_shared<RegularExpression>();
    regEx->Configure(Utility(), regExId);
    return regEx;
}

std::shared_ptr<RegularExpression> RegularExpressions::CreateRegEx() {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        // Without a site database the caller still gets an object, not nullptr. Its id is 0, which
        // RegExId() reports as no row.
        return GetRegEx(0);
    }
    auto builder = Utility()->DataBases()->GetInsertUpdateQueryBuilder();
    builder->TableName("regularexpression");
    builder->ExecuteInsertQuery(*db);
    builder->ShutDown();
    // The new id has to be taken from the same db object that ran the insert, before another
    // insert on it replaces the value.
    return GetRegEx(static_cast<long>(db->GetLastInsertId()));
}

platform::XmlDocumentPtr RegularExpressions::GetRegExExportDom(long regExId) {
    auto regEx = GetRegEx(regExId);
    // RegExId() reads the row, and Load turns the id into 0 when there is none. Testing the
    // regExId argument instead would export an empty element for a deleted row.
    if (regEx->RegExId() <= 0) {
        return nullptr;
    }
    auto doc = platform::XmlDocument::Create();
    // The document is passed as the parent too, which makes "RegEx" its root element.
    regEx->AppendDataEl(*doc, doc, false);
    return doc;
}

// ---- one expression

void RegularExpression::Configure(IUtility* utility, long regExId) {
    // No query runs here. Clearing loaded_ makes the next accessor read the row of the new id.
    utility_ = utility;
    regExId_ = regExId;
    loaded_ = false;
}

void RegularExpression::Load() {
    if (loaded_) {
        return;
    }
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    if (!db) {
        // loaded_ stays false when there is no database or no recordset, so the next accessor
        // tries again rather than settling on the defaults.
        return;
    }
    auto rs = db->RunQuery("SELECT * FROM regularexpression WHERE regexid = " + Number(regExId_) + ";");
    if (!rs) {
        return;
    }
    if (rs->Eof()) {
        // Id 0 is how the other methods recognise a missing row. It counts as loaded, so the query
        // is not repeated on each access.
        regExId_ = 0;
    } else {
        Utilities utilities;
        auto& f = rs->Fields();
        title_ = FieldText(f["title"]);
        description_ = FieldText(f["description"]);
        testInput_ = FieldText(f["testinput"]);
        // The length columns are the ones UpdateWithDataEl fills with platform::Len. A pattern
        // written without its matching length would be read back wrongly.
        pattern_ = utilities.GetFixedLenFieldStr(f["pattern"], f["patternlen"]);
        replaceStr_ = utilities.GetFixedLenFieldStr(f["replacestr"], f["replacestrlen"]);
        ignoreCase_ = FieldFlag(f["ignorecase"]);
        global_ = FieldFlag(f["global"]);
        multiline_ = FieldFlag(f["multiline"]);
        returnType_ = FieldLong(f["returntype"]);
        matchCount_ = FieldLong(f["matchcount"]);
    }
    rs->Close();
    loaded_ = true;
}

long RegularExpression::RegExId() {
    Load();
    return regExId_;
}

platform::XmlDocumentPtr RegularExpression::GetDataDom() {
    auto doc = platform::XmlDocument::Create();
    AppendDataEl(*doc, doc, true);
    return doc;
}

platform::XmlNodePtr RegularExpression::AppendDataEl(platform::XmlDocument& doc, const platform::XmlNodePtr& parent,
                                                     bool includeId) {
    // Loading comes first because regExId_ and the fields are read directly below, not through
    // accessors.
    Load();
    Utilities utilities;
    auto element = doc.createElement("RegEx");
    parent->appendChild(element);
    if (includeId) {
        element->setAttribute("RegExId", regExId_);
    }
    utilities.AddTextElement(doc, element, "Title", title_);
    utilities.AddTextElement(doc, element, "Description", description_);
    // xml:space="preserve" tells XML readers that blanks count. In a pattern or replacement, a
    // single blank can be the whole value.
    utilities.AddTextElement(doc, element, "Pattern", pattern_)->setAttribute("xml:space", "preserve");
    // Flags go out as "1" or "0", forms that FlagAttribute reads back.
    element->setAttribute("IgnoreCase", ignoreCase_ ? "1" : "0");
    element->setAttribute("Global", global_ ? "1" : "0");
    element->setAttribute("Multiline", multiline_ ? "1" : "0");
    element->setAttribute("ReturnType", returnType_);
    element->setAttribute("MatchCount", matchCount_);
    utilities.AddTextElement(doc, element, "Replace", replaceStr_)->setAttribute("xml:space", "preserve");
    utilities.AddTextElement(doc, element, "TestInput", testInput_);
    return element;
}

void RegularExpression::UpdateWithDataEl(const platform::XmlNodePtr& parentEl) {
    Load();
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    if (!db || !parentEl) {
        return;
    }
    // Only a direct child of parentEl with this id is taken, so one parent can carry the elements
    // of several expressions. An element made by GetRegExExportDom has no RegExId attribute and
    // matches only once the caller has set it to the id of the target row.
    auto element = parentEl->selectSingleNode("RegEx[@RegExId='" + Number(regExId_) + "']");
    if (!element) {
        return;
    }
    // Every attribute is converted before the statement is built, so a bad one writes nothing.
    const bool ignoreCase = FlagAttribute(*element, "IgnoreCase");
    const bool global = FlagAttribute(*element, "Global");
    const bool multiline = FlagAttribute(*element, "Multiline");
    const long returnType = NumberAttribute(*element, "ReturnType");
    const long matchCount = NumberAttribute(*element, "MatchCount");
    // Pattern and replacement are kept in variables so that the text and the length stored beside
    // it come from the same string.
    const std::string pattern = ChildText(*element, "Pattern");
    const std::string replace = ChildText(*element, "Replace");
    auto builder = utility_->DataBases()->GetInsertUpdateQueryBuilder();
    builder->AddStringUpdateParam("title", ChildText(*element, "Title"));
    builder->AddLongStringUpdateParam("description", ChildText(*element, "Description"));
    builder->AddLongStringUpdateParam("pattern", pattern);
    builder->AddLongUpdateParam("patternlen", platform::Len(pattern));
    builder->AddBoolUpdateParam("ignorecase", ignoreCase);
    builder->AddBoolUpdateParam("global", global);
    builder->AddBoolUpdateParam("multiline", multiline);
    builder->AddLongUpdateParam("returntype", returnType);
    builder->AddLongUpdateParam("matchcount", matchCount);
    builder->AddStringUpdateParam("replacestr", replace);
    builder->AddLongUpdateParam("replacestrlen", platform::Len(replace));
    builder->AddLongStringUpdateParam("testinput", ChildText(*element, "TestInput"));
    builder->TableName("regularexpression");
    builder->WhereClause("regexid = " + Number(regExId_));
    builder->ExecuteUpdateQuery(*db);
    builder->ShutDown();
    // The fields still hold the old row. Clearing loaded_ makes the next accessor fetch what was
    // just written.
    loaded_ = false;
}

std::string RegularExpression::Apply(std::string_view input) {
    try {
        // Load is inside the try block, so an Error raised while reading the row also ends in the
        // unchanged input.
        Load();
        if (pattern_.empty()) {
            return std::string(input);
        }
        platform::RegExp regExp;
        regExp.Pattern(pattern_);
        regExp.IgnoreCase(ignoreCase_);
        regExp.Global(global_);
        regExp.MultiLine(multiline_);
        // Type 0 returns the whole input, changed only where the pattern matches. The other types
        // return nothing but the matches, so an input without a match gives an empty string there.
        if (returnType_ == 0) {
            return regExp.Test(input) ? regExp.Replace(input, replaceStr_) : std::string(input);
        }
        std::string result;
        long counter = 0;
        for (const auto& match : regExp.Execute(input)) {
            result += match.Value();
            ++counter;
            // The limit applies to type 2 alone; other non-zero types join every match found. With
            // matchCount_ 2 and the matches "a", "b" and "c", the loop stops after the second and
            // returns "ab".
            if (returnType_ == 2 && counter >= matchCount_) {
                break;
            }
        }
        return result;
    } catch (const Error& error) {
        // The visit is needed only for reporting. Without one the error goes unreported and the
        // caller still gets its input back.
        Visit* visit = utility_ ? utility_->GetVisit() : nullptr;
        if (visit) {
            visit->ReportError("RegularExpression", "Apply", "Error " + std::to_string(error.Number()), error.Source(),
                               error.Description(), true);
        }
        return std::string(input);
    }
}

std::shared_ptr<RegularExpression> RegularExpression::Copy() {
    // RegExId() loads the row, so an id whose row is gone has become 0 by now and nothing is
    // copied.
    if (RegExId() <= 0) {
        return nullptr;
    }
    auto db = utility_->SiteDB();
    Databases::RowCopyOptions options;
    options.idColumn = "regexid";
    // Exactly one copied row is expected. With another result the last insert id would not belong
    // to a copy, so it is not read.
    if (utility_->DataBases()->CopyTableRows("regularexpression", "regularexpression", "regexid = " + Number(regExId_),
                                             db.get(), options) != 1) {
        return nullptr;
    }
    const long newId = static_cast<long>(db->GetLastInsertId());
    Visit* visit = utility_->GetVisit();
    return visit ? visit->RegularExpressions()->GetRegEx(newId) : nullptr;
}

void RegularExpression::Delete() {
    // Loading first turns the id of a missing row into 0. The values read here remain in the
    // object after the row is deleted.
    Load();
    auto db = utility_ ? utility_->SiteDB() : nullptr;
    if (db) {
        db->ExecuteQuery("DELETE FROM regularexpression WHERE regexid = " + Number(regExId_) + ";");
    }
}

} // namespace wq
