// The host's life: the routing table is swapped when the configuration's folder changes (listeners opened and
// closed to match, a request in flight keeping the table it started with), a listener that cannot open is
// reported and skipped, TLS is served with a certificate made here (where a Host header without a port names port
// 443 to the visit), and a stop lets the request in flight finish.
// The wqhost program itself stops cleanly on SIGTERM.

#include "tests/host/HostFixture.h"

#include "core/request/visit/Visit.h"
#include "platform/automation/Conversions.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <future>

namespace wq::host::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

class HostLifecycleTest : public HostTest {
protected:
    // A self-signed certificate for 127.0.0.1 and its key, as PEM files in the installation folder.
    void MakeCertificate(const std::string& certFile, const std::string& keyFile) {
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* certificate = X509_new();
        // The field counts from zero, so 2 means version 3, the one that allows the extension
        // added below.
        X509_set_version(certificate, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
        // Valid from one minute ago, so a small difference between clocks does not make it "not
        // yet valid", and for one hour from now.
        X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
        X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
        X509_set_pubkey(certificate, key);
        X509_NAME* name = X509_get_subject_name(certificate);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                                   -1, 0);
        // Issuer and subject are the same name, which makes the certificate its own authority.
        // That is why the clients can name this very file in caFile.
        X509_set_issuer_name(certificate, name);
        X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, "IP:127.0.0.1");
        // The certificate takes a copy of the extension, so ours is freed right after. -1 appends
        // it at the end.
        X509_add_ext(certificate, san, -1);
        X509_EXTENSION_free(san);
        // The signature covers everything set above, so it has to come last; a later change would
        // make it invalid.
        X509_sign(certificate, key, EVP_sha256());
        FILE* cert = std::fopen(certFile.c_str(), "w");
        PEM_write_X509(cert, certificate);
        std::fclose(cert);
        FILE* keyOut = std::fopen(keyFile.c_str(), "w");
        // Without a cipher the key is written unencrypted, so the host can load it without a
        // passphrase.
        PEM_write_PrivateKey(keyOut, key, nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(keyOut);
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
};

TEST_F(HostLifecycleTest, AChangeOfTheConfigurationSwapsTheTableAndTheListeners) {
    // Its content means nothing here. The file only gives the watched folder something that
    // changes.
    root.Put("store/servers.conf", "1");
    root.Put("wwwroot/sites/4711/page.wq", "PageType=9");
    root.Put("wwwroot/other/index.html", "elsewhere");
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<bool> inPage{false};
    UsePages([&](platform::asp::ScriptingContext& context, long, long, long, const std::string&) {
        inPage = true;
        // Holds the request open while the configuration changes. The limit matters when an
        // assertion fails first: the future from std::async waits for its thread when it is
        // destroyed, so a page without a limit would hang the test.
        released.wait_for(std::chrono::seconds(10));
        // Asked only after the release, so the path tells which table the request is using at that
        // late moment.
        context.Response().Write(context.Server().MapPath("/index.html"));
    });
    StartHost(DefaultConfig(), root.At("store"));
    ASSERT_THAT(failures, IsEmpty());
    auto inFlight = std::async(std::launch::async, [&] { return Get("/page.wq"); });
    // Makes sure the request is inside the page before anything moves; otherwise it could start
    // with the new table.
    ASSERT_TRUE(Eventually([&] { return inPage.load(); }));

    // The site moves to another port and another folder.
    const std::uint16_t next = FreePort();
    HostConfig moved = Config({SiteServer({"127.0.0.1:" + std::to_string(next) + ":"})});
    moved.servers[0].directories[0].physicalPath = root.At("wwwroot/other");
    // The new configuration is in place before the file changes. In the other order the host could
    // react to the change and load the old one again.
    source->Set(moved);
    root.Put("store/servers.conf", "2");
    // Until the new listener is open the fetch fails with an empty body, which simply counts as
    // "not yet".
    EXPECT_TRUE(Eventually([&] {
        HttpClient client;
        return client.Fetch({Url("/index.html", next)}).body == "elsewhere";
    }));
    // The first request is still waiting in its page here, so the old listener closes without
    // waiting for the connections it accepted.
    EXPECT_FALSE(Get("/index.html").error.empty()) << "the old port still answers";
    release.set_value();
    const auto old = inFlight.get();
    EXPECT_EQ(old.status, 200);
    EXPECT_EQ(old.body, SiteFolder() + "/index.html") << "the request in flight kept the table it started with";
}

TEST_F(HostLifecycleTest, AListenerThatCannotOpenIsReportedAndSkipped) {
    // Something else holds the port.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::listen(holder, 1);
    const std::uint16_t free = FreePort();
    HostConfig config =
        Config({SiteServer({"127.0.0.1:" + std::to_string(port) + ":", "127.0.0.1:" + std::to_string(free) + ":"})});
    // Names the site's own server as the root server, which is what sets `root` in the failure
    // below.
    config.rootServerNumber = kServerNumber;
    StartHost(config);
    ::close(holder);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].endpoint.port, port);
    EXPECT_TRUE(failures[0].root);
    EXPECT_TRUE(errors->WaitFor("Not listening on http://127.0.0.1:" + std::to_string(port) + "/"));
    // The holder has been closed by now, so nothing listens on the port unless the host had opened
    // it after all. The failed exchange shows that it did not.
    EXPECT_EQ(Get("/index.html", {}).error.empty(), false);
    HttpClient client;
    EXPECT_EQ(client.Fetch({Url("/index.html", free)}).body, "<p>home</p>");
}

