#pragma once
// What an account's invoice and payment share: one row of their table (wq_wendquill.accountinvoice or
// wq_wendquill.accountpayment), read on the first access only when it belongs to the account (another account's
// row, or none, reads id 0, and Update and Delete then write nothing), the comment, administrator's comment, date,
// amount and pending flag, and the writer that updates an existing row or inserts a new one (id -1) and takes its
// id. Only a row of the administrator's type takes a new comment, date or amount, and only it can be deleted; the
// lets of other types are ignored. The administrator's comment and the pending flag can be set on every row.

#include "core/common/Manager.h"
#include "platform/automation/Currency.h"
#include "platform/automation/Date.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace wq::platform {
class Fields;
}

namespace wq {

class AccountMoneyRow : public Manager {
public:
    // The names that tell one kind of row from the other.
    struct Table {
        const char* className;   // in errors: "AccountInvoice"
        const char* rowNoun;     // in errors: "invoice"
        const char* tableName;   // "wq_wendquill.accountinvoice"
        const char* idColumn;    // "accountinvoiceid"
        const char* typeColumn;  // "invoicetype"
        const char* dateColumn;  // "invoicedate"
        long adHocType;          // the administrator's type
    };

    virtual std::string Comment();
    virtual void Comment(std::string_view comment);
    virtual std::string AdminComment();
    virtual void AdminComment(std::string_view comment);
    virtual platform::Currency Amount();
    virtual void Amount(platform::Currency amount);
    virtual bool Pending();
    virtual void Pending(bool pending);
    // Writes the row: an existing one updated, a new one inserted (raises 5 when the account has no row), taking
    // its id so that the next Update writes the same row.
    virtual void Update();
    // Deletes a row of the administrator's type; nothing for other types.
    virtual void Delete();

protected:
    explicit AccountMoneyRow(const Table& table) : table_(table) {}

    // An existing row of the account.
    void ConfigureRow(IUtility* utility, long accountId, std::int64_t id);
    // A new row of the account of that type.
    void ConfigureNewRow(IUtility* utility, long accountId, long type);

    // The statement that reads the row of the account; by default every column of the table.
    virtual std::string RowQuery();
    // Reads the columns of a kind's own beyond the shared ones.
    virtual void ReadMoreFields(platform::Fields& fields);

    // Reads the row once, on the first access.
    void LoadRow();
    std::int64_t RowId();
    long RowType();
    platform::Date RowDate();
    void RowDate(platform::Date date);

    long accountId_ = 0;
    std::int64_t id_ = 0;

private:
    bool AdHoc();

    const Table& table_;
    bool loaded_ = false;
    std::string comment_;
    std::string adminComment_;
    platform::Date date_;
    long type_ = 0;
    platform::Currency amount_;
    bool pending_ = false;
};

} // namespace wq
