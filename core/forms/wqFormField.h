#pragma once
// One field of a form: a row of formfield, read on first use (a missing row reads as field 0 with empty values and
// is not looked up again), changed in memory through its properties and written back by Update. Besides the row it
// keeps the field's options, its form-link filter levels, the index of its record-table column, the friendly URLs its
// values give records, and spreads a changed default into the existing records.
//
// The forms service and the form make fields (Configure); a field made with nothing configured reads as an empty
// field and never reaches the database. Statements run on the visit's site database; a failed one is reported and
// ends the visit, as DB does, and the member stops. Names in SQL come from whole numbers only (form_<feature>,
// field_<id>): a member that needs one of a field without a form raises 5 before any statement.
//
// Update writes the row, the friendly URLs, the query instances of the default and the default spread in one
// transaction; everything it could refuse (the not-built seams it would reach, an old form-link default it cannot
// read) is refused before the first write.

#include "core/forms/FormTypes.h"
#include "platform/automation/Dictionary.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace wq::platform {
class Recordset;
}

namespace wq {

class IUtility;

class wqFormField {
public:
    virtual ~wqFormField() = default;

    // ---- configuration (internal)
    // Keeps the locator and the id; nothing is read.
    void Configure(IUtility* utility, long formFieldId);
    // Keeps the locator and loads the field from the record set's current formfield row.
    void Configure(IUtility* utility, platform::Recordset& row);
    // Sets the target form in memory (the property has a getter only).
    void SetTargetFormFeatureId(long formFeatureId);

    // ---- the row's values (each reads the row first)
    virtual long FeatureId();
    virtual long FormFieldId();
    virtual std::string FieldType();
    virtual long targetFormFeatureId();
    long TargetFormQuantityFieldId();
    void TargetFormQuantityFieldId(long value);
    long TargetFormItemTypeFieldId();
    void TargetFormItemTypeFieldId(long value);
    long TargetFormTextFieldId();
    void TargetFormTextFieldId(long value);
    long TargetFormOrderByFieldId();
    void TargetFormOrderByFieldId(long value);
    std::string TargetFormOrderByType();
    // Only "", "ASC", "DESC" and "RAND" are taken (compared exactly); any other text is ignored.
    void TargetFormOrderByType(std::string_view value);
    virtual long TargetQueryFeatureId();
    void TargetQueryFeatureId(long value);
    long TargetQueryValueFieldId();
    void TargetQueryValueFieldId(long value);
    long TargetQueryTextFieldId();
    void TargetQueryTextFieldId(long value);
    long LinkOutRefType();
    void LinkOutRefType(long value);
    long LinkInRefType();
    void LinkInRefType(long value);
    bool ModeratorOnly();
    void ModeratorOnly(bool value);
    std::string DefaultValue();
    // Normalised by type: a boolean default that reads as a non-zero whole number is "-1", else "0"; a dhtml
    // default is sanitised (no script) and loses its CR LF pairs; any other is kept as given.
    void DefaultValue(std::string_view value);
    long MaxLength();
    void MaxLength(long value);
    std::string BlankOptionText();
    void BlankOptionText(std::string_view value);
    bool RestrictToOwnedRecords();
    void RestrictToOwnedRecords(bool value);
    virtual std::string Prompt();
    // An empty prompt is ignored.
    void Prompt(std::string_view value);
    long MaxOptions();
    void MaxOptions(long value);
    bool RecreateForSaveAs();
    void RecreateForSaveAs(bool value);
    bool MultipleSaleViewOption();
    void MultipleSaleViewOption(bool value);
    // The four friendly-URL settings mark the field for a rebuild of its URLs when their value really changes.
    long DirectURLFeatureId();
    void DirectURLFeatureId(long value);
    std::string DirectURLPrefix();
    void DirectURLPrefix(std::string_view value);
    std::string DirectURLReplacementChar();
    void DirectURLReplacementChar(std::string_view value);
    bool DirectURLReplaceDotAndQ();
    void DirectURLReplaceDotAndQ(bool value);
    long PageParamCompletion();
    void PageParamCompletion(long value);
    long PageParamType();
    void PageParamType(long value);
    bool Indexed();
    long IntegerValue();
    void IntegerValue(long value);

