#pragma once
// ADO's Recordset as the system uses it: client-side, static, read-only and disconnected. The
// rows are fully materialised when it opens, so it stays usable after its connection is gone.
// Record sets can also be built in memory: append fields while closed, Open(), then AddNew rows.
//
// Errors: reading at BOF or EOF raises 3021, an unknown field 3265, any use of a closed record
// set 3704, a bad Sort, Filter or Find argument 3001.

#include "platform/ado/AdoEnums.h"
#include "platform/ado/Fields.h"
#include "platform/ado/RecordsetData.h"
#include "platform/automation/Variant.h"

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {

class Connection;

class Recordset : public Object {
public:
    Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;
    ~Recordset() override;

    // Runs `source` on the connection and takes its first row set; a statement without rows
    // leaves the record set closed. Only the static, read-only client cursor exists.
    void Open(std::string_view source, Connection& connection, CursorTypeEnum cursorType = adOpenStatic,
              LockTypeEnum lockType = adLockReadOnly, long options = adCmdText);
    // Opens a record set built in memory with the appended fields and no rows.
    void Open();
    void Close();
    ObjectStateEnum State() const noexcept { return open_ ? adStateOpen : adStateClosed; }

    CursorLocationEnum CursorLocation() const noexcept { return adUseClient; }
    void CursorLocation(CursorLocationEnum) noexcept {} // every record set is client-side
    // Record sets are always disconnected: there is no active connection to read or to drop.
    std::nullptr_t ActiveConnection() const noexcept { return nullptr; }
    void ActiveConnection(std::nullptr_t) noexcept {}
    CursorTypeEnum CursorType() const noexcept { return adOpenStatic; }
    LockTypeEnum LockType() const noexcept { return inMemory_ ? adLockOptimistic : adLockReadOnly; }

    bool Eof() const;
    bool Bof() const;
    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();
    void Move(long records);
    long RecordCount() const;
    // 1-based; adPosBOF / adPosEOF at either end, adPosUnknown when there are no rows.
    long AbsolutePosition() const;
    void AbsolutePosition(long position);

    wq::platform::Fields& Fields();

    // "col [ASC|DESC][, col2 [ASC|DESC] …]"; "" restores the original order. Stable.
    const std::string& Sort() const;
    void Sort(std::string_view criteria);
    // "col op value [AND|OR …]" with op one of = <> < <= > >= LIKE; a text ("" or adFilterNone)
    // clears it. The filtered rows keep the sort order.
    const Variant& Filter() const;
    void Filter(const Variant& criteria);
    // Moves to the next row, from the current one after skipping `skipRecords`, that meets the
    // single-column criteria; at EOF (forward) or BOF (backward) when none does.
    void Find(std::string_view criteria, long skipRecords = 0, SearchDirectionEnum direction = adSearchForward);
    // A second cursor over the same rows, with the same sort and filter, at the first row.
    std::shared_ptr<Recordset> Clone() const;
    // The loaded rows this record set reads: the same object for every cursor over them (its clones, the copies a
    // cache hands out), nullptr when closed or built in memory. Rows loaded from a statement never change, so what
    // a caller derives from them stays true while a weak reference to this object still locks to it.
    std::shared_ptr<const void> LoadedRows() const noexcept;
    // A value computed from the loaded rows alone, kept with them: `make` runs (on a clone at the first row, without
    // filter or sort) on the first call under `tag` for these rows, and every later call on any cursor over the same
    // rows (its clones, the copies a cache hands out) gets the same value, which lives and dies with the rows, so it
    // cannot outlive what it was computed from. `tag` names what is derived and its type T: the address of an object
    // of static storage that the one caller that derives T owns. Record sets built in memory, whose rows may change,
    // get a new value from `make` at every call (on a clone of their own). The value is shared between threads:
    // it is const, and `make` must read nothing but the rows. Thread-safe; `make` runs unlocked, and when two
    // threads make the value at once the first one kept is the one both get.
    template <class T, class Make> std::shared_ptr<const T> Derived(const void* tag, Make&& make) const {
        return std::static_pointer_cast<const T>(DerivedValue(
            tag, [&](Recordset& rows) -> std::shared_ptr<const void> { return std::shared_ptr<const T>(make(rows)); }));
    }
    // What keeping this record set costs in memory: the heap bytes of this cursor object (as make_shared makes it),
    // of its rows (field descriptions, name index, values and the texts in them; shared with every clone) and of its
    // further row sets, each allocation counted as the allocator hands it out (HeapBytes.h). Values derived from the
    // rows (Derived) count by their slot only. Stops counting once past `limit`, returning what it counted so far.
    std::size_t MemoryBytes(std::size_t limit = static_cast<std::size_t>(-1)) const;

    // The next row set of a statement that returned several; nullptr when there is none.
    std::shared_ptr<Recordset> NextRecordset();

    // Record sets built in memory: a new row at the end, made the current row. Values are
    // given in field order; missing ones are Null.
    void AddNew(std::vector<Variant> values = {});

    // The further row sets of a statement: a list, which allocates nothing while empty, as it nearly always is
    // (a deque allocated for every record set, and every hit of the query cache makes one).
    using MoreResults = std::list<std::shared_ptr<RecordsetData>>;
    // Used by the connection layer: a record set over loaded rows (and the further row sets).
    static std::shared_ptr<Recordset> FromData(std::shared_ptr<RecordsetData> data, MoreResults more = {});
    // A closed record set, as a statement without rows gives.
    static std::shared_ptr<Recordset> Closed();

private:
    friend class Field;
    friend class wq::platform::Fields;

    void CheckOpen() const;
    std::shared_ptr<const void> DerivedValue(const void* tag,
                                             const std::function<std::shared_ptr<const void>(Recordset&)>& make) const;
    const std::vector<FieldInfo>& FieldInfos() const;
    std::size_t ViewSize() const noexcept { return view_ ? view_->size() : data_->rowCount; }
    std::size_t RowAt(std::size_t position) const noexcept { return view_ ? (*view_)[position] : position; }
    const Variant& CurrentValue(std::size_t field) const;
    void SetCurrentValue(std::size_t field, Variant value);
    std::size_t FieldPosition(std::string_view name) const;
    std::optional<std::size_t> FindFieldPosition(std::string_view name) const;
    void Attach(std::shared_ptr<RecordsetData> data);
    void Rebuild(); // recomputes the view from Filter and Sort, then moves to the first row

    std::shared_ptr<RecordsetData> data_;
    // The visible rows in order; nullopt while neither Filter nor Sort is set (all rows, as loaded).
    std::optional<std::vector<std::size_t>> view_;
    std::ptrdiff_t position_ = 0; // -1 is BOF, ViewSize() is EOF
    bool open_ = false;
    bool inMemory_ = false;
    std::string sort_;
    Variant filter_;
    std::vector<FieldInfo> appended_; // fields of a closed record set being built in memory
    MoreResults more_;
    wq::platform::Fields fields_;
};

} // namespace wq::platform
