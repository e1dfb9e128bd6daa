/*
 * Answers where things live in the store from two constant tables: the objects that exist at set
 * paths, and the containers whose children are documents of their own. Lookups compare paths step
 * by step without regard to ASCII case, whereas the file names are put together from the steps
 * exactly as given. The name checks at the end decide which names may become a file and which may
 * stand inside a document.
 */
#include "platform/iis/MetabaseLayout.h"

#include "platform/automation/Ascii.h"
#include "platform/iis/MetabaseNode.h"

#include <algorithm>

namespace wq::platform::iis {

namespace {

constexpr std::size_t kMaxNameBytes = 255;

// The table is built once and never changed, so the pointers into it that the lookups return stay
// valid until the program ends.
const std::vector<MetabaseLayout::Fixed>& FixedObjects() {
    static const std::vector<MetabaseLayout::Fixed> objects = {
        {{}, "IIsComputer", false},
        {{"W3SVC"}, "IIsWebService", true},
        {{"SMTPSVC"}, "IIsSmtpService", true},
        {{"W3SVC", "AppPools"}, "IIsApplicationPools", false},
        {{"W3SVC", "Filters"}, "IIsFilters", false},
        {{"W3SVC", "Filters", "Compression"}, "IIsCompressionSchemes", false},
    };
    return objects;
}

const std::vector<MetabaseLayout::Folder>& Folders() {
    static const std::vector<MetabaseLayout::Folder> folders = {
        {{"W3SVC"}, "IIsWebServer", true},
        {{"W3SVC", "AppPools"}, "IIsApplicationPool", false},
        {{"W3SVC", "Filters", "Compression"}, "IIsCompressionScheme", false},
        {{"SMTPSVC"}, "IIsSmtpServer", true},
    };
    return folders;
}

// Whether the first `length` steps of both are the same.
bool SameSteps(const std::vector<std::string_view>& a, const MetabaseLayout::Path& b, std::size_t length) {
    // Guards the indexing below. Only the first `length` steps are compared, so callers that want
    // equal paths compare the sizes as well; with length 0 the answer is true, which is how the
    // empty path finds "IIsComputer".
    if (a.size() < length || b.size() < length) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (!ascii::EqualsNoCase(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

// The length limit counts bytes, not characters, and is inclusive. A "/" is refused because it
// separates the steps of a path.
bool PlainName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxNameBytes && MetabaseNode::IsPlainText(name) &&
           name.find('/') == std::string_view::npos;
}

} // namespace

const MetabaseLayout::Fixed* MetabaseLayout::FixedAt(const Path& path) {
    for (const auto& fixed : FixedObjects()) {
        if (fixed.path.size() == path.size() && SameSteps(fixed.path, path, path.size())) {
            return &fixed;
        }
    }
    return nullptr;
}

const MetabaseLayout::Fixed* MetabaseLayout::FixedChild(const Path& parent, std::string_view name) {
    for (const auto& fixed : FixedObjects()) {
        if (fixed.path.size() == parent.size() + 1 && SameSteps(fixed.path, parent, parent.size()) &&
            ascii::EqualsNoCase(fixed.path.back(), name)) {
            return &fixed;
        }
    }
    return nullptr;
}

// Gives direct children only, in table order: {"W3SVC"} yields "AppPools" and "Filters", but not
// "Compression", which lies two steps below.
std::vector<const MetabaseLayout::Fixed*> MetabaseLayout::FixedChildren(const Path& parent) {
    std::vector<const Fixed*> children;
    for (const auto& fixed : FixedObjects()) {
        if (fixed.path.size() == parent.size() + 1 && SameSteps(fixed.path, parent, parent.size())) {
            children.push_back(&fixed);
        }
    }
    return children;
}

const MetabaseLayout::Folder* MetabaseLayout::FolderOf(const Path& container) {
    for (const auto& folder : Folders()) {
        if (folder.container.size() == container.size() && SameSteps(folder.container, container, container.size())) {
            return &folder;
        }
    }
    return nullptr;
}

// The first `depth` steps name the document and the rest lie inside it: {"W3SVC", "3", "ROOT"}
// with depth 2 gives "W3SVC/3.xml". `depth` must not exceed the length of the path.
std::string MetabaseLayout::DocumentFile(const Path& path, std::size_t depth) {
    return FolderName(Path(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(depth))) + ".xml";
}

// Keeps the spelling of each step, so on a case-sensitive file system the caller must pass the
// names as stored. An empty path gives "".
std::string MetabaseLayout::FolderName(const Path& container) {
    std::string name;
    for (const auto& step : container) {
        if (!name.empty()) {
            name += '/';
        }
        name += step;
    }
    return name;
}

bool MetabaseLayout::IsDocumentName(const Folder& folder, std::string_view name) {
    if (!PlainName(name) || name.find('\\') != std::string_view::npos) {
        return false;
    }
    if (!folder.numbered) {
        // MetabaseFiles::List passes over dot-files, so a document with such a name would never be
        // listed.
        return name.front() != '.';
    }
    // Refusing a leading zero leaves one spelling for each number, so "3" passes while "03" and
    // "0" do not. Ten digits at most also keep stoll from overflowing.
    if (name.front() == '0' || name.size() > 10 ||
        !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    // Ten digits can still be too many: "2147483647" passes, "2147483648" does not.
    return std::stoll(std::string(name)) <= 2147483647LL;
}

// Looser than IsDocumentName, as an element gets no file of its own: a backslash or a leading dot
// is allowed here.
bool MetabaseLayout::IsElementName(std::string_view name) {
    return PlainName(name);
}

} // namespace wq::platform::iis
