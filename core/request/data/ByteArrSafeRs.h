#pragma once
// A forward reader over one record set that hands every field out as text, whether the server
// sent the column as text or as bytes (binary values are cut before their first NUL).

#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class Recordset;
class Field;
} // namespace wq::platform

namespace wq {

class ByteArrSafeRs {
public:
    ~ByteArrSafeRs() { ShutDown(); }

    bool Eof() const;
    void MoveNext();
    void CloseRs();
    void ShutDown() { rs_.reset(); }
    std::string FieldStringValByIdx(long index) const;
    std::string FieldStringValByName(std::string_view name) const;

    void SetRs(std::shared_ptr<platform::Recordset> rs) { rs_ = std::move(rs); }
    static std::string FieldText(const platform::Field& field);
    static std::string BytesToText(const std::string& bytes);

private:
    std::shared_ptr<platform::Recordset> rs_;
};

} // namespace wq
