#pragma once
// The tables of a site database (wq_<siteid>). A definition is the column and key list that stands
// between the brackets of the table's CREATE TABLE; the statements name no engine, character set
// or foreign key, so the server's defaults apply. CreationStatements gives the statements that
// follow the CREATE DATABASE of a new site, in the order they have always run.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wq {

class SiteSchema {
public:
    struct TableDefinition {
        std::string_view name;
        std::string_view columns;
    };

    struct Statement {
        std::string sql;
        // True: the statement names wq_<siteid>.<table> itself and runs on the current
        // connection; false: it names the table alone and runs with wq_<siteid> as the default.
        bool qualified = false;
    };

    // Features, navigation, feature settings and texts, task status, content updates, the style,
    // settings and permission sets, site flags and unique numbers.
    static std::span<const TableDefinition> FeatureTables();
    // Users, groups and their rules, access codes, referrals and account proportions.
    static std::span<const TableDefinition> UserTables();
    // Texts and embeds, regular expressions, friendly URLs, images, layout, e-mail, events, the
    // page-output cache, the search log and the page-hit statistics.
    static std::span<const TableDefinition> ContentTables();

    // The column and key list of a site table; raises 5 for a name that is not one.
    static std::string_view Columns(std::string_view table);
    // The characters a text column of a site table holds, as its definition here gives it (0: no limit); raises 5
    // for a table or column that is not one.
    static long TextColumnLimit(std::string_view table, std::string_view column);

    // A value someone typed, bound for a text column: the column, the name the one who typed it knows the field by,
    // and the text.
    struct TypedValue {
        std::string_view column;
        std::string_view prompt;
        std::string_view text;
    };
    // Raises ValueTooLong (5, core/common/ColumnLimits.h) for the first value longer than its column holds, naming
    // the field and the limit, so that a writer refuses the value before anything is written instead of the server
    // cutting it.
    static void CheckFits(std::string_view source, std::string_view table, std::initializer_list<TypedValue> values);

    // Every statement after CREATE DATABASE wq_<siteId>: 70 CREATE TABLE and the one row of
    // site flags.
    static std::vector<Statement> CreationStatements(long siteId);
};

} // namespace wq
