// The SMTP client against the test sink: the envelope and the DATA bytes as the server took them, the server's
// refusals at each stage with their reply code and line, a stalled server and a missing one, and the password
// crossing only TLS (STARTTLS or implicit TLS, certificates verified, a server without STARTTLS refused before AUTH).
#include "platform/net/SmtpClient.h"

#include "tests/support/SmtpSinkFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

namespace wq::platform::net {
namespace {

using test::SmtpSinkFixture;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string kData = "Subject: hi\r\n\r\n.a line that starts with a dot\r\nbody\r\n";

SmtpSettings SettingsFor(const SmtpSinkFixture& sink) {
    SmtpSettings settings;
    settings.server = sink.Host();
    settings.port = sink.Port();
    settings.timeoutSeconds = 5;
    return settings;
}

TEST(SmtpClient, SendsTheEnvelopeAndTheBytes) {
    SmtpSinkFixture sink;
    const SmtpResult result =
        SmtpClient::Send(SettingsFor(sink), "from@example.org", {"to@example.org", "bcc@example.org"}, kData);
    ASSERT_TRUE(result.sent) << result.curlText;
    EXPECT_EQ(SmtpClient::ErrorText(result), "");
    const auto messages = sink.WaitForMessages(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].mailFrom, "from@example.org");
    EXPECT_THAT(messages[0].rcptTo, ElementsAre("to@example.org", "bcc@example.org"));
    EXPECT_EQ(messages[0].data, kData);
    EXPECT_FALSE(messages[0].tls);
    EXPECT_EQ(messages[0].authLogin, "");
}

TEST(SmtpClient, ARefusalGivesTheServersCodeAndLine) {
    struct Case {
        std::string reply;
        long code;
        std::string error;
    } const cases[] = {
        {"mail=451 4.3.0 Try again later", 451,
         "451 - The server response was: 451 4.3.0 Try again later ; from: SmtpClient"},
        {"rcpt=550 5.1.1 No such user", 550,
         "550 - The server response was: 550 5.1.1 No such user ; from: SmtpClient"},
        {"data=554 5.7.1 Rejected", 554, "554 - The server response was: 554 5.7.1 Rejected ; from: SmtpClient"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        SmtpSinkFixture sink({.reply = c.reply});
        const SmtpResult result = SmtpClient::Send(SettingsFor(sink), "from@example.org", {"to@example.org"}, kData);
        EXPECT_FALSE(result.sent);
        EXPECT_EQ(result.replyCode, c.code);
        EXPECT_EQ(SmtpClient::ErrorText(result), c.error);
        EXPECT_THAT(sink.Messages(), IsEmpty());
    }
}

TEST(SmtpClient, AStalledServerTimesOutAndAMissingOneFails) {
    SmtpSinkFixture sink({.stall = "data"});
    SmtpSettings settings = SettingsFor(sink);
    settings.timeoutSeconds = 1;
    const auto start = std::chrono::steady_clock::now();
    const SmtpResult stalled = SmtpClient::Send(settings, "from@example.org", {"to@example.org"}, kData);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    EXPECT_FALSE(stalled.sent);
    EXPECT_EQ(stalled.curlCode, 28); // CURLE_OPERATION_TIMEDOUT
    EXPECT_THAT(SmtpClient::ErrorText(stalled), ::testing::StartsWith("28 - "));
    EXPECT_THAT(SmtpClient::ErrorText(stalled), ::testing::EndsWith("; from: SmtpClient"));

    settings.port = 1; // nothing listens there
    const SmtpResult missing = SmtpClient::Send(settings, "from@example.org", {"to@example.org"}, kData);
    EXPECT_FALSE(missing.sent);
    EXPECT_EQ(missing.curlCode, 7); // CURLE_COULDNT_CONNECT
}

TEST(SmtpClient, AuthenticatesOverStartTlsAndImplicitTls) {
    for (const bool implicit : {false, true}) {
        SCOPED_TRACE(implicit ? "implicit TLS" : "STARTTLS");
        SmtpSinkFixture sink({.tls = implicit ? SmtpSinkFixture::Tls::Implicit : SmtpSinkFixture::Tls::StartTls,
                              .auth = "mailer:s3cret"});
        SmtpSettings settings = SettingsFor(sink);
        settings.userName = "mailer";
        settings.password = "s3cret";
        settings.implicitTls = implicit;
        settings.caFile = sink.CaFile();
        const SmtpResult result = SmtpClient::Send(settings, "from@example.org", {"to@example.org"}, kData);
        ASSERT_TRUE(result.sent) << SmtpClient::ErrorText(result);
        const auto messages = sink.WaitForMessages(1);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].tls);
        EXPECT_EQ(messages[0].authLogin, "mailer");
        EXPECT_EQ(messages[0].data, kData);

        // The certificate is checked: without the sink's CA the send fails before any AUTH.
        settings.caFile = "";
        const SmtpResult untrusted = SmtpClient::Send(settings, "from@example.org", {"to@example.org"}, kData);
        EXPECT_FALSE(untrusted.sent);
        EXPECT_EQ(sink.AuthAttempts().size(), 1u);
    }
}

TEST(SmtpClient, APasswordNeverCrossesWithoutTls) {
    SmtpSinkFixture sink({.auth = "mailer:s3cret"}); // offers no STARTTLS
    SmtpSettings settings = SettingsFor(sink);
    settings.userName = "mailer";
    settings.password = "s3cret";
    const SmtpResult result = SmtpClient::Send(settings, "from@example.org", {"to@example.org"}, kData);
    EXPECT_FALSE(result.sent);
    EXPECT_EQ(result.curlCode, 64); // CURLE_USE_SSL_FAILED
    EXPECT_THAT(sink.AuthAttempts(), IsEmpty());
    EXPECT_THAT(sink.Messages(), IsEmpty());
}

} // namespace
} // namespace wq::platform::net
