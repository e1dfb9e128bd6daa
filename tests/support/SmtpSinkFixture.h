#pragma once
// A real SMTP server for the tests of sending: tests/support/smtp_sink.py (aiosmtpd, run by Debian's python3) on a
// free loopback port, started for one test and stopped with the fixture. It keeps the envelope and the DATA bytes
// of each message it accepts in a folder of its own, which Messages() reads back in the order they came.
//
//   SmtpSinkFixture sink;                                   // plain, accepts everything
//   SmtpSinkFixture refusing({.reply = "rcpt=550 5.1.1 No such user"});
//   SmtpSinkFixture secure({.tls = SmtpSinkFixture::Tls::StartTls, .auth = "user:secret"});
//   sink.SaveIntoInstallation(admin);                       // the installation row's mailserver and port
//   ... send ...
//   auto messages = sink.WaitForMessages(1);
//
// With TLS the sink makes a certificate for 127.0.0.1 with openssl; CaFile() names it for the client to trust.

#include "tests/support/AdminConnection.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace wq::test {

class SmtpSinkFixture {
public:
    enum class Tls { None, StartTls, Implicit };
    struct Options {
        std::string reply = {}; // "<mail|rcpt|data>=<reply line>"
        std::string stall = {}; // "mail", "rcpt" or "data": no answer there
        Tls tls = Tls::None;
        std::string auth = {}; // "login:password" taken after TLS; empty: no AUTH
    };
    struct Message {
        std::string mailFrom;
        std::vector<std::string> rcptTo;
        bool tls = false;
        std::string authLogin;
        std::string data; // the DATA bytes
    };

    SmtpSinkFixture() : SmtpSinkFixture(Options{}) {}
    explicit SmtpSinkFixture(const Options& options) {
        std::vector<std::string> args = {"/usr/bin/python3", WQ_SMTP_SINK_SCRIPT, folder_.Path().string()};
        if (!options.reply.empty()) {
            args.insert(args.end(), {"--reply", options.reply});
        }
        if (!options.stall.empty()) {
            args.insert(args.end(), {"--stall", options.stall});
        }
        if (options.tls != Tls::None) {
            args.insert(args.end(), {"--tls", options.tls == Tls::StartTls ? "starttls" : "implicit"});
        }
        if (!options.auth.empty()) {
            args.insert(args.end(), {"--auth", options.auth});
        }
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            throw std::runtime_error("cannot start the SMTP sink");
        }
        const auto portFile = folder_.Path() / "port";
        for (int i = 0; i < 200 && !std::filesystem::exists(portFile); ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                throw std::runtime_error("the SMTP sink ended at its start");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        port_ = std::stol("0" + FileContents(portFile));
        if (port_ <= 0) {
            Stop();
            throw std::runtime_error("the SMTP sink gave no port");
        }
    }
    ~SmtpSinkFixture() { Stop(); }
    SmtpSinkFixture(const SmtpSinkFixture&) = delete;
    SmtpSinkFixture& operator=(const SmtpSinkFixture&) = delete;

    long Port() const noexcept { return port_; }
    std::string Host() const { return "127.0.0.1"; }
    std::filesystem::path Folder() const { return folder_.Path(); }
    std::string CaFile() const { return (folder_.Path() / "cert.pem").string(); }

    // Points the installation row at the sink.
    void SaveIntoInstallation(AdminConnection& admin) const {
        admin.Exec("UPDATE wq_wendquill.installation SET mailserver = '127.0.0.1', mailserverport = " +
                   std::to_string(port_));
    }

    // The messages taken so far, in the order they came.
    std::vector<Message> Messages() const {
        std::vector<Message> messages;
        for (int n = 1;; ++n) {
            const auto base = folder_.Path() / std::to_string(n);
            std::ifstream env(base.string() + ".env");
            if (!env) {
                break;
            }
            Message message;
            for (std::string line; std::getline(env, line);) {
                const std::size_t colon = line.find(':');
                const std::string key = line.substr(0, colon);
                const std::string value = colon == std::string::npos ? "" : line.substr(colon + 1);
                if (key == "from") {
                    message.mailFrom = value;
                } else if (key == "rcpt") {
                    message.rcptTo.push_back(value);
                } else if (key == "tls") {
                    message.tls = value == "1";
                } else if (key == "auth") {
                    message.authLogin = value;
                }
            }
            message.data = FileContents(base.string() + ".eml");
            messages.push_back(std::move(message));
        }
        return messages;
    }

    // The messages once there are at least count of them, or what came within the wait.
    std::vector<Message> WaitForMessages(std::size_t count,
                                         std::chrono::milliseconds wait = std::chrono::seconds(10)) const {
        const auto until = std::chrono::steady_clock::now() + wait;
        auto messages = Messages();
        while (messages.size() < count && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            messages = Messages();
        }
        return messages;
    }

    // The logins of every AUTH the sink was given, in order.
    std::vector<std::string> AuthAttempts() const {
        std::vector<std::string> logins;
        std::ifstream log(folder_.Path() / "auth.log");
        for (std::string line; std::getline(log, line);) {
            logins.push_back(line);
        }
        return logins;
    }

private:
    void Stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    TempFolder folder_;
    pid_t pid_ = -1;
    long port_ = 0;
};

} // namespace wq::test