TEST_F(HostLifecycleTest, TlsIsServedOnTheTlsPortsWithTheInstallationsCertificate) {
    // Not type 9, which would run without a session. The page must store a session value so that
    // the answer carries the cookie whose "secure" mark is checked below.
    root.Put("wwwroot/sites/4711/page.wq", "PageType=0");
    UsePages([](platform::asp::ScriptingContext& context, long, long, long, const std::string&) {
        const auto& variables = context.Request().ServerVariables();
        context.Session().SetValue("seen", platform::Variant(true));
        context.Response().Write(platform::CStr(variables("HTTPS")) + " " +
                                 platform::CStr(variables("SERVER_PORT_SECURE")));
    });
    // Marks the port as a TLS port while no certificate is set, so the first start reports exactly
    // this listener as failed.
    settings.tlsPorts = {port};
    // Without its files the listener is not opened.
    StartHost();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_THAT(failures[0].reason, HasSubstr("TLS_CERT_FILE and TLS_KEY_FILE"));
    host->Stop();

    settings.tlsCertFile = root.At("tls.crt");
    settings.tlsKeyFile = root.At("tls.key");
    MakeCertificate(settings.tlsCertFile, settings.tlsKeyFile);
    StartHost();
    ASSERT_THAT(failures, IsEmpty());
    HttpClient client;
    HttpRequest request{"https://127.0.0.1:" + std::to_string(port) + "/page.wq"};
    request.caFile = settings.tlsCertFile;
    const auto result = client.Fetch(request);
    EXPECT_EQ(result.status, 200) << result.error;
    EXPECT_EQ(result.body, "on 1");
    EXPECT_THAT(result.Header("set-cookie"), HasSubstr("; secure"));
    request.url = "https://127.0.0.1:" + std::to_string(port) + "/index.html";
    EXPECT_EQ(client.Fetch(request).body, "<p>home</p>");
    // The second request found the connection of the first still open, so TLS connections are kept
    // alive after a page and serve plain files too.
    EXPECT_EQ(client.NewConnections(), 0);
    EXPECT_NE(Get("/index.html").status, 200) << "plain HTTP on a TLS port";
}

