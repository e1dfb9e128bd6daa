// The events page of a calendar view, made on a site through the managers a user's pages go through: the form
// "Events" with the fields Name (text), Starts and Ends (dates with their times), three events in January 2026
// (one from the 30th into February, one at 14:05, one at 23:30), the query "Events query" over them, a calendar
// view feature (component 2300) with the name, start and finish roles, its previous and next links and a default
// month of January 2026, and a text page placing the query in that view.
#pragma once

#include "tests/browser/ViewPages.h"

#include "core/features/Feature.h"

namespace wq::test::view {

struct CalendarPages {
    long form = 0, nameField = 0, startField = 0, finishField = 0;
    long query = 0, nameColumn = 0, startColumn = 0, finishColumn = 0;
    long calendarView = 0, page = 0, instance = 0;
};

inline CalendarPages MakeCalendarPages(Visit& visit) {
    using namespace detail;
    CalendarPages pages;
    auto features = visit.Features();
    pages.form = features->InsertFeature2(FormComponent, "Events", 0, 0, false);
    Require(visit, pages.form > 0, "the events form");
    pages.nameField = AddField(visit, pages.form, "text", "Name");
    pages.startField = AddField(visit, pages.form, "date", "Starts");
    pages.finishField = AddField(visit, pages.form, "date", "Ends");
    const struct {
        const char *name, *start, *finish;
    } events[] = {{"Winter fair", "2026-01-30 10:00:00", "2026-02-02 18:00:00"},
                  {"Talk", "2026-01-14 14:05:00", "2026-01-14 15:00:00"},
                  {"Late show", "2026-01-20 23:30:00", ""}};
    for (const auto& event : events) {
        std::vector<std::pair<long, std::string>> values = {{pages.nameField, event.name},
                                                            {pages.startField, event.start}};
        if (*event.finish) {
            values.emplace_back(pages.finishField, event.finish);
        }
        AddRecord(visit, pages.form, values);
    }

    pages.query = features->InsertFeature2(FormTemplateComponent, "Events query", 0, 0, false);
    Require(visit, pages.query > 0, "the events query");
    auto group = features->FormTemplates()->GetFormTemplate(pages.query)->CreateTableGroup();
    group->Sequence(1);
    group->Update();
    const long table = group->CreateTable(QuerySrcTableTypeForm, pages.form, 1);
    Require(visit, table > 0, "the events query's table");
    pages.nameColumn = AddColumn(visit, pages.query, group->GroupId(), table, pages.nameField, "Name", 1, {});
    pages.startColumn = AddColumn(visit, pages.query, group->GroupId(), table, pages.startField, "Starts", 2, {});
    pages.finishColumn = AddColumn(visit, pages.query, group->GroupId(), table, pages.finishField, "Ends", 3, {});

    pages.calendarView = features->InsertFeature2(2300, "Events calendar", 0, 0, false);
    Require(visit, pages.calendarView > 0, "the calendar view");
    Exec(visit, "UPDATE formtemplateview SET formtemplatefeatureid = " + N(pages.query) +
                    " WHERE formtemplateviewfeatureid = " + N(pages.calendarView) + ";");
    for (const auto& [role, column] : {std::pair{FormTemplateViewEventNameField, pages.nameColumn},
                                       std::pair{FormTemplateViewStartDateField, pages.startColumn},
                                       std::pair{FormTemplateViewFinishDateField, pages.finishColumn}}) {
        Exec(visit, "INSERT INTO formtemplateviewfield(formtemplateviewfeatureid, formtemplateviewfieldtype, "
                    "formtemplatefieldid) VALUES(" +
                        N(pages.calendarView) + ", " + N(role) + ", " + N(column) + ");");
    }
    {
        auto view = features->GetFeature(pages.calendarView);
        for (const auto& [name, value] : {std::pair{"NavType", "1"}, std::pair{"PreviousLink", "< Previous"},
                                          std::pair{"NextLink", "Next >"}, std::pair{"ShowStartTimes", "True"},
                                          std::pair{"FirstDayOfWeek", "2"}, std::pair{"DefaultDate", "2026-01-15"}}) {
            view->SetSetting(name, "text", platform::Variant(std::string(value)));
        }
        view->UpdateSettings();
        view->ShutDown();
    }

    pages.page = features->InsertFeature2(SecurePageComponent, "Events", 0, 0, false);
    Require(visit, pages.page > 0, "the events page");
    pages.instance = PlaceQuery(visit, pages.page, pages.query,
                                "view = '" + N(pages.calendarView) +
                                    "', pagesize = 0, cachettl = 0, ajaxinitialrecords = -1, initialrecordstype = 0");
    return pages;
}

} // namespace wq::test::view
