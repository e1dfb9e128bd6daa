#pragma once
// A real HTTP server standing in for an outside service (tests/support/http_stand_in.py under Debian's python3),
// started for one test on a free loopback port and stopped with the object. Its answers are scripted per path
// (status, reason, headers, body, delay, redirect, Basic credentials it checks); every request it received is
// handed back with its method, target, headers and body bytes. With Tls::On it speaks https with a self-signed
// certificate made by openssl for the test, which a client verifying certificates must refuse.

#include "platform/crypto/Base64.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace wq::test {

struct StandInAnswer {
    long status = 200;
    std::string reason = {}; // "" lets the server choose
    std::vector<std::pair<std::string, std::string>> headers = {};
    std::string body = {};
    long repeat = 1;           // the body is sent this many times over (for large answers)
    long delayMs = 0;          // waited before answering
    std::string redirect = {}; // a Location header
    std::string user = {};     // when set, other Basic credentials get 401
    std::string password = {};
    bool omitLength = false; // no Content-Length: the body ends with the connection
};

struct StandInRequest {
    std::string method;
    std::string target; // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (case-insensitive), "" without one.
    std::string Header(std::string_view name) const {
        for (const auto& [key, value] : headers) {
            if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                })) {
                return value;
            }
        }
        return "";
    }
};

class HttpStandIn {
public:
    enum class Tls { Off, On };

    explicit HttpStandIn(Tls tls = Tls::Off) : HttpStandIn(tls, ScriptPath(), {}) {}
    // A stand-in built on this one (its script takes the same options): `files` are further options, each given
    // a file of this stand-in's folder by name (FileAt gives its path).
    HttpStandIn(Tls tls, const std::string& script, const std::vector<std::pair<std::string, std::string>>& files)
        : tls_(tls == Tls::On) {
        WriteScript();
        std::vector<std::string> args = {
            "/usr/bin/python3",         script,    "--script",         folder_.At("script.json"), "--requests",
            folder_.At("requests.txt"), "--ready", folder_.At("ready")};
        for (const auto& [option, name] : files) {
            args.insert(args.end(), {option, folder_.At(name)});
        }
        if (tls_) {
            const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                                        "-days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
                                        folder_.At("key.pem") + "' -out '" + folder_.At("cert.pem") +
                                        "' >/dev/null 2>&1";
            if (std::system(command.c_str()) != 0) {
                throw std::runtime_error("openssl could not make the stand-in's certificate");
            }
            args.insert(args.end(), {"--cert", folder_.At("cert.pem"), "--key", folder_.At("key.pem")});
        }
        std::vector<char*> argv;
        for (auto& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            throw std::runtime_error("cannot start the HTTP stand-in");
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!std::filesystem::exists(folder_.At("ready"))) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                throw std::runtime_error("the HTTP stand-in ended before it listened");
            }
            if (std::chrono::steady_clock::now() > deadline) {
                Stop();
                throw std::runtime_error("the HTTP stand-in did not start");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        port_ = static_cast<std::uint16_t>(std::stoi(FileContents(folder_.At("ready"))));
    }
    ~HttpStandIn() { Stop(); }
    HttpStandIn(const HttpStandIn&) = delete;
    HttpStandIn& operator=(const HttpStandIn&) = delete;

    std::uint16_t Port() const noexcept { return port_; }
    // The path of a file of the stand-in's folder.
    std::string FileAt(std::string_view name) const { return folder_.At(std::string(name)); }
    // "http://127.0.0.1:<port><path>" ("https" with TLS); `host` replaces the address (e.g. "localhost").
    std::string Url(std::string_view path = "/", std::string_view host = "127.0.0.1") const {
        return std::string(tls_ ? "https" : "http") + "://" + std::string(host) + ":" + std::to_string(port_) +
               std::string(path);
    }

    // The answer for `path` ("*" for every path not scripted) from now on.
    void Answer(const std::string& path, StandInAnswer answer) {
        answers_[path] = std::move(answer);
        WriteScript();
    }

    // Every request received so far, in the order they came.
    std::vector<StandInRequest> Requests() const {
        std::vector<StandInRequest> requests;
        std::istringstream lines(FileContents(folder_.At("requests.txt")));
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            std::istringstream parts(line);
            for (std::string field; std::getline(parts, field, '\t');) {
                const auto bytes = platform::Base64::Decode(field);
                fields.emplace_back(bytes.begin(), bytes.end());
            }
            fields.resize(4);
            StandInRequest request{fields[0], fields[1], {}, fields[3]};
            std::istringstream headerLines(fields[2]);
            for (std::string header; std::getline(headerLines, header);) {
                const auto colon = header.find(": ");
                if (colon != std::string::npos) {
                    request.headers.emplace_back(header.substr(0, colon), header.substr(colon + 2));
                }
            }
            requests.push_back(std::move(request));
        }
        return requests;
    }

protected:
    // The text as a JSON string, quotes, backslashes and control characters escaped.
    static std::string Json(std::string_view text) {
        std::string out = "\"";
        for (const char c : text) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += c;
            } else if (u < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
                out += escaped;
            } else {
                out += c;
            }
        }
        return out + "\"";
    }

private:
    static std::string ScriptPath() { return WQ_HTTP_STAND_IN_SCRIPT; }

    void WriteScript() const {
        std::string json = "{";
        bool first = true;
        for (const auto& [path, answer] : answers_) {
            json += (first ? "" : ",") + Json(path) + ":{\"status\":" + std::to_string(answer.status);
            first = false;
            if (!answer.reason.empty()) {
                json += ",\"reason\":" + Json(answer.reason);
            }
            json += ",\"headers\":[";
            for (std::size_t i = 0; i < answer.headers.size(); ++i) {
                json += (i ? "," : "") + std::string("[") + Json(answer.headers[i].first) + "," +
                        Json(answer.headers[i].second) + "]";
            }
            json += "],\"body_b64\":" + Json(platform::Base64::Encode(answer.body)) +
                    ",\"repeat\":" + std::to_string(answer.repeat) + ",\"delay_ms\":" + std::to_string(answer.delayMs);
            if (!answer.redirect.empty()) {
                json += ",\"redirect\":" + Json(answer.redirect);
            }
            if (!answer.user.empty()) {
                json += ",\"user\":" + Json(answer.user) + ",\"password\":" + Json(answer.password);
            }
            json += answer.omitLength ? ",\"omit_length\":true}" : "}";
        }
        json += "}";
        const std::string part = folder_.At("script.json.part");
        {
            std::ofstream out(part, std::ios::binary);
            out << json;
        }
        std::filesystem::rename(part, folder_.At("script.json"));
    }

    void Stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    TempFolder folder_;
    bool tls_;
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    std::map<std::string, StandInAnswer> answers_;
};

} // namespace wq::test