TEST_F(HostLifecycleTest, AVisitOverTlsTakesPort443WhenTheHostHeaderNamesNone) {
    root.Put("wwwroot/sites/4711/page.wq", "PageType=9");
    UsePages([](platform::asp::ScriptingContext& context, long, long, long, const std::string&) {
        Visit visit;
        // OnStartPage wants a shared pointer, but the runner's caller owns the context. The empty
        // deleter lends it without taking ownership, and the visit ends before the page returns.
        visit.OnStartPage(std::shared_ptr<platform::asp::ScriptingContext>(&context, [](auto*) {}));
        // Read before ShutDown ends the visit, and written out only afterwards.
        const std::string seen = std::to_string(visit.Port()) + " " + visit.DomainName();
        visit.ShutDown();
        context.Response().Write(seen);
    });
    const std::uint16_t tlsPort = FreePort();
    settings.tlsPorts = {tlsPort};
    settings.tlsCertFile = root.At("tls.crt");
    settings.tlsKeyFile = root.At("tls.key");
    MakeCertificate(settings.tlsCertFile, settings.tlsKeyFile);
    StartHost(Config(
        {SiteServer({"127.0.0.1:" + std::to_string(port) + ":", "127.0.0.1:" + std::to_string(tlsPort) + ":"})}));
    ASSERT_THAT(failures, IsEmpty());
    struct Case {
        bool tls;
        const char* host;
        const char* seen;
    };
    // The port comes from the Host header or, without one there, from the scheme: 80 or 443. The
    // port the host listens on never shows. The domain name carries the port unless it is 80, so
    // "w.example" over TLS gives ":443" while "w.example:80" over TLS gives no port.
    const Case cases[] = {
        {false, "w.example", "80 http://w.example"},      {false, "w.example:8080", "8080 http://w.example:8080"},
        {true, "w.example", "443 https://w.example:443"}, {true, "w.example:8443", "8443 https://w.example:8443"},
        {true, "w.example:80", "80 https://w.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tls ? "https " : "http ") + c.host);
        HttpClient client;
        HttpRequest request{std::string(c.tls ? "https" : "http") +
                                "://127.0.0.1:" + std::to_string(c.tls ? tlsPort : port) + "/page.wq",
                            "GET",
                            {std::string("Host: ") + c.host}};
        // Has no effect on the plain http cases, so it is set for all of them.
        request.caFile = settings.tlsCertFile;
        const auto result = client.Fetch(request);
        EXPECT_EQ(result.status, 200) << result.error;
        EXPECT_EQ(result.body, c.seen);
    }
}

TEST_F(HostLifecycleTest, AStopLetsTheRequestInFlightFinish) {
    root.Put("wwwroot/sites/4711/page.wq", "PageType=9");
    std::atomic<bool> inPage{false};
    UsePages([&](platform::asp::ScriptingContext& context, long, long, long, const std::string&) {
        inPage = true;
        // Long enough for Stop to be called while the page is still working.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        context.Response().Write("finished");
    });
    StartHost();
    // Sends nothing at all. A stop that waited for this connection's next request would run into
    // the 5-second bound below.
    RawConnection idle(port); // a keep-alive connection waiting for its next request
    ASSERT_TRUE(idle.Connected());
    auto inFlight = std::async(std::launch::async, [&] { return Get("/page.wq"); });
    ASSERT_TRUE(Eventually([&] { return inPage.load(); }));
    const auto started = std::chrono::steady_clock::now();
    // Called from the test's thread while the other one waits for its answer. TearDown will call
    // it once more.
    host->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    const auto result = inFlight.get();
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "finished");
    // Tells the client not to send another request on this connection, since the host is going
    // away.
    EXPECT_EQ(result.Header("connection"), "close");
    EXPECT_EQ(idle.Receive(std::chrono::seconds(1)), "");
    // An empty answer alone could also mean that the second ran out. This tells a closed
    // connection from a silent one.
    EXPECT_TRUE(idle.Closed());
    EXPECT_FALSE(Get("/index.html").error.empty()) << "a stopped host accepts nothing";
}

