// The record-link inputs on the real server, rendered inside a page run: the query-by-example criterion inputs of
// every kind (drop-down, check boxes, search box, list box and their no-script forms with Remove and Go), the form
// field inputs with their filter levels (disabled below an empty level, reset by a change above, auto-completed and
// auto-hidden, searched), hostile names refused and hostile values encoded, and one count and one option read per
// level, none per option.

#include "tests/page/text/RecordLinkFixture.h"

#include "core/common/Common.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "page/text/FilterOptionSources.h"
#include "tests/support/HostileValues.h"
#include "tests/support/StatementLog.h"

#include <regex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Adds three kinds of helper to the link targets of the base fixture: a counter for html parts,
// link values for the numbered towns and tags, and a counter for the statements that read one
// form's table. The inputs are compared as text, so the expected strings depend on exact spaces
// and attribute order.
class RecordLinkInputsTest : public RecordLinkFixtureTest {
protected:
    // Counts occurrences that do not overlap, since each search goes on behind the part just
    // found. The part must not be empty: an empty one is found again at the same position and the
    // loop would not end.
    static std::size_t Count(const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
            ++n;
        }
        return n;
    }
    // The link value (form id, underscore, record id) of the town with number n, counted from 1 as
    // in its name: Town(5) reads townRecords[4], "Town 005". Only 1 to 300 is valid, as the index
    // is not checked. The hamlets are kept in hamletRecords and cannot be reached here.
    static std::string Town(int n) { return V(towns, townRecords[static_cast<std::size_t>(n - 1)]); }
    // Counted from 1 like Town, with 1 to 12 as the valid range.
    static std::string Tag(int n) { return V(tags, tagRecords[static_cast<std::size_t>(n - 1)]); }
    // The statements that name the form's table.
    static std::size_t Reads(wq::test::StatementLog& log, long form) {
        std::size_t n = 0;
        // The log is asked for a plain substring, so form 12 would also bring the statements on
        // form 123. The word boundary sorts those out. A statement that names the table several
        // times still counts once.
        const std::regex table("form_" + N(form) + "\\b");
        for (const std::string& statement : log.Containing("form_" + N(form))) {
            n += std::regex_search(statement, table) ? 1 : 0;
        }
        return n;
    }
};

