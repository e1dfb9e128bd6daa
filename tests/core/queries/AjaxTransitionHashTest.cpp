// The expanded document's Ajax transition handlers signed with the site's hash: "wqAjaxTransition(event, 'a=1')"
// gains the hash as third argument, AjaxParams collects the signed parameter texts, handlers of another form stay.

#include "tests/support/QueryFixture.h"

#include "core/queries/QueryOutputPage.h"
#include "core/templates/FormTemplates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::test {
namespace {

class AjaxTransitionHashTest : public QueryFixtureTest {};

TEST_F(AjaxTransitionHashTest, HandlersAreSignedAndTheirParametersCollected) {
    auto visit = QueryVisit();
    auto page = Templates(*visit).GetFormTemplate(query)->GetOutputPage2();
    auto doc = platform::XmlDocument::Create();
    ASSERT_TRUE(doc->loadXML(R"X(<FormTemplate><Records>
<Record><Field><a href="#" onclick="wqAjaxTransition(event, 'a=1'); return false;">x</a></Field>
<Field><a onmouseover="wqAjaxTransition(event, 'b=2&amp;c=3'); return false;" onclick="wqAjaxOther()">y</a></Field>
<Field><a onclick="alert(1)">z</a></Field></Record></Records></FormTemplate>)X"));
    page->AddAjaxTransitionHashes(*doc);
    auto& templates = Templates(*visit);
    const std::string a = templates.GetAjaxHash(nullptr, "a=1"), b = templates.GetAjaxHash(nullptr, "b=2&c=3");
    ASSERT_FALSE(a.empty());
    const auto anchors = doc->selectNodes("//a");
    EXPECT_EQ(anchors.item(0)->getAttribute("onclick"), "wqAjaxTransition(event, 'a=1', '" + a + "'); return false;");
    EXPECT_EQ(anchors.item(1)->getAttribute("onmouseover"),
              "wqAjaxTransition(event, 'b=2&c=3', '" + b + "'); return false;");
    EXPECT_EQ(anchors.item(1)->getAttribute("onclick"), "wqAjaxOther()");
    EXPECT_EQ(anchors.item(2)->getAttribute("onclick"), "alert(1)");
    EXPECT_EQ(page->AjaxParams(), "a=1^b=2&c=3");
    EXPECT_TRUE(templates.VerifyAjaxParamHash("a=1", a));

    // Nothing to sign: AjaxParams is emptied.
    auto plain = platform::XmlDocument::Create();
    ASSERT_TRUE(plain->loadXML("<FormTemplate><Records/></FormTemplate>"));
    page->AddAjaxTransitionHashes(*plain);
    EXPECT_EQ(page->AjaxParams(), "");
    EXPECT_FALSE(visit->IsShutDown());
}

} // namespace
} // namespace wq::test
