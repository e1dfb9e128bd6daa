#pragma once
// A `.wq` page file and where it lies.
//
// A page file is a text file whose first line is "PageType=" and the page type as a decimal number (0 a web
// page, 1 an Ajax page, 2 a helper page: the page types of Page.Configure), or one of the host's kinds "notfound"
// and "status <code>" (platform/asp/PageRunner.h gives their page types); blank space around the line and a CR
// before its LF are allowed, and whatever follows the first line is not read (a comment for people). The site id is
// the folder below wwwroot/sites the file lies in, the feature id the numeric folder that holds the file; a file
// directly in the site folder or in any folder that is not a number (gs) has feature id 0, and a file outside
// wwwroot/sites has site id 0 and feature id 0.

#include <optional>
#include <string>
#include <string_view>

namespace wq::host {

class PageFile {
public:
    // The page type of a first line ("PageType=0"); nullopt when it is not of that form.
    static std::optional<long> ParseFirstLine(std::string_view line);
    // The site and feature ids of a page at `path` (a real path), given the real path of wwwroot/sites.
    static void Locate(std::string_view path, std::string_view sitesFolder, long& siteId, long& featureId);
};

} // namespace wq::host
