/*
 * Turns a statement with "?" markers and its typed parameters into plain SQL text and runs that on
 * the command's connection. Execute checks the connection, then BoundText scans the statement
 * once, left to right, and has Literal write one value for each marker outside quotes and
 * comments. Parameters are matched by position alone; their names appear only in error messages.
 * The connection must be open while binding, because texts are escaped through it.
 */
#include "platform/ado/Command.h"

#include "platform/ado/Connection.h"
#include "platform/ado/FieldValue.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"

#include <charconv>
#include <cmath>

namespace wq::platform {

namespace {
// The source name put on the errors raised in this file.
constexpr const char* Source = "ADODB.Command";

[[noreturn]] void BadValue(const Parameter& p) {
    throw Error(AdoError::InvalidArgument, Source,
                "The value of parameter " + p.Name() + " does not fit its type " + std::to_string(p.Type()) + ".");
}

// The connection does the escaping because the result depends on its character set; a closed
// connection raises an error here.
std::string Quoted(const Connection& connection, std::string_view text) {
    return "'" + connection.EscapeString(text) + "'";
}

// The SQL literal of one parameter of its declared type.
std::string Literal(const Parameter& p, const Connection& connection) {
    // Checked before the type, so a null or empty value becomes NULL whatever type was declared.
    const Variant& value = p.Value();
    if (value.IsNull() || value.IsEmpty())
        return "NULL";
    try {
        switch (p.Type()) {
        case adBoolean:
            // True is written as -1, the VB value, not as 1; the integer types below do the same
            // for a Boolean value.
            return FieldValue::Coerce(value, adBoolean).AsBoolean() ? "-1" : "0";
        case adTinyInt:
        case adSmallInt:
        case adInteger:
        case adBigInt:
        case adUnsignedTinyInt:
        case adUnsignedSmallInt:
        case adUnsignedInt:
        case adUnsignedBigInt:
            if (value.Type() == VarType::Boolean)
                return value.AsBoolean() ? "-1" : "0";
            return std::to_string(FieldValue::Coerce(value, adBigInt).AsLongLong());
        case adSingle:
        case adDouble: {
            const double d = FieldValue::Coerce(value, adDouble).AsDouble();
            // Infinity and NaN have no SQL literal. The error raised here passes through the catch
            // below unchanged, as its number is neither of the two translated there.
            if (!std::isfinite(d))
                BadValue(p);
            // The shortest form of any double fits in 32 characters. The value 3.0 comes out as 3
            // and then gets its exponent, 3e0.
            char buffer[32];
            const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d); // shortest exact form
            std::string text(buffer, end);
            // A bare integer literal would be read as DECIMAL; an exponent keeps it a DOUBLE.
            if (text.find_first_of("e.") == std::string::npos)
                text += "e0";
            return text;
        }
        case adCurrency:
        case adNumeric:
        case adDecimal:
            // Currency and Decimal are exact; their text is a plain decimal number.
            return FieldValue::ToText(FieldValue::Coerce(value, adNumeric));
        case adDate:
        case adDBTimeStamp:
            return "'" + FieldValue::SqlDateTime(FieldValue::Coerce(value, adDBTimeStamp).AsDate()) + "'";
        case adDBDate:
            return "'" + FieldValue::SqlDateTime(FieldValue::Coerce(value, adDBDate).AsDate(), true) + "'";
        case adDBTime: {
            const std::string t = FieldValue::SqlDateTime(FieldValue::Coerce(value, adDBTime).AsDate());
            // Keeps what follows the first space, the time. Without a space, find gives npos, and
            // npos + 1 wraps to 0, so the whole text is kept.
            return "'" + t.substr(t.find(' ') + 1) + "'";
        }
        case adBinary:
        case adVarBinary:
        case adLongVarBinary: {
            const Variant bytes = FieldValue::Coerce(value, adLongVarBinary);
            static constexpr char hex[] = "0123456789ABCDEF";
            std::string out = "X'";
            for (auto b : bytes.AsBytes()) {
                // High half first: the byte 175 gives A (10) and F (15). No bytes at all give X'',
                // an empty value rather than NULL.
                out += hex[b >> 4];
                out += hex[b & 15];
            }
            return out + "'";
        }
        default: // the text types
            return Quoted(connection, FieldValue::Coerce(value, adVarChar).AsString());
        }
    } catch (const Error& e) {
        // A failed conversion is reported as a bad parameter, with its name and type; other errors
        // go on as they are.
        if (e.Number() == ErrorNumber::TypeMismatch || e.Number() == ErrorNumber::Overflow)
            BadValue(p);
        throw;
    }
}

} // namespace

