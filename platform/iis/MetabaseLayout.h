#pragma once
// Where each object of the configuration store lives, as the ADSI paths below "IIS://localhost" name them:
//
// | path                             | class                 | kept in                                  |
// |----------------------------------|-----------------------|------------------------------------------|
// | (the computer)                   | IIsComputer           | nothing: fixed                           |
// | W3SVC                            | IIsWebService         | W3SVC.xml                                |
// | W3SVC/<number>                   | IIsWebServer          | W3SVC/<number>.xml, with all below it    |
// | W3SVC/AppPools                   | IIsApplicationPools   | nothing: fixed                           |
// | W3SVC/AppPools/<name>            | IIsApplicationPool    | W3SVC/AppPools/<name>.xml                |
// | W3SVC/Filters                    | IIsFilters            | nothing: fixed                           |
// | W3SVC/Filters/Compression        | IIsCompressionSchemes | nothing: fixed                           |
// | W3SVC/Filters/Compression/<name> | IIsCompressionScheme  | W3SVC/Filters/Compression/<name>.xml     |
// | SMTPSVC                          | IIsSmtpService        | SMTPSVC.xml, once the service is created |
// | SMTPSVC/<number>                 | IIsSmtpServer         | SMTPSVC/<number>.xml, with all below it  |
//
// Objects below a server, an application pool or a compression scheme (directories, routing sources) are elements of
// that object's document, of any class. The two services hold properties but no such elements. Names compare without
// regard to ASCII case.

#include <string>
#include <string_view>
#include <vector>

namespace wq::platform::iis {

class MetabaseLayout {
public:
    using Path = std::vector<std::string>;

    struct Fixed {
        std::vector<std::string_view> path;
        std::string_view className;
        bool document; // a service: kept in "<name>.xml", and missing until that file exists
    };

    // A fixed object whose children are documents of one class.
    struct Folder {
        std::vector<std::string_view> container;
        std::string_view childClass;
        bool numbered; // children are named by whole numbers from 1
    };

    static const Fixed* FixedAt(const Path& path);
    static const Fixed* FixedChild(const Path& parent, std::string_view name);
    static std::vector<const Fixed*> FixedChildren(const Path& parent);
    static const Folder* FolderOf(const Path& container);

    // The document of a service or of a folder's child ("W3SVC/3.xml"), and the folder of a container's documents.
    static std::string DocumentFile(const Path& path, std::size_t depth);
    static std::string FolderName(const Path& container);

    // A name for a new document of the folder: a whole number from 1 to 2147483647 without leading zeros in a
    // numbered folder, else a file name that is not a dot-file; both plain text (MetabaseNode::IsPlainText) of at
    // most 255 bytes without "/" or "\".
    static bool IsDocumentName(const Folder& folder, std::string_view name);
    // A name of an element or a class: plain text of at most 255 bytes without "/".
    static bool IsElementName(std::string_view name);
};

} // namespace wq::platform::iis
