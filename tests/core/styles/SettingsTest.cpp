// The settings model on the page tree: typed values of the computed sets through Feature.GetSetting,
// sets shared by pages without own values, the case-blind merge, the special settings of a
// feature's own set, what posting an override drops and what it refuses, the editing document,
// template refreshes, the batches that build missing sets, and the dictionaries web visits share while the query cache
// keeps a set's rows.
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FeatureTreeFixture.h"
#include "tests/support/StatementLog.h"

#include "core/features/Cache.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/QueryCache.h"
#include "core/styles/Settings.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"
#include "platform/xml/XmlDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

const std::string kLongText(150, 'x');

// The section's own values for the pages of component 400 below it.
const std::string kSectionOverride = "<settings>"
                                     "<setting name=\"HttpStatus\" type=\"integer\">404</setting>"
                                     "<setting name=\"ShowTitle\" type=\"boolean\" value=\"False\"/>"
                                     "<setting name=\"Ratio\" type=\"float\">1.5</setting>"
                                     "<setting name=\"Countries\" type=\"MultiCountry\">4, 7</setting>"
                                     "<setting name=\"Padded\" type=\"text\" xml:space=\"preserve\">ab  </setting>"
                                     "<setting name=\"Long\" type=\"text\">" +
                                     kLongText +
                                     "</setting>"
                                     "<setting name=\"XmlMapPriority\" type=\"float\">0.8</setting>"
                                     "<setting name=\"XmlMapChangeFreq\" type=\"text\">daily</setting>"
                                     "</settings>";

class SettingsTest : public FeatureTreeTest {
protected:
    platform::Variant SettingOf(wq::Visit& visit, long featureId, std::string_view name) {
        auto feature = visit.Features()->GetFeature(featureId);
        return feature->GetSetting(name);
    }
    long SettingCacheIdOf(long featureId) { return std::stol(FeatureColumn(featureId, "settingcacheid")); }
};

TEST_F(SettingsTest, ASectionOverrideReachesThePagesBelowTyped) {
    auto visit = Visit();
    InstallTreeTemplates(*visit);
    visit->Settings()->UpdateSettingsDom(kSite, section, SecurePageComponent, kSectionOverride);
    ASSERT_FALSE(visit->IsShutDown());

    for (const long page : {pageA, pageB}) {
        SCOPED_TRACE(page);
        auto feature = visit->Features()->GetFeature(page);
        const platform::Variant status = feature->GetSetting("HttpStatus");
        EXPECT_EQ(status.Type(), platform::VarType::Long);
        EXPECT_EQ(platform::CLng(status), 404);
        const platform::Variant title = feature->GetSetting("ShowTitle");
        ASSERT_EQ(title.Type(), platform::VarType::Boolean);
        EXPECT_FALSE(title.AsBoolean());
        ASSERT_EQ(feature->GetSetting("Ratio").Type(), platform::VarType::Double);
        EXPECT_DOUBLE_EQ(feature->GetSetting("Ratio").AsDouble(), 1.5);
        EXPECT_EQ(platform::CStr(feature->GetSetting("Padded")), "ab  ");
        EXPECT_EQ(platform::CStr(feature->GetSetting("Long")), kLongText);
        // A MultiCountry setting reads as its own row id, the key of its country list.
        const long countries = platform::CLng(feature->GetSetting("Countries"));
        EXPECT_EQ(visit->Settings()->GetCountryIds(countries), "4,7");
        // What the section does not override comes from the template.
        EXPECT_EQ(platform::CLng(feature->GetSetting("DtdType")), 0);
        EXPECT_TRUE(feature->GetSetting("NoSuchSetting").IsEmpty());
    }
    // The log-in page, outside the section and of another component, keeps the template value.
    EXPECT_TRUE(SettingOf(*visit, login, "ShowTitle").AsBoolean());
    // Neither page has values of its own: both share the set computed for the section.
    EXPECT_EQ(SettingCacheIdOf(pageA), SettingCacheIdOf(pageB));
    EXPECT_NE(SettingCacheIdOf(pageA), 0);
    EXPECT_EQ(Count("featurecache WHERE cacheid = " + std::to_string(SettingCacheIdOf(pageA))), 3);

    // The long text went to memo, the short one to text with its length.
    EXPECT_THAT(Admin().Rows("SELECT name, text, textlen, memo IS NULL FROM " + Db() +
                             ".setting WHERE name IN ('Padded', 'Long') ORDER BY name"),
                ElementsAre("Long||0|0", "Padded|ab  |4|1"));
}

