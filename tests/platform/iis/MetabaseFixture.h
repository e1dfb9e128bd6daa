#pragma once
// A configuration store in a temporary folder, opened with a small mime.types table of its own, and the helpers the
// store's tests share: values of the store's kinds and a rendering of values that shows objects by their contents.

#include "platform/iis/AdsError.h"
#include "platform/iis/IPSecurity.h"
#include "platform/iis/Metabase.h"
#include "platform/iis/MimeMap.h"
#include "tests/support/StoreValues.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace wq::test {

class MetabaseFixture : public TempTree {
protected:
    using AdsObjectPtr = platform::iis::AdsObjectPtr;
    using Metabase = platform::iis::Metabase;
    using Variant = platform::Variant;

    // The table is there before a derived fixture opens its store.
    MetabaseFixture() {
        Put("mime.types", "text/css\tcss\nimage/svg+xml\tsvg svgz\ntext/html\thtml htm\ntext/x-other\tCSS\n");
    }
    void TearDown() override { Metabase::ClearFailures(); }

    Metabase Open() const { return Metabase(folder_, platform::MimeTypes(At("mime.types"))); }

    // The object of a path that must exist.
    static AdsObjectPtr MustBind(const Metabase& store, std::string_view path) {
        auto object = store.Bind(path);
        if (object == nullptr) {
            throw std::runtime_error("nothing at " + std::string(path));
        }
        return object;
    }

    // A stored web server with a comment.
    static AdsObjectPtr MakeServer(const Metabase& store, int number, const std::string& comment) {
        auto server = MustBind(store, "IIS://Localhost/W3SVC")->Create("IIsWebServer", std::to_string(number));
        server->Put("ServerComment", Variant(comment));
        server->SetInfo();
        return server;
    }

    // A stored directory below `parent`, with a folder when `path` is given.
    static AdsObjectPtr MakeDirectory(const AdsObjectPtr& parent, const char* className, const char* name,
                                      const char* path = nullptr) {
        auto directory = parent->Create(className, name);
        if (path != nullptr) {
            directory->Put("Path", Variant(path));
        }
        directory->SetInfo();
        return directory;
    }

    static Variant Texts(std::initializer_list<const char*> texts) { return StoreTexts({texts.begin(), texts.end()}); }

    static Variant Entries(std::initializer_list<std::pair<const char*, const char*>> entries) {
        return StoreMimeEntries({entries.begin(), entries.end()});
    }

    static Variant Rights(bool grantByDefault, std::vector<std::string> grant, std::vector<std::string> deny = {}) {
        auto rights = std::make_shared<platform::iis::IPSecurity>();
        rights->GrantByDefault = grantByDefault;
        rights->IPGrant = std::move(grant);
        rights->IPDeny = std::move(deny);
        return Variant(platform::ObjectPtr(std::move(rights)));
    }

    // The kind and the contents of a value, objects included, so that two values compare by what they hold.
    static std::string Show(const Variant& value) {
        using platform::VarType;
        switch (value.Type()) {
        case VarType::String:
            return "String \"" + value.AsString() + "\"";
        case VarType::Long:
            return "Long " + std::to_string(value.AsLong());
        case VarType::LongLong:
            return "LongLong " + std::to_string(value.AsLongLong());
        case VarType::Boolean:
            return value.AsBoolean() ? "Boolean True" : "Boolean False";
        case VarType::Array: {
            std::string text = "[";
            for (const auto& item : value.AsArray()) {
                text += (text.size() > 1 ? ", " : "") + Show(item);
            }
            return text + "]";
        }
        case VarType::Object:
            if (const auto entry = value.ObjectAs<platform::iis::MimeMap>()) {
                return "MimeMap " + entry->Extension + " " + entry->MimeType;
            }
            if (const auto rights = value.ObjectAs<platform::iis::IPSecurity>()) {
                std::string text = rights->GrantByDefault ? "IPSecurity grant" : "IPSecurity deny";
                for (const auto& a : rights->IPGrant) {
                    text += " +" + a;
                }
                for (const auto& a : rights->IPDeny) {
                    text += " -" + a;
                }
                return text;
            }
            return "Object";
        default:
            return std::string(value.TypeName());
        }
    }

    // Inode and modification time of a document of the store: a rewritten document is another file.
    std::string Identity(const std::string& relative) const {
        struct stat status {};
        if (::stat((folder_ + "/" + relative).c_str(), &status) != 0) {
            return "missing";
        }
        return std::to_string(status.st_ino) + "/" + std::to_string(status.st_mtim.tv_nsec);
    }

    std::string folder_ = At("metabase");
};

} // namespace wq::test
