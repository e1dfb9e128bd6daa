// Sending mails through an e-mail event: 1,000 fires of an event with one HTML template (base formatter, one
// recipient, page and link tags), each mail to the local SMTP sink, against 1,000 sends of one message of the same
// size by the SMTP client alone, in the same run. Both rates are printed in mails a second, with the ratio of the
// event's rate to the client's (goal: at least 0.5, and at least 50 mails a second).
// The HTML rendering goes through a pass-through page double under "WqPage.Page", so the figure is the mail core's
// own cost (the page library's rendering has its own benchmarks).
// Needs the private server: WQ_TEST_CONN_STR (./wq bench sets it). The master and site databases are made as the
// tests make them and dropped at the end.

#include "bench/SiteBenchmark.h"
#include "core/email/Emails.h"
#include "core/email/IEmailPageSource.h"
#include "core/sites/ISiteEmailEvent.h"
#include "platform/automation/ClassFactory.h"
#include "platform/mail/MailComposer.h"
#include "platform/net/SmtpClient.h"
#include "tests/support/SmtpSinkFixture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace {

using wq::test::SiteDatabaseFixture;

constexpr long kSiteId = 91001;
constexpr long kFeature = 7;
constexpr int kMails = 1000;

// Gives the HTML back as it came.
struct PassThroughPage : wq::platform::Object, wq::IEmailPageSource {
    struct Page : wq::IEmailPage {
        std::string ExpandHtml(std::string_view html) override { return std::string(html); }
        void ShutDown() override {}
    };
    void OnStartPage(std::shared_ptr<wq::platform::asp::ScriptingContext>) override {}
    std::shared_ptr<wq::IEmailPage> GetWqEmailPage(std::shared_ptr<wq::Visit>, std::string_view) override {
        return std::make_shared<Page>();
    }
};

wq::test::SmtpSinkFixture& Sink() {
    static wq::test::SmtpSinkFixture sink;
    return sink;
}

const std::string kMessage = "<html><body><p>The page <#E-Embed.4.0#> waits for approval: <a href=\"<#E-Embed.4.1#>\">"
                             "open it</a>.</p><p>" +
                             std::string(600, 'x') + "</p></body></html>";

wq::test::ScopedVisit& Visit() {
    return wq::bench::SiteBenchmarkVisit(kSiteId, [] {
        auto& admin = SiteDatabaseFixture::Admin();
        Sink().SaveIntoInstallation(admin);
        admin.Exec({"INSERT INTO wq_91001.feature(featureid, featurename, componentid, componentfile) VALUES(7, "
                    "'News', 400, 'text.wq')",
                    "INSERT INTO wq_91001.emailevent(emaileventid, featureid, name, editpermission, emaileventtype) "
                    "VALUES(1, 7, 'approval', '', 3)",
                    "INSERT INTO wq_91001.email(emaileventid, name, fromlist, tolist, subject, message, ishtml) "
                    "VALUES(1, 'a', 'system@example.org', 'approver@example.org', 'Approve <#E-Embed.4.0#>', '" +
                        kMessage + "', -1)"});
        wq::platform::ClassFactory::Register("WqPage.Page", [] { return std::make_shared<PassThroughPage>(); });
    });
}

void BM_FireEmailEvent(benchmark::State& state) {
    auto& visit = Visit();
    auto emails = visit->Emails();
    auto formatter = emails->GetWebPageEF(kSiteId, kFeature);
    for (auto _ : state) {
        emails->GetSiteEmailEvent(kSiteId, 1)->Fire(*formatter);
    }
    state.counters["mails/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    if (visit->IsShutDown() || Sink().Messages().empty()) {
        state.SkipWithError("no mail was sent");
    }
}

void BM_SmtpClientAlone(benchmark::State& state) {
    Visit();
    wq::platform::mail::MailMessage message;
    message.from = {"", "system@example.org"};
    message.to = {{"", "approver@example.org"}};
    message.subject = "Approve News";
    message.body = kMessage;
    message.html = true;
    message.messageIdLocalPart = "3F2504E04F8941D39A0C0305E82C3301";
    message.messageIdDomain = "localhost";
    const std::string data = wq::platform::mail::MailComposer::Compose(message);
    wq::platform::net::SmtpSettings settings;
    settings.server = Sink().Host();
    settings.port = Sink().Port();
    for (auto _ : state) {
        if (!wq::platform::net::SmtpClient::Send(settings, "system@example.org", {"approver@example.org"}, data).sent) {
            state.SkipWithError("the client could not send");
            break;
        }
    }
    state.counters["mails/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Prints both rates and their ratio after the runs.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration && run.real_accumulated_time > 0) {
                rates_[run.run_name.function_name] = static_cast<double>(run.iterations) / run.real_accumulated_time;
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto fire = rates_.find("BM_FireEmailEvent");
        const auto client = rates_.find("BM_SmtpClientAlone");
        if (fire != rates_.end() && client != rates_.end() && client->second > 0) {
            std::printf("rate EmailEvent.Fire: %.1f mails/s (goal >= 50)\n", fire->second);
            std::printf("rate SmtpClient alone: %.1f mails/s\n", client->second);
            std::printf("ratio Fire/SmtpClient: %.2f (goal >= 0.5)\n", fire->second / client->second);
        }
    }

private:
    std::map<std::string, double> rates_;
};

BENCHMARK(BM_SmtpClientAlone)->Iterations(kMails)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FireEmailEvent)->Iterations(kMails)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    RateReporter reporter;
    return wq::bench::RunSiteBenchmarks(argc, argv, &reporter);
}
