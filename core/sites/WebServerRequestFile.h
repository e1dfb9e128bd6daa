#pragma once
// The writer of request files for the background queue, as the web-server update requests need it: the request text
// goes whole into a new file "<n>.xml" of the installation's request folder "BackgroundService", n the first number
// from 1 not in use. The text is written to a temporary file in "BackgroundService/writing" (made when missing; the
// dispatcher never reads subfolders) and linked to its name, which fails when another writer took the name first: so
// two writers never share a name and the dispatcher never meets half a file.
//
// Kept here until the background queue's own writer (BackgroundService.QueueRequest) takes its place.

#include <string>
#include <string_view>

namespace wq {

class IUtility;

// The file name used ("3.xml", without the folder). Without the request folder nothing is written, the miss is
// reported (module "BackgroundService", procedure "QueueRequest") and the result is "". A write that fails raises the
// file error and leaves no request file.
std::string QueueRequestFile(IUtility* utility, std::string_view xml);

} // namespace wq
