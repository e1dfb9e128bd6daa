#pragma once
// Creation of objects by ProgID, standing in for COM's CreateObject.
//
// One process-wide table maps ProgIDs ("wqUpdate.Update") to factory functions. Nothing is
// registered by static initialisers: each library has an explicit RegisterClasses() that the
// program (or a test) calls, and tests can register fakes in place of real classes. ProgIDs
// compare case-insensitively (ASCII). The table is safe to use from several threads.

#include "platform/automation/Variant.h"

#include <functional>
#include <string>
#include <string_view>

namespace wq::platform {

using ObjectFactory = std::function<ObjectPtr()>;

class ClassFactory {
public:
    // Registers `factory` under `progId`, replacing what was registered under it before.
    // An empty ProgID or factory raises 5.
    static void Register(std::string_view progId, ObjectFactory factory);
    // Removes `progId`; false when it was not registered.
    static bool Unregister(std::string_view progId);
    static bool IsRegistered(std::string_view progId);

    // A new object from the factory of `progId`. An unknown ProgID, or a factory that gives no
    // object, raises 429 (ActiveX component can't create object); what the factory throws passes
    // through. The factory runs outside the table's lock, so it may create other objects.
    static ObjectPtr Create(std::string_view progId);
};

// VB's CreateObject: ClassFactory::Create.
ObjectPtr CreateObject(std::string_view progId);

} // namespace wq::platform
