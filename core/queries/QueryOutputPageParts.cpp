// The SQL parts of one table group: the select list (one expression per output column by its form data type), the
// FROM clause with the lookup joins, the WHERE clause from the placement's criteria, the caller's condition groups,
// the parameter text and the search, the GROUP BY of a totals template, the empty-category variant and the
// initial-record condition, and the page's ORDER BY; with the companions the other steps use while building.
#include "core/queries/QueryOutputPage.h"

#include "core/common/Common.h"
#include "core/common/Utilities.h"
#include "core/features/Features.h"
#include "core/feeds/DataFeeds.h"
#include "core/feeds/ExternalLookup.h"
#include "core/forms/wqForms.h"
#include "core/queries/FormTemplateField.h"
#include "core/queries/NamedCollection.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/search/SearchString.h"
#include "core/templates/FormTemplateEnums.h"
#include "core/templates/QueryTblGrpFldDetail.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/regexp/RegExp.h"

#include <algorithm>
#include <cctype>

namespace wq {

namespace {

std::string N(long value) {
    return std::to_string(value);
}

// The cast to unsigned char is needed because toupper is undefined for a negative char, which a
// byte above 127 can be.
std::string Upper(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return upper;
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. An empty search text would match at every position, hence the early return.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) {
        return;
    }
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

constexpr long kCountryDataType = 4;

} // namespace

// The comparison is case-sensitive. A total accepted here is written into the SQL as the
// function's name, so this list is the closed set of aggregates. "Expression" is not in it and has
// its own step in BuildQueryParts.
bool QueryOutputPage::IsTotalFunction(std::string_view total) {
    return total == "Count" || total == "Sum" || total == "Min" || total == "Max";
}

bool QueryOutputPage::HasQueryField(QueryTblGrpFldDetail& detail, long queryFieldId) {
    auto fields = detail.Fields();
    return fields && fields->Exists("qf" + N(queryFieldId));
}

std::shared_ptr<FormTemplateField> QueryOutputPage::GetQueryField(QueryTblGrpFldDetail& detail, long queryFieldId) {
    auto fields = detail.Fields();
    return fields ? fields->Item("qf" + N(queryFieldId)) : nullptr;
}

// Collects the values of every occurrence of the parameter into one id list. For the name "a", the
// text "a=1,2&a=3" gives "1,2,3,", which CleanIdList then tidies. A value ends at "&" or "$". The
// name goes into the expression unescaped, so it acts as a pattern.
std::string QueryOutputPage::GetParamIdList(std::string_view paramName, std::string_view paramText) {
    if (paramText.empty() || paramName.empty()) {
        return {};
    }
    platform::RegExp pattern;
    pattern.Pattern("(^|&)" + std::string(paramName) + "=([^&$]+)");
    pattern.Global(true);
    const auto matches = pattern.Execute(paramText);
    std::string list;
    for (long i = 0; i < matches.Count(); ++i) {
        // Group 0 is the start or the "&" before the name; group 1 is the value.
        const std::string& value = matches.Item(i).SubMatchText(1);
        list += value;
        // A value that already ends with a comma gets no second one.
        if (!list.ends_with(',')) {
            list += ",";
        }
    }
    return Common::CleanIdList(list);
}

// One condition can go to the WHERE text, to the initial-record condition, to both or to neither,
// depending on the flags. The leading " AND " is part of the format: BuildQueryParts cuts it from
// the front of the finished text by a fixed number of characters.
void QueryOutputPage::AddCriteriaSql(std::string_view condition) {
    if (condition.empty()) {
        return;
    }
    if (applyParameterString_) {
        where_ += " AND " + std::string(condition) + " ";
    }
    if (findInitialPage_ && applyInitialParameterString_) {
        initialRecord_ += " AND " + std::string(condition) + " ";
    }
}

void QueryOutputPage::ClearQueryParts() {
    partsBuilt_ = false;
    totalCounted_ = false;
    cookieUpdate_.clear();
    externalLookups_.reset();
}

// Keeps one lookup per query table. A second call for the same table returns before the feed is
// asked for, so the first feature id given for a table stays in force until ClearQueryParts drops
// the lookups.
void QueryOutputPage::AddExternalLookup(long queryTableId, long featureId) {
    const std::string key = "qt" + N(queryTableId);
    if (GetExternalLookup(queryTableId)) {
        return;
    }
    auto feed = Utility()->Features()->DataFeeds()->GetExternalLookupFeed(featureId);
    if (!feed) {
        return; // the feature's row was not read (a failed statement has ended the visit)
    }
    auto lookup = feed->GetLookup();
    if (!externalLookups_) {
        externalLookups_ = std::make_shared<std::vector<std::pair<std::string, std::shared_ptr<ExternalLookup>>>>();
    }
    // A vector of pairs keeps the order of registration, and RunExternalLookups runs the lookups
    // in that order.
    externalLookups_->emplace_back(key, lookup);
}

std::shared_ptr<ExternalLookup> QueryOutputPage::GetExternalLookup(long queryTableId) {
    if (!externalLookups_) {
        return nullptr;
    }
    const std::string key = "qt" + N(queryTableId);
    for (const auto& [k, lookup] : *externalLookups_) {
        if (k == key) {
            return lookup;
        }
    }
    return nullptr;
}

void QueryOutputPage::RunExternalLookups() {
    if (!externalLookups_) {
        return;
    }
    for (const auto& entry : *externalLookups_) {
        entry.second->DoLookup();
    }
}

// Turns a column's values in the parameter text into one SQL condition. Whole numbers go through
// GetParamIdList as a single list; for other types each value is decoded and validated on its own,
// and one that fails is left out. With no value left the result is empty, and AddCriteriaSql then
// adds nothing.
std::string QueryOutputPage::BuildFieldConditionSql(std::string_view columnSql, long primitiveType,
                                                    std::string_view paramPattern) {
    std::vector<std::string> values;
    if (primitiveType == DataFeedLongPrimitive) {
        const std::string ids = GetParamIdList(paramPattern, parameterString_);
        if (!ids.empty()) {
            values.push_back(ids);
        }
    } else if (!paramPattern.empty() && !parameterString_.empty()) {
        platform::RegExp pattern;
        pattern.Pattern("(^|&)" + std::string(paramPattern) + "=([^&]*)");
        pattern.Global(true);
        const auto matches = pattern.Execute(parameterString_);
        for (long i = 0; i < matches.Count(); ++i) {
            std::string normalised;
            // Decoding comes after the split at "&", so an encoded ampersand inside a value stays
            // part of that value.
            if (ValidateCriteriaValue(Common::UrlDecode(matches.Item(i).SubMatchText(1)), primitiveType, normalised)) {
                values.push_back(normalised);
            }
        }
    }
    if (values.empty()) {
        return {};
    }
    platform::VariantArray array;
    for (auto& value : values) {
        array.emplace_back(value);
    }
    return Utility()->GetVisit()->Utilities()->BuildSqlCondition(
        columnSql, static_cast<DataFeedPrimitiveType>(primitiveType), "=", platform::Variant(array), "");
}

// Gives the GROUP BY expression of a date column whose mask picks some of its parts. The mask's
// digits stand for year, month, day, hour, minute, second and, optionally, day of week. "1-1-0
// 0:0:0" gives "YEAR(x), MONTH(x)", so all dates of one month fall into one group. A column of
// another type, a mask that does not match, and one with all or none of the six parts set are
// grouped by the raw expression.
std::string QueryOutputPage::DatePartGrouping(FormTemplateField& column, const std::string& raw) {
    if (column.PrimitiveType() != DataFeedDatePrimitive) {
        return raw;
    }
    platform::RegExp mask;
    mask.Pattern("^([01])-([01])-([01]) ([01]):([01]):([01])(?: ([01]))?$");
    const std::string groupBy = column.GroupBy();
    const auto matches = mask.Execute(groupBy);
    if (matches.Count() == 0 || groupBy == "1-1-1 1:1:1" || groupBy == "0-0-0 0:0:0") {
        return raw;
    }
    static constexpr const char* kParts[] = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND", "DAYOFWEEK"};
    std::string list;
    for (long i = 0; i < 7; ++i) {
        // The day-of-week digit is optional in the mask, so the group count is checked before the
        // group is read.
        if (i < matches.Item(0).SubMatchCount() && matches.Item(0).SubMatchText(i) == "1") {
            list += (list.empty() ? "" : ", ") + std::string(kParts[i]) + "(" + raw + ")";
        }
    }
    return list.empty() ? raw : list;
}

// Builds the fragments of one table group in member strings and stores them in queryParts_. While
// building, each list item starts with ", " and each condition with " AND "; the keyword replaces
// that first separator only at the end. The steps depend on their order: the columns supply joins,
// conditions and sorts, the search adds to them, and the empty-category variant copies the
// finished FROM and WHERE.
void QueryOutputPage::BuildQueryParts(long groupIndex, bool criteriaFlag) {
    const long g = groupIndex;
    // 1. whether the parameter text narrows this run
    builderFlag_ = applyParameterString_ || (findInitialPage_ && applyInitialParameterString_);
    // The flag is only raised here, so one group narrowed by parameters is enough to keep it set
    // for the groups that follow.
    if (builderFlag_) {
        cacheRequiresParams_ = true;
    }
    // 2.
    auto detail = TableGroupDetail(g);
    // These strings are members that each call appends to, so text left from the previous group
    // would otherwise run into this one.
    select_.clear();
    from_.clear();
    where_.clear();
    groupBy_.clear();
    initialRecord_.clear();
    orderBy_.clear();
    implicitParamList_.clear();
    emptyCatSelect_.clear();
    emptyCatFrom_.clear();
    emptyCatGroupBy_.clear();
    emptyCatOrderBy_.clear();
    std::string lookupJoins, qbeCondition;
    // 3.
    from_ = GetFromSql(detail->TableGroupId());
    // 4.
    if (instanceId_ > 0) {
        LoadInstanceCriteriaFields(*detail, criteriaFlag);
    }
    // 5.
    qbeString_ = "QbEAction=querytemplate" + N(templateId_) + "&";
    // 6. the columns
    bool anyOutput = false;
    // Remembered past the loop because the empty-category variant can be completed only once all
    // joins and conditions are known.
    std::shared_ptr<FormTemplateField> categoryColumn;
    std::string categoryRaw;
    auto fields = detail->Fields();
    for (const auto& column : fields ? fields->Items() : std::vector<std::shared_ptr<FormTemplateField>>{}) {
        const long id = column->QueryFieldId();
        const std::string qf = N(id);
        const std::string raw = column->GetSrcColumnSql(true);
        // An empty expression would leave a gap between commas in the select list, so the build
        // stops here and names the field.
        if (raw.empty()) {
            throw Error(ErrorNumber::InvalidProcedureCall, "QueryOutputPage",
                        "The query " + TemplateName() + " has field " + qf + ", whose source has no SQL");
        }
        // The display expression starts as the stored value and is replaced where a joined table
        // holds the readable text. A true secondValue also puts the stored value out, as
        // field_<id>_src.
        std::string display = raw, join, rl;
        bool secondValue = false;
        const std::string dataType = column->FormDataType();
        if (column->QueryTableType() == QuerySrcTableTypeForm) {
            if (builderFlag_) {
                AddCriteriaSql(BuildFieldConditionSql(raw, column->PrimitiveType(), column->GetSrcFieldSql(true)));
            }
            if (dataType == "updatedby" || dataType == "username") {
                // The query field id is part of the alias, so several columns can join the same
                // table in one statement. The LEFT JOIN keeps records whose user no longer matches
                // a row.
                display = "security" + qf + ".username";
                join = "LEFT JOIN security AS security" + qf + " ON " + raw + " = security" + qf + ".userid ";
                secondValue = true;
            } else if (dataType == "ddloption" || dataType == "radiooption") {
                display = "formfieldoption" + qf + ".value";
                join = "LEFT JOIN formfieldoption AS formfieldoption" + qf + " ON " + raw + " = formfieldoption" + qf +
                       ".formfieldoptionid ";
                secondValue = true;
            } else if (dataType == "multiformlink" || dataType == "productfamily") {
                // Such a column has no single value to show, so NULL holds its place in the select
                // list and the record link expression carries the content. Under totals that
                // expression is not added.
                display = "NULL";
                if (!showTotals_) {
                    rl = GetRecordLinkInfoSql(detail->TableGroupId(), *column);
                    select_ += ", " + rl + " AS field_" + qf + "_rl_info ";
                }
            } else if (dataType == "formlink") {
                // Only the link column chosen as category gets the category joins; other link
                // columns show the stored value.
                if (categoryFieldId_ > 0 && id == categoryFieldId_) {
                    BuildCategoryParts(*column, raw, qbeCondition, display, join, g);
                    categoryColumn = column;
                    categoryRaw = raw;
                }
                secondValue = true;
                if (!showTotals_) {
                    rl = GetRecordLinkInfoSql(detail->TableGroupId(), *column);
                    select_ += ", " + rl + " AS field_" + qf + "_rl_info ";
                }
            } else if (dataType == "usergroupid") {
                display = userGroupAsName_ ? "COALESCE(usergroup" + qf + ".displayname, '')"
                                           : "COALESCE(usergroup" + qf + ".groupid, 0)";
                join = "LEFT JOIN group_table usergroup" + qf + " ON " + raw + " = usergroup" + qf + ".groupid ";
            }
            if (dataType == "file" || dataType == "image" || dataType == "dhtml") {
                // A constant text for each row: feature id, field id and a 1 or 0 for secure
                // storage, such as '12_34_1' for feature 12, field 34, stored securely.
                select_ += ", '" + N(column->SrcFieldFeatureid()) + "_" + N(column->srcFieldId()) + "_" +
                           (column->StoreSecurely() ? "1" : "0") + "' AS field_" + qf + "_sp_info ";
                if (dataType == "dhtml" && column->srcFieldId() != 0 && !showTotals_) {
                    // This value contains the row's own replyid, which a grouped row does not
                    // have, so it is left out under totals.
                    select_ += ", CONCAT('" + N(column->SrcFieldFeatureid()) + "_', CAST(t" +
                               N(column->queryTableId()) + ".replyid AS CHAR(11))) AS field_" + qf + "_params ";
                }
            }
        } else {
            if (builderFlag_) {
                AddCriteriaSql(BuildFieldConditionSql(raw, column->PrimitiveType(), column->GetSrcFieldSql(true)));
            }
            if (column->DataFeedDataType() == kCountryDataType) {
                const std::string alias = "field" + qf + "_country";
                join = "LEFT JOIN wq_wendquill.country " + alias + " ON " + raw + " = " + alias + ".countryid ";
                display = alias + ".country";
            }
        }
        // 6.3 the record document adds no parameter of its own for a column that carries it
        ReplaceAll(implicitParamList_, raw + ",1,", raw + ",0,");
        // 6.4
        if (!join.empty()) {
            lookupJoins += join;
        }
        // 6.5
        const std::string total = showTotals_ ? column->Total() : std::string();
        const bool aggregate = showTotals_ && IsTotalFunction(total);
        // 6.6
        for (long required : requiredFieldIds_) {
            if (required == id) {
                select_ += ", " + N(column->SrcFieldFeatureid()) + " AS field_" + qf + "_featureid ";
                if (showTotals_) {
                    // The added column is not aggregated, so a totals statement has to group by it
                    // as well.
                    groupBy_ += ", field_" + qf + "_featureid ";
                }
            }
        }
        // 6.7
        if (showTotals_ && total == "Expression") {
            // By now the column has added its join and its parameter criteria. What it skips is
            // its output, sort, grouping and query-by-example condition.
            continue;
        }
        anyOutput = true;
        select_ += ", " + (aggregate ? total + "(" + display + ")" : display);
        // Only group 0 names its columns. The ORDER BY built below refers to these field_<id>
        // aliases and not to the expressions behind them.
        if (g == 0) {
            select_ += " AS field_" + qf;
        }
        if (secondValue) {
            // The stored value gets the same aggregate as the displayed one. With "Max" on an
            // option column, the two expressions are Max(formfieldoption7.value) and Max of the
            // raw column, each computed independently.
            select_ += "," + (aggregate ? total + "(" + raw + ")" : raw);
            if (g == 0) {
                select_ += " AS field_" + qf + "_src";
            }
        }
        // 6.8 a closed list of sorts
        const std::string sort = Upper(column->Sort());
        // A sort other than these three adds nothing. Sorts apply in column order, so the first
        // sorted column is the main key.
        if (sort == "RAND") {
            orderBy_ += ", RAND()";
        } else if (sort == "ASC" || sort == "DESC") {
            orderBy_ += ", field_" + qf + " " + sort;
        }
        // 6.9
        if (showTotals_ && !aggregate) {
            if (display != "NULL") {
                groupBy_ += ", " + DatePartGrouping(*column, raw);
            } else if (!rl.empty()) {
                groupBy_ += ", " + rl;
            }
        }
        // 6.10
        if (isQbEView_) {
            // The display expression is passed along because a user name column is compared by the
            // name shown and not by the stored id.
            const std::string condition = GetQbEFieldSql(*column, display);
            if (!condition.empty()) {
                qbeCondition += " AND " + condition;
            }
        }
    }
    // 7.
    AddRecordLinkRestriction(*detail, g);
    // 8.
    where_ += GetExtraConditionsSql(*detail);
    // 9.
    if (!qbeCondition.empty()) {
        // Four characters, " AND", are cut from the front: " AND a = 1" becomes " a = 1". The
        // WHERE text is cut in the same way below.
        where_ += " AND (" + qbeCondition.substr(4) + ")";
    }
    // 10. the search over the search view's target fields
    std::string relevance1, relevance2;
    if (searchString_) {
        // The target fields and match settings tested and read below are filled by this call, so
        // it has to come first.
        LoadSearchView();
        if (!searchTargetFieldIds_.empty()) {
            // The search object serves each group in turn, so the previous group's fields are
            // removed before this group's are added.
            searchString_->ClearFields();
            for (std::size_t i = 0; i < searchTargetFieldIds_.size(); ++i) {
                auto target = GetQueryField(*detail, searchTargetFieldIds_[i]);
                if (!target) {
                    // A target that this group lacks is skipped, but the index still moves on,
                    // because the match settings are stored at the same positions as the field
                    // ids.
                    continue;
                }
                // The third argument is true when the source table name has no dot, which means it
                // is not qualified by a database name.
                searchString_->AddField("", target->GetSrcColumnSql(true),
                                        target->GetSrcTableName().find('.') == std::string::npos,
                                        searchMatchSettings_[i], target->Total());
            }
            const std::string condition = searchString_->Parse();
            searchString_->GetRelevanceExp(relevance1, relevance2);
            if (!condition.empty()) {
                where_ += " AND (" + condition + ")";
            }
        }
    }
    // 11.
    const std::string dateRange = GetSearchDateSql(*detail);
    if (!dateRange.empty()) {
        where_ += " AND (" + dateRange + ")";
    }
    // 12.
    from_ += " " + lookupJoins;
    // 13. sort overrides (the last element is the free slot); those that name no column of the group are dropped
    if (sortOverrideFieldIds_.size() > 1) {
        std::string overrides;
        for (std::size_t i = 0; i + 1 < sortOverrideFieldIds_.size(); ++i) {
            if (HasQueryField(*detail, sortOverrideFieldIds_[i])) {
                overrides += ", field_" + N(sortOverrideFieldIds_[i]) + (sortOverrideAscending_[i] ? "" : " DESC");
            }
        }
        if (!overrides.empty()) {
            // Valid overrides replace the columns' own sorts altogether; if none names a column of
            // this group, the own sorts stay.
            orderBy_ = overrides;
        }
    }
    // 14.
    if (!relevance1.empty()) {
        select_ += ", " + relevance1 + " " + (g == 0 ? "AS relevance1 " : "") + ", " + relevance2 + " " +
                   (g == 0 ? "AS relevance2 " : "");
        // Relevance goes to the front, so the sorts collected so far, overrides included, only
        // decide between equally relevant rows: ", field_7 DESC" becomes ", relevance1 DESC,
        // relevance2 DESC, field_7 DESC".
        orderBy_ = ", relevance1 DESC, relevance2 DESC" + orderBy_;
    }
    // the empty-category variant, now that the group's conditions are complete
    if (categoryColumn && emptyCatSelect_.size() > 0) {
        // The group's own records become a derived table with their category id as catid. The LEFT
        // JOIN leaves catid NULL for a category without records, and COUNT(catrecords.catid) skips
        // NULL, so such a category is listed with 0.
        emptyCatFrom_ += "LEFT JOIN (SELECT " + categoryRaw + " AS catid " + from_ + " " +
                         (where_.empty() ? std::string() : "WHERE " + where_.substr(4)) +
                         ") AS catrecords ON catrecords.catid = Field_" + N(categoryFieldId_) + "_Filter0.replyid ";
    }
    // 15. keywords
    auto& parts = queryParts_[static_cast<std::size_t>(g)];
    // Two characters, the leading ", ", are cut before the keyword is added. If no column produced
    // output, the part stays empty, even when helper columns were collected.
    parts[0] = anyOutput && !select_.empty() ? "SELECT " + select_.substr(2) : std::string();
    parts[1] = from_;
    parts[2] = where_.empty() ? std::string() : "WHERE " + where_.substr(4);
    parts[3] = groupBy_.empty() ? std::string() : "GROUP BY " + groupBy_.substr(2);
    // The sort is kept in the member and not in the parts. Each call rebuilds it, so afterwards it
    // holds the sort of the group built last.
    orderBy_ = orderBy_.empty() ? std::string() : "ORDER BY " + orderBy_.substr(2);
    // 16.
    parts[4] = emptyCatSelect_.empty() ? std::string() : "SELECT " + emptyCatSelect_.substr(2);
    parts[5] = emptyCatFrom_;
    parts[6] = emptyCatGroupBy_.empty() ? std::string() : "GROUP BY " + emptyCatGroupBy_.substr(2);
    if (!emptyCatOrderBy_.empty()) {
        emptyCatOrderBy_ = "ORDER BY " + emptyCatOrderBy_.substr(2);
    }
    parts[7].clear();
    if (!initialRecord_.empty()) {
        // All five characters of " AND " are cut and no keyword is added, so the part is a bare
        // condition. The flag beside it is only raised here, so one group with a condition sets it
        // for the page.
        parts[7] = initialRecord_.substr(5);
        hasInitialRecordCondition_ = true;
    }
}

// Adds the category columns, joins and grouping to the main statement and prepares the variant
// that starts from the categories. It returns the join and display expression through its
// reference parameters, and it writes the emptyCat members, whose FROM clause BuildQueryParts
// completes later.
void QueryOutputPage::BuildCategoryParts(FormTemplateField& column, const std::string& raw, std::string& qbeCondition,
                                         std::string& display, std::string& join, long groupIndex) {
    (void)qbeCondition, (void)groupIndex;
    const std::string qf = N(column.QueryFieldId());
    // The levels of the category: level 0 the linked record of the column's target form, each further level the
    // record its filter field links to, as far as the filter levels of the category field reach.
    struct Level {
        long formId;
        long linkFieldId; // the field of that form that links to the next level (0 for the last)
    };
    std::vector<Level> levels;
    auto rs = Utility()->Features()->Forms()->GetFormLinkFilterDetailRs(column.srcFieldId(), -1, false);
    // Each row is one level, read in the recordset's order until the configured number of levels
    // is reached.
    for (; rs && !rs->Eof() && static_cast<long>(levels.size()) < categoryFilterLevels_; rs->MoveNext()) {
        levels.push_back({Common::ToLong(rs->Fields()["featureid"].Value(), 0),
                          Common::ToLong(rs->Fields()["formfieldid"].Value(), 0)});
    }
    if (rs) {
        rs->Close();
    }
    // Without filter rows the category has one level, the column's target form, so the code below
    // can rely on levels[0].
    if (levels.empty()) {
        levels.push_back({column.SrcFieldTargetFormFeatureId(), 0});
    }
    for (const Level& level : levels) {
        CheckIdentifier("form_" + N(level.formId), "category form");
        if (level.formId <= 0) {
            throw Error(ErrorNumber::InvalidProcedureCall, "QueryOutputPage",
                        "The query " + TemplateName() + " has category field " + qf + " without a category form");
        }
    }
    auto alias = [&](std::size_t i) { return "Field_" + qf + "_Filter" + N(static_cast<long>(i)); };
    // the joins of the listed records to their categories
    std::string previous = raw;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        join += "INNER JOIN form_" + N(levels[i].formId) + " " + alias(i) + " ON " + previous + " = " + alias(i) +
                ".replyid ";
        // Each level joins on the link field of the level before it. With two levels, the record's
        // value meets Filter0.replyid, and Filter0's link field meets Filter1.replyid. The INNER
        // JOINs drop records that have no category at one of the levels.
        previous = alias(i) + ".Field_" + N(levels[i].linkFieldId);
        // The link field of the last level is not used in a join and may be 0, so it is checked
        // only when another level follows.
        if (i + 1 < levels.size()) {
            CheckIdentifier("Field_" + N(levels[i].linkFieldId), "category link field");
        }
    }
    // The column itself shows the category's record id; the readable names come from the
    // cat_<id>_<level>text columns.
    display = raw;
    std::string columns;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const std::string level = N(static_cast<long>(i));
        columns += ", " + alias(i) + ".replyid AS cat_" + qf + "_" + level + "id, " + alias(i) +
                   ".navigationfield AS cat_" + qf + "_" + level + "text";
    }
    columns += ", " + N(levels[0].formId) + " AS cat_" + qf + "_0formid";
    // Outside totals each row is one record and counts 1; under totals COUNT(*) gives the records
    // in the group.
    select_ += columns + ", " + (showTotals_ ? "COUNT(*)" : "1") + " AS categorycount ";
    if (showTotals_) {
        for (std::size_t i = 0; i < levels.size(); ++i) {
            groupBy_ += ", " + alias(i) + ".replyid";
        }
    }
    // a category page: the records of the categories the parameter text names
    if (builderFlag_) {
        for (std::size_t i = 0; i < levels.size(); ++i) {
            // Each level adds its own condition, joined with AND, so parameters for two levels
            // narrow the records by both.
            AddCriteriaSql(GetRecordIdParamCondition(alias(i) + ".replyid", levels[i].formId, parameterString_, "="));
        }
    }
    // the variant that lists every category with the number of records in it, empty ones included
    emptyCatSelect_ = columns + ", COUNT(catrecords.catid) AS categorycount ";
    emptyCatFrom_ = "FROM form_" + N(levels[0].formId) + " " + alias(0) + " ";
    for (std::size_t i = 1; i < levels.size(); ++i) {
        // Starting at level 0 with LEFT JOINs keeps a category that links to no record at the next
        // level.
        emptyCatFrom_ += "LEFT JOIN form_" + N(levels[i].formId) + " " + alias(i) + " ON " + alias(i - 1) + ".Field_" +
                         N(levels[i - 1].linkFieldId) + " = " + alias(i) + ".replyid ";
    }
    for (std::size_t i = 0; i < levels.size(); ++i) {
        emptyCatGroupBy_ += ", " + alias(i) + ".replyid";
    }
    // Sorts by the outermost level first: with two levels, by cat_<id>_1text and then
    // cat_<id>_0text. Testing before the decrement lets the unsigned index stop at 0 without
    // wrapping around.
    for (std::size_t i = levels.size(); i-- > 0;) {
        emptyCatOrderBy_ += ", cat_" + qf + "_" + N(static_cast<long>(i)) + "text";
    }
}

} // namespace wq
