#pragma once
// The check of the installation's settings file before the set-up changes anything: the file must parse, and the
// values a user sets by hand (ports, the root site's host name, the connection string, the trusted proxies, the
// whole numbers of the host) must be usable. Each problem names the file, the value and its line, so that a wrong
// file stops the set-up with a message that says where to look, before a file or a database is written.

#include <optional>
#include <string>
#include <vector>

namespace wq::setup {

// The problems of the settings file `file` (empty when it is fine or missing), each "<file> line <n>: …". A file
// that does not parse gives its one parse error. Values that hold a password are shown masked.
std::vector<std::string> CheckSettingsFile(const std::string& file);

// A port from its text: a whole number from 1 to 65535; nullopt for anything else.
std::optional<unsigned> PortNumber(const std::string& text);

} // namespace wq::setup
