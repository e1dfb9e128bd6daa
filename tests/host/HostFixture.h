/*
 * Builds the stage the host tests run on. SetUp picks a port and lays out the files. A test then
 * adjusts the settings and registers a page body before StartHost, which wraps the configuration
 * in a source, builds a Host with the recorder and a hand-moved clock, and keeps the listener
 * failures that Start returns. From there requests travel through the clients, while the test
 * observes the host through the shared recorder and steers it through the shared source, both of
 * which lock because the host may use them on its own threads. TearDown stops the host before it
 * drops the page runner.
 */
#pragma once
// A running host for the tests: an installation folder of its own (wwwroot with a site folder, the shared "v"
// folder, sites_secure and errors beside it), a configuration made in code and handed over through a source the
// test can change, a page runner the test programs, and clients that speak real HTTP to it over loopback (libcurl,
// and a raw socket for what libcurl will not send).

#include "host/ConfigSource.h"
#include "host/ErrorReport.h"
#include "host/Host.h"
#include "platform/asp/PageRunner.h"
#include "platform/asp/PageRunnerRegistry.h"
#include "tests/support/FreePort.h"
#include "tests/support/TempFolder.h"

#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace wq::host::testing {

using test::FreePort;

class RecordingErrorReport : public ErrorReport {
public:
    // Joins both parts as "procedure: description", so WaitFor can search for text from either
    // one. It must not throw, and the notification wakes a test that is already waiting.
    void Report(std::string_view procedure, std::string_view description) noexcept override {
        const std::lock_guard lock(mutex_);
        reports_.push_back(std::string(procedure) + ": " + std::string(description));
        changed_.notify_all();
    }
    // Hands out a copy, so the caller can walk the list without the lock while the host goes on
    // reporting.
    std::vector<std::string> Reports() const {
        const std::lock_guard lock(mutex_);
        return reports_;
    }
    // Waits until a report holds `text`.
    bool WaitFor(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        // The predicate is checked before the first wait, so a report that came earlier counts at
        // once. When the time is up it is checked once more and that answer is returned. The lock
        // is released while waiting, or Report could never get in.
        return changed_.wait_for(lock, timeout, [&] {
            for (const auto& report : reports_) {
                if (report.find(text) != std::string::npos) {
                    return true;
                }
            }
            return false;
        });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> reports_;
};

class TestConfigSource : public ConfigSource {
public:
    explicit TestConfigSource(std::string watchFolder = {}) : watchFolder_(std::move(watchFolder)) {}
    // Gives a copy taken under the lock, so a later Set changes what the next Load returns and not
    // the configuration already handed out.
    HostConfig Load() override {
        const std::lock_guard lock(mutex_);
        return config_;
    }
    // Needs no lock, because the folder is set in the constructor and does not change afterwards.
    std::string WatchFolder() const override { return watchFolder_; }
    // Only replaces the stored value and tells nobody. To make a running host load it, the test
    // must also change something in the watched folder, after this call.
    void Set(HostConfig config) {
        const std::lock_guard lock(mutex_);
        config_ = std::move(config);
    }

private:
    std::mutex mutex_;
    HostConfig config_;
    std::string watchFolder_;
};

// The page runner of the tests: runs what the test gives it; page type 9 uses no session state.
class TestPageRunner : public platform::asp::PageRunner {
public:
    using Body = std::function<void(platform::asp::ScriptingContext&, long pageType, long siteId, long featureId,
                                    const std::string& scriptPath)>;
    static constexpr long kSessionless = 9;

    explicit TestPageRunner(Body body) : body_(std::move(body)) {}
    void run(std::shared_ptr<platform::asp::ScriptingContext> context, long pageType, long siteId, long featureId,
             const std::string& scriptPath) override {
        // The body runs on the thread that calls run, so whatever it shares with the test needs an
        // atomic or a lock. The context is passed by reference and is held by the parameter for
        // the length of the call, so the body must not keep it.
        body_(*context, pageType, siteId, featureId, scriptPath);
    }
    bool UsesSessionState(long pageType) const override { return pageType != kSessionless; }

private:
    Body body_;
};

// Filled by the callbacks of HttpClient while the exchange runs. A status of 0 means that no
// answer came, and `error` then says why.
struct HttpResult {
    long status = 0;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // names in lower case
    std::string error;                                        // libcurl's, when the exchange failed

