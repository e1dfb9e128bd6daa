// The stop words of searches: a text field of a form whose records each hold one stop word, removed from a search
// phrase before it is run. The stop words enter their patterns escaped, so a stop word such as "c++" or "a.b" is
// matched as the text it is.
#include "core/forms/wqForms.h"

#include "core/common/Common.h"
#include "core/common/Patterns.h"
#include "core/forms/FormsSql.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Strings.h"

#include <algorithm>

namespace wq {

namespace {

constexpr std::string_view kClassName = "wqForms";

std::string Quoted(std::string_view text) {
    return "'" + Common::SqlEscape(platform::Variant(std::string(text))) + "'";
}

// The first occurrence of the text in the phrase removed.
void RemoveFirst(std::string& phrase, const std::string& text) {
    if (const auto at = phrase.find(text); at != std::string::npos) {
        phrase.erase(at, text.size());
    }
}

} // namespace

std::string wqForms::RemoveStopWords(long formFieldId, std::string_view searchString, bool advanced) {
    if (searchString.empty()) {
        return {};
    }
    std::string phrase(searchString);
    if (!advanced) {
        phrase.erase(std::remove(phrase.begin(), phrase.end(), '"'), phrase.end());
        // The word OR only: "ORANGE" keeps its letters.
        thread_local const platform::RegExp orWord = patterns::MakeRegExp("(^|\\s)OR(?=\\s|$)", true, false);
        phrase = orWord.Replace(phrase, "$1");
    }
    auto field = GetField2(formFieldId);
    if (field->FieldType() != "text") {
        return platform::Trim(phrase);
    }
    std::string candidates;
    std::string keptPhrases;
    const auto addCandidate = [&](std::string_view term) {
        candidates += (candidates.empty() ? "" : ",") + Quoted(term);
    };
    if (!advanced) {
        for (const std::string& term : platform::Split(phrase, " ")) {
            addCandidate(term);
        }
    } else {
        thread_local const platform::RegExp terms = patterns::MakeRegExp("(?:^|\\s)(\"[^\"]*\"|[^\\s]+)", true, false);
        const std::string scanned = phrase;
        for (const platform::Match& match : terms.Execute(scanned)) {
            const std::string term = match.SubMatchText(0);
            if (term.size() >= 2 && term.front() == '"' && term.back() == '"') {
                keptPhrases += " " + term;
                RemoveFirst(phrase, match.Value());
            } else {
                addCandidate(term);
            }
        }
    }
    if (!candidates.empty()) {
        const std::string column = "field_" + forms::IdText(field->FormFieldId(), kClassName, "Stop-word field");
        const std::string table = "form_" + forms::IdText(field->FeatureId(), kClassName, "Stop-word form");
        auto rs = forms::SiteDbOf(Utility(), kClassName)
                      ->RunQuery("SELECT " + column + " AS stopword FROM " + table + " WHERE " + column + " IN(" +
                                 candidates + ");");
        for (; rs && !rs->Eof(); rs->MoveNext()) {
            const std::string stopWord = Common::GetFieldStr(rs->Fields()["stopword"]);
            platform::RegExp pattern;
            if (advanced && platform::LCase(stopWord) == "or") {
                // The operator OR stays; "or" and "Or" are stop words.
                pattern = patterns::MakeRegExp("(?:^|\\s)[oO]r(?:\\s|$)", false, false);
            } else {
                pattern =
                    patterns::MakeRegExp("(?:^|\\s)" + patterns::EscapeForPattern(stopWord) + "(?:\\s|$)", false, true);
            }
            phrase = pattern.Replace(phrase, " ");
        }
    }
    phrase += keptPhrases;
    return platform::Trim(phrase);
}

} // namespace wq
