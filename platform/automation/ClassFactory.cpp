/*
 * Maps ProgIDs to factory functions in one table for the whole process and makes objects through
 * them. Names are lowered on the way in and at every look-up, so all methods must fold them alike.
 * Look-ups share the lock, while registering and unregistering hold it alone.
 */
#include "platform/automation/ClassFactory.h"

#include "platform/automation/Ascii.h"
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
    table.classes.insert_or_assign(ascii::Lower(progId), std::move(factory));
}

bool ClassFactory::Unregister(std::string_view progId) {
    Table& table = TheTable();
    const std::unique_lock lock(table.mutex);
    return table.classes.erase(ascii::Lower(progId)) > 0;
}

bool ClassFactory::IsRegistered(std::string_view progId) {
    Table& table = TheTable();
    const std::shared_lock lock(table.mutex);
    return table.classes.count(ascii::Lower(progId)) > 0;
}

ObjectPtr ClassFactory::Create(std::string_view progId) {
    // Holds a copy of the factory, so the call below needs neither the lock nor the table entry.
    // With the lock still held, a factory that registers a class would wait on its own thread.
    ObjectFactory factory;
    {
        Table& table = TheTable();
        const std::shared_lock lock(table.mutex);
        const auto it = table.classes.find(ascii::Lower(progId));
        if (it == table.classes.end())
            RaiseCannotCreate(progId);
        factory = it->second;
    }
    ObjectPtr object = factory();
    // A null result raises the same error as an unknown ProgID, so callers never receive a null
    // object.
    if (!object)
        RaiseCannotCreate(progId);
    return object;
}

ObjectPtr CreateObject(std::string_view progId) {
    return ClassFactory::Create(progId);
}

} // namespace wq::platform
