// Filter and Find criteria on a record set built in memory with a text, a whole-number, a double, a date and a
// Boolean field, Null values among them: any criteria filter or raise wq::Error, and the filtered rows are rows
// of the set.

#include "fuzz/Require.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Date.h"
#include "platform/automation/Error.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using wq::fuzz::Require;
using wq::platform::Date;
using wq::platform::Recordset;
using wq::platform::Variant;

namespace {

// Equals the number of AddNew calls in MakeRows; change both together.
constexpr long kRows = 6;

// The fields are defined before Open, and each AddNew then gives one value per field in that same
// order.
std::shared_ptr<Recordset> MakeRows() {
    auto rs = std::make_shared<Recordset>();
    rs->Fields().Append("Name", wq::platform::adVarChar, 50);
    rs->Fields().Append("Count", wq::platform::adInteger);
    rs->Fields().Append("Price", wq::platform::adDouble);
    rs->Fields().Append("When", wq::platform::adDate);
    rs->Fields().Append("Shown", wq::platform::adBoolean);
    rs->Open();
    rs->AddNew({Variant("Alpha"), Variant(1), Variant(1.5), Variant(Date::FromParts(2024, 3, 5)), Variant(true)});
    // The apostrophe is also a quote character in criteria, and the time is the last second of a
    // day.
    rs->AddNew({Variant("beta's"), Variant(-20), Variant(0.0), Variant(Date::FromParts(1999, 12, 31, 23, 59, 59)),
                Variant(false)});
    rs->AddNew({Variant(""), Variant(300), Variant(-2.25e10), Variant::Null(), Variant(true)});
    // Null in every field, so a comparison on any of them meets a Null.
    rs->AddNew({Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null()});
    // The literal is split because "e" is a hex digit and would otherwise be read as part of the
    // \x9F escape.
    rs->AddNew({Variant("Gr\xC3\xB6\xC3\x9F"
                        "e 100%"),
                Variant(7), Variant(7.0), Variant(Date::FromParts(2024, 3, 5, 12)), Variant(false)});
    rs->AddNew({Variant("a*b_c"), Variant(0), Variant(1e-300), Variant(Date::FromParts(100, 1, 1)), Variant(true)});
    return rs;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built once and shared by all inputs of the process, so no run may add, change or remove
    // rows.
    static const std::shared_ptr<Recordset> rows = MakeRows();
    const std::string criteria(wq::fuzz::Text(data, size));
    try {
        rows->Filter(Variant(criteria));
        long seen = 0;
        for (; !rows->Eof(); rows->MoveNext()) {
            rows->Fields()["Name"].Value();
            ++seen;
        }
        // Walking to the end must agree with the count: criteria that match one row give 1 for
        // both.
        Require(seen == rows->RecordCount() && seen <= kRows, "the filtered rows are rows of the set");
    } catch (const wq::Error&) {
    }
    // Stands outside the try so that it also runs after rejected criteria; a filter left on would
    // narrow the Find below and carry over to the next input.
    rows->Filter(Variant(""));
    try {
        rows->MoveFirst();
        rows->Find(criteria);
        // A Find without a match ends at Eof, where there is no current row to read.
        if (!rows->Eof()) {
            rows->Fields()["Count"].Value();
        }
    } catch (const wq::Error&) {
    }
    return 0;
}
