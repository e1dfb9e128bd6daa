// The callers that reach real tokens: a token field's default is spread into the records only by the token's owner,
// and a posted token is saved into a record only for its owner; another user's token is left out.

#include "core/feeds/OAuthConsumer.h"
#include "core/feeds/OAuthToken.h"
#include "core/forms/wqFormRecord.h"
#include "platform/asp/FakeScriptingContext.h"
#include "tests/core/feeds/OAuthFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace wq::test {
namespace {

class OAuthCallersTest : public OAuthFixtureTest {
protected:
    // A web request of the root site posting the body, for the user.
    static ScopedVisit WebVisit(const std::string& body, long userId) {
        // The test installation has to be in use before the visit is made and configured for the
        // site.
        SiteDatabaseFixture::UseTestInstallation();
        auto context = std::make_shared<platform::asp::FakeScriptingContext>();
        context->Request().SetServerVariable("HTTP_HOST", "localhost");
        context->Request().SetServerVariable("URL", "/sites/" + N(site) + "/default.wq");
        // The context must be complete, with host, URL and body, before OnStartPage receives it.
        context->Request().PostForm(body);
        auto visit = std::make_shared<wq::Visit>();
        // Set before the page starts, so the visit builds its features with the factory given
        // here.
        visit->SetFeaturesFactory([] { return std::make_shared<FormPageFeatures>(); });
        visit->OnStartPage(context);
        visit->Configure2(site);
        // Comes after the site is configured. The ownership checks compare a token's user with
        // this one.
        visit->SetCurrentUser2(userId, "192.0.2.9");
        return ScopedVisit(visit);
    }
    void SetUp() override {
        OAuthFixtureTest::SetUp();
        auto visit = FormVisit();
        const long consumer = MakeConsumer(*visit, page, "callers", "callers-secret");
        // Only the ids are kept, because the visit that made the tokens ends with SetUp; the tests
        // load the tokens again by id.
        annToken = Manager(*visit)->GetConsumer(page, consumer)->CreateToken(ann, "Ann's", "ta", "sa")->TokenId();
        bobToken = Manager(*visit)->GetConsumer(page, consumer)->CreateToken(bob, "Bob's", "tb", "sb")->TokenId();
    }
    long annToken = 0;
    long bobToken = 0;
};

TEST_F(OAuthCallersTest, OnlyTheOwnerSpreadsATokenDefault) {
    auto visit = FormVisit();
    visit->SetCurrentUser2(ann, "192.0.2.9");
    const long form = InsertForm(*visit, "Token defaults");
    const long field = AddField(*visit, form, "oauthtoken", "Token");
    const long record = AddRecord(*visit, form);
    auto token = Forms(*visit)->GetField2(field);
    // Ann is the current user, so bob's token must not reach her existing record: the column keeps
    // its 0.
    token->DefaultValue(N(bobToken));
    token->Update(DefaultValueUpdateTypeExistingRecords);
    EXPECT_EQ(RecordColumn(form, record, "field_" + N(field)), "0");
    // The same steps with her own token do fill the column, so the 0 above came from the ownership
    // check and not from an update that skips existing records.
    token->DefaultValue(N(annToken));
    token->Update(DefaultValueUpdateTypeExistingRecords);
    EXPECT_EQ(RecordColumn(form, record, "field_" + N(field)), N(annToken));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(OAuthCallersTest, APostedTokenIsSavedOnlyForItsOwner) {
    // Kept outside the block, since the visit that creates the form ends before the web visits of
    // the rows begin.
    long form = 0, field = 0, record = 0;
    {
        auto visit = FormVisit();
        form = InsertForm(*visit, "Token posts");
        field = AddField(*visit, form, "oauthtoken", "Token");
        record = AddRecord(*visit, form);
    }
    struct Case {
        const char* what;
        long user;
        long posted;
        std::string stored;
    } cases[] = {
        {"ann posts her own token", ann, annToken, N(annToken)},
        {"ann posts bob's token", ann, bobToken, "-7"},
        {"bob posts his own token", bob, bobToken, N(bobToken)},
        {"a token that does not exist", bob, 999999, "-7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The marker -7 is neither 0 nor the id of a token. It tells a column left alone from one
        // that was cleared: a refused token must leave the stored value as it is.
        Admin().Exec("UPDATE " + Table(form) + " SET field_" + N(field) + " = -7");
        // The posted name is "Field_" with the field's id, and the value is the token's id.
        auto visit = WebVisit("Field_" + N(field) + "=" + N(c.posted), c.user);
        Forms(*visit)->GetRecord(form, record)->UpdateWithRequestForm4(false, 0, 0, form, "");
        // Stops here if the save failed outright, as an unchanged -7 would otherwise look like a
        // proper refusal.
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        EXPECT_EQ(RecordColumn(form, record, "field_" + N(field)), c.stored);
    }
}

} // namespace
} // namespace wq::test
