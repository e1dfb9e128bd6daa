// Form mappings on the root site: one row per feature, property type and role whatever is set, clearing, the
// dictionary of a feature's mappings, a mail-archive search feature following its message form, and the removal of
// everything that names fields about to go (refused, with nothing changed, on a form whose events may name them).

#include "tests/support/ErrorNumberOf.h"
#include "tests/support/FormFixture.h"
#include "tests/support/StatementLog.h"

#include "core/features/Feature.h"
#include "core/forms/FormTypes.h"
#include "platform/automation/Conversions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Calls the forms service of one visit and then reads the tables back through Admin(), so a test
// judges what was stored and not what an object remembers. Feature rows are put in with plain SQL,
// and their component decides whether a mapping has side effects on the interest table. The
// helpers turn rows into short ordered strings, which lets a single ElementsAre catch a missing,
// doubled or wrong row. Where the number of statements matters, a StatementLog is opened before
// the call it has to watch.
class FormMappingsTest : public FormFixtureTest {
protected:
    // A mapping reads as property type, role and value: "0/0/12" is a form mapping of role 0
    // holding 12, "1/5/41" a field mapping of role 5 holding 41. The ordering lists form mappings
    // first, whatever the order of the calls.
    static std::vector<std::string> Mappings(long featureId) {
        return Admin().Rows("SELECT CONCAT_WS('/', propertytype, type, value) FROM " + Db() +
                            ".formmappingproperty WHERE featureid = " + N(featureId) + " ORDER BY propertytype, type");
    }
    static long AddFeatureRow(long componentId) {
        Admin().Exec("INSERT INTO " + Db() + ".feature(featurename, componentid) VALUES('F', " + N(componentId) + ")");
        // The highest id is taken to be the row just inserted, so nothing else may add a feature
        // between the two statements.
        return std::stol(Admin().Scalar("SELECT MAX(featureid) FROM " + Db() + ".feature"));
    }
    static std::vector<std::string> Interests(long featureId) {
        return Admin().Rows("SELECT CONCAT(objfeatureid, '/', type) FROM " + Db() +
                            ".featureinterest WHERE srcfeatureid = " + N(featureId) + " ORDER BY objfeatureid");
    }
};

