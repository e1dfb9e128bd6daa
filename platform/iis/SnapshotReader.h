#pragma once
// Reads a WebServerSnapshot from the documents of a store: the service, the "gzip" scheme and every web server, each
// document as it is at the moment it is read (no lock is taken: each document is whole). A document that cannot be
// parsed raises CorruptDocument, so the caller keeps what it had rather than serve half a configuration.

#include "platform/iis/WebServerSnapshot.h"

namespace wq::platform::iis {

class MetabaseFiles;

class SnapshotReader {
public:
    static WebServerSnapshot Read(const MetabaseFiles& files);
};

} // namespace wq::platform::iis
