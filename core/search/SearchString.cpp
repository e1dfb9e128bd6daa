#include "core/search/SearchString.h"

#include "core/common/NotBuilt.h"

namespace wq {

void SearchString::AddField(std::string_view, std::string_view, bool, double, std::string_view) {
    RaiseNotBuilt("SearchString", "AddField");
}

void SearchString::SetSearchString(std::string_view) {
    RaiseNotBuilt("SearchString", "SearchString");
}

std::string SearchString::Parse() {
    RaiseNotBuilt("SearchString", "Parse");
}

void SearchString::ClearFields() {
    RaiseNotBuilt("SearchString", "ClearFields");
}

void SearchString::GetRelevanceExp(std::string&, std::string&) {
    RaiseNotBuilt("SearchString", "GetRelevanceExp");
}

std::string SearchString::Phrase() {
    RaiseNotBuilt("SearchString", "SearchString");
}

void SearchString::Advanced(bool) {
    RaiseNotBuilt("SearchString", "Advanced");
}

void SearchString::AllWords(std::string_view) {
    RaiseNotBuilt("SearchString", "AllWords");
}

void SearchString::AnyWords(std::string_view) {
    RaiseNotBuilt("SearchString", "AnyWords");
}

void SearchString::WithoutWords(std::string_view) {
    RaiseNotBuilt("SearchString", "WithoutWords");
}

void SearchString::ExactPhrase(std::string_view) {
    RaiseNotBuilt("SearchString", "ExactPhrase");
}

void SearchString::MatchMode(long) {
    RaiseNotBuilt("SearchString", "MatchMode");
}

void SearchString::GroupByRelevanceOnly(bool) {
    RaiseNotBuilt("SearchString", "GroupByRelevanceOnly");
}

} // namespace wq
