#pragma once
// Content types of file extensions, from a mime.types table (Debian's media-types package installs
// /etc/mime.types): the classes-hive "Content Type" values of the Windows registry.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wq::platform {

class MimeTypes {
public:
    // The table read from `path`; each file is read once per process and kept. A file that cannot be read gives an
    // empty table (every extension is then unknown).
    explicit MimeTypes(std::string path = "/etc/mime.types");

    // The content type of an extension, with or without its leading dot, in any case ("PDF", ".pdf");
    // "" when the table does not know it. Where the table names an extension twice, the first line wins.
    std::string ContentType(std::string_view extension) const;

    // Every extension the table knows (lower case, without its dot) with its content type, in extension order: the
    // same answers as ContentType, as one list.
    std::vector<std::pair<std::string, std::string>> Entries() const;

private:
    std::string path_;
};

} // namespace wq::platform
