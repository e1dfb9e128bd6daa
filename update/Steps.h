#pragma once
// What the server steps and the site-schema steps share beyond the schema primitives: the site
// database, the form fields of a site, the files of the installation they read or copy and the
// local host name of the root site. The catalogue reload they call is the master database
// creation's (Update.h).

#include "platform/automation/Strings.h"
#include "update/Schema.h"

#include <string>
#include <string_view>
#include <vector>

namespace wq::update {

// One site's database as the site-schema steps see it: the primitives with the database name
// "wq_" and the site id filled in, and statements written with "wq_<siteid>" in its place.
class SiteDatabase {
public:
    SiteDatabase(Schema& schema, long siteId) : schema_(schema), db_("wq_" + std::to_string(siteId)) {}

    Schema& Primitives() const noexcept { return schema_; }
    const std::string& Name() const noexcept { return db_; }

    bool Has(std::string_view table) const { return schema_.TableExists(db_, table); }
    bool HasColumn(std::string_view table, std::string_view column) const {
        return schema_.ColumnExists(db_, table, column);
    }
    bool HasIndex(std::string_view table, std::string_view index) const {
        return schema_.IndexExists(db_, table, index);
    }
    void Add(std::string_view table, std::string_view column, std::string_view definition) const {
        schema_.AddColumnIfMissing(db_, table, column, definition);
    }
    void Index(std::string_view table, std::string_view index, std::string_view columns) const {
        schema_.AddIndexIfMissing(db_, table, index, columns);
    }
    // "CREATE TABLE IF NOT EXISTS wq_<siteid>." followed by the table's definition.
    void Create(std::string_view definition) const {
        schema_.Execute("CREATE TABLE IF NOT EXISTS " + db_ + "." + std::string(definition));
    }
    // The statement with every "wq_<siteid>" replaced by the site database's name.
    std::string Sql(std::string_view statement) const { return platform::Replace(statement, "wq_<siteid>", db_); }
    long Run(std::string_view statement) const { return schema_.Execute(Sql(statement)); }

private:
    Schema& schema_;
    std::string db_;
};

// A row of the site's formfield table: the form's feature, the field, and the type and target form
// when the query selects them.
struct FormField {
    long featureId;
    long formFieldId;
    std::string type;
    long targetFormFeatureId;
};

// The rows of a query on formfield with featureid and formfieldid (and type and targetformfeatureid
// when the query selects them); "wq_<siteid>" in the statement names the site's database.
std::vector<FormField> FormFields(const SiteDatabase& site, std::string_view statement);
// The record table of the field's form ("form_<featureid>") and its column there ("field_<formfieldid>").
std::string FormTable(const FormField& field);
std::string FieldColumn(const FormField& field);

// Copies every file of the installation's site template folder (its subfolder of that name, when
// one is named) into the same subfolder of the site's web folder, overwriting files of the same
// name; nothing happens when the template folder is missing. A failed copy raises.
void CopySiteTemplateFiles(long siteId, std::string_view subfolder);

// The letters and digits after the last point of a path, in lower case; "" when there are none or
// when they are longer than 20 characters.
std::string GetFileExtension(std::string_view path);

// Gives every file and image field of the site's forms its size and type columns and fills them
// from the files on disk (part of the site-schema step of 1.0251).
void FillFileFieldSizes(Schema& schema, long siteId);

} // namespace wq::update
