/*
 * Supplies a page's server variables from the request's facts and the script's details. Build
 * wraps the object in a RequestCollection; Item works out a single variable by name, while AddAll
 * fills a collection with the full set. Both use the same fixed name table and the same helpers,
 * so a variable has to be changed in those to stay alike in both.
 */
#include "host/ServerVariables.h"

#include "platform/automation/Ascii.h"

#include <array>
#include <string_view>

namespace wq::host {

namespace {

// The variables before the headers', in their order.
constexpr std::array<std::string_view, 24> kFixedNames = {"REQUEST_METHOD",
                                                          "QUERY_STRING",
                                                          "URL",
                                                          "SCRIPT_NAME",
                                                          "PATH_INFO",
                                                          "PATH_TRANSLATED",
                                                          "SERVER_NAME",
                                                          "SERVER_PORT",
                                                          "SERVER_PORT_SECURE",
                                                          "HTTPS",
                                                          "SERVER_PROTOCOL",
                                                          "SERVER_SOFTWARE",
                                                          "GATEWAY_INTERFACE",
                                                          "INSTANCE_ID",
                                                          "REMOTE_ADDR",
                                                          "REMOTE_HOST",
                                                          "REMOTE_PORT",
                                                          "LOCAL_ADDR",
                                                          "CONTENT_TYPE",
                                                          "CONTENT_LENGTH",
                                                          "AUTH_TYPE",
                                                          "AUTH_USER",
                                                          "LOGON_USER",
                                                          "REMOTE_USER"};
constexpr std::string_view kHttpPrefix = "HTTP_";

// The variable of a header: "HTTP_" and its name in upper case, "-" as "_".
std::string HeaderVariable(std::string_view name) {
    // "Accept-Language" becomes "HTTP_ACCEPT_LANGUAGE"; only ASCII letters change case.
    std::string variable(kHttpPrefix);
    variable.reserve(kHttpPrefix.size() + name.size());
    for (const char c : name) {
        variable += c == '-' ? '_' : (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    return variable;
}

// Whether the header's variable is `rest` after "HTTP_" (without regard to ASCII case), without making it.
bool NamesHeader(std::string_view rest, std::string_view header) {
    // Each header character maps to exactly one character of the variable, so different lengths
    // can never match.
    if (rest.size() != header.size()) {
        return false;
    }
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // Only the header's side is converted: "USER_AGENT" finds "User-Agent", while "USER-AGENT"
        // does not.
        const char c = header[i] == '-' ? '_' : header[i];
        if (platform::ascii::Lower(c) != platform::ascii::Lower(rest[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

// The object shares ownership of the facts, so they last at least as long as it does.
platform::asp::RequestCollection ServerVariables::Build(std::shared_ptr<const RequestFacts> facts, Script script) {
    return platform::asp::RequestCollection(
        std::make_shared<const ServerVariables>(std::move(facts), std::move(script)));
}

// Copies the facts, so the caller's object may go away before the collection does.
platform::asp::RequestCollection ServerVariables::Build(const RequestFacts& facts, const Script& script) {
    return Build(std::make_shared<const RequestFacts>(facts), script);
}

std::string ServerVariables::ServerName() const {
    std::string serverName = facts_->Header("Host");
    // Cuts off a port, but not part of an IPv6 address: in "[::1]:80" the last colon follows the
    // bracket and "[::1]" remains, while in a plain "[::1]" the last colon lies inside and nothing
    // is cut.
    if (const std::size_t bracket = serverName.rfind(']'), colon = serverName.rfind(':');
        colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        serverName.resize(colon);
    }
    // Covers a missing Host header as well as one that holds only a port.
    if (serverName.empty()) {
        serverName = facts_->localAddress;
    }
    return serverName;
}

// The index is the name's position in kFixedNames, so inserting or moving a name there means
// renumbering these cases.
std::string ServerVariables::Fixed(std::size_t index) const {
    const RequestFacts& facts = *facts_;
    switch (index) {
    case 0:
        return facts.method;
    case 1:
        return script_.queryString;
    case 2:
    case 3:
    case 4:
        // URL, SCRIPT_NAME and PATH_INFO share one value.
        return script_.name;
    case 5:
        return script_.file;
    case 6:
        return ServerName();
    case 7:
        // The port the connection came in on, which may differ from the one written in the Host
        // header.
        return std::to_string(facts.localPort);
    case 8:
        return facts.secure ? "1" : "0";
    case 9:
        return facts.secure ? "on" : "off";
    case 10:
        return facts.Protocol();
    case 11:
        return "wqhost";
    case 12:
        return "CGI/1.1";
    case 13:
        return std::to_string(script_.serverNumber);
    case 14:
    case 15:
        // REMOTE_HOST is the address too; no name lookup is made.
        return facts.remoteAddress;
    case 16:
        return std::to_string(facts.remotePort);
    case 17:
        return facts.localAddress;
    case 18:
        return facts.Header("Content-Type");
    case 19:
        // Comes from the script's details, not from the Content-Length header.
        return std::to_string(script_.contentLength);
    default:
        return {}; // AUTH_TYPE, AUTH_USER, LOGON_USER, REMOTE_USER
    }
}

// A header sent twice gives two lines here, whereas Item joins its values into one.
std::string ServerVariables::AllHttp() const {
    std::string all;
    for (const auto& [name, value] : facts_->headers) {
        all += HeaderVariable(name) + ":" + value + "\n";
    }
    return all;
}

// Header names keep the spelling stored in the facts, and lines end in CR LF instead of LF.
std::string ServerVariables::AllRaw() const {
    std::string all;
    for (const auto& [name, value] : facts_->headers) {
        all += name + ": " + value + "\r\n";
    }
    return all;
}

platform::Variant ServerVariables::Item(std::string_view name) const {
    // "HTTPS" fails the prefix test at its fifth character and goes on to the fixed names; a bare
    // "HTTP_" is too short and ends as an empty Variant.
    if (name.size() > kHttpPrefix.size() &&
        platform::ascii::EqualsNoCase(name.substr(0, kHttpPrefix.size()), kHttpPrefix)) {
        const std::string_view rest = name.substr(kHttpPrefix.size());
        bool found = false;
        std::string joined;
        // Values of a repeated header are joined in request order: "a" and "b" give "a, b".
        for (const auto& [header, value] : facts_->headers) {
            if (NamesHeader(rest, header)) {
                if (found) {
                    joined += ", ";
                }
                joined += value;
                found = true;
            }
        }
        // The flag, not the text, decides: a header that is present but empty gives an empty
        // string, an absent one an empty Variant.
        return found ? platform::Variant(std::move(joined)) : platform::Variant();
    }
    for (std::size_t i = 0; i < kFixedNames.size(); ++i) {
        if (platform::ascii::EqualsNoCase(name, kFixedNames[i])) {
            // Only the variable asked for is computed.
            return platform::Variant(Fixed(i));
        }
    }
    if (platform::ascii::EqualsNoCase(name, "ALL_HTTP")) {
        return platform::Variant(AllHttp());
    }
    if (platform::ascii::EqualsNoCase(name, "ALL_RAW")) {
        return platform::Variant(AllRaw());
    }
    return {};
}

void ServerVariables::AddAll(platform::asp::RequestCollection& into) const {
    // Room for the fixed names, the two ALL_ variables and one entry per header: 24 + 2 + 10 = 36
    // for ten headers.
    into.Reserve(kFixedNames.size() + 2 + facts_->headers.size());
    for (std::size_t i = 0; i < kFixedNames.size(); ++i) {
        into.Set(kFixedNames[i], Fixed(i));
    }
    for (const auto& [name, value] : facts_->headers) {
        // Headers go in one at a time through Add rather than Set, because the same name can occur
        // more than once.
        into.Add(HeaderVariable(name), value);
    }
    into.Set("ALL_HTTP", AllHttp());
    into.Set("ALL_RAW", AllRaw());
}

} // namespace wq::host
