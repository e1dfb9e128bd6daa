#pragma once
// Values of record-set cells: how a column the server sends becomes a field type and a Variant,
// how a value given to a field of a record set built in memory takes the field's kind, and the
// ordering Sort, Filter and Find use to compare cells.

#include "platform/ado/AdoEnums.h"
#include "platform/automation/Variant.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace wq::platform {

// The kind of Variant a column's text from the server turns into (decided once per column).
enum class CellKind {
    Null,
    Integer,
    Long,
    LongLong,
    UnsignedLongLong,
    Single,
    Double,
    Decimal,
    DateTime,
    Time,
    String,
    Bytes,
    Bit
};

struct ColumnDescription {
    DataTypeEnum type = adVarChar;
    CellKind kind = CellKind::String;
    long definedSize = 0;
};

namespace FieldValue {

// Field type and cell kind of a server column. `charsetNumber` 63 is binary: only it makes
// a string or BLOB column Bytes (DESCRIBE's Type column is a BLOB in a text character set).
// `length` is the column's length in bytes, `bytesPerCharacter` that of the character set.
ColumnDescription Describe(int mysqlType, unsigned flags, unsigned charsetNumber, unsigned long length,
                           unsigned bytesPerCharacter);

// One cell from the server's text protocol; `data` nullptr is SQL NULL.
Variant FromText(CellKind kind, const char* data, std::size_t length);

// A value assigned to a field of a record set built in memory, in the kind of the field type.
// Null and Empty give Null; raises 13 when the value cannot take the kind, 6 for a number past the dates' range
// given to a date field.
Variant Coerce(Variant value, DataTypeEnum type);

// Three-way order of two cells: Null before everything, numbers by value, dates by value,
// texts without regard to ASCII case, bytes by bytes. Values of different kinds that are not
// both numbers compare by their text forms.
int Compare(const Variant& a, const Variant& b);

// Text form used when a cell must be compared as text (LIKE) or written out: numbers as CStr
// writes them.
std::string ToText(const Variant& value);

// "yyyy-mm-dd hh:nn:ss" (the time part left out when `dateOnly`), for SQL literals.
std::string SqlDateTime(Date date, bool dateOnly = false);

// Parses a date text of the forms CDate accepts; false when the text is none of them.
bool ParseDate(std::string_view text, Date& out);

} // namespace FieldValue

} // namespace wq::platform
