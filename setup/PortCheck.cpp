/*
 * Answers two separate questions about a TCP port: can it be listened on, and who listens on it.
 * CanListen tries it with a real socket. ListeningProcesses reads the kernel's tables:
 * ListenerInodes gathers the socket inodes of the port's listeners, and a walk through /proc then
 * looks for processes with a descriptor on one of them. Both are snapshots, so the answer can be
 * out of date as soon as it is returned.
 */
#include "setup/PortCheck.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

namespace wq::setup {

namespace {

// The table gives the state as hexadecimal text, so it is compared as a string.
constexpr std::string_view kListenState = "0A";

// The socket inodes of the listeners on the port in one of the kernel's tables (/proc/net/tcp, /proc/net/tcp6):
// lines "sl local_address rem_address st … inode", the address "<hex address>:<hex port>".
void ListenerInodes(const std::string& table, unsigned port, std::set<std::string>& inodes) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line); // the column titles
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
              inode)) {
            continue;
        }
        const std::size_t colon = local.rfind(':');
        if (state != kListenState || colon == std::string::npos) {
            continue;
        }
        char* end = nullptr;
        // The port is hexadecimal: "0100007F:1F90" gives 1F90, which is 8080. The end check
        // refuses a field with anything after the digits.
        const unsigned long localPort = std::strtoul(local.c_str() + colon + 1, &end, 16);
        if (end && *end == '\0' && localPort == port && inode != "0") {
            inodes.insert(inode);
        }
    }
}

} // namespace

bool CanListen(const std::string& address, unsigned port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    // Without address reuse, connections left in TIME_WAIT by a host that has just stopped could
    // make bind fail although nobody listens.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // The port must already lie within 16 bits, since the cast drops higher ones.
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<std::uint16_t>(port));
    // Takes a dotted IPv4 address only; for a host name or an IPv6 address the result is false and
    // bind is not tried.
    const bool parsed = ::inet_pton(AF_INET, address.c_str(), &where.sin_addr) == 1;
    const bool free =
        parsed && ::bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0 && ::listen(fd, 1) == 0;
    ::close(fd);
    return free;
}

std::vector<std::string> ListeningProcesses(unsigned port) {
    std::set<std::string> inodes;
    ListenerInodes("/proc/net/tcp", port, inodes);
    ListenerInodes("/proc/net/tcp6", port, inodes);
    std::vector<std::pair<long, std::string>> found;
    if (inodes.empty()) {
        return {};
    }
    std::error_code ec;
    for (const auto& process : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid = process.path().filename().string();
        // Process folders are the ones named by digits alone; others, such as "net", are skipped.
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        std::error_code fdError;
        bool holds = false;
        // Another user's descriptors cannot be read: such a process is passed over.
        for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", fdError)) {
            // A descriptor may be closed between the listing and this read; the error then just
            // skips it.
            std::error_code linkError;
            const std::string target = std::filesystem::read_symlink(fd.path(), linkError).string();
            // The inode stands between the brackets: "socket:[12345]" has 14 characters, so
            // substr(8, 5) gives "12345".
            if (!linkError && target.starts_with("socket:[") && target.ends_with("]") &&
                inodes.contains(target.substr(8, target.size() - 9))) {
                holds = true;
                break;
            }
        }
        if (!holds) {
            continue;
        }
        std::string name;
        std::getline(std::ifstream(process.path() / "comm"), name);
        // The pid is kept as a number for the sort, so that 900 comes before 1200; as text it
        // would come after.
        found.emplace_back(std::atol(pid.c_str()),
                           (name.empty() ? std::string("a process") : name) + " (pid " + pid + ")");
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> processes;
    for (auto& entry : found) {
        processes.push_back(std::move(entry.second));
    }
    return processes;
}

} // namespace wq::setup