TEST_F(SettingsTest, AnOwnRowWinsOverAnInheritedRowWhoseNameDiffersOnlyInCase) {
    auto visit = Visit();
    InstallTreeTemplates(*visit);
    // The server orders "ToneA1" before "Tone_1"; their lower-case forms go the other way round.
    visit->Settings()->UpdateSettingsDom(kSite, section, SecurePageComponent,
                                         "<settings><setting name=\"Tone_1\" type=\"text\">inherited</setting>"
                                         "<setting name=\"ToneA1\" type=\"text\">neighbour</setting></settings>");
    visit->Settings()->UpdateSettingsDom(kSite, pageA, SecurePageComponent,
                                         "<settings><setting name=\"TONE_1\" type=\"text\">own</setting>"
                                         "<setting name=\"showtitle\" type=\"boolean\">False</setting></settings>");
    auto feature = visit->Features()->GetFeature(pageA);
    // One row of each name enters the set, the own one; the dictionary keys keep the rows' spelling.
    EXPECT_EQ(platform::CStr(feature->GetSetting("TONE_1")), "own");
    EXPECT_TRUE(feature->GetSetting("Tone_1").IsEmpty());
    EXPECT_EQ(platform::CStr(feature->GetSetting("ToneA1")), "neighbour");
    EXPECT_FALSE(feature->GetSetting("showtitle").AsBoolean());
    EXPECT_TRUE(feature->GetSetting("ShowTitle").IsEmpty());
    const std::string inSet =
        "cachesetting cs INNER JOIN " + Db() +
        ".setting s ON cs.settingid = s.settingid WHERE cs.cacheid = " + std::to_string(SettingCacheIdOf(pageA));
    EXPECT_EQ(Count(inSet + " AND s.name = 'Tone_1'"), 1); // the server compares without case
    EXPECT_EQ(Count(inSet + " AND s.name = 'ShowTitle'"), 1);
}

TEST_F(SettingsTest, OnlyASetOfTheFeaturesOwnComponentWritesItsColumnAndNavigation) {
    auto visit = Visit();
    InstallTreeTemplates(*visit);
    visit->Settings()->UpdateSettingsDom(kSite, section, SecurePageComponent, kSectionOverride);
    auto settings = visit->Settings();

    // The section's set for the pages' component: a featurecache link, no column, no navigation.
    const long forPages = settings->GetSettingCacheId(kSite, section, SectionComponent, SecurePageComponent);
    EXPECT_NE(forPages, 0);
    EXPECT_EQ(SettingCacheIdOf(section), 0);
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT(xmlmappriority, '|', xmlmapchangefreq) FROM " + Db() +
                             ".navigation WHERE featureid = " + std::to_string(section)),
              "0.5|weekly");

    // A page's own set: the column and the navigation columns of its special settings.
    const long own = settings->GetSettingCacheId(kSite, pageA, SecurePageComponent, SecurePageComponent);
    EXPECT_EQ(own, forPages); // no values of its own: the section's set
    EXPECT_EQ(SettingCacheIdOf(pageA), own);
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT(xmlmappriority, '|', xmlmapchangefreq, '|', xmlmapignore, '|', "
                             "overridedecider) FROM " +
                             Db() + ".navigation WHERE featureid = " + std::to_string(pageA)),
              "0.8|daily|0|0");
}