    // Returns the first match, and `name` must be given in lower case since the comparison is
    // exact. A missing header and an empty one both give "".
    std::string Header(std::string_view name) const {
        for (const auto& [key, value] : headers) {
            if (key == name) {
                return value;
            }
        }
        return {};
    }
    // Gives the values in the order they arrived, for headers that may come several times, such as
    // set-cookie.
    std::vector<std::string> Headers(std::string_view name) const {
        std::vector<std::string> values;
        for (const auto& [key, value] : headers) {
            if (key == name) {
                values.push_back(value);
            }
        }
        return values;
    }
};

// The constructor covers the short form {url, method, headers, body}. The remaining fields are set
// by name on the finished object.
struct HttpRequest {
    HttpRequest(std::string url, std::string method = "GET", std::vector<std::string> headers = {},
                std::string body = {})
        : url(std::move(url)), method(std::move(method)), headers(std::move(headers)), body(std::move(body)) {}

    std::string url;
    std::string method;
    std::vector<std::string> headers; // "Name: value"
    std::string body;
    // Writes at most the given number of bytes into the buffer and returns how many it wrote.
    // Returning 0 ends the body.
    std::function<std::size_t(char*, std::size_t)> source; // a streamed body (with `bodyLength`)
    curl_off_t bodyLength = -1;
    std::string caFile; // TLS: the certificate to trust
    long timeoutSeconds = 30;
};

// One libcurl handle: requests through the same client reuse its connection (keep-alive).
class HttpClient {
public:
    HttpClient() : curl_(curl_easy_init()) {}
    ~HttpClient() { curl_easy_cleanup(curl_); }
    // A copy would clean up the same libcurl handle twice.
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    HttpResult Fetch(const HttpRequest& request) {
        HttpResult result;
        // Clears the options of the previous request, such as NOBODY after a HEAD, but keeps the
        // open connections, which is what makes keep-alive work across calls.
        curl_easy_reset(curl_);
        curl_easy_setopt(curl_, CURLOPT_URL, request.url.c_str());
        // Without this libcurl would fold "/a/../b" into "/b" before sending, and the host would
        // never see the dots.
        curl_easy_setopt(curl_, CURLOPT_PATH_AS_IS, 1L);
        // Leaves a compressed body as it came over the wire, so a test can look at the encoded
        // bytes.
        curl_easy_setopt(curl_, CURLOPT_HTTP_CONTENT_DECODING, 0L);
        curl_easy_setopt(curl_, CURLOPT_TIMEOUT, request.timeoutSeconds);
        // Keeps libcurl from using signals for its timeouts, which matters because tests also call
        // Fetch from other threads.
        curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &HttpClient::OnBody);
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &result);
        curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &HttpClient::OnHeader);
        curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &result);
        // NOBODY tells libcurl that no body follows. With HEAD set merely as a custom method it
        // would wait for the bytes that Content-Length announces.
        if (request.method == "HEAD") {
            curl_easy_setopt(curl_, CURLOPT_NOBODY, 1L);
        } else if (request.method == "POST" && !request.source) {
            // libcurl does not copy these bytes, so the request must live until the transfer ends.
            // The explicit size lets a body contain zero bytes, where libcurl would otherwise stop
            // at the first one.
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, request.body.data());
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        } else if (request.method != "GET") {
            // Changes only the word in the request line. The `body` of such a request is not sent;
            // a PUT with content needs `source`.
            curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        if (request.source) {
            // Switches to sending a body read through OnRead. A custom method set above stays in
            // force, so PUT with a source goes out as PUT, while GET with a source becomes POST.
            curl_easy_setopt(curl_, CURLOPT_POST, 1L);
            curl_easy_setopt(curl_, CURLOPT_READFUNCTION, &HttpClient::OnRead);
            curl_easy_setopt(curl_, CURLOPT_READDATA, &request);
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, request.bodyLength);
        }
        if (!request.caFile.empty()) {
            curl_easy_setopt(curl_, CURLOPT_CAINFO, request.caFile.c_str());
            curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 0L);
        }
        curl_slist* list = nullptr;
        for (const std::string& header : request.headers) {
            list = curl_slist_append(list, header.c_str());
        }
        // The list is not copied either, so it is freed only after the transfer. A "Host: name"
        // entry replaces the Host header libcurl would build from the URL.
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, list);
        const CURLcode code = curl_easy_perform(curl_);
        curl_slist_free_all(list);
        // What arrived before the failure stays in the result, so a cut-off answer can have a
        // status, part of a body and an error together.
        if (code != CURLE_OK) {
            result.error = curl_easy_strerror(code);
        }
        curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &result.status);
        return result;
    }

    // How many connections the handle opened for its last request (0 when it reused one).
    long NewConnections() {
        long count = 0;
        curl_easy_getinfo(curl_, CURLINFO_NUM_CONNECTS, &count);
        return count;
    }

