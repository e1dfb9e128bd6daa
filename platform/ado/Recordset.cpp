/*
 * Implements a cursor over loaded rows: a position, filter and sort texts, and an optional view
 * listing the visible rows in order. Attach opens a record set on row data, which clones share,
 * and Close lets go of it. Filter and Sort store their text and have Rebuild derive the view from
 * both. Moves, Find and value access count in visible positions, which RowAt turns into row
 * numbers. Adding rows and changing values need the in-memory flag that Open without a source
 * sets.
 */
#include "platform/ado/Recordset.h"

#include "platform/ado/Connection.h"
#include "platform/ado/FieldValue.h"
#include "platform/ado/FilterCriteria.h"
#include "platform/ado/HeapBytes.h"
#include "platform/ado/SortOrder.h"
#include "platform/automation/Ascii.h"
#include "platform/automation/Error.h"

#include <algorithm>

namespace wq::platform {

namespace {
constexpr const char* Source = "ADODB.Recordset";

[[noreturn]] void Raise(long number, const char* description) {
    throw Error(number, Source, description);
}

[[noreturn]] void NoCurrentRecord() {
    Raise(ErrorNumber::NoCurrentRecord,
          "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a "
          "current record.");
}

[[noreturn]] void NotUpdatable() {
    Raise(AdoError::NotSupported, "Current Recordset does not support updating.");
}

// An Empty value, a text of blanks or tabs, and adFilterNone in one of three integer types all
// mean no filter. A Null or another number does not, and Filter then raises 3001.
bool IsFilterNone(const Variant& v) {
    switch (v.Type()) {
    case VarType::Empty:
        return true;
    case VarType::String:
        return v.AsString().find_first_not_of(" \t") == std::string::npos;
    case VarType::Integer:
        return v.AsInteger() == adFilterNone;
    case VarType::Long:
        return v.AsLong() == adFilterNone;
    case VarType::LongLong:
        return v.AsLongLong() == adFilterNone;
    default:
        return false;
    }
}
} // namespace

// The filter starts as the number 0; only a text in filter_ counts as a filter in Rebuild.
Recordset::Recordset() : filter_(0), fields_(*this) {}

Recordset::~Recordset() = default;

std::shared_ptr<Recordset> Recordset::FromData(std::shared_ptr<RecordsetData> data, MoreResults more) {
    auto rs = std::make_shared<Recordset>();
    rs->Attach(std::move(data));
    rs->more_ = std::move(more);
    return rs;
}

std::shared_ptr<Recordset> Recordset::Closed() {
    return std::make_shared<Recordset>();
}

// Starts the rows unfiltered, unsorted and at the first row. It leaves more_, inMemory_ and
// appended_ alone; callers that need them set them afterwards.
void Recordset::Attach(std::shared_ptr<RecordsetData> data) {
    data_ = std::move(data);
    view_.reset();
    sort_.clear();
    filter_ = Variant(0);
    position_ = 0;
    open_ = true;
    fields_.Reset(data_->fields.size());
}

void Recordset::Open(std::string_view source, Connection& connection, CursorTypeEnum, LockTypeEnum, long options) {
    if (open_)
        Raise(AdoError::ObjectOpen, "Operation is not allowed when the object is open.");
    if (options != adCmdText && options != adCmdUnspecified && options != adCmdUnknown)
        Raise(AdoError::InvalidArgument, "Only command text is supported as the source of a record set.");
    // The cursor is always the static, read-only client cursor, whatever was asked: the one the
    // system asks for, and what ADO itself gives a client-side record set.
    auto result = connection.Execute(source);
    if (!result->open_)
        return; // a statement without rows leaves the record set closed
    Attach(std::move(result->data_));
    more_ = std::move(result->more_);
}

void Recordset::Open() {
    if (open_)
        Raise(AdoError::ObjectOpen, "Operation is not allowed when the object is open.");
    if (appended_.empty())
        Raise(AdoError::InvalidArgument, "A record set built in memory needs fields.");
    auto data = std::make_shared<RecordsetData>();
    // The fields are copied, not moved, so they outlast Close and the record set can be opened
    // again, empty. The index has to be built once they are in place, because an open record set
    // looks names up through it.
    data->fields = appended_;
    data->BuildIndex();
    Attach(std::move(data));
    inMemory_ = true;
}

// Releases only this record set's share of the rows; clones keep theirs. The field list falls back
// to the appended fields, if there are some.
void Recordset::Close() {
    CheckOpen();
    data_.reset();
    view_.reset();
    more_.clear();
    sort_.clear();
    filter_ = Variant(0);
    position_ = 0;
    open_ = false;
    fields_.Reset(appended_.size());
}

void Recordset::CheckOpen() const {
    if (!open_)
        Raise(ErrorNumber::ObjectClosed, "Operation is not allowed when the object is closed.");
}

// A closed record set answers with its appended fields, so they can be read before Open. Closed
// and without such fields, it raises in CheckOpen, and the last return is not reached.
const std::vector<FieldInfo>& Recordset::FieldInfos() const {
    if (open_)
        return data_->fields;
    if (!appended_.empty())
        return appended_;
    CheckOpen();
    return appended_;
}

// An open record set asks the index; a closed one scans its appended fields up to the first match.
// A closed one without fields raises instead of answering that there is no such field.
std::optional<std::size_t> Recordset::FindFieldPosition(std::string_view name) const {
    std::optional<std::size_t> found;
    if (open_) {
        found = data_->index.Find(name);
    } else {
        const auto& infos = FieldInfos();
        for (std::size_t i = 0; i < infos.size() && !found; ++i)
            if (ascii::EqualsNoCase(infos[i].name, name))
                found = i;
    }
    return found;
}

std::size_t Recordset::FieldPosition(std::string_view name) const {
    const std::optional<std::size_t> found = FindFieldPosition(name);
    if (!found)
        throw Error(ErrorNumber::ItemNotFound, "ADODB.Fields",
                    "Item cannot be found in the collection corresponding to the requested name or ordinal.");
    return *found;
}

const Variant& Recordset::CurrentValue(std::size_t field) const {
    CheckOpen();
    // Both -1 (before the first row) and ViewSize() (past the last) are valid resting places
    // without a row, so the position is checked on each access.
    if (position_ < 0 || static_cast<std::size_t>(position_) >= ViewSize())
        NoCurrentRecord();
    return data_->Cell(RowAt(static_cast<std::size_t>(position_)), field);
}

void Recordset::SetCurrentValue(std::size_t field, Variant value) {
    CheckOpen();
    if (!inMemory_)
        NotUpdatable();
    if (position_ < 0 || static_cast<std::size_t>(position_) >= ViewSize())
        NoCurrentRecord();
    // The value goes into the shared row data, so clones see it too. The view is not rebuilt: a
    // row that no longer fits the filter stays visible until the next Filter or Sort. If the
    // conversion raises, the cell keeps its old value.
    data_->Cell(RowAt(static_cast<std::size_t>(position_)), field) =
        FieldValue::Coerce(std::move(value), data_->fields[field].type);
}

wq::platform::Fields& Recordset::Fields() {
    return fields_;
}

bool Recordset::Eof() const {
    CheckOpen();
    return position_ >= static_cast<std::ptrdiff_t>(ViewSize());
}

// Without rows Bof and Eof are both true, although the position is then 0; hence the test of the
// size.
bool Recordset::Bof() const {
    CheckOpen();
    return position_ < 0 || ViewSize() == 0;
}

void Recordset::MoveFirst() {
    CheckOpen();
    position_ = 0;
}

void Recordset::MoveLast() {
    CheckOpen();
    position_ = ViewSize() == 0 ? 0 : static_cast<std::ptrdiff_t>(ViewSize()) - 1;
}

// The step off the last row is allowed and leads to Eof; only the next one raises. With 3 rows,
// position 2 goes to 3, and a further call fails.
void Recordset::MoveNext() {
    if (Eof())
        NoCurrentRecord();
    ++position_;
}

// From Eof this steps back onto the last row; from the first row it goes to -1, which is Bof.
void Recordset::MovePrevious() {
    if (Bof())
        NoCurrentRecord();
    --position_;
}

void Recordset::Move(long records) {
    CheckOpen();
    if (records == 0)
        return;
    if ((records > 0 && Eof()) || (records < 0 && Bof()))
        NoCurrentRecord();
    const auto size = static_cast<std::ptrdiff_t>(ViewSize());
    // Overshooting stops just outside the rows: with 5 rows and position 3, Move(10) gives 5 and
    // Move(-10) gives -1.
    position_ = std::clamp<std::ptrdiff_t>(position_ + records, -1, size);
}

long Recordset::RecordCount() const {
    CheckOpen();
    return static_cast<long>(ViewSize());
}

// Positions count from 1 for the caller and from 0 inside. The empty case must be answered first,
// as its position 0 would otherwise read as adPosEOF.
long Recordset::AbsolutePosition() const {
    CheckOpen();
    if (ViewSize() == 0)
        return adPosUnknown;
    if (position_ < 0)
        return adPosBOF;
    if (position_ >= static_cast<std::ptrdiff_t>(ViewSize()))
        return adPosEOF;
    return static_cast<long>(position_ + 1);
}

void Recordset::AbsolutePosition(long position) {
    CheckOpen();
    if (position < 1 || static_cast<std::size_t>(position) > ViewSize())
        Raise(AdoError::InvalidArgument, "AbsolutePosition is out of range.");
    position_ = position - 1;
}

const std::string& Recordset::Sort() const {
    CheckOpen();
    return sort_;
}

void Recordset::Sort(std::string_view criteria) {
    CheckOpen();
    SortOrder::Parse(criteria, *data_); // raises before anything changes
    // Only the text is kept. Rebuild parses it again, also after a later Filter call, so that sort
    // and filter stay in force together.
    sort_ = std::string(criteria);
    Rebuild();
}

const Variant& Recordset::Filter() const {
    CheckOpen();
    return filter_;
}

void Recordset::Filter(const Variant& criteria) {
    CheckOpen();
    if (IsFilterNone(criteria)) {
        filter_ = Variant(0);
    } else if (criteria.IsString()) {
        FilterCriteria::Parse(criteria.AsString(), *data_); // raises before anything changes
        filter_ = criteria;
    } else {
        Raise(AdoError::InvalidArgument, "Only criteria text or adFilterNone can filter a record set.");
    }
    Rebuild();
}

// Derives the view afresh from all stored rows, filtering first so that only the remaining ones
// are sorted. The position returns to 0, so a caller loses its place with each Filter or Sort.
void Recordset::Rebuild() {
    const bool filtered = filter_.IsString();
    const bool sorted = sort_.find_first_not_of(" \t") != std::string::npos;
    // No view stands for all rows in stored order, which saves the list of row numbers.
    if (!filtered && !sorted) {
        view_.reset();
    } else {
        std::vector<std::size_t> rows;
        if (filtered) {
            const auto criteria = FilterCriteria::Parse(filter_.AsString(), *data_);
            for (std::size_t r = 0; r < data_->rowCount; ++r)
                if (criteria.Matches(*data_, r))
                    rows.push_back(r);
        } else {
            rows.resize(data_->rowCount);
            for (std::size_t r = 0; r < rows.size(); ++r)
                rows[r] = r;
        }
        if (sorted) {
            const auto order = SortOrder::Parse(sort_, *data_);
            // The sort is stable, so rows with equal keys keep their stored order.
            std::stable_sort(rows.begin(), rows.end(),
                             [&](std::size_t a, std::size_t b) { return order.Less(*data_, a, b); });
        }
        view_ = std::move(rows);
    }
    position_ = 0;
}

// Searches the visible rows only; what the filter hides is not found.
void Recordset::Find(std::string_view criteria, long skipRecords, SearchDirectionEnum direction) {
    CheckOpen();
    if (skipRecords < 0)
        Raise(AdoError::InvalidArgument, "SkipRecords must not be negative.");
    const auto parsed = FilterCriteria::Parse(criteria, *data_);
    const auto size = static_cast<std::ptrdiff_t>(ViewSize());
    const bool forward = direction != adSearchBackward;
    std::ptrdiff_t p = position_;
    if (forward) {
        // The search begins on the current row, so repeating it finds the same row again unless
        // skipRecords is at least 1. Before the first row it begins at position 0.
        p = std::max<std::ptrdiff_t>(p, 0) + skipRecords;
        for (; p < size; ++p)
            if (parsed.Matches(*data_, RowAt(static_cast<std::size_t>(p))))
                break;
        // Without a match the position ends at Eof. The minimum is needed because skipping can
        // start beyond the end: position 2 plus 10 in 4 rows gives 12, cut to 4.
        position_ = std::min(p, size);
    } else {
        // From Eof the search begins on the last row. Without a match, or without rows, the
        // position ends at -1.
        p = std::min<std::ptrdiff_t>(p, size - 1) - skipRecords;
        for (; p >= 0; --p)
            if (parsed.Matches(*data_, RowAt(static_cast<std::size_t>(p))))
                break;
        position_ = std::max<std::ptrdiff_t>(p, -1);
    }
}

namespace {

// What a value holds on the heap beyond the Variant itself.
std::size_t ValueHeapBytes(const Variant& value) {
    switch (value.Type()) {
    case VarType::String:
        return StringHeapBytes(value.AsString());
    case VarType::Decimal:
        return StringHeapBytes(value.AsDecimal().text);
    case VarType::Array: {
        std::size_t bytes = VectorHeapBytes(value.AsArray());
        for (const Variant& item : value.AsArray())
            bytes += ValueHeapBytes(item);
        return bytes;
    }
    case VarType::Bytes:
        return AllocationBytes(value.AsBytes().capacity());
    default:
        return 0; // held inside the Variant (an object's own bytes are not known here)
    }
}

// The heap bytes of loaded rows, the object itself (as make_shared makes it) included; stops past `limit`.
std::size_t DataHeapBytes(RecordsetData& data, std::size_t limit) {
    std::size_t bytes = AllocationBytes(sizeof(RecordsetData) + 2 * sizeof(void*)) + VectorHeapBytes(data.fields) +
                        data.index.HeapBytes() + VectorHeapBytes(data.blocks);
    for (const FieldInfo& field : data.fields)
        bytes += StringHeapBytes(field.name);
    for (const std::vector<Variant>& block : data.blocks) {
        bytes += VectorHeapBytes(block);
        for (const Variant& value : block)
            bytes += ValueHeapBytes(value);
        // Checked once per block, so the total can pass the limit by what one block holds.
        if (bytes > limit)
            return bytes;
    }
    // These lists can grow while clones on other threads use the same rows, hence the lock. Of the
    // derived values only the list is counted, as their type is not known here.
    const std::lock_guard lock(data.positionsMutex);
    bytes += VectorHeapBytes(data.positions) + VectorHeapBytes(data.derived);
    for (const auto& [key, positions] : data.positions)
        bytes += AllocationBytes(sizeof(*positions)) + VectorHeapBytes(*positions);
    return bytes;
}

} // namespace

// The total is complete only while it stays within the limit; a larger one just says that the
// limit is passed. Rows shared with clones are counted in full for each of them.
std::size_t Recordset::MemoryBytes(std::size_t limit) const {
    std::size_t bytes = AllocationBytes(sizeof(Recordset) + 2 * sizeof(void*)) + StringHeapBytes(sort_) +
                        ValueHeapBytes(filter_) + VectorHeapBytes(appended_) + VectorHeapBytes(fields_.fields_) +
                        VectorHeapBytes(fields_.unsharedPositions_);
    if (view_)
        bytes += VectorHeapBytes(*view_);
    for (const FieldInfo& field : appended_)
        bytes += StringHeapBytes(field.name);
    if (data_)
        bytes += DataHeapBytes(*data_, limit);
    for (const auto& more : more_) {
        if (bytes > limit)
            return bytes;
        bytes += AllocationBytes(2 * sizeof(void*) + sizeof(more));
        if (more)
            bytes += DataHeapBytes(*more, limit);
    }
    return bytes;
}

// Shares the rows but copies the view, so each side then moves, filters and sorts by itself. The
// copies must follow Attach, which clears them. The clone starts at its first visible row and does
// not get the further results.
std::shared_ptr<Recordset> Recordset::Clone() const {
    CheckOpen();
    auto clone = std::make_shared<Recordset>();
    clone->Attach(data_);
    clone->view_ = view_;
    clone->sort_ = sort_;
    clone->filter_ = filter_;
    clone->inMemory_ = inMemory_;
    clone->appended_ = appended_;
    return clone;
}

// The pointer is the row data itself, so clones give the same one, and holding it keeps the rows
// alive. Rows in memory can still change and give null.
std::shared_ptr<const void> Recordset::LoadedRows() const noexcept {
    if (!open_ || inMemory_) {
        return nullptr;
    }
    return data_;
}

std::shared_ptr<const void>
Recordset::DerivedValue(const void* tag, const std::function<std::shared_ptr<const void>(Recordset&)>& make) const {
    CheckOpen();
    // Rows in memory can change, so their values are made anew on each call and not kept.
    if (!inMemory_) {
        const std::lock_guard lock(data_->positionsMutex);
        for (const auto& [key, value] : data_->derived)
            if (key == tag)
                return value;
    }
    // make sees all rows unfiltered and unsorted, whatever this record set shows, so its result
    // fits every clone. This temporary record set ends with the call, so the value must not refer
    // to it.
    Recordset rows;
    rows.Attach(data_);
    rows.inMemory_ = inMemory_;
    std::shared_ptr<const void> value = make(rows);
    if (inMemory_)
        return value;
    // make ran without the lock, which lets it call DerivedValue itself. Another thread may have
    // stored a value for the tag meanwhile; the first one stored wins, and later callers share it.
    const std::lock_guard lock(data_->positionsMutex);
    for (const auto& [key, kept] : data_->derived)
        if (key == tag)
            return kept;
    data_->derived.emplace_back(tag, value);
    return value;
}

// The results still waiting go along to the record set returned, so callers continue from that
// one: with 3 waiting, it holds the first and carries the other 2.
std::shared_ptr<Recordset> Recordset::NextRecordset() {
    if (more_.empty())
        return nullptr;
    auto next = more_.front();
    more_.pop_front();
    return FromData(std::move(next), std::move(more_));
}

void Recordset::AddNew(std::vector<Variant> values) {
    CheckOpen();
    if (!inMemory_)
        NotUpdatable();
    const std::size_t n = data_->fields.size();
    if (values.size() > n)
        Raise(AdoError::InvalidArgument, "More values than the record set has fields.");
    // Fields without a value become Null: two values for four fields leave the last two Null.
    values.resize(n, Variant::Null());
    for (std::size_t f = 0; f < n; ++f)
        values[f] = FieldValue::Coerce(std::move(values[f]), data_->fields[f].type);
    auto& block = data_->BlockForNextRow(); // after the conversions, so a failed one adds nothing
    for (auto& v : values)
        block.push_back(std::move(v));
    const std::size_t row = data_->rowCount++;
    if (view_)
        view_->push_back(row); // a new row shows at the end whatever the filter and sort
    // Makes the new row current; it is the last visible one with or without a view.
    position_ = static_cast<std::ptrdiff_t>(ViewSize()) - 1;
}

} // namespace wq::platform
