#pragma once
// One request parameter of an external lookup feed (a row of externallookupfeedparam): its name, where its value
// comes from (ParamType: 0 a fixed text, 1 the values given for a form field, 2 a time stamp, 3 a signature), a text
// and a whole-number value whose meaning depends on the type, its place in the query string, and the bounds of a
// form-field value's length. A signature parameter's key (its text value) is kept protected
// (platform::DataProtection) in the row. Every member but the configure operations loads the row first, once.

#include "core/request/visit/Service.h"

#include <string>
#include <string_view>

namespace wq::platform {
class Recordset;
}

namespace wq {

class IUtility;

enum ExternalLookupParamTypeEnum : long {
    ExternalLookupParamTypeText = 0,
    ExternalLookupParamTypeFormField = 1,
    ExternalLookupParamTypeTimestamp = 2,
    ExternalLookupParamTypeSignature = 3,
};

class ExternalLookupFeedParam {
public:
    // Keeps the three; the row is read on first use (of this feature only, when the feature id is above 0).
    void Configure(IUtility* utility, long featureId, long paramId);
    // Reads the current row of the record set at once.
    void ConfigureFromRs(IUtility* utility, platform::Recordset& rs);

    long ParamId();
    long FeatureId();
    long ParamType();
    std::string Name();
    void Name(std::string_view name);
    // As stored: for a signature parameter the protected key (SignatureKey gives it in clear).
    std::string TextValue();
    void TextValue(std::string_view value);
    long LongValue();
    void LongValue(long value);
    long Sequence();
    void Sequence(long value);
    long MinLength();
    void MinLength(long value);
    long MaxLength();
    void MaxLength(long value);
    // The signature key in clear: a protected value opened, a plain value of an older row as it stands.
    std::string SignatureKey();

    // Writes name, text value, numbers and bounds back (type and feature are fixed at creation). A signature key is
    // protected first; one whose protected text passes the column's 255 characters raises 5, nothing written.
    // Nothing for a row that was not found.
    void Update();
    void Delete();

private:
    void Load();
    void LoadFromRs(platform::Recordset& rs);

    ServicePtr<IUtility> utility_;
    bool loaded_ = false;
    long paramId_ = 0;
    long featureId_ = 0;
    long type_ = 0;
    std::string name_;
    std::string textValue_;
    long longValue_ = 0;
    long sequence_ = 0;
    long minLength_ = -1;
    long maxLength_ = -1;
};

} // namespace wq
