#include "platform/automation/ClassFactory.h"

#include "platform/automation/Error.h"

#include <map>
#include <mutex>
#include <shared_mutex>

namespace wq::platform {

namespace {

constexpr const char* Source = "ClassFactory";

struct Table {
    std::shared_mutex mutex;
    std::map<std::string, ObjectFactory> classes; // by lower-case ProgID
};

Table& TheTable() {
    static Table table;
    return table;
}

std::string Fold(std::string_view progId) {
    std::string out(progId);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

[[noreturn]] void RaiseCannotCreate(std::string_view progId) {
    throw Error(ErrorNumber::CannotCreateObject, Source,
                "ActiveX component can't create object: " + std::string(progId));
}

} // namespace

void ClassFactory::Register(std::string_view progId, ObjectFactory factory) {
    if (progId.empty() || !factory)
        throw Error(ErrorNumber::InvalidProcedureCall, Source, "Invalid procedure call or argument");
    Table& table = TheTable();
    const std::unique_lock lock(table.mutex);
    table.classes.insert_or_assign(Fold(progId), std::move(factory));
}

bool ClassFactory::Unregister(std::string_view progId) {
    Table& table = TheTable();
    const std::unique_lock lock(table.mutex);
    return table.classes.erase(Fold(progId)) > 0;
}

bool ClassFactory::IsRegistered(std::string_view progId) {
    Table& table = TheTable();
    const std::shared_lock lock(table.mutex);
    return table.classes.count(Fold(progId)) > 0;
}

ObjectPtr ClassFactory::Create(std::string_view progId) {
    ObjectFactory factory;
    {
        Table& table = TheTable();
        const std::shared_lock lock(table.mutex);
        const auto it = table.classes.find(Fold(progId));
        if (it == table.classes.end())
            RaiseCannotCreate(progId);
        factory = it->second;
    }
    ObjectPtr object = factory();
    if (!object)
        RaiseCannotCreate(progId);
    return object;
}

ObjectPtr CreateObject(std::string_view progId) {
    return ClassFactory::Create(progId);
}

} // namespace wq::platform
