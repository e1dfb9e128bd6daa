#pragma once
// Whether the port the root site is to be served on is free, asked before the set-up writes anything, so that a
// taken port is an error that names the port and, where this user may see it, the program that holds it, rather
// than a host that starts and cannot listen.

#include <string>
#include <vector>

namespace wq::setup {

// Whether a listener could be opened on address:port now, as the host opens its listeners (address reuse on);
// the socket is closed at once.
bool CanListen(const std::string& address, unsigned port);

// The processes listening on the TCP port (IPv4 or IPv6, any address) that this user may look into, each
// "<name> (pid <pid>)", in the order of their pids; empty when none can be found.
std::vector<std::string> ListeningProcesses(unsigned port);

} // namespace wq::setup
