// The currencies manager and the currency entity on the real server: the list in code order, the code by id, a
// currency read by id and by code (escaped, hostile codes finding nothing), missing rows and Null columns, the read
// made once.

#include "tests/support/SiteDatabaseFixture.h"

#include "core/billing/Currencies.h"
#include "core/request/visit/Visit.h"
#include "tests/support/HostileValues.h"
#include "tests/support/RecordsetRows.h"
#include "tests/support/StatementLog.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;

// Currencies of the test's own, in a range of ids the seeded rows do not use; the seeded rows stay.
constexpr long kFirstId = 9901;
constexpr long kMissingId = 9950;

class CurrenciesTest : public SiteDatabaseTest {
protected:
    static AdminConnection& Admin() { return SiteDatabaseFixture::Admin(); }

    void SetUp() override {
        Admin().Exec("DELETE FROM wq_wendquill.currency WHERE currencyid BETWEEN 9900 AND 9999");
        // Inserted out of code order; one row without a code and one without a symbol.
        Admin().Exec("INSERT INTO wq_wendquill.currency(currencyid, currencycode, currencysymbol) VALUES"
                     "(9901, 'ZZB', 'b'), (9902, 'ZZA', 'a'), (9903, 'O''K\\\\', 'q'), (9904, NULL, 'n'),"
                     "(9905, 'ZZN', NULL)");
    }
};

TEST_F(CurrenciesTest, TheListHoldsEveryColumnInCodeOrder) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    std::vector<std::string> ours;
    for (const auto& row :
         RowsOf(visit->Currencies()->GetCurrencyRs(), {"currencyid", "currencycode", "currencysymbol"})) {
        if (std::stol(row.substr(0, row.find('|'))) >= 9900) {
            ours.push_back(row);
        }
    }
    EXPECT_THAT(ours, ElementsAre("9904||n", "9903|O'K\\|q", "9902|ZZA|a", "9901|ZZB|b", "9905|ZZN|"));
    // The seeded currencies are listed too, in the same order as the server sorts them.
    const auto all = RowsOf(visit->Currencies()->GetCurrencyRs(), {"currencycode"});
    EXPECT_EQ(all, Admin().Rows("SELECT IFNULL(currencycode, '') FROM wq_wendquill.currency ORDER BY currencycode"));
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(CurrenciesTest, TheCodeById) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    struct Case {
        long id;
        const char* code;
    };
    for (const Case& c :
         {Case{9902, "ZZA"}, Case{9903, "O'K\\"}, Case{9904, ""}, Case{kMissingId, ""}, Case{0, ""}, Case{-1, ""}}) {
        EXPECT_EQ(visit->Currencies()->GetCurrencyCodeById(c.id), c.code) << c.id;
    }
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(CurrenciesTest, ACurrencyReadById) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    struct Case {
        long id;
        long readId;
        const char* code;
        const char* symbol;
    };
    for (const Case& c : {Case{9901, 9901, "ZZB", "b"}, Case{9904, 9904, "", "n"}, Case{9905, 9905, "ZZN", ""},
                          Case{kMissingId, 0, "", ""}}) {
        auto currency = visit->Currencies()->GetCurrency(c.id);
        EXPECT_EQ(currency->CurrencyCode(), c.code) << c.id;
        EXPECT_EQ(currency->CurrencyId(), c.readId) << c.id;
        EXPECT_EQ(currency->CurrencySymbol(), c.symbol) << c.id;
    }
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(CurrenciesTest, ACurrencyReadByCodeIsSelectedByTheEscapedCode) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    {
        StatementLog log(Admin());
        auto currency = visit->Currencies()->GetCurrencyByCode("O'K\\");
        EXPECT_EQ(currency->CurrencyId(), 9903);
        EXPECT_EQ(currency->CurrencyCode(), "O'K\\");
        EXPECT_EQ(currency->CurrencySymbol(), "q");
        EXPECT_THAT(log.Containing("wq_wendquill.currency WHERE"),
                    ElementsAre("SELECT * FROM wq_wendquill.currency WHERE currencycode='O''K\\\\'"));
    }
    EXPECT_EQ(visit->Currencies()->GetCurrencyByCode("ZZA")->CurrencyId(), 9902);
    // Codes no row has, hostile ones among them: nothing found, the configured code cleared, the visit going on.
    for (const std::string& code : StoredHostileValues({"O'K", "ZZ%", "ZZ_", "' OR '1'='1", "ZZA' OR 'a'='a"})) {
        auto currency = visit->Currencies()->GetCurrencyByCode(code);
        EXPECT_EQ(currency->CurrencyCode(), "") << code;
        EXPECT_EQ(currency->CurrencyId(), 0) << code;
        EXPECT_EQ(currency->CurrencySymbol(), "") << code;
    }
    EXPECT_FALSE(visit->IsShutDown());
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.currency WHERE currencyid BETWEEN 9900 AND 9999"), "5");
}

TEST_F(CurrenciesTest, TheRowIsReadOnceAndKeptWhenConfiguredAgain) {
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto currency = visit->Currencies()->GetCurrency(9901);
    StatementLog log(Admin());
    EXPECT_EQ(currency->CurrencyCode(), "ZZB");
    Admin().Exec("UPDATE wq_wendquill.currency SET currencycode = 'ZZC' WHERE currencyid = 9901");
    currency->Configure(visit.get(), 9902);
    EXPECT_EQ(currency->CurrencyCode(), "ZZB");
    EXPECT_EQ(currency->CurrencyId(), 9901);
    EXPECT_EQ(currency->CurrencySymbol(), "b");
    EXPECT_EQ(log.Containing("wq_wendquill.currency WHERE").size(), 1U);
    // The manager is the visit's one.
    EXPECT_EQ(visit->Currencies().get(), visit->Currencies().get());
}

} // namespace
} // namespace wq::test