// Checks the type but stores nothing, since CommandType always reads back as adCmdText.
void Command::CommandType(CommandTypeEnum type) {
    if (type != adCmdText && type != adCmdUnknown && type != adCmdUnspecified)
        throw Error(AdoError::InvalidArgument, Source, "Only command text is supported.");
}

// Only creates the parameter. It takes part in the statement once it is in Parameters(), at the
// position of its marker.
std::shared_ptr<Parameter> Command::CreateParameter(std::string name, DataTypeEnum type,
                                                    ParameterDirectionEnum direction, long size, Variant value) const {
    if (direction != adParamInput)
        throw Error(AdoError::InvalidArgument, Source, "Only input parameters are supported.");
    return std::make_shared<Parameter>(std::move(name), type, direction, size, std::move(value));
}

// With the single value 5, "a = ? AND b = '?'" becomes "a = 5 AND b = '?'". Too few parameters
// raise MissingParameters, too many InvalidArgument.
std::string Command::BoundText(const Connection& connection) const {
    const std::string_view s = commandText_;
    std::string out;
    out.reserve(s.size() + 16 * parameters_.Count());
    std::size_t next = 0;
    auto missing = [] {
        throw Error(AdoError::MissingParameters, Source, "No value given for one or more required parameters.");
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\'' || c == '"' || c == '`') {
            // A quoted text or name: copied whole, markers in it are characters.
            std::size_t j = i + 1;
            while (j < s.size()) {
                // A backslash hides the next character in a text, so an escaped quote does not end
                // it; in a backquoted name it is an ordinary character. This agrees with the
                // sql_mode that Connection sets, which leaves backslash escapes on.
                if (s[j] == '\\' && c != '`' && j + 1 < s.size()) {
                    j += 2;
                    continue;
                }
                if (s[j] == c) {
                    // A doubled quote stands for one quote inside the text, so the scan goes on
                    // behind the pair.
                    if (j + 1 < s.size() && s[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // In an unclosed quote j stops at the size, and the minimum keeps end within the text.
            const std::size_t end = std::min(j + 1, s.size());
            out.append(s, i, end - i);
            // One short of end, because the loop's own increment moves on to it.
            i = end - 1;
        } else if ((c == '-' && s.substr(i, 3) == "-- ") || c == '#') {
            // Runs up to the line break, or to the end of the text when there is none. Two dashes
            // without a following space do not start a comment, so a marker after them is still
            // bound.
            const std::size_t end = std::min(s.find('\n', i), s.size());
            out.append(s, i, end - i);
            i = end - 1;
        } else if (c == '/' && s.substr(i, 2) == "/*") {
            const std::size_t close = s.find("*/", i + 2);
            const std::size_t end = close == std::string_view::npos ? s.size() : close + 2;
            out.append(s, i, end - i);
            i = end - 1;
        } else if (c == '?') {
            if (next >= static_cast<std::size_t>(parameters_.Count()))
                missing();
            // The literal goes straight to the output and is not scanned again, so a question mark
            // inside a value is never taken for a marker.
            out += Literal(parameters_.Item(next++), connection);
        } else {
            out += c;
        }
    }
    // Catches surplus parameters; a shortage has already raised an error at the marker concerned.
    if (next != static_cast<std::size_t>(parameters_.Count()))
        throw Error(AdoError::InvalidArgument, Source,
                    "The command has " + std::to_string(parameters_.Count()) + " parameters but " +
                        std::to_string(next) + " markers.");
    return out;
}

std::shared_ptr<Recordset> Command::Execute(long* recordsAffected, long) {
    // Checked before binding, so a missing connection gives this error rather than one from the
    // escaping.
    if (!connection_ || !connection_->IsOpen())
        throw Error(AdoError::NoActiveConnection, Source,
                    "The connection cannot be used to perform this operation. It is either closed or invalid in "
                    "this context.");
    return connection_->Execute(BoundText(*connection_), recordsAffected);
}

} // namespace wq::platform