    // ---- options, kind and read-only state
    // Whether the bit (a FormFieldOptionsEnum value) is set; false for a value below 1.
    bool GetOption(long option);
    // Adds or removes the bit in memory (values from 1 to 64 only).
    void SetOption(long option, bool enabled);
    bool UseSequence() { return GetOption(FormFieldOptionUseSequence); }
    // The data kind of the type, as DataFeedPrimitiveType.
    virtual long PrimitiveType();
    long GetDataType() { return PrimitiveType(); }
    // Whether the system fills the field's values.
    bool ReadOnly();

    // ---- writing
    // Writes the row (and what a changed default, type or friendly-URL setting brings with it; see the top).
    // Nothing for a field without a row.
    void Update(DefaultValueUpdateTypeEnum defaultUpdateType = DefaultValueUpdateTypeNone);
    // Adds or drops the index field_<id>_idx of the field's column (a 15-character prefix for text-like types) when
    // the type owns a column and the flag changes, then stores the flag; an index that is (or is not) there
    // already is not added (or dropped) again.
    void SetIndexed(bool indexed);
    // Changes the field's type with its columns and dependent rows (wqFormFieldChangeType.cpp); nothing for the same
    // type or a field without a row. Raises 5, changing nothing, for an unknown type or a record table that lacks a
    // column of the old type or holds one the new type would add in another shape.
    void ChangeType(std::string_view newType);
    // Whether an index on the column of the type covers its first 15 characters (the text types).
    static bool IndexTakesPrefix(std::string_view fieldType);

    // ---- the options of a choice field
    // The field's options (every column) by sequence; only those with the text when it is not empty.
    std::shared_ptr<platform::Recordset> GetOptionRs(std::string_view value = {});
    // A new option; its id (0 when the insert did not run).
    long CreateOption(std::string_view optionText, long sequence);
    void DeleteOption(long optionId);
    void UpdateOption(long optionId, std::string_view optionText, long sequence);
    // Deletes the filter levels of the link field from the level on.
    void DeleteFormLinkFilter(long level);

    // The properties of a text embed of the field: those of the embed the options name, else what the options
    // encode.
    platform::Dictionary GetEmbedPropertyDict(std::string_view embedOptions);

    // ---- internal
    // The field's record-table column (a built-in column, "NULL" for the link types kept in formlink).
    std::string GetColumnName();
    // The folder of the form's default files, "<feature>\records\Default".
    std::string GetDefaultRecordFolder();

private:
    struct Row {
        long featureId = 0;
        long formFieldId = 0;
        long options = 0;
        std::string type;
        long targetFormFeatureId = 0;
        long targetFormQuantityFieldId = 0;
        long targetFormItemTypeFieldId = 0;
        long targetFormTextFieldId = 0;
        long targetFormOrderByFieldId = 0;
        std::string targetFormOrderByType;
        long targetQueryFeatureId = 0;
        long targetQueryValueFieldId = 0;
        long targetQueryTextFieldId = 0;
        long linkOutRefType = 0;
        long linkInRefType = 0;
        bool moderatorOnly = false;
        std::string defaultValue;
        long maxLength = 0;
        std::string blankOptionText;
        bool restrictToOwnedRecords = false;
        std::string prompt;
        long maxOptions = 0;
        bool recreateForSaveAs = false;
        bool multipleSaleViewOption = false;
        long directUrlFeatureId = 0;
        std::string directUrlPrefix;
        std::string directUrlReplacementChar;
        bool directUrlReplaceDotAndQ = false;
        long pageParamCompletion = 0;
        long pageParamType = 0;
        bool indexed = false;
        long integerValue = 0;
    };
    // What Update will write to the existing records for a changed default: the assignment and the condition of
    // "UPDATE form_<feature> SET ...", or nothing.
    struct DefaultSpread {
        std::string assignments;
        std::string condition;
    };

    // Reads the row once (nothing for an id below 1 or without a locator).
    void Load();
    void LoadFrom(platform::Recordset& row);
    Row& Loaded() {
        Load();
        return row_;
    }
    // The default in the form Update stores (step 4 of the write), from the in-memory value.
    std::string NormalisedDefault();
    // The spread of the new default over the existing records, worked out (and checked) before anything is written.
    std::optional<DefaultSpread> PlanDefaultSpread(DefaultValueUpdateTypeEnum updateType,
                                                   const std::string& newDefault);
    // Whether the placed-instance service must see the changed default (the form has placed instances).
    bool DefaultNeedsInstanceSeam();
    std::string Table();
    std::string Column();

    IUtility* utility_ = nullptr; // not owned
    Row row_;
    bool loaded_ = false;
    std::string loadedDefault_;
    bool directUrlChanged_ = false;
};

} // namespace wq
