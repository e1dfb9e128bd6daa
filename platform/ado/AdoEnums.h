#pragma once
// The ADO enumeration values the system passes around, with their ADO numbers, and the
// ADO error numbers this layer raises besides the VB ones of Error.h.

namespace wq::platform {

enum CursorLocationEnum : long { adUseServer = 2, adUseClient = 3 };

enum CursorTypeEnum : long {
    adOpenUnspecified = -1,
    adOpenForwardOnly = 0,
    adOpenKeyset = 1,
    adOpenDynamic = 2,
    adOpenStatic = 3,
};

enum LockTypeEnum : long {
    adLockUnspecified = -1,
    adLockReadOnly = 1,
    adLockPessimistic = 2,
    adLockOptimistic = 3,
    adLockBatchOptimistic = 4,
};

enum CommandTypeEnum : long { adCmdUnspecified = -1, adCmdUnknown = 8, adCmdText = 1 };

enum ParameterDirectionEnum : long {
    adParamUnknown = 0,
    adParamInput = 1,
    adParamOutput = 2,
    adParamInputOutput = 3,
    adParamReturnValue = 4,
};

enum ObjectStateEnum : long { adStateClosed = 0, adStateOpen = 1 };

enum FilterGroupEnum : long { adFilterNone = 0 };

enum SearchDirectionEnum : long { adSearchForward = 1, adSearchBackward = -1 };

enum PositionEnum : long { adPosUnknown = -1, adPosBOF = -2, adPosEOF = -3 };

enum ConnectOptionEnum : long { adOptionUnspecified = -1 };

enum DataTypeEnum : long {
    adEmpty = 0,
    adSmallInt = 2,
    adInteger = 3,
    adSingle = 4,
    adDouble = 5,
    adCurrency = 6,
    adDate = 7,
    adBSTR = 8,
    adBoolean = 11,
    adVariant = 12,
    adDecimal = 14,
    adTinyInt = 16,
    adUnsignedTinyInt = 17,
    adUnsignedSmallInt = 18,
    adUnsignedInt = 19,
    adBigInt = 20,
    adUnsignedBigInt = 21,
    adBinary = 128,
    adChar = 129,
    adWChar = 130,
    adNumeric = 131,
    adDBDate = 133,
    adDBTime = 134,
    adDBTimeStamp = 135,
    adVarChar = 200,
    adLongVarChar = 201,
    adVarWChar = 202,
    adLongVarWChar = 203,
    adVarBinary = 204,
    adLongVarBinary = 205,
};

// ADO's own error numbers (as VB's Err.Number shows them for ADO errors).
namespace AdoError {
inline constexpr long InvalidArgument = 3001;          // arguments of the wrong type, out of range or in conflict
inline constexpr long NotSupported = 3251;             // the operation is not supported by this record set
inline constexpr long ObjectOpen = 3705;               // operation not allowed when the object is open
inline constexpr long NoActiveConnection = 3709;       // the connection is closed or missing
inline constexpr long MissingParameters = -2147217904; // no value given for one or more required parameters
} // namespace AdoError

} // namespace wq::platform