TEST_F(FormMappingsTest, OneRowPerRoleAndTheDictionaryOfAFeature) {
    auto visit = FormVisit();
    auto forms = Forms(*visit);
    const long loader = AddFeatureRow(EmailFormLoaderComponent);
    auto feature = visit->Features()->GetFeature(loader);
    forms->SetFormMapping(*feature, FormMappingEmailMessageForm, 12);
    // The repeated call must find the row of the first one; a second insert would show up below as
    // "0/0/12" twice.
    forms->SetFormMapping(*feature, FormMappingEmailMessageForm, 12);
    forms->SetFieldMapping(loader, FormMappingEmailToField, 40);
    forms->SetFieldMapping(loader, FormMappingEmailSubjectField, 39);
    // Feature, property type and role are those of the call before, so 41 replaces 39. The
    // to-field shares role number 0 with the message form, and the property type is what keeps
    // those two rows apart.
    forms->SetFieldMapping(loader, FormMappingEmailSubjectField, 41);
    EXPECT_THAT(Mappings(loader), ElementsAre("0/0/12", "1/0/40", "1/5/41"));
    platform::Dictionary mappings = forms->GetMappingProperties(loader);
    EXPECT_EQ(mappings.Count(), 3);
    // A key is a prefix for the property type followed by the role number: "f" for forms and "ff"
    // for fields, so the subject field's role 5 is found under "ff5".
    EXPECT_EQ(platform::CLng(mappings.Item(platform::Variant("f0"))), 12);
    EXPECT_EQ(platform::CLng(mappings.Item(platform::Variant("ff0"))), 40);
    EXPECT_EQ(platform::CLng(mappings.Item(platform::Variant("ff5"))), 41);
    // A feature id without mappings gives an empty dictionary, not an error.
    EXPECT_EQ(forms->GetMappingProperties(loader + 1000).Count(), 0);
    {
        StatementLog log(Admin());
        // The value 0 means clearing: the row goes with a single DELETE and is not kept with a 0
        // in it.
        forms->SetFieldMapping(loader, FormMappingEmailToField, 0);
        EXPECT_THAT(log.Statements("INSERT"), IsEmpty());
        EXPECT_THAT(log.Statements("DELETE"), ::testing::SizeIs(1));
    }
    forms->SetFormMapping(*feature, FormMappingEmailMessageForm, 0);
    EXPECT_THAT(Mappings(loader), ElementsAre("1/5/41"));
    // A role whose row holds 0 is updated, not given a second row.
    Admin().Exec("INSERT INTO " + Db() + ".formmappingproperty(featureid, propertytype, type, value) VALUES(" +
                 N(loader) + ", 0, 1, 0)");
    forms->SetFormMapping(*feature, FormMappingEmailAttachmentForm, 14);
    EXPECT_THAT(Mappings(loader), ElementsAre("0/1/14", "1/5/41"));
    // This removal goes by the mapped value and is told no feature: the row holding 14 goes, the
    // subject field's row holding 41 stays.
    forms->DeleteFormMappingsOfForm(14);
    EXPECT_THAT(Mappings(loader), ElementsAre("1/5/41"));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(FormMappingsTest, AMailArchiveSearchFeatureFollowsItsMessageForm) {
    auto visit = FormVisit();
    auto forms = Forms(*visit);
    const long first = InsertForm(*visit, "Messages 12");
    const long second = InsertForm(*visit, "Messages 15");
    const long search = AddFeatureRow(DorrimetSearchComponent);
    auto feature = visit->Features()->GetFeature(search);
    forms->SetFormMapping(*feature, FormMappingEmailMessageForm, first);
    // Setting the message form also writes an interest row from the search feature to that form,
    // with type 1.
    EXPECT_THAT(Interests(search), ElementsAre(N(first) + "/1"));
    forms->SetFormMapping(*feature, FormMappingEmailAttachmentForm, second);
    EXPECT_THAT(Interests(search), ElementsAre(N(first) + "/1")) << "only the message form";
    // A change of form has to take the old interest away as well as add the new one, or two rows
    // would come back here.
    forms->SetFormMapping(*feature, FormMappingEmailMessageForm, second);
    EXPECT_THAT(Interests(search), ElementsAre(N(second) + "/1"));
    forms->SetFormMapping(*feature, FormMappingEmailMessageForm, 0);
    EXPECT_THAT(Interests(search), IsEmpty());
    // Another component's mapping makes no interest.
    const long loader = AddFeatureRow(EmailFormLoaderComponent);
    // The same call on a mail loader feature shows that the interest depends on the component and
    // not on the role.
    forms->SetFormMapping(*visit->Features()->GetFeature(loader), FormMappingEmailMessageForm, first);
    EXPECT_THAT(Interests(loader), IsEmpty());
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(FormMappingsTest, RemovingFieldReferencesLeavesNothingThatNamesTheFields) {
    auto visit = FormVisit();
    auto forms = Forms(*visit);
    // Two fields get matching references throughout, so that a removal that reaches too far is
    // noticed as surely as one that misses a table.
    const long form = InsertForm(*visit, "Going");
    const long going = AddField(*visit, form, "ddloption", "Going");
    const long staying = AddField(*visit, form, "ddloption", "Staying");
    const long link =
        AddField(*visit, form, "formlink", "Link", [](wqFormField& f) { f.SetTargetFormFeatureId(target); });
    const long loader = AddFeatureRow(EmailFormLoaderComponent);
    forms->SetFieldMapping(loader, FormMappingEmailToField, going);
    forms->SetFieldMapping(loader, FormMappingEmailFromField, staying);
    forms->CreateFieldOption(going, "a");
    forms->CreateFieldOption(staying, "b");
    const std::string g = N(going), s = N(staying);
    // Three target columns name the field that goes and the fourth names the one that stays, so
    // the columns must be cleared one by one and not as a group.
    Admin().Exec("UPDATE " + Db() + ".formfield SET targetformtextfieldid = " + g +
                 ", targetformorderbyfieldid = " + g + ", targetformquantityfieldid = " + g +
                 ", targetformitemtypefieldid = " + s + " WHERE formfieldid = " + N(link));
    Admin().Exec("INSERT INTO " + Db() + ".formlink(formfieldid, srcrecordid, objrecordid) VALUES(" + g + ", 1, 2), (" +
                 s + ", 1, 2)");
    // The three rows cover the cases of a filter chain: a level owned by the going field, a level
    // filtered by it, and a later level of the same link that does not name it.
    Admin().Exec("INSERT INTO " + Db() + ".formlinkfilter(formfieldid, level, filterformfieldid) VALUES(" + g +
                 ", 1, " + s + "), (" + N(link) + ", 1, " + g + "), (" + N(link) + ", 2, " + s + ")");
    Admin().Exec("INSERT INTO " + Db() + ".directurl(type, intval1, directurl) VALUES(1, " + g + ", 'going-1'), (1, " +
                 s + ", 'staying-1')");
    // GROUP_CONCAT gives NULL when no row is left and CONCAT_WS skips NULL, so a table that was
    // emptied adds nothing to the string, not even a separator.
    const auto state = [&] {
        return Admin().Rows(
            "SELECT CONCAT_WS(' ', (SELECT GROUP_CONCAT(value ORDER BY value) FROM " + Db() +
            ".formmappingproperty WHERE featureid = " + N(loader) +
            "), (SELECT GROUP_CONCAT(formfieldid ORDER BY "
            "formfieldid) FROM " +
            Db() + ".formfieldoption WHERE formfieldid IN(" + g + "," + s +
            ")), (SELECT GROUP_CONCAT(formfieldid) FROM " + Db() + ".formlink WHERE formfieldid IN(" + g + "," + s +
            ")), (SELECT GROUP_CONCAT(CONCAT(formfieldid, '.', level) ORDER BY formfieldid, level) FROM " + Db() +
            ".formlinkfilter WHERE formfieldid IN(" + g + "," + s + "," + N(link) +
            ")), (SELECT GROUP_CONCAT(directurl "
            "ORDER BY directurl) FROM " +
            Db() + ".directurl WHERE type = 1 AND intval1 IN(" + g + "," + s +
            ")), (SELECT CONCAT_WS('/', targetformtextfieldid, targetformorderbyfieldid, targetformquantityfieldid, "
            "targetformitemtypefieldid) FROM " +
            Db() + ".formfield WHERE formfieldid = " + N(link) + "))");
    };
    // The form's event names the field in a criteria condition, and the staying field in another.
    Admin().Exec("INSERT INTO " + Db() + ".event(featureid, eventtype) VALUES(" + N(form) + ", 1)");
    Admin().Exec("INSERT INTO " + Db() + ".eventpart(eventid, eventparttype, subtype, integervalue, longtextvalue) "
                 "SELECT MAX(eventid), 0, 1, " + g + ", '=/x' FROM " + Db() + ".event UNION ALL SELECT MAX(eventid), "
                 "0, 1, " + s + ", '=/y' FROM " + Db() + ".event");
    // The ids come as comma-separated text, and the entry "x", which is no number, must not keep
    // the going field from being handled.
    forms->RemoveFieldReferences(form, g + ", x");
    // Reading left to right: mapping, option, link row, no filter levels at all, direct address,
    // target columns. Level 2 of the link field goes too, although it is filtered by the staying
    // field, because it comes after the level that was cut.
    EXPECT_THAT(state(), ElementsAre(s + " " + s + " " + s + " staying-1 0/0/0/" + s))
        << "the field's own filter levels go, and the link field's from the one filtered by the field on";
    // The condition on the going field keeps its row but is blanked to value 0 and empty text,
    // which reads as "0"; its neighbour is untouched.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(integervalue, longtextvalue) FROM " + Db() + ".eventpart WHERE eventid = "
                             "(SELECT MAX(eventid) FROM " + Db() + ".event WHERE featureid = " + N(form) +
                             ") ORDER BY eventpartid"),
                ElementsAre("0", s + "=/y"));
    Admin().Exec("DELETE FROM " + Db() + ".event WHERE featureid = " + N(form));
    EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::test
