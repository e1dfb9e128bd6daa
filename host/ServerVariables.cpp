#include "host/ServerVariables.h"

namespace wq::host {

platform::asp::RequestCollection ServerVariables::Build(const RequestFacts& facts, const Script& script) {
    platform::asp::RequestCollection variables;
    variables.Reserve(32 + facts.headers.size()); // the fixed names below, the headers and ALL_HTTP, ALL_RAW
    std::string serverName = facts.Header("Host");
    if (const std::size_t bracket = serverName.rfind(']'), colon = serverName.rfind(':');
        colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        serverName.resize(colon);
    }
    if (serverName.empty()) {
        serverName = facts.localAddress;
    }
    variables.Set("REQUEST_METHOD", facts.method);
    variables.Set("QUERY_STRING", script.queryString);
    variables.Set("URL", script.name);
    variables.Set("SCRIPT_NAME", script.name);
    variables.Set("PATH_INFO", script.name);
    variables.Set("PATH_TRANSLATED", script.file);
    variables.Set("SERVER_NAME", serverName);
    variables.Set("SERVER_PORT", std::to_string(facts.localPort));
    variables.Set("SERVER_PORT_SECURE", facts.secure ? "1" : "0");
    variables.Set("HTTPS", facts.secure ? "on" : "off");
    variables.Set("SERVER_PROTOCOL", facts.Protocol());
    variables.Set("SERVER_SOFTWARE", "wqhost");
    variables.Set("GATEWAY_INTERFACE", "CGI/1.1");
    variables.Set("INSTANCE_ID", std::to_string(script.serverNumber));
    variables.Set("REMOTE_ADDR", facts.remoteAddress);
    variables.Set("REMOTE_HOST", facts.remoteAddress);
    variables.Set("REMOTE_PORT", std::to_string(facts.remotePort));
    variables.Set("LOCAL_ADDR", facts.localAddress);
    variables.Set("CONTENT_TYPE", facts.Header("Content-Type"));
    variables.Set("CONTENT_LENGTH", std::to_string(script.contentLength));
    for (const char* name : {"AUTH_TYPE", "AUTH_USER", "LOGON_USER", "REMOTE_USER"}) {
        variables.Set(name, "");
    }
    std::string allHttp;
    std::string allRaw;
    for (const auto& [name, value] : facts.headers) {
        std::string variable = "HTTP_";
        for (const char c : name) {
            variable += c == '-' ? '_' : (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        }
        variables.Add(variable, value);
        allHttp += variable + ":" + value + "\n";
        allRaw += name + ": " + value + "\r\n";
    }
    variables.Set("ALL_HTTP", allHttp);
    variables.Set("ALL_RAW", allRaw);
    return variables;
}

} // namespace wq::host