TEST_F(RecordLinkInputsTest, TheQueryByExampleInputTakesTheKindItsCandidatesNeed) {
    // One input to render: the field, whether it takes a single value, the value given and the
    // query string of the request. The expected html is a function because it holds buttons that
    // the request's own formatter has to make. inDocument is looked for in the whole page, for
    // script parts that are not in the input's own html.
    struct Case {
        const char* what;
        long field;
        bool single;
        std::string value, query;
        std::function<std::string(TextFormatter&)> expected;
        std::string inDocument;
    };
    const std::string townField = N(visitTown);
    // Makes the expected button through GetButton, so these cases check which button is asked for
    // and where it stands, not how a button is written. The 3 in the class names is the suffix
    // that the test passes to GetRecordLinkInput.
    const auto button = [](TextFormatter& f, const std::string& id, const char* type, const char* value,
                           const std::string& onclick) {
        return f.GetButton(id, type, value, onclick, "NewFormButton3", "NewFormButtonOver3", "");
    };
    // The Find row shared by both no-script cases. It stops inside an open cell, so each case must
    // add its Go button and the closing tags itself.
    const std::string find = "<tr><td>Find:</td><td><input type=\"text\" class=\"formtextbox3\" size=\"30\" "
                             "id=\"Crit_Criteria\" name=\"Crit_Criteria\" /></td><td>";
    const Case cases[] = {
        {"12 tags: a drop-down with the value selected", visitTag, true, Tag(5), "",
         [](TextFormatter&) {
             // 12 tags fit into the field's 20 options, so all are listed. The blank option's text
             // is the one LinkField sets on the field.
             std::string html = "<select name=\"Crit\" class=\"formddl3\"><option value=\"\">(none)</option>";
             for (int n = 1; n <= 12; ++n) {
                 html += std::string("<option ") + (n == 5 ? "selected=\"selected\" " : "") + "value=\"" + Tag(n) +
                         "\">" + Numbered("Tag", n, 2) + "</option>";
             }
             return html + "</select>";
         },
         ""},
        {"12 tags: check boxes with the listed values checked", visitTag, false, Tag(2) + ", " + Tag(5), "",
         [](TextFormatter&) {
             std::string html;
             for (int n = 1; n <= 12; ++n) {
                 // The value is given with a comma and a space between the links, while the list
                 // box case below uses a comma alone. Both forms have to be taken as two values.
                 html += std::string("<input type=\"checkbox\" name=\"Crit\" ") +
                         (n == 2 || n == 5 ? "checked=\"checked\" " : "") + "value=\"" + Tag(n) +
                         "\" style=\"vertical-align: middle\">&nbsp;" + Numbered("Tag", n, 2) + "<br />";
             }
             return html;
         },
         ""},
        {"300 towns, one: a search box", visitTown, true, Town(5), "",
         [&](TextFormatter& f) {
             // 300 towns exceed the field's 20 options. The link value travels in the hidden
             // input, and the visible text box is expected to be empty even though a town is
             // given.
             return "<input type=\"hidden\" id=\"Crit\" name=\"Crit\" value=\"" + Town(5) +
                    "\" /><input type=\"text\" readonly=\"readonly\" value=\"\" class=\"formtextbox3\" size=\"30\" "
                    "onclick=\"this.form.Crit_Search.click();\" name=\"Crit_Text\" id=\"Crit_Text\" />" +
                    button(f, "Crit_Search", "button", "...", "SearchFormLink(this, " + townField + ", false, false);");
         },
         "QueryFilter.js"},
        {"300 towns, several: a list box started on load", visitTown, false, Town(5) + "," + Town(7), "",
         [](TextFormatter&) {
             // The html is only the hidden input and an empty div. The call that fills the div is
             // expected elsewhere in the document, which is why this case also sets inDocument.
             return "<input type=\"hidden\" id=\"Crit\" name=\"Crit\" value=\"" + Town(5) + "," + Town(7) +
                    "\" /><div id=\"Crit_ListBoxDiv\"></div>";
         },
         "InitRecordLinkListBox('Crit', " + townField + ", []);"},
        {"no script, several: the values with Remove buttons but the removed one, and Find", visitTown, false,
         Town(1) + ", " + Town(2), "NoScript=1&Crit_Remove_" + Town(2) + "=Remove",
         [&](TextFormatter& f) {
             // Two towns are given and the request carries the Remove button named after Town 002,
             // so a single row for Town 001 is left. The button's name holds the link value, which
             // tells the rows apart.
             return "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td>Selected:</td><td><input type=\"hidden\" "
                    "name=\"Crit\" value=\"" +
                    Town(1) +
                    "\" /><input type=\"text\" class=\"formtextbox3\" value=\"Town 001\" readonly=\"readonly\" "
                    "size=\"30\" /></td><td>" +
                    button(f, "Crit_Remove_" + Town(1), "submit", "Remove", "") + "</td></tr>" + find +
                    button(f, "Crit_Search", "submit", "Go", "") + "</td></tr></table>";
         },
         ""},
        {"no script, one, searched: the value gives way to the matches", visitTown, true, Town(1),
         "NoScript=1&Crit_Search=Go&Crit_Criteria=Town%2000",
         [&](TextFormatter& f) {
             // The criterion "Town%2000" decodes to "Town 00", which is in the names of Town 001
             // to Town 009, so nine options are expected. Town 001 was the value given, yet it is
             // listed unselected like the others.
             std::string html = "<table cellpadding=\"0\" cellspacing=\"0\"><tr><td>Selected:</td><td><select "
                                "name=\"Crit\" class=\"formddl3\"><option></option>";
             for (int n = 1; n <= 9; ++n) {
                 html += "<option value=\"" + Town(n) + "\" >" + Numbered("Town", n, 3) + "</option>";
             }
             return html + "</select></td></tr>" + find + button(f, "Crit_Search", "submit", "Go", "") +
                    "</td></tr></table>";
         },
         ""},
        {"a field of neither target: nothing", visitNowhere, true, "", "", [](TextFormatter&) { return std::string(); },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Request request(c.query, {}, false);
        std::string document, expected;
        const std::string html = request.Render(
            [&] {
                // Built within the page run, since the formatter that makes the buttons belongs to
                // the page being rendered.
                expected = c.expected(request.Formatter());
                return request.Formatter().GetRecordLinkInput(request.Field(c.field), "Crit", c.value, "3", c.single);
            },
            &document);
        EXPECT_EQ(html, expected);
        if (!c.inDocument.empty()) {
            EXPECT_THAT(document, HasSubstr(c.inDocument));
        }
        EXPECT_FALSE(request.visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
    }
}

TEST_F(RecordLinkInputsTest, ASearchListsAtMostTheFieldsNumberOfOptions) {
    // "Town 1" is in the names of Town 100 ... Town 199: the list stops at the field's 20 options
    Request request("NoScript=1&Crit_Search=Go&Crit_Criteria=Town%201", {}, false);
    const std::string html = request.Render(
        [&] { return request.Formatter().GetRecordLinkInput(request.Field(visitTown), "Crit", "", "", true); });
    // The criterion decodes to "Town 1". Names are padded to three digits, so Town 001 does not
    // match and the hundred matches begin at Town 100. Twenty of them end at Town 119, which makes
    // Town 120 the first one left out. The empty first option has no value attribute and is not
    // counted.
    EXPECT_EQ(Count(html, "<option value="), 20u);
    EXPECT_THAT(html, HasSubstr(">Town 100</option>"));
    EXPECT_THAT(html, Not(HasSubstr(">Town 120</option>")));
}

TEST_F(RecordLinkInputsTest, NamesThatCouldCarryMarkupAreRefused) {
    struct Case {
        const char* name;
        const char* suffix;
    };
    // The first five cases break the name while the suffix is empty: a quote, a space, a leading
    // digit, no name at all, and script text. The last three keep a valid name and break the
    // suffix, which may be neither negative nor anything but a number.
    for (const Case& c : {Case{"a\"b", ""}, Case{"a b", ""}, Case{"1a", ""}, Case{"", ""}, Case{"a');x('", ""},
                          Case{"ok", "1\""}, Case{"ok", "-1"}, Case{"ok", "x"}}) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.suffix);
        // Nothing is rendered here, so the constructor's default is kept and binds the page object
        // at once. The formatter is then usable outside a page run.
        Request request;
        TextFormatter& f = request.Formatter();
        const platform::Dictionary none;
        // Gives the number of the Error thrown, or 0 when the call returns normally, so an
        // accepted name fails the comparison with 5. An exception of another type is not caught
        // and fails the test as well. Both returns must have the same type, hence 0L.
        const auto number = [](const auto& call) {
            try {
                call();
            } catch (const Error& e) {
                return e.Number();
            }
            return 0L;
        };
        // The same pair of name and suffix goes through all three entry points, as each of them
        // writes the name into html and has to refuse it by itself.
        EXPECT_EQ(number([&] { f.GetRecordLinkInput(request.Field(visitTag), c.name, "", c.suffix, true); }), 5);
        EXPECT_EQ(
            number([&] { f.GetFormLinkInputByFieldId(visitTag, 0, c.name, "", 0, false, c.suffix, false, none); }), 5);
        EXPECT_EQ(number([&] { f.GetFormLinkInputHtml(visitTag, c.name, "", 0, false, c.suffix, false); }), 5);
    }
}

