// The ProgID table is one table per process however many of our libraries are loaded: a class
// registered by code in one library is created by code in another. Both libraries are loaded
// here with RTLD_LOCAL, so that neither can borrow the other's symbols: only a platform library
// that both share makes the registration visible to the second one.

#include "platform/automation/ClassFactory.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <string>

using namespace wq::platform;

namespace {

// The mangled names of wq::crypt::RegisterClasses() and
// wq::platform::ClassFactory::Create(std::string_view).
constexpr const char* kRegisterClassesSymbol = "_ZN2wq5crypt15RegisterClassesEv";
constexpr const char* kCreateSymbol = "_ZN2wq8platform12ClassFactory6CreateESt17basic_string_viewIcSt11char_traitsIcEE";

using RegisterClassesFunction = void (*)();
using CreateFunction = ObjectPtr (*)(std::string_view);

struct LibraryCloser {
    void operator()(void* handle) const { dlclose(handle); }
};
using Library = std::unique_ptr<void, LibraryCloser>;

Library Load(const char* path) {
    Library library(dlopen(path, RTLD_NOW | RTLD_LOCAL));
    EXPECT_NE(library, nullptr) << path << ": " << dlerror();
    return library;
}

template <class Function> Function Find(const Library& library, const char* symbol) {
    auto* address = library ? dlsym(library.get(), symbol) : nullptr;
    EXPECT_NE(address, nullptr) << symbol;
    return reinterpret_cast<Function>(address);
}

} // namespace

TEST(ClassFactoryAcrossLibrariesTest, AClassRegisteredThroughOneLibraryIsCreatedThroughAnother) {
    const Library crypt = Load(WQ_CRYPT_LIBRARY);
    const Library core = Load(WQ_CORE_LIBRARY);
    const auto registerCrypt = Find<RegisterClassesFunction>(crypt, kRegisterClassesSymbol);
    const auto createInCore = Find<CreateFunction>(core, kCreateSymbol);
    const auto createInCrypt = Find<CreateFunction>(crypt, kCreateSymbol);
    ASSERT_TRUE(registerCrypt && createInCore && createInCrypt);

    // Each library reaches the one copy of the factory that this program links.
    EXPECT_EQ(createInCore, &ClassFactory::Create);
    EXPECT_EQ(createInCrypt, &ClassFactory::Create);

    ClassFactory::Unregister("wqCrypt.Crypt");
    registerCrypt();
    EXPECT_TRUE(ClassFactory::IsRegistered("wqCrypt.Crypt"));
    EXPECT_NE(createInCore("wqCrypt.Crypt"), nullptr);
    // The objects the factory made must be gone before their library is unloaded.
    ClassFactory::Unregister("wqCrypt.Crypt");
    ClassFactory::Unregister("WqCrypt.Crypt.1");
}