private:
    // libcurl delivers the body in pieces, hence the append. Returning anything other than the
    // full count would abort the transfer.
    static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
        static_cast<HttpResult*>(user)->body.append(data, size * count);
        return size * count;
    }
    // Called once for each complete header line, including the status line and the blank line at
    // the end.
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
        auto* result = static_cast<HttpResult*>(user);
        const std::string line(data, size * count);
        if (line.starts_with("HTTP/")) {
            result->headers.clear(); // a 100 Continue came before the answer
        }
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string name = line.substr(0, colon);
            for (char& c : name) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            std::string value = line.substr(colon + 1);
            // " text/html\r\n" loses its leading blank here and its line end below, leaving
            // "text/html". For an empty value the second search finds nothing, and npos + 1 is 0,
            // so everything is erased and "" remains.
            value.erase(0, value.find_first_not_of(' '));
            value.erase(value.find_last_not_of("\r\n") + 1);
            result->headers.emplace_back(name, value);
        }
        return size * count;
    }
    static std::size_t OnRead(char* buffer, std::size_t size, std::size_t count, void* user) {
        return static_cast<const HttpRequest*>(user)->source(buffer, size * count);
    }

    CURL* curl_;
};

// A plain socket to the host, for requests libcurl does not make (malformed ones, slow ones).
class RawConnection {
public:
    // A failed connect does not throw. It is only remembered, so a test that depends on the
    // connection has to ask Connected.
    explicit RawConnection(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { ::close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Connected() const { return connected_; }
    bool Send(std::string_view bytes) {
        // MSG_NOSIGNAL turns a write to a connection the host has closed into a plain failure,
        // where SIGPIPE would end the test program. A partly sent text also counts as failure.
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // What arrives until the host closes the connection or `timeout` passes without anything arriving.
    std::string Receive(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::string received;
        char buffer[65536];
        for (;;) {
            pollfd poll{fd_, POLLIN, 0};
            // The timeout starts anew with each piece, so a slow but steady answer may take longer
            // than `timeout` in all. Running out of time leaves closed_ as it was.
            if (::poll(&poll, 1, static_cast<int>(timeout.count())) <= 0) {
                return received;
            }
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            // 0 is an orderly close and a negative value an error such as a reset. Both count as
            // closed, and the bytes read before are still returned.
            if (n <= 0) {
                closed_ = true;
                return received;
            }
            received.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // What one read gets within `timeout` ("" when nothing came or the host closed).
    std::string ReceiveSome(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        pollfd poll{fd_, POLLIN, 0};
        if (::poll(&poll, 1, static_cast<int>(timeout.count())) <= 0) {
            return {};
        }
        char buffer[65536];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            closed_ = true;
            return {};
        }
        return std::string(buffer, static_cast<std::size_t>(n));
    }
    // Whether the host closed the connection (as seen by the last Receive).
    bool Closed() const { return closed_; }

private:
    int fd_;
    bool connected_ = false;
    // Goes from false to true only inside a read, so a close by the host stays unnoticed until the
    // next Receive or ReceiveSome.
    bool closed_ = false;
};

class HostTest : public ::testing::Test {
protected:
    static constexpr long kSiteId = 4711;
    static constexpr long kServerNumber = 3;

    void SetUp() override {
        // DefaultConfig and Url both read this port, so it has to be chosen before either is used.
        port = FreePort();
        root.Put("wwwroot/sites/4711/index.html", "<p>home</p>");
        root.Put("wwwroot/v/css/wq.css", "body { color: black; }");
        root.Put("sites_secure/4711/secret.txt", "secret");
        root.Put("errors/20240101-errorlog.txt", "log");
        settings.ioThreads = 2;
        settings.pageWorkers = 4;
        settings.backgroundPassInterval = std::chrono::seconds(0);
        settings.connectionPoolSize = 0;
    }
    void TearDown() override {
        // A test may never have started a host, or may have stopped it already, so Stop has to
        // bear a second call. It comes first so that no page is running when its runner is
        // dropped.
        if (host) {
            host->Stop();
        }
        platform::asp::PageRunnerRegistry::Register(nullptr);
    }

    std::string WebRoot() const { return root.At("wwwroot"); }
    std::string SiteFolder() const { return root.At("wwwroot/sites/4711"); }

    // The main web server of the site as the configuration gives it: its folder as root with the shared "v" and
    // "sites" folders, the system's default documents, custom errors and MIME types.
    WebServerConfig SiteServer(std::vector<std::string> bindings) const {
        WebServerConfig server;
        server.number = kServerNumber;
        server.comment = "wQ4711";
        server.state = WebServerConfig::kStarted;
        server.bindings = std::move(bindings);
        DirectoryConfig rootDirectory;
        rootDirectory.webPath = "/";
        rootDirectory.physicalPath = SiteFolder();
        rootDirectory.defaultDocuments = {"default.wq", "index.html"};
        rootDirectory.httpErrors = {{403, "14", "URL", "/gs/Custom404ErrorHandler.wq"},
                                    {404, "*", "URL", "/gs/Custom404ErrorHandler.wq"},
                                    {500, "100", "URL", "/gs/500-100.wq"}};
        // A verb outside this list is answered with 405 and the list as Allow. An empty list would
        // take every verb.
        rootDirectory.scriptMaps = {{".wq", {"GET", "HEAD", "POST"}}};
        rootDirectory.mimeMap = {{".svg", "image/svg+xml"}};
        // Copied once the root is complete, so both shared folders start with its documents, error
        // pages and maps. Later changes to the root do not reach them.
        DirectoryConfig v = rootDirectory;
        v.webPath = "/v";
        v.physicalPath = root.At("wwwroot/v");
        DirectoryConfig sites = rootDirectory;
        sites.webPath = "/sites";
        sites.physicalPath = root.At("wwwroot/sites");
        // The root stays first, because tests change the site's folder through directories[0].
        server.directories = {rootDirectory, v, sites};
        return server;
    }
    HostConfig Config(std::vector<WebServerConfig> servers) const {
        HostConfig config;
        config.servers = std::move(servers);
        config.mimeMap = {{".html", "text/html"}, {".css", "text/css"},
                          {".txt", "text/plain"}, {".js", "application/javascript"},
                          {".png", "image/png"},  {".bin", "application/octet-stream"}};
        return config;
    }
    HostConfig DefaultConfig() const { return Config({SiteServer({"127.0.0.1:" + std::to_string(port) + ":"})}); }

    void StartHost(HostConfig config, std::string watchFolder = {}, std::string connectionString = {}) {
        // Kept in the fixture so the test can call Set on it later. It is filled before the host
        // sees it, so the first Load finds a full configuration.
        source = std::make_shared<TestConfigSource>(std::move(watchFolder));
        source->Set(std::move(config));
        StartHostFrom(source, std::move(connectionString));
    }
    void StartHost() { StartHost(DefaultConfig()); }
    // A host serving what `from` gives.
    void StartHostFrom(std::shared_ptr<ConfigSource> from, std::string connectionString = {}) {
        Host::Options options;
        options.webRoot = WebRoot();
        options.connectionString = std::move(connectionString);
        // Copied at this point, so changes to `settings` take effect only at the next start.
        options.settings = settings;
        options.source = std::move(from);
        options.errors = errors;
        options.console = console;
        // Session time stands still until AdvanceClock moves it, so a test can let sessions expire
        // without waiting. The host may ask from its own threads, hence the lock.
        options.sessionClock = [this] {
            const std::lock_guard lock(clockMutex);
            return now;
        };
        // The new Host is built before the old one is destroyed. A test that starts twice on the
        // same port must therefore stop the first host itself.
        host = std::make_unique<Host>(std::move(options));
        failures = host->Start();
    }

    // Waits until `check` holds (the folder watch works on its own time).
    static bool Eventually(const std::function<bool()>& check) {
        // 300 rounds of 10 ms give about 3 seconds, plus the time the checks themselves take.
        for (int i = 0; i < 300; ++i) {
            if (check()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void UsePages(TestPageRunner::Body body) {
        platform::asp::PageRunnerRegistry::Register(std::make_shared<TestPageRunner>(body));
    }
    void AdvanceClock(std::chrono::minutes minutes) {
        const std::lock_guard lock(clockMutex);
        now += minutes;
    }

    std::string Url(std::string_view path, std::uint16_t onPort = 0) const {
        return "http://127.0.0.1:" + std::to_string(onPort ? onPort : port) + std::string(path);
    }
    HttpResult Get(std::string_view path, std::vector<std::string> headers = {}) {
        // A new client for each call means a new connection each time. Tests of keep-alive hold an
        // HttpClient of their own.
        HttpClient client;
        return client.Fetch({Url(path), "GET", std::move(headers)});
    }

    test::TempFolder root;
    std::uint16_t port = 0;
    HostSettings settings;
    std::shared_ptr<RecordingErrorReport> errors = std::make_shared<RecordingErrorReport>();
    std::ostream* console = nullptr; // where the host prints what it listens on
    // Stays null when a test calls StartHostFrom directly with another source.
    std::shared_ptr<TestConfigSource> source;
    std::unique_ptr<Host> host;
    std::vector<Host::ListenerFailure> failures;
    std::mutex clockMutex;
    SessionStore::Clock::time_point now = SessionStore::Clock::now();
};

} // namespace wq::host::testing