// The program started on the test's root, its standard output and error read through pipes.
class RunningProgram {
public:
    explicit RunningProgram(const test::TempFolder& root) {
        // When a pipe fails pid_ stays -1, so Started is false and the destructor sends no signal.
        if (::pipe(output_) != 0 || ::pipe(errors_) != 0) {
            return;
        }
        // The child puts the write ends in place of its output and error, sets its environment and
        // becomes the program; 127 is its exit code if that fails. The parent closes its write
        // ends, because otherwise a read would never see the end after the program is gone.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(output_[1], STDOUT_FILENO);
            ::dup2(errors_[1], STDERR_FILENO);
            ::close(output_[0]);
            ::close(errors_[0]);
            ::setenv("WQ_ROOT", root.Path().c_str(), 1);
            ::setenv("WQ_REGISTRY", root.At("registry.conf").c_str(), 1);
            ::execl(WQHOST_PROGRAM, WQHOST_PROGRAM, static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(output_[1]);
        ::close(errors_[1]);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    ~RunningProgram() {
        // Runs when a test left early, so no program stays behind. After Wait the process id may
        // belong to another process, which is why ended_ is checked.
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        ::close(output_[0]);
        ::close(errors_[0]);
    }
    bool Started() const { return pid_ > 0; }
    // What it printed until it said it serves (or ended).
    std::string OutputUntilServing() {
        std::string printed;
        char buffer[512];
        // Searches all the text so far and not just the last piece, since the marker may be split
        // between two reads.
        while (printed.find("Ctrl-C") == std::string::npos) {
            const ssize_t n = ::read(output_[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            printed.append(buffer, static_cast<std::size_t>(n));
        }
        return printed;
    }
    // Everything it writes to its error output until it ends.
    std::string AllErrors() {
        std::string reported;
        char buffer[512];
        // Blocks until the program closes its error output, so it is for a program that is about
        // to end. Call it before Wait: a program stuck on a full pipe would never finish.
        for (ssize_t n = 0; (n = ::read(errors_[0], buffer, sizeof buffer)) > 0;) {
            reported.append(buffer, static_cast<std::size_t>(n));
        }
        return reported;
    }
    void Signal(int signal) const { ::kill(pid_, signal); }
    // Returns the raw status of waitpid, to be read with WIFEXITED, WEXITSTATUS and their kin.
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ended_ = true;
        return status;
    }

private:
    int output_[2] = {-1, -1};
    int errors_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool ended_ = false;
};

TEST_F(HostLifecycleTest, TheProgramStopsCleanlyOnSigterm) {
    RunningProgram program(root);
    ASSERT_TRUE(program.Started());
    // Waiting for this text also keeps the signal from arriving while the program is still
    // starting.
    EXPECT_THAT(program.OutputUntilServing(), HasSubstr("listens on nothing"));
    program.Signal(SIGTERM);
    const int status = program.Wait();
    // True only if the program ended by itself. Had SIGTERM killed it, WIFSIGNALED would hold and
    // the exit code would mean nothing.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A fatal signal (here one sent from outside, as the kernel sends SIGSEGV to a thread that follows a bad pointer)
// leaves its backtrace on the error output, and the program ends with that signal.
TEST_F(HostLifecycleTest, AFatalSignalWritesItsBacktraceToTheErrorOutput) {
    RunningProgram program(root);
    ASSERT_TRUE(program.Started());
    program.OutputUntilServing();
    program.Signal(SIGSEGV);
    const std::string reported = program.AllErrors();
    const int status = program.Wait();
    EXPECT_THAT(reported, HasSubstr("wqhost: fatal signal SIGSEGV"));
    EXPECT_THAT(reported, HasSubstr("wqhost("));
    // WTERMSIG has a meaning only when a signal ended the program, so the test stops here
    // otherwise.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
}

} // namespace
} // namespace wq::host::testing
