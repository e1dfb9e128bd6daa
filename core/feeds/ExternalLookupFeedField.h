#pragma once
// One response mapping of an external lookup feed (a row of externallookupfeedfield): which XPath of a record element
// of the answer fills which form field, with its prefix and suffix, whether the value is a record's key, and how
// linked records and files are treated. A top-level mapping owns a pointer field of the feed (datafeedfield, data type
// 12) under whose id callers hand the lookup its request values; a nested one (under a link field's mapping) owns
// none. The row is loaded once, before the first property is used; setters change the object, Update writes.

#include "core/request/visit/Service.h"

#include <string>
#include <string_view>

namespace wq {

class IUtility;

class ExternalLookupFeedField {
public:
    void Configure(IUtility* utility, long featureId, long lookupFieldId);

    // 0 when the row was not found.
    long LookupFieldId();
    long ParentLookupFieldId();
    long DataFeedFieldId();
    long FormFieldId();
    void FormFieldId(long value);
    std::string ResponseXPath();
    void ResponseXPath(std::string_view value);
    std::string ResponseSequenceXPath();
    void ResponseSequenceXPath(std::string_view value);
    std::string ResponseValuePrefix();
    void ResponseValuePrefix(std::string_view value);
    std::string ResponseValueSuffix();
    void ResponseValueSuffix(std::string_view value);
    bool CreateLinkedRecords();
    void CreateLinkedRecords(bool value);
    bool UniqueFormField();
    void UniqueFormField(bool value);
    bool LinkOnExtended();
    void LinkOnExtended(bool value);
    bool ExtendedCacheControl();
    void ExtendedCacheControl(bool value);
    bool AlwaysUpdate();
    void AlwaysUpdate(bool value);

    // Writes the mapping (and its pointer field's form field); nothing for a row that was not found.
    void Update();
    // Removes the mapping's own row and its pointer field (with the query fields it feeds); the mappings nested
    // under it stay, out of reach of a run.
    void Delete();

private:
    void Load();

    ServicePtr<IUtility> utility_;
    long featureId_ = 0;
    long lookupFieldId_ = 0;
    bool loaded_ = false;
    long parentLookupFieldId_ = 0;
    long dataFeedFieldId_ = 0;
    long formFieldId_ = 0;
    std::string responseXPath_;
    std::string responseSequenceXPath_;
    std::string responseValuePrefix_;
    std::string responseValueSuffix_;
    bool createLinkedRecords_ = false;
    bool uniqueFormField_ = false;
    bool linkOnExtended_ = false;
    bool extendedCacheControl_ = false;
    bool alwaysUpdate_ = false;
};

} // namespace wq