TEST_F(SettingsTest, PostingAnOverrideDropsTheSetsOfTheFeaturesSubtreeForThatComponentOnly) {
    auto visit = Visit();
    InstallTreeTemplates(*visit);
    for (const long page : {pageA, pageB, section, login}) {
        SettingOf(*visit, page, "ShowTitle");
    }
    const long sectionFor400 =
        visit->Settings()->GetSettingCacheId(kSite, section, SectionComponent, SecurePageComponent);
    const long sectionOwn = SettingCacheIdOf(section);
    const long loginOwn = SettingCacheIdOf(login);
    ASSERT_NE(SettingCacheIdOf(pageA), 0);

    auto other = Visit();
    other->Settings()->UpdateSettingsByXmlString(section, SecurePageComponent, kSectionOverride);
    ASSERT_FALSE(other->IsShutDown());
    // Gone: the component-400 sets of the section's subtree (the pages' shared one included).
    EXPECT_EQ(SettingCacheIdOf(pageA), 0);
    EXPECT_EQ(SettingCacheIdOf(pageB), 0);
    EXPECT_EQ(Count("cache WHERE cacheid = " + std::to_string(sectionFor400)), 0);
    EXPECT_EQ(Count("cachesetting WHERE cacheid = " + std::to_string(sectionFor400)), 0);
    // Kept: the section's own set of its own component and the log-in page's set.
    EXPECT_EQ(SettingCacheIdOf(section), sectionOwn);
    EXPECT_EQ(SettingCacheIdOf(login), loginOwn);
    EXPECT_EQ(Count("cache WHERE cacheid IN (" + std::to_string(sectionOwn) + "," + std::to_string(loginOwn) + ")"), 2);
    // The next read builds the pages' set again with the section's values.
    EXPECT_EQ(platform::CLng(SettingOf(*other, pageB, "HttpStatus")), 404);
}

