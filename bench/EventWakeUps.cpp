// Working off event wake-ups: 1,000 due wake-up rows of a password-reset event whose one action is an e-mail (the
// user's tags and the protected password of its fire data), run by one background pass (Visit.PerformScheduledTasks:
// each row switched to, its fire data read, its tree walked, the mail sent to the local SMTP sink), against 1,000
// sends of the same template with the same formatter by Email.Send in one visit, in the same run. Both rates are
// printed in mails a second with their ratio (goal: at least 0.5).
// Needs the private server: WQ_TEST_CONN_STR (./wq bench sets it). The master and site databases are made as the
// tests make them and dropped at the end.

#include "bench/SiteBenchmark.h"
#include "core/email/Email.h"
#include "core/email/Emails.h"
#include "core/email/IEmailFormatter2.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/crypto/DataProtection.h"
#include "tests/support/SmtpSinkFixture.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

using wq::test::SiteDatabaseFixture;

constexpr long kSiteId = 91001;
constexpr long kFeature = 7;
constexpr long kUser = 5;
constexpr int kMails = 1000;

wq::test::SmtpSinkFixture& Sink() {
    static wq::test::SmtpSinkFixture sink;
    return sink;
}

wq::test::ScopedVisit& Visit() {
    return wq::bench::SiteBenchmarkVisit(kSiteId, [] {
        auto& admin = SiteDatabaseFixture::Admin();
        Sink().SaveIntoInstallation(admin);
        admin.Exec({"INSERT INTO wq_91001.feature(featureid, featurename, componentid, componentfile) VALUES(7, "
                    "'Log in', 100, 'login.wq')",
                    "INSERT INTO wq_91001.security(userid, username, firstname, lastname) VALUES(5, "
                    "'reader@example.org', 'Rea', 'Der')",
                    "INSERT INTO wq_91001.email(emailid, name, fromlist, tolist, subject, message, ishtml) VALUES(1, "
                    "'reset', 'system@example.org', '<#E-Embed.16.1#>', 'New password for <#E-Embed.16.3#>', "
                    "'Dear <#E-Embed.16.3#> <#E-Embed.16.4#>, your new password is <#E-Embed.16.0#>.', 0)",
                    "INSERT INTO wq_91001.event(eventid, featureid, eventtype, name) VALUES(1, 7, 2, 'Reset')",
                    "INSERT INTO wq_91001.eventpart(eventpartid, eventid, parentid, eventparttype, subtype, "
                    "sequence, integervalue, ancestors) VALUES(1, 1, 0, 2, 1, 1, 1, '0,1')"});
    });
}

// The due wake-up rows and their schedule rows, as web requests leave them.
void InsertWakeUps(int count) {
    auto& admin = SiteDatabaseFixture::Admin();
    const std::string data = "<data resetuserid=\"5\" password=\"" +
                             wq::platform::DataProtection().Protect("n3w-pass") + "\"/>";
    std::string rows;
    std::string schedule;
    for (int i = 0; i < count; ++i) {
        char guid[33];
        std::snprintf(guid, sizeof guid, "%032X", i + 1);
        rows += std::string(rows.empty() ? "" : ",") + "('" + guid + "', 1, 0, '" + data +
                "', 5, 5, 0, NOW())";
        schedule += std::string(schedule.empty() ? "" : ",") + "(91001, 7, 8, '', '2000-01-01 00:00:00', '" +
                    guid + "')";
    }
    admin.Exec({"INSERT INTO wq_91001.eventwakeup(guid, eventid, eventpartid, dataxml, userid, keydataid1, "
                "keydataid2, created) VALUES" +
                    rows,
                "INSERT INTO wq_wendquill.schedule(siteid, featureid, tasktype, schedule, nextruntime, text) VALUES" +
                    schedule});
}

void BM_WakeUpsByTheBackgroundPass(benchmark::State& state) {
    Visit();
    const std::size_t before = Sink().Messages().size();
    for (auto _ : state) {
        state.PauseTiming();
        InsertWakeUps(kMails);
        state.ResumeTiming();
        auto background = std::make_shared<wq::Visit>();
        background->Configure4();
        background->PerformScheduledTasks();
        background->ShutDown();
    }
    state.counters["mails/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kMails), benchmark::Counter::kIsRate);
    const auto left = SiteDatabaseFixture::Admin().Scalar("SELECT COUNT(*) FROM wq_91001.eventwakeup");
    if (left != "0" || Sink().WaitForMessages(before + kMails * state.iterations()).size() <
                           before + kMails * state.iterations()) {
        state.SkipWithError("not every wake-up sent its mail");
    }
}

void BM_EmailSendInOneVisit(benchmark::State& state) {
    auto& visit = Visit();
    auto user = visit->Users()->GetUser(kSiteId, kUser, "", "");
    auto formatter = visit->Emails()->GetLoginPasswordResetEF(kSiteId, kFeature, *user, "n3w-pass");
    auto email = visit->Emails()->GetEmail(kFeature, 1);
    for (auto _ : state) {
        for (int i = 0; i < kMails; ++i) {
            email->Send(*formatter, kFeature, "");
        }
    }
    state.counters["mails/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kMails), benchmark::Counter::kIsRate);
    if (visit->IsShutDown()) {
        state.SkipWithError("the visit shut down");
    }
}

// Prints both rates and their ratio after the runs.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred && run.run_type == Run::RT_Iteration && run.real_accumulated_time > 0) {
                rates_[run.run_name.function_name] =
                    static_cast<double>(run.iterations * kMails) / run.real_accumulated_time;
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto pass = rates_.find("BM_WakeUpsByTheBackgroundPass");
        const auto send = rates_.find("BM_EmailSendInOneVisit");
        if (pass != rates_.end() && send != rates_.end() && send->second > 0) {
            std::printf("rate wake-ups by the background pass: %.1f mails/s\n", pass->second);
            std::printf("rate Email.Send in one visit: %.1f mails/s\n", send->second);
            std::printf("ratio wake-ups/Email.Send: %.2f (goal >= 0.5)\n", pass->second / send->second);
        }
    }

private:
    std::map<std::string, double> rates_;
};

BENCHMARK(BM_EmailSendInOneVisit)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WakeUpsByTheBackgroundPass)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    RateReporter reporter;
    return wq::bench::RunSiteBenchmarks(argc, argv, &reporter);
}