TEST_F(RecordLinkInputsTest, AFormFieldInputShowsItsOwnLevelAndHidesWhenAsked) {
    // The formatter returns two strings: visible parts are looked for in the first, hidden parts
    // in the second and absent parts in both. The first one may hold hidden inputs too: the
    // auto-hidden level without script is expected there, not in the second. A property3 other
    // than 0 is passed in the properties under key 3.
    struct Case {
        const char* what;
        long field;
        std::string value, query;
        long property3;
        std::vector<std::string> visible, hidden, absent;
    };
    // Filter inputs are named by level index plus one: for the town field level 0, the region, is
    // F_Filter1 and level 1, the country, is F_Filter2. With no value only the top level can list
    // its records, so the countries appear, while region and town names must be absent. A value
    // such as the tags form's id with "_abc" leaves Tag 05 listed but unselected.
    const Case cases[] = {
        {"12 tags: a full list, the value selected, the count input hidden",
         visitTag,
         Tag(5),
         "",
         0,
         {"<tr><td class=\"forminputprompt\" >Tag</td><td class=\"forminputcell\" ><div style=\"white-space: "
          "nowrap;\"><select name=\"F\" id=\"wqFilterLevel",
          "<option value=\"\">(none)</option>",
          "<option value=\"" + Tag(5) + "\" selected=\"selected\" >Tag 05</option>",
          "<option value=\"" + Tag(6) + "\" >Tag 06</option>",
          "value=\"Tag 05\" class=\"formtextbox\" size=\"30\" onclick=\"this.form.F_Search.click();\" name=\"F_Text\" "
          "id=\"F_Text\" style=\"display: none;\"  />"},
         {"<input type=\"hidden\" name=\"F_FilterCount\" value=\"0\" />"},
         {"onchange="}},
        {"a value whose record is no number is no value",
         visitTag,
         N(tags) + "_abc",
         "",
         0,
         {"<option value=\"" + Tag(5) + "\" >Tag 05</option>"},
         {},
         {"selected=\"selected\""}},
        {"record -1 shows This Record",
         visitTag,
         N(tags) + "_-1",
         "",
         0,
         {"<option value=\"" + N(tags) + "_-1\" selected=\"selected\">This Record</option>"},
         {},
         {}},
        {"always hidden: no visible html, the value in the hidden input",
         visitTag,
         Tag(5),
         "",
         1,
         {},
         {"<input type=\"hidden\" name=\"F\" value=\"" + Tag(5) + "\" />"},
         {}},
        {"a field of neither target: its level without options",
         visitNowhere,
         "",
         "",
         0,
         {"<select name=\"F\" id=\"wqFilterLevel"},
         {"<input type=\"hidden\" name=\"F_FilterCount\" value=\"0\" />"},
         {"<option value=\"" + N(tags)}},
        {"300 towns below two levels and no value: the country lists, the rest is disabled",
         visitTown,
         "",
         "",
         0,
         {"<select name=\"F_Filter2\"", ">Country 1</option>", ">Country 2</option>",
          "onchange=\"UpdateQueryFilter('wqFilterLevel", "disabled=\"disabled\" "},
         {"<input type=\"hidden\" name=\"F_FilterCount\" value=\"2\" />"},
         {">Region 0</option>", ">Town 0"}},
        {"the auto-completed single record is chosen",
         visitSolo,
         "",
         "",
         0,
         {"<option value=\"" + V(solo, soloRecord) + "\" selected=\"selected\" >Only one</option>",
          "style=\"display: none;\" >Solo</td>"},
         {},
         {}},
        {"without script the auto-hidden level is a hidden input",
         visitSolo,
         V(solo, soloRecord),
         "NoScript=1",
         0,
         {"<input type=\"hidden\" name=\"F\" id=\"F\" value=\"" + V(solo, soloRecord) + "\" />"},
         {},
         {"<select", "forminputprompt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Request request(c.query, {}, false);
        platform::Dictionary properties;
        if (c.property3 != 0) {
            properties.Set(platform::Variant(3L), platform::Variant(c.property3));
        }
        std::array<std::string, 2> html;
        request.Render([&] {
            html = request.Formatter().GetFormLinkInputByFieldId(c.field, 0, "F", c.value, 20, false, "", false,
                                                                 properties);
            return html[0] + html[1];
        });
        // The always hidden case has no visible parts to look for, so the loop below would check
        // nothing. The empty first string has to be asserted on its own.
        if (c.property3 == 1) {
            EXPECT_EQ(html[0], "");
        }
        for (const std::string& part : c.visible) {
            EXPECT_THAT(html[0], HasSubstr(part));
        }
        for (const std::string& part : c.hidden) {
            EXPECT_THAT(html[1], HasSubstr(part));
        }
        // Both strings are joined, so a part that merely moved from the visible to the hidden html
        // is still found.
        for (const std::string& part : c.absent) {
            EXPECT_THAT(html[0] + html[1], Not(HasSubstr(part)));
        }
        EXPECT_FALSE(request.visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
    }
}

TEST_F(RecordLinkInputsTest, TheEffectiveValueComesFromTheValueThePageOrTheRecordItself) {
    const std::string self = N(visits) + "_";
    // Property 3 is set to 1 in every case, so the html shrinks to one hidden input whose value is
    // the link the formatter settled on. "0_0" stands for no link.
    struct Case {
        const char* what;
        long field, recordId;
        std::string value, query, siblings, expected;
    };
    // The cases fix an order. A value given wins, even over the record itself. An empty value or
    // "0_0" is filled from the page parameter, so 12 is linked and not record 7, and the siblings'
    // form data likewise puts 44 before 7. Only without any of these does the field link its own
    // record, and record 0 cannot be linked. A malformed parameter ends in "0_0": there is no
    // falling back to record 7.
    const Case cases[] = {
        {"an empty value links the record itself", visitSelf, 7, "", "", "", self + "7"},
        {"record 0 never links itself", visitSelf, 0, "", "", "", "0_0"},
        {"a given value stays", visitSelf, 7, self + "3", "", "", self + "3"},
        {"the page parameter of the target form fills an empty value", visitSelf, 7, "0_0",
         "form_" + N(visits) + ".replyids=12", "", self + "12"},
        {"a hostile page parameter gives no value", visitSelf, 7, "", "form_" + N(visits) + ".replyids=1%20OR%201", "",
         "0_0"},
        {"the form data of the siblings fills it when the request has none", visitSelf, 7, "", "",
         "a=1&form_" + N(visits) + ".replyids=44&b=2", self + "44"},
        {"without completion the page parameter is not read", visitTag, 7, "", "form_" + N(tags) + ".replyids=3", "",
         "0_0"},
        {"a value that is no link value", visitTag, 0, "12_5; DROP", "", "", "0_0"},
        {"a record id beyond 32 bits", visitTag, 0, "12_99999999999", "", "", "0_0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Request request(c.query, {}, false);
        platform::Dictionary hidden;
        hidden.Set(platform::Variant(3L), platform::Variant(1L));
        std::array<std::string, 2> html;
        request.Render([&] {
            // Set within the page run and before the input is made, because the input reads it
            // while working out its value.
            request.page.SetFormDataForSiblings(c.siblings);
            html = request.Formatter().GetFormLinkInputByFieldId(c.field, c.recordId, "F", c.value, 0, false, "", false,
                                                                 hidden);
            return html[1];
        });
        EXPECT_EQ(html[0], "");
        EXPECT_EQ(html[1], "<input type=\"hidden\" name=\"F\" value=\"" + c.expected + "\" />");
    }
}

// The field links through the items query, yet the page parameter that completes it is named after
// the items form. The parameter carries a bare record id, and the input must turn it into a full
// link value: the id of Item 03 becomes the items form's id, an underscore and that id.
TEST_F(RecordLinkInputsTest, AQueryFieldCompletedFromThePageParametersIsHidden) {
    const std::string third = V(items, itemRecords[2]);
    struct Case {
        const char* what;
        std::string query, value;
        bool hidden;
        std::string selected;
    };
    const Case cases[] = {
        {"the page names an item: the field takes it and hides", "form_" + N(items) + ".replyids=" + N(itemRecords[2]),
         "", true, third},
        {"no parameter: the full list, nothing chosen", "", "", false, ""},
        {"a value of its own: the parameter is not read", "form_" + N(items) + ".replyids=" + N(itemRecords[2]),
         V(items, itemRecords[4]), false, V(items, itemRecords[4])},
        {"a hostile parameter names nothing", "form_" + N(items) + ".replyids=%27%20OR%201=1", "", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Request request(c.query, {}, false);
        std::array<std::string, 2> html;
        request.Render([&] {
            html = request.Formatter().GetFormLinkInputByFieldId(visitChosen, 0, "F", c.value, 0, false, "", false, {});
            return html[0] + html[1];
        });
        // A completed field leaves only its hidden input, so there are no options to count and the
        // checks below do not apply.
        if (c.hidden) {
            EXPECT_EQ(html[0], "");
            EXPECT_EQ(html[1], "<input type=\"hidden\" name=\"F\" value=\"" + c.selected + "\" />");
            continue;
        }
        // 65 items stay below the field's 100 options, so the full list is due. The prefix with
        // the items form's id leaves the blank option out of the count.
        EXPECT_EQ(Count(html[0], "<option value=\"" + N(items) + "_"), itemRecords.size());
        EXPECT_EQ(Count(html[0], "selected=\"selected\""), c.selected.empty() ? 0u : 1u);
        if (!c.selected.empty()) {
            EXPECT_THAT(html[0], HasSubstr("<option value=\"" + c.selected + "\" selected=\"selected\" >"));
        }
        EXPECT_FALSE(request.visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
    }
}

TEST_F(RecordLinkInputsTest, TheLevelsFollowTheChosenTownAndReadOnceEach) {
    // Town 005 lies in Region 1 of Country 1
    Request request("", {}, false);
    // Made before the render, as the reads counted at the end are those of the render. Only the
    // town is given: region and country are not in the request and have to be found from the
    // town's record.
    wq::test::StatementLog log(Admin());
    std::array<std::string, 2> html;
    request.Render([&] {
        html = request.Formatter().GetFormLinkInputByFieldId(visitTown, 0, "F", Town(5), 20, false, "", false, {});
        return html[0];
    });
    const std::string& out = html[0];
    EXPECT_THAT(out, HasSubstr("<option value=\"" + V(countries, countryRecords[0]) +
                               "\" selected=\"selected\">Country 1</option>"));
    // 5 mod 4 is 1, so the town is in Region 1, and regions 0 and 1 were linked to Country 1.
    // Region 2 belongs to Country 2 and must not be offered.
    EXPECT_THAT(out, HasSubstr("<option value=\"" + V(regions, regionRecords[1]) +
                               "\" selected=\"selected\">Region 1</option>"));
    EXPECT_THAT(out, Not(HasSubstr(">Region 2</option>"))) << "the regions of the other country";
    // the own level has 75 candidates: search mode with the one value
    EXPECT_THAT(out, HasSubstr("<option value=\"" + Town(5) + "\" selected=\"selected\" >Town 005</option>"));
    // The pattern with ">" and a space finds option texts only. The text box holds the name in an
    // attribute, and the prompt "Town" has no space behind it.
    EXPECT_EQ(Count(out, ">Town "), 1u);
    EXPECT_THAT(out, HasSubstr("value=\"Town 005\" class=\"formtextbox\" size=\"30\" onclick="));
    EXPECT_THAT(out, HasSubstr("_Check\" value=\"" + V(countries, countryRecords[0]) + "\" />"));
    // on each level's form the level values (one join for all levels), one count and one list, whatever the number
    // of options
    EXPECT_EQ(Reads(log, countries), 3u) << "the level values, the count and the list";
    EXPECT_EQ(Reads(log, regions), 3u) << "the level values, the count and the list";
    EXPECT_LE(Reads(log, towns), 3u) << "the level values, the count and the selected town";
    EXPECT_FALSE(request.visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
}

TEST_F(RecordLinkInputsTest, APostedChangeAboveClearsTheLevelsBelowAndTheOwnValue) {
    // The pair does not fit together on purpose: Country 2 holds regions 2 and 3, while Region 1
    // lies in Country 1.
    const std::string country = V(countries, countryRecords[1]), region = V(regions, regionRecords[1]);
    struct Case {
        const char* what;
        std::string form;
        std::vector<std::string> present, absent;
    };
    // UpdatedFilter names the input that was changed, and the values of all levels below it are
    // dropped although they were posted too. Without it the posted levels stand. In the last case
    // "Town 00" matches nine towns, but Region 1 holds only those with n mod 4 equal to 1, so
    // towns 001, 005 and 009 are listed and 002 is not.
    const Case cases[] = {
        {"the country changed: the region and the town are cleared, the town level is disabled",
         "F_Filter2=" + country + "&F_Filter1=" + region + "&F=" + Town(5) + "&UpdatedFilter=F_Filter2",
         {"<option value=\"" + country + "\" selected=\"selected\">Country 2</option>", ">Region 2</option>",
          "<select name=\"F\" id=\"wqFilterLevel"},
         {"selected=\"selected\">Region", ">Town 005</option>"}},
        {"the posted levels stand when nothing changed above",
         "F_Filter2=" + V(countries, countryRecords[0]) + "&F_Filter1=" + region + "&F=" + Town(5),
         {"selected=\"selected\">Region 1</option>", ">Town 005</option>"},
         {}},
        {"no script: a search in the own level lists the region's matching towns",
         "NoScript=1&F_Filter2=" + V(countries, countryRecords[0]) + "&F_Filter1=" + region +
             "&F_Search=Go&F_Criteria=Town%2000",
         {"<span> Made a change?</span> <input name=\"F_Filter1_Update\"", ">Town 001</option>", ">Town 005</option>",
          ">Town 009</option>", "<td>Find:</td>"},
         {">Town 002</option>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // NoScript belongs in the query string and the levels in the posted form, so the prefix is
        // cut off before posting. 11 is the length of "NoScript=1&" and has to change with it.
        const bool noScript = c.form.starts_with("NoScript=1&");
        Request request(noScript ? "NoScript=1" : "", noScript ? c.form.substr(11) : c.form, false);
        std::array<std::string, 2> html;
        request.Render([&] {
            // The sixth argument is true in the tests that post the levels and false in those that
            // give just a value. Town 005 is passed as the value in every case, so a cleared town
            // shows that the posted change overrides the value given.
            html = request.Formatter().GetFormLinkInputByFieldId(visitTown, 0, "F", Town(5), 20, true, "", false, {});
            return html[0];
        });
        for (const std::string& part : c.present) {
            EXPECT_THAT(html[0], HasSubstr(part));
        }
        for (const std::string& part : c.absent) {
            EXPECT_THAT(html[0], Not(HasSubstr(part)));
        }
        EXPECT_FALSE(request.visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
    }
}

TEST_F(RecordLinkInputsTest, AnAutoCompletedLevelTakesItsOneRecordAndClearsTheValuesBelow) {
    const std::string country3 = V(countries, countryRecords[2]), region4 = V(regions, regionRecords[4]);
    // Country 3 was chosen: its one region is taken, and the town given (of another region) is void
    Request request("", "F_Filter2=" + country3 + "&F_Filter1=" + V(regions, regionRecords[1]), false);
    std::array<std::string, 2> html;
    request.Render([&] {
        html = request.Formatter().GetFormLinkInputByFieldId(visitAuto, 0, "F", Town(5), 20, true, "", false, {});
        return html[0];
    });
    EXPECT_THAT(html[0], HasSubstr("<option value=\"" + region4 + "\" selected=\"selected\">Region 4</option>"));
    EXPECT_THAT(html[0], HasSubstr(">Hamlet 1</option>"));
    EXPECT_THAT(html[0], HasSubstr(">Hamlet 2</option>"));
    EXPECT_THAT(html[0], Not(HasSubstr("Town 005")));
    // Options of the own level are written with a space before the closing ">", those of the
    // filter levels without one. The pattern needs that space, or it could not match a selected
    // hamlet and the check would pass without testing anything.
    EXPECT_THAT(html[0], Not(HasSubstr("selected=\"selected\" >Hamlet"))) << "two towns: none is taken";
    EXPECT_FALSE(request.visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
}

TEST_F(RecordLinkInputsTest, LevelsWithMoreRecordsThanOptionsSearchWithoutScript) {
    const std::string country1 = V(countries, countryRecords[0]), country2 = V(countries, countryRecords[1]);
    const std::string region1 = V(regions, regionRecords[1]);
    struct Case {
        const char* what;
        std::string query, form;
        std::vector<std::string> present, absent;
    };
    // The field allows one option, while there are three countries, two regions in Country 1 and
    // 75 towns in Region 1, so every level has to search. In the second case the criterion "2"
    // matches Country 2 alone. It is listed but not selected, so the country counts as empty and
    // region and town lose their posted values.
    const Case cases[] = {
        {"the chosen levels show their one record with Select, Find and Go",
         "NoScript=1",
         "F_Filter2=" + country1 + "&F_Filter1=" + region1 + "&F=" + Town(5),
         {"<td>Selected:</td><td><select name=\"F_Filter2\" id=\"F_Filter2\" class=\"formddl\"><option "
          "value=\"\">any country</option><option value=\"" +
              country1 +
              "\" selected=\"selected\">Country 1</option></select></td><td><input type=\"submit\" "
              "value=\"Select\" onclick=\"SearchFormLink(this, " +
              N(visitPlace) + ", false, false, 1);\"",
          "selected=\"selected\">Region 1</option>",
          "<input type=\"hidden\" name=\"F\" id=\"F\" value=\"" + Town(5) +
              "\" /><td>Selected:</td><td><input type=\"text\" readonly=\"readonly\" value=\"Town 005\"",
          "name=\"F_Filter2_Criteria\" id=\"F_Filter2_Criteria\""},
         {"<span> Made a change?"}},
        {"a search in the top level lists its matches, clears its value and disables the levels below",
         "NoScript=1",
         "F_Filter2=" + country1 + "&F_Filter1=" + region1 + "&F=" + Town(5) +
             "&F_Filter2_Search=Go&F_Filter2_Criteria=2",
         {"<option value=\"" + country2 + "\" >Country 2</option>",
          "value=\"2\" size=\"30\" name=\"F_Filter2_Criteria\"", "<select name=\"F_Filter1\" id=\"wqFilterLevel"},
         {">Country 1</option>", ">Region 1</option>", "Town 005"}},
        {"with script the levels' drop-downs wait hidden behind their text boxes",
         "",
         "F_Filter2=" + country1 + "&F_Filter1=" + region1 + "&F=" + Town(5),
         {"class=\"formddl\" style=\"display: none;\" onchange=\"UpdateQueryFilter(",
          "value=\"Country 1\" class=\"formtextbox\" size=\"30\" onclick=\"this.form.F_Filter2_Search.click();\""},
         {"<td>Find:</td>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Request request(c.query, c.form, false);
        std::array<std::string, 2> html;
        request.Render([&] {
            html = request.Formatter().GetFormLinkInputByFieldId(visitPlace, 0, "F", Town(5), 20, true, "", false, {});
            return html[0];
        });
        for (const std::string& part : c.present) {
            EXPECT_THAT(html[0], HasSubstr(part));
        }
        for (const std::string& part : c.absent) {
            EXPECT_THAT(html[0], Not(HasSubstr(part)));
        }
        EXPECT_FALSE(request.visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
    }
}

TEST_F(RecordLinkInputsTest, HostileRequestValuesReachTheHtmlOnlyEncoded) {
    for (const std::string& hostile : wq::test::HostileValues()) {
        SCOPED_TRACE(hostile);
        // Encoded so that characters such as "&" and "=" stay inside the one value instead of
        // splitting the query string into further parameters.
        const std::string encoded = Common::UrlEncode(hostile);
        // Each entry puts the value in another place the inputs read: the own criterion, a level's
        // criterion, the page parameter, the name of the changed level, the name of a Remove
        // button and the levels' values.
        for (const std::string& query :
             {"NoScript=1&F_Search=Go&F_Criteria=" + encoded, "F_Filter2_Search=Go&F_Filter2_Criteria=" + encoded,
              "form_" + N(tags) + ".replyids=" + encoded, "UpdatedFilter=" + encoded,
              "NoScript=1&F_Remove_" + encoded + "=Remove", "F_Filter2=" + encoded + "&F_Filter1=" + encoded}) {
            SCOPED_TRACE(query);
            // the last case posts its values as the levels' form
            const bool posted = query.starts_with("F_Filter2=");
            Request request(posted ? "" : query, posted ? query : "", false);
            std::string html;
            request.Render([&] {
                // The three fields cover a short list from a form, a search behind filter levels
                // and a list from a query. The hostile text is also passed as the value itself, so
                // it reaches the inputs both directly and through the request.
                for (const long field : {visitTag, visitTown, visitPick}) {
                    html += request.Formatter().GetFormLinkInputByFieldId(field, 0, "F", hostile, 20, posted, "", true,
                                                                          {})[0];
                    html += request.Formatter().GetRecordLinkInput(request.Field(field), "F", hostile, "", false);
                }
                return html;
            });
            // A lone "<" occurs in any html, and text without "<" may rightly come back unchanged,
            // so neither can be looked for. For those strings the test only asks that the visit is
            // still running.
            if (hostile.size() > 1 && hostile.find('<') != std::string::npos) {
                EXPECT_THAT(html, Not(HasSubstr(hostile)));
            }
            EXPECT_FALSE(request.visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
        }
    }
}

} // namespace
} // namespace wq::page::test

namespace wq::page::test {
namespace {

TEST_F(RecordLinkInputsTest, AQueryByExampleRecordLinkCriterionNarrowsTheRecordsThroughFindAndGo) {
    // The name of the criterion's input, built from the id of the query field. The names of its
    // search button and its criterion box are made from it by adding _Search and _Criteria.
    const std::string name = "Field_" + N(queryFields.at("Category"));
    const std::string action = "QbEAction=querytemplate" + N(query);
    const std::string pans = V(categories, categoryRecords[1]);
    {
        // The products page's instance is driven by the query's query-by-example form, whose text places the
        // category criterion; the category field offers one option at most, so its input is a search.
        auto visit = QueryVisit();
        // The option limit, the text and the instance row are saved in the site, and nothing in
        // this test puts them back. A test added after it that uses the products page has to
        // reckon with them.
        auto field = Forms(*visit)->GetField2(productCategory);
        field->MaxOptions(1);
        field->Update();
        auto text = visit->Features()->Texts()->GetOrCreateTextByFeatureId2(query, 2, "", "View Page", "", 12);
        ASSERT_EQ(text->UpdateCurrentText2(
                      "<p><#Embed.17." + N(queryFields.at("Category")) + "/ddl#></p><#Embed.18.0/Find#>", 0),
                  "Updated");
        Admin().Exec(
            "UPDATE " + Db() +
            ".formtemplateinstance SET view = 'csv', cachettl = 0, searchview = -4 WHERE formtemplateinstanceid = " +
            N(instance));
        ASSERT_FALSE(visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
    }
    // Renders the embedded instance inside a page run with a fresh EmbedParam, so the three
    // requests differ only in what they post.
    const auto render = [&](Request& request) {
        return request.Render([&] {
            EmbedParam param;
            return request.Formatter().FormatWithStandardFormatter(0, "<#Embed.12." + N(instance) + "#>", param);
        });
    };

    // Without script the page first shows the form with the criterion's Find box and Go button.
    Request first("NoScript=1", {}, false);
    const std::string form = render(first);
    EXPECT_THAT(form, HasSubstr("name=\"" + name + "_Criteria\""));
    EXPECT_THAT(form, HasSubstr("id=\"" + name + "_Search\""));
    // Kettle is a product of the category chosen at the end. Its absence here and after Go shows
    // that no records are listed before a category is posted, and its presence in the last view
    // shows that the name would have been seen.
    EXPECT_THAT(form, Not(HasSubstr("Kettle")));

    // Go posts the form back: the form comes again, listing the matching categories.
    Request go("NoScript=1", action + "&" + name + "_Search=Go&" + name + "_Criteria=Pan", false);
    const std::string found = render(go);
    // The match is listed without being selected, so the search alone sets no criterion. The next
    // request has to post the category's link value.
    EXPECT_THAT(found, HasSubstr("<option value=\"" + pans + "\" >Pans</option>"));
    EXPECT_THAT(found, Not(HasSubstr(">Tools</option>")));
    EXPECT_THAT(found, Not(HasSubstr("Kettle")));

    // Find posts the chosen category: the view shows its products only.
    Request post("NoScript=1", action + "&" + name + "=" + pans, false);
    const std::string view = render(post);
    EXPECT_THAT(view, HasSubstr("Wok"));
    EXPECT_THAT(view, HasSubstr("Kettle"));
    EXPECT_THAT(view, Not(HasSubstr("Spade")));
    EXPECT_FALSE(post.visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::page::test