TEST_F(SettingsTest, AnUnparsableOrUnconvertibleDocumentChangesNothing) {
    auto visit = Visit();
    InstallTreeTemplates(*visit);
    SettingOf(*visit, pageA, "ShowTitle");
    const long cacheId = SettingCacheIdOf(pageA);
    const auto unchanged = [&] {
        EXPECT_EQ(Count("override"), 0);
        EXPECT_EQ(Count("setting WHERE overrideid <> 0"), 0);
        EXPECT_EQ(SettingCacheIdOf(pageA), cacheId);
    };

    visit->Settings()->UpdateSettingsDom(kSite, pageA, SecurePageComponent, "<settings><setting name=");
    unchanged();
    struct Case {
        const char* document;
        const char* named;
    };
    const Case cases[] = {
        {"<settings><setting name=\"A\" type=\"text\">1</setting><setting name=\"Flag\" type=\"boolean\">yes</setting>"
         "</settings>",
         "Flag"},
        {"<settings><setting name=\"Count\" type=\"integer\">twelve</setting></settings>", "Count"},
        {"<settings><setting name=\"Ratio\" type=\"float\">1,5x</setting></settings>", "Ratio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(ErrorNumberOf([&] { visit->Settings()->UpdateSettingsDom(kSite, pageA, 400, c.document); }), 13);
        EXPECT_THAT(ErrorDescriptionOf([&] { visit->Settings()->UpdateSettingsDom(kSite, pageA, 400, c.document); }),
                    HasSubstr(c.named));
        unchanged();
    }
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(SettingsTest, AnEmptyValueRemovesTheOwnValueAndALongTextGivesWayToAShortOne) {
    auto visit = Visit();
    InstallTreeTemplates(*visit);
    auto settings = visit->Settings();
    settings->UpdateSettingsDom(kSite, pageA, SecurePageComponent, kSectionOverride);
    settings->UpdateSettingsDom(kSite, pageA, SecurePageComponent,
                                "<settings><setting name=\"HttpStatus\" type=\"integer\" value=\"\"/>"
                                "<setting name=\"Countries\" type=\"MultiCountry\"/>"
                                "<setting name=\"Long\" type=\"text\">short</setting></settings>");
    EXPECT_EQ(platform::CLng(SettingOf(*visit, pageA, "HttpStatus")), 200); // the template's again
    EXPECT_TRUE(SettingOf(*visit, pageA, "Countries").IsEmpty());
    EXPECT_EQ(Count("settingcountry"), 0);
    EXPECT_EQ(platform::CStr(SettingOf(*visit, pageA, "Long")), "short");
    EXPECT_EQ(Admin().Scalar("SELECT CONCAT(text, '|', textlen, '|', memo IS NULL) FROM " + Db() +
                             ".setting WHERE name = 'Long'"),
              "short|5|1");
}

TEST_F(SettingsTest, FeatureSetSettingIsSeenAtOnceAndWrittenByUpdateSettings) {
    auto visit = Visit();
    InstallTreeTemplates(*visit);
    auto feature = visit->Features()->GetFeature(pageA);
    feature->SetSetting("Note", "text", platform::Variant("  <b>&\"x\"  "));
    feature->SetSetting("Ratio", "float", platform::Variant(2.25));
    EXPECT_EQ(platform::CStr(feature->GetSetting("Note")), "  <b>&\"x\"  ");
    EXPECT_EQ(Count("override"), 0); // nothing stored yet
    feature->UpdateSettings();

    auto fresh = Visit();
    auto reread = fresh->Features()->GetFeature(pageA);
    EXPECT_EQ(platform::CStr(reread->GetSetting("Note")), "  <b>&\"x\"  ");
    EXPECT_DOUBLE_EQ(platform::CDbl(reread->GetSetting("Ratio")), 2.25);
    // Nothing pending: a second write sends an empty document and changes nothing.
    feature->UpdateSettings();
    EXPECT_EQ(Count("setting WHERE overrideid <> 0"), 2);
}

// With the query cache on, the visits of web requests share one dictionary per set, built once from the rows the
// cache keeps; a feature's own change goes into a copy of its own, and a write that reaches the set's rows gives the
// next visit a dictionary built anew. Without the query cache each read builds its own.
TEST_F(SettingsTest, WebVisitsShareASetsDictionaryWhileTheQueryCacheKeepsItsRows) {
    InstallTreeTemplates(*Visit());
    QueryCache::Instance().Configure(1 << 20, std::chrono::seconds(30));
    struct CacheOff {
        ~CacheOff() { QueryCache::Instance().Configure(0, std::chrono::seconds(30)); }
    } cacheOff;
    const auto webVisit = [] {
        auto visit = std::make_shared<wq::Visit>();
        visit->OnStartPage(std::make_shared<platform::asp::FakeScriptingContext>());
        visit->Configure2(kSite);
        return ScopedVisit(std::move(visit));
    };
    const auto dictionaryOf = [](wq::Visit& visit, long cacheId) {
        return visit.Settings()->GetSharedCacheSettingDict(kSite, cacheId);
    };
    const long cacheId = [&] {
        auto visit = webVisit();
        visit->Features()->GetFeature(pageA)->GetSetting("ShowTitle");
        return SettingCacheIdOf(pageA);
    }();
    ASSERT_NE(cacheId, 0);

    auto first = webVisit();
    auto second = webVisit();
    const auto shared = dictionaryOf(*first, cacheId);
    EXPECT_EQ(dictionaryOf(*second, cacheId).get(), shared.get());
    EXPECT_TRUE(platform::CBool(*shared->Lookup(platform::Variant("ShowTitle"))));

    auto changed = first->Features()->GetFeature(pageA);
    changed->SetSetting("ShowTitle", "boolean", platform::Variant(false));
    EXPECT_FALSE(platform::CBool(changed->GetSetting("ShowTitle")));
    EXPECT_TRUE(platform::CBool(second->Features()->GetFeature(pageA)->GetSetting("ShowTitle")));
    EXPECT_TRUE(platform::CBool(*shared->Lookup(platform::Variant("ShowTitle"))));
    changed->ShutDown(); // drops its own copy only
    EXPECT_TRUE(platform::CBool(*dictionaryOf(*second, cacheId)->Lookup(platform::Variant("ShowTitle"))));

    // A change of the set's rows through a visit's DB: the next read builds the dictionary from the new rows.
    first->SiteDB()->ExecuteQuery("UPDATE setting INNER JOIN cachesetting ON cachesetting.settingid = "
                                  "setting.settingid SET setting.boolean = 0 WHERE cachesetting.cacheid = " +
                                  std::to_string(cacheId) + " AND setting.name = 'ShowTitle';");
    auto third = webVisit();
    EXPECT_FALSE(platform::CBool(third->Features()->GetFeature(pageA)->GetSetting("ShowTitle")));
    EXPECT_EQ(SettingCacheIdOf(pageA), cacheId);
    EXPECT_NE(dictionaryOf(*third, cacheId).get(), shared.get());

    QueryCache::Instance().Configure(0, std::chrono::seconds(30));
    auto fourth = webVisit();
    EXPECT_NE(dictionaryOf(*fourth, cacheId).get(), dictionaryOf(*fourth, cacheId).get());
}

TEST_F(SettingsTest, TheEditingDocumentShowsOwnAndInheritedValues) {
    AddTestComponent(99101, "editdoc",
                     "<settings>\n"
                     "  <setting name=\"Flag\" type=\"boolean\"/>\n"
                     "  <setting name=\"Note\" type=\"text\" defaultvalue=\"none\"/>\n"
                     "  <setting name=\"Size\" type=\"integer\" value=\"3\"/>\n"
                     "</settings>\n");
    auto visit = Visit();
    InstallTemplates(*visit, 99101);
    visit->Settings()->UpdateSettingsDom(kSite, section, 99101,
                                         "<settings><setting name=\"Size\" type=\"integer\">5</setting></settings>");
    visit->Settings()->UpdateSettingsDom(kSite, pageA, 99101,
                                         "<settings><setting name=\"Note\" type=\"text\">mine </setting></settings>");
    auto document = visit->Settings()->GetXmlForEditing(pageA, 99101);
    ASSERT_TRUE(document);
    const auto element = [&](std::string_view name) {
        return document->selectSingleNode("//setting[@name='" + std::string(name) + "']");
    };
    // Nothing inherited and no default: a Boolean shows False.
    EXPECT_EQ(element("Flag")->selectSingleNode("inherited")->text(), "False");
    EXPECT_FALSE(element("Flag")->selectSingleNode("override"));
    // The own value, blanks kept; nothing inherited, so the default value shows.
    EXPECT_EQ(element("Note")->selectSingleNode("override")->text(), "mine ");
    EXPECT_EQ(element("Note")->selectSingleNode("inherited")->text(), "none");
    // Inherited from the section above.
    EXPECT_EQ(element("Size")->selectSingleNode("inherited")->text(), "5");
    EXPECT_FALSE(element("Size")->selectSingleNode("override"));

    // The site feature inherits from the template it owns.
    auto siteDocument = visit->Settings()->GetXmlForEditing(site, 99101);
    ASSERT_TRUE(siteDocument);
    EXPECT_EQ(siteDocument->selectSingleNode("//setting[@name='Size']/inherited")->text(), "3");
}

TEST_F(SettingsTest, SettingsFilesDropWhitespaceOnlyTextAndTakeTheFirstTextChild) {
    AddTestComponent(99102, "pretty",
                     "<settings>\n"
                     "  <setting name=\"Spaced\" type=\"text\" value=\"attribute\">\n"
                     "  </setting>\n"
                     "  <setting name=\"Texted\" type=\"text\" value=\"attribute\">child</setting>\n"
                     "  <setting name=\"Elemented\" type=\"text\" value=\"attribute\"><b/>child</setting>\n"
                     "  <setting name=\"Cdata\" type=\"text\"><![CDATA[ in cdata ]]></setting>\n"
                     "</settings>\n");
    AddTestComponent(99103, "prettyempty", "<settings>\n   \n</settings>\n");
    auto visit = Visit();
    InstallTemplates(*visit, 99102);
    for (const auto& [name, value] : {std::pair{"Spaced", "attribute"}, std::pair{"Texted", "child"},
                                      std::pair{"Elemented", "attribute"}, std::pair{"Cdata", " in cdata "}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Admin().Scalar("SELECT text FROM " + Db() + ".setting WHERE name = '" + name + "'"), value);
    }
    // A root of blanks only counts as empty: it takes the defaults whole.
    auto defaults = visit->Settings()->GetComponentSettingsDom(99103);
    EXPECT_TRUE(defaults->selectSingleNode("//setting[@name='XmlMapChangeFreq']"));
}

TEST_F(SettingsTest, ARefreshAddsMissingSettingsWithTheirLegacyValuesAndNeverDeletes) {
    AddTestComponent(99104, "refresh",
                     "<settings><setting name=\"Kept\" type=\"text\" value=\"old\"/>"
                     "<setting name=\"Gone\" type=\"text\" value=\"stays\"/></settings>");
    auto visit = Visit();
    const long templateId = InstallTemplates(*visit, 99104).second;
    const long pageC = AddFeature(99104);
    SettingOf(*visit, pageC, "Kept");
    ASSERT_NE(SettingCacheIdOf(pageC), 0);

    AddTestComponent(99104, "refresh",
                     "<settings><setting name=\"Kept\" type=\"text\" value=\"new\" legacyvalue=\"legacy\"/>"
                     "<setting name=\"Added\" type=\"text\" value=\"plain\" legacyvalue=\"legacy\"/>"
                     "<setting name=\"AddedPlain\" type=\"text\" value=\"plain\"/></settings>");
    auto component = visit->Components()->GetComponent(99104);
    visit->Settings()->UpdateTemplates(kSite, *component, true);
    EXPECT_THAT(Admin().Rows("SELECT name, text FROM " + Db() +
                             ".setting WHERE templateid = " + std::to_string(templateId) + " ORDER BY name"),
                testing::IsSupersetOf({"Kept|old", "Gone|stays", "Added|legacy", "AddedPlain|plain"}));
    // The component's sets were dropped and, asked to, built again.
    EXPECT_NE(SettingCacheIdOf(pageC), 0);
    EXPECT_EQ(platform::CStr(SettingOf(*visit, pageC, "Added")), "legacy");

    // A second refresh with the same document changes nothing.
    const auto before = Admin().Rows("SELECT settingid, name, text FROM " + Db() + ".setting ORDER BY settingid");
    visit->Settings()->UpdateTemplates(kSite, *component, false);
    EXPECT_EQ(Admin().Rows("SELECT settingid, name, text FROM " + Db() + ".setting ORDER BY settingid"), before);
}

TEST_F(SettingsTest, MissingSetsAreBuiltInBatchesOfTwenty) {
    auto visit = Visit();
    InstallTemplates(*visit, UploadComponent);
    for (int i = 0; i < 45; ++i) {
        AddFeature(UploadComponent); // top level without navigation rows: the site feature is the parent
    }
    StatementLog log(Admin());
    visit->Settings()->CreateMissingSettingCaches(kSite, UploadComponent);
    EXPECT_EQ(log.Count("SELECT f.featureid FROM " + Db() + ".feature f WHERE f.componentid = 4500"), 3);
    EXPECT_EQ(Count("feature WHERE componentid = 4500 AND settingcacheid = 0"), 0);
    // They add nothing of their own: one set, the site feature's, serves all 45.
    EXPECT_EQ(Count("cache WHERE componentid = 4500 AND type = 1"), 1);
}

TEST_F(SettingsTest, WritesWithoutAnOwnerAreRefusedBeforeAnyStatement) {
    auto visit = Visit();
    auto document = platform::XmlDocument::Create();
    document->loadXML("<settings><setting name=\"A\" type=\"text\">x</setting></settings>");
    StatementLog log(Admin());
    EXPECT_EQ(ErrorNumberOf([&] {
                  visit->Settings()->ImportSettingsDom(kSite, 0, kOverrideOwner, document.get(), false, pageA, 400);
              }),
              5);
    EXPECT_THAT(log.Statements(), IsEmpty());
}

TEST_F(SettingsTest, ASetWithoutTemplateOrParentEndsTheVisitWithTheReport) {
    auto visit = Visit();
    // No templates at all: the walk reaches the site feature, which is its own parent.
    EXPECT_EQ(visit->Settings()->GetSettingCacheId(kSite, pageA, 400, 400), 0);
    EXPECT_TRUE(visit->IsShutDown());
    EXPECT_THAT(ErrorLog(), HasSubstr("looking for parent featureid of zero or self as parent (no template found) "
                                      "FeatureId: " +
                                      std::to_string(site) + "; lParentfeatureid: " + std::to_string(site) + ";"));
}

} // namespace
} // namespace wq::test
