// The link helper's embeds: the query-field embeds of the page's texts that show a column, read once; the first
// input embed (check boxes, radios or a drop-down list) of a column; embed properties compared numerically when
// both are numbers; nothing without texts or for a field the page does not hold.

#include "tests/support/QueryFixture.h"
#include "tests/support/StatementLog.h"

#include "core/queries/FormTemplateField.h"
#include "core/queries/QueryFld_QOPHlpr.h"
#include "core/queries/QueryOutputPage.h"
#include "core/texts/TextEmbeds.h"
#include "platform/automation/Dictionary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::test {
namespace {

class LinkHelperEmbedsTest : public QueryFixtureTest {
protected:
    static void AddEmbed(long embedId, long textId, long queryFieldId, long format) {
        Admin().Exec("INSERT INTO " + Db() + ".textembed(embedid, textid, major, minor) VALUES(" + N(embedId) + ", " +
                     N(textId) + ", 14, " + N(queryFieldId) + ")");
        Admin().Exec("INSERT INTO " + Db() + ".textembedproperty(embedid, propertytype, valuetype, integer_value) " +
                     "VALUES(" + N(embedId) + ", " + N(TextEmbedPropertyTypeQueryFieldFormat) + ", 0, " + N(format) +
                     ")");
    }
    static void RemoveEmbeds(long from, long to) {
        for (const char* table : {"textembedproperty", "textembed"})
            Admin().Exec("DELETE FROM " + Db() + "." + table + " WHERE embedid BETWEEN " + N(from) + " AND " + N(to));
    }
};

TEST_F(LinkHelperEmbedsTest, TheFirstInputEmbedOfAColumnAndItsProperties) {
    const long category = queryFields.at("Category"), name = queryFields.at("Name");
    AddEmbed(970001, text, category, 0); // text output
    AddEmbed(970002, text, category, 5); // a drop-down list
    AddEmbed(970003, text, category, 3);
    AddEmbed(970004, text, name, 7); // no input format
    auto visit = QueryVisit();
    auto page = Templates(*visit).GetFormTemplate(query)->GetOutputPage2();
    // Without texts the page has no embeds.
    EXPECT_EQ(page->GetFirstInputEmbedId(category), 0);

    auto textual = Templates(*visit).GetFormTemplate(query)->GetOutputPage2();
    textual->TextIds(N(text));
    {
        StatementLog log(Admin());
        EXPECT_EQ(textual->GetFirstInputEmbedId(category), 970002);
        const auto first = log.Containing("textembed").size();
        EXPECT_GE(first, 1u);
        // The embed rows and their properties are read once a column.
        EXPECT_EQ(textual->GetFirstInputEmbedId(category), 970002);
        EXPECT_EQ(log.Containing("textembed").size(), first);
    }
    EXPECT_EQ(textual->GetFirstInputEmbedId(name), 0);
    EXPECT_EQ(textual->GetFirstInputEmbedId(999999), 0);

    auto column = textual->GetFirstTableGroupField(category);
    auto helper = column->GetQOPHlpr(*textual);
    EXPECT_EQ(helper, column->GetQOPHlpr(*textual));
    ASSERT_EQ(helper->GetEmbeds().size(), 3u);
    EXPECT_EQ(helper->GetEmbeds()[0]->ColumnName(), "embed970001");
    EXPECT_TRUE(helper->HasEmbedWithValue(TextEmbedPropertyTypeQueryFieldFormat, platform::Variant("3")));
    EXPECT_TRUE(helper->HasEmbedWithValue(TextEmbedPropertyTypeQueryFieldFormat, platform::Variant(5.0)));
    EXPECT_FALSE(helper->HasEmbedWithValue(TextEmbedPropertyTypeQueryFieldFormat, platform::Variant("03x")));
    EXPECT_FALSE(helper->HasEmbedWithValue(TextEmbedPropertyTypeHideIfNoOptions, platform::Variant(true)));
    auto dict = column->GetEmbedPropertyDictById(970003);
    ASSERT_TRUE(dict);
    EXPECT_EQ(Common::ToLong(dict->Item(platform::Variant(long{TextEmbedPropertyTypeQueryFieldFormat})), 0), 3);
    EXPECT_FALSE(visit->IsShutDown());
    RemoveEmbeds(970001, 970004);
}

} // namespace
} // namespace wq::test
