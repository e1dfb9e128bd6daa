#!/usr/bin/python3
"""A list view of a form's records in the browser: it pages on, opens a record's detail and downloads the CSV.

The installation set-up runs into a temporary root (as for logon_test.py), the fixture program (view_fixture) makes
on its root site, through the managers, a form with a text, a currency and a date field and 45 records (one title
holding a comma, a double quote and a line break, one markup), a query whose title column links to a detail page,
a list view with the title role and three text pages placing the query: the list (20 a page, the pager above and
below), the detail (the query's custom view, one record) and the CSV view. wqhost serves them and headless Chromium
opens the list page (20 titles in name order, markup shown as text, the pager; screenshot 1-list.png), follows the
pager to page 2 (records 21-40; 2-page-2.png), follows a title to its detail (that record alone; 3-detail.png) and
downloads the CSV from the page, whose bytes must be those the fixture's values give. On the search page (a second
instance of the query behind a search view's simple form) it types "heron", which three titles hold, and submits: the
page shows those three titles and the searched-for header (4-search.png). On the query-by-example page it types "_" into the title criterion:
no title holds an underscore, so no record shows and the empty-result text does (4b-criterion-underscore.png); then
"heron" shows its three titles under "Records 1 - 3 of 3." (the list page's header reads "Records 1 - 20 of 45.").
Then it opens the events page of a calendar view (January 2026, an
event across the month's end, one at 14:05) and follows its next link to February (5-calendar.png). No page may
report a script error. Last, after one stored answer, 100 requests of the list page open no database connection.

Exit status 0 passed, 1 failed, 77 skipped (no chromium, chromium-driver or selenium).

Usage: view_test.py --setup PATH --host PATH --fixture PATH [--screenshots DIR] [--keep]
"""

import argparse
import base64
import http.client
import re
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

sys.dont_write_bytecode = True
import browser  # noqa: E402
import logon_test as harness  # noqa: E402

from logon_test import Failure, check  # noqa: E402

RECORDS = 45
PAGE_SIZE = 20


def record_values(count):
    """The records' values as the fixture saves them (ViewRecordValues): title, price, date."""
    width = len(str(count))
    month_days = (31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31)
    records = []
    for n in range(1, count + 1):
        day, month = (n - 1) % 365, 0
        while day >= month_days[month]:
            day -= month_days[month]
            month += 1
        title = "Item " + str(n).zfill(width)
        if n == 7:
            title += ', the "quoted" one\nand its second line'
        elif n == 12:
            title += " <b>bold</b>"
        elif n % 20 == 5:
            title += " heron"
        records.append((title, "%d.%02d" % (n * 125 // 100, n * 125 % 100),
                        "2026-%02d-%02d 00:00:00" % (month + 1, day + 1)))
    return records


def csv_cell(text):
    """A cell as RFC 4180 writes it: quoted, with its quotes doubled, when it holds a comma, a quote, CR or LF."""
    if any(c in text for c in ',"\r\n'):
        return '"' + text.replace('"', '""') + '"'
    return text


def expected_csv(records):
    """The CSV view's bytes: a line of cells a record, in title order, each ended by CRLF, then an empty line."""
    lines = [",".join(csv_cell(cell) for cell in record) for record in sorted(records, key=lambda r: r[0])]
    return ("".join(line + "\r\n" for line in lines) + "\r\n").encode("utf-8")


def run_fixture(program, root, site_id):
    result = subprocess.run([program, site_id, str(RECORDS)], env=harness.program_environment(root),
                            capture_output=True, text=True, timeout=240)
    errors = ""
    folder = os.path.join(root, "errors")
    if os.path.isdir(folder):
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), errors="replace") as f:
                errors += f.read()
    check(result.returncode == 0, "view_fixture ended with " + str(result.returncode) + ":\n" + result.stdout +
          result.stderr + errors)
    made = {"RECORD": []}
    for line in result.stdout.splitlines():
        name, _, rest = line.partition(" ")
        if name == "RECORD":
            made["RECORD"].append(rest)
        else:
            made[name] = rest.split(" ")
    for name in ("FORM", "QUERY", "LIST", "DETAIL", "CSV", "SEARCH", "QBE", "CALENDAR"):
        check(name in made, "the fixture printed no " + name + ":\n" + result.stdout)
    check(len(made["RECORD"]) == RECORDS, "the fixture made " + str(len(made["RECORD"])) + " records")
    return made


def shown_titles(session):
    """The record titles the list view shows, in their order (their links' texts)."""
    return [a.text for a in session.find("div.products a") if a.text.startswith("Item ")]


def browse(session, port, made, records):
    driver = session.driver
    query, instance = made["QUERY"][0], made["LIST"][1]
    titles = [record[0] for record in sorted(records, key=lambda r: r[0])]
    start_key = "startpointt" + query + "i" + instance

    # The list page: the first 20 titles in name order, each a link, markup shown as text; header and pager.
    driver.get(session.base.rstrip("/") + made["LIST"][0])
    session.wait(lambda d: shown_titles(session), "no titles on the list page")
    shown = shown_titles(session)
    # (a title's line break is shown as one)
    check(shown == titles[:PAGE_SIZE],
          "the list page shows " + repr(shown) + ", not the first " + str(PAGE_SIZE) + " titles")
    check(not session.find("div.products b"), "a title's markup became an element")
    check(session.find("div.products .basefont, div.products [class^=basefont]"), "no base-font block")
    pager = [a for a in session.find("div.products a") if start_key + "=" in (a.get_attribute("href") or "")]
    check(pager, "no pager link of " + start_key)
    check(records_header(session) == "Records 1 - 20 of " + str(RECORDS) + ".",
          "the records header reads " + repr(records_header(session)))
    session.screenshot("1-list.png")
    session.collect_errors("the list page")

    # Page 2 through the pager: records 21-40.
    next_links = [a for a in pager if (start_key + "=" + str(PAGE_SIZE)) in urllib.parse.unquote(
        a.get_attribute("href")) and not (start_key + "=" + str(PAGE_SIZE) + "0") in a.get_attribute("href")]
    check(next_links, "no pager link to the start point " + str(PAGE_SIZE) + ": " +
          ", ".join(a.get_attribute("href") for a in pager))
    next_links[0].click()
    session.wait(lambda d: shown_titles(session) and shown_titles(session)[0] == titles[PAGE_SIZE],
                 "page 2 does not start with " + titles[PAGE_SIZE])
    shown = shown_titles(session)
    check(shown == titles[PAGE_SIZE:2 * PAGE_SIZE], "page 2 shows " + repr(shown))
    check(records_header(session) == "Records 21 - 40 of " + str(RECORDS) + ".",
          "the records header of page 2 reads " + repr(records_header(session)))
    session.screenshot("2-page-2.png")
    session.collect_errors("page 2")

    # A title's link opens its record's detail: that record alone.
    chosen = titles[PAGE_SIZE + 4]
    link = [a for a in session.find("div.products a") if a.text == chosen][0]
    link.click()
    session.wait(lambda d: session.find("div.product h2"), "no record on the detail page after " + chosen)
    details = session.find("div.product")
    check(len(details) == 1, "the detail page shows " + str(len(details)) + " records")
    check(session.find("div.product h2")[0].text == chosen,
          "the detail page shows " + session.find("div.product h2")[0].text + ", not " + chosen)
    session.screenshot("3-detail.png")
    session.collect_errors("the detail page")

    # The CSV download, fetched by the page's own script: its bytes and its type.
    url = made["CSV"][0] + "?download=true"
    answer = driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "fetch(arguments[0]).then(r => r.arrayBuffer().then(b => {"
        "  let s = ''; new Uint8Array(b).forEach(c => s += String.fromCharCode(c));"
        "  done([r.status, r.headers.get('content-type'), r.headers.get('content-disposition'), btoa(s)]);"
        "})).catch(e => done([0, String(e), '', '']));", url)
    status, kind, disposition, body = answer
    check(status == 200, "the CSV download answered " + str(status) + " " + str(kind))
    check(kind == "text/csv; charset=utf-8", "the CSV download's type is " + str(kind))
    check(disposition and "csvexport.csv" in disposition, "the CSV download's disposition is " + str(disposition))
    got, want = base64.b64decode(body), expected_csv(records)
    check(got == want, "the CSV download differs:\n--- got\n" + repr(got[:2000]) + "\n--- expected\n" +
          repr(want[:2000]))
    session.collect_errors("the CSV download")
    search(session, made, titles)
    search_by_example(session, made, titles)
    browse_calendar(session, made)
    check(not session.errors, "script errors:\n" + "\n".join(session.errors))


def records_header(session):
    """The text of the line above the records saying which of them are shown ("" when there is none)."""
    header = session.find("div.products p[class^=RecordsHeader]")
    return header[0].text if header else ""


def search_by_example(session, made, titles):
    """The query-by-example page: an underscore typed into the title criterion is an underscore, which no title holds
    (the empty-result text, no records), and "heron" finds the three titles holding it under the records header."""
    from selenium.webdriver.common.by import By

    driver = session.driver
    path, _, column = made["QBE"]

    def post(typed):
        driver.get(session.base.rstrip("/") + path)
        session.wait(lambda d: session.find("input[name=Field_" + column + "]"), "no title criterion on " + path)
        box = session.find("input[name=Field_" + column + "]")[0]
        box.send_keys(typed)
        box.find_element(By.XPATH, "ancestor::form//input[@type='submit']").click()
        session.wait(lambda d: session.find("div.products p[class^=NoResultsPhrase], div.products "
                                            "p[class^=RecordsHeader]"), "no answer to the criterion " + repr(typed))

    post("_")
    check(not shown_titles(session), "the criterion _ shows " + repr(shown_titles(session)))
    empty = session.find("div.products p[class^=NoResultsPhrase]")
    check(empty and empty[0].text == "No records match.", "no empty-result text for the criterion _")
    session.screenshot("4b-criterion-underscore.png")
    session.collect_errors("the criterion _")
    post("heron")
    wanted = [title for title in titles if title.endswith(" heron")]
    check(shown_titles(session) == wanted, "the criterion heron shows " + repr(shown_titles(session)))
    check(records_header(session) == "Records 1 - 3 of 3.", "the records header reads " + repr(records_header(session)))
    session.collect_errors("the criterion heron")


def search(session, made, titles):
    """The search page: the form without results, then a word three titles hold typed and submitted."""
    from selenium.webdriver.common.by import By

    driver = session.driver
    driver.get(session.base.rstrip("/") + made["SEARCH"][0])
    session.wait(lambda d: session.find("input[name=searchstring]"), "no search box on the search page")
    check(not shown_titles(session), "the search page shows records before a search: " + repr(shown_titles(session)))
    session.collect_errors("the search page")
    box = session.find("input[name=searchstring]")[0]
    box.send_keys("heron")
    box.find_element(By.XPATH, "ancestor::form//input[@type='submit']").click()
    wanted = [title for title in titles if title.endswith(" heron")]
    session.wait(lambda d: shown_titles(session) == wanted, "the search for heron does not show " + repr(wanted))
    header = session.find("[class^=SearchedForText]")
    check(header and header[0].text == "heron", "no searched-for header of heron")
    session.screenshot("4-search.png")
    session.collect_errors("the search")


def calendar_cells(session, name):
    """The day labels of the calendar cells that show the event."""
    return [cell.find_element("css selector", "div.CellLabel").text
            for cell in session.find("div.products table[class^=CalendarGrid] td[class$=Content]")
            if name in cell.text]


def browse_calendar(session, made):
    """The events page: January 2026, Monday first, the fair in its cells up to the grid's last day, the talk at
    14:05; its next link shows February with the fair from 30 January to 2 February (5-calendar.png)."""
    driver = session.driver
    driver.get(session.base.rstrip("/") + made["CALENDAR"][0])
    session.wait(lambda d: session.find("div.products td.Date"), "no calendar on the events page")
    check(session.find("div.products td.Date")[0].text == "January 2026",
          "the calendar shows " + session.find("div.products td.Date")[0].text)
    headings = [th.text for th in session.find("div.products table[class^=CalendarGrid] th")]
    check(len(headings) == 7 and headings[0].startswith("Mon"), "the calendar's headings are " + repr(headings))
    check(calendar_cells(session, "Winter fair") == ["30", "31", "1"],
          "the fair shows in the cells " + repr(calendar_cells(session, "Winter fair")))
    talk = [cell.text for cell in session.find("div.products td[class$=Content]") if "Talk" in cell.text]
    check(len(talk) == 1 and "14" in talk[0] and "05" in talk[0], "the talk shows as " + repr(talk))
    session.collect_errors("the events page")
    links = session.find("div.products td.Next a")
    check(links, "no next link on the events page")
    links[0].click()
    session.wait(lambda d: session.find("div.products td.Date") and
                 session.find("div.products td.Date")[0].text == "February 2026", "the next link shows no February")
    check(calendar_cells(session, "Winter fair") == ["30", "31", "1", "2"],
          "in February the fair shows in the cells " + repr(calendar_cells(session, "Winter fair")))
    check(session.find("div.products td.Previous a"), "no previous link in February")
    session.screenshot("5-calendar.png")
    session.collect_errors("the next month")


def get_with_cookies(port, path, cookies):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    try:
        connection.request("GET", path, headers={"Host": "localhost:" + str(port), "Cookie": cookies})
        response = connection.getresponse()
        return response.status, response.read()
    finally:
        connection.close()


def first_difference(expected, actual):
    at = next((i for i, (a, b) in enumerate(zip(expected, actual)) if a != b), min(len(expected), len(actual)))
    return (repr(expected[max(0, at - 60):at + 60]) + " became " + repr(actual[max(0, at - 60):at + 60]))


# The closing comment of a rendered page, which carries the time of its rendering to the second.
CREATED = re.compile(rb"<!-- Created: [^;]*;")


def without_time(body):
    return CREATED.sub(b"<!-- Created: ;", body)


def cached_requests_open_no_connection(session, database, port, made):
    """After one stored answer, 100 requests of the list page by the browser's visitor answer the same page (the
    same bytes but for the time of the rendering in its closing comment: a page rendered anew from the query cache
    answers alike) and open no database connection: the server's general log of those requests holds no connection and no statement
    but the page hits and access-log rows the host records (on its writers' own connections, in their transactions;
    the access log writes its rows a moment after their answers, so those of the requests before may fall in)."""
    cookies = "; ".join(c["name"] + "=" + c["value"] for c in session.driver.get_cookies())
    path = made["LIST"][0]
    status, first = get_with_cookies(port, path, cookies)
    check(status == 200 and b"Item 01" in first, "the list page answered " + str(status))
    # The stored answer is the first one that a repeat answers alike: a rendering that wrote (the visitor's first
    # request after the browser's steps may) is not kept, and each rendering carries its own time.
    for _ in range(5):
        status, again = get_with_cookies(port, path, cookies)
        if status == 200 and without_time(again) == without_time(first):
            break
        first = again
    check(status == 200 and b"Item 01" in first, "the list page answered " + str(status))
    database.query("SET GLOBAL general_log = 0; SET GLOBAL log_output = 'TABLE'; TRUNCATE mysql.general_log; "
                   "SET GLOBAL general_log = 1")
    try:
        for _ in range(100):
            status, body = get_with_cookies(port, path, cookies)
            check(status == 200 and without_time(body) == without_time(first),
                  "a repeated request of the list page answered other bytes: " + first_difference(first, body))
    finally:
        commands = database.query(
            "SET GLOBAL general_log = 0; SELECT command_type, CAST(argument AS CHAR) FROM mysql.general_log WHERE "
            "thread_id <> CONNECTION_ID() ORDER BY event_time")
    hits = re.compile(r"^(START TRANSACTION|COMMIT|INSERT INTO wq_[0-9]+\.pagehit_[0-9_]+ .*|"
                      r"INSERT INTO wq_logs\.wq_[0-9]+ \(ClientHost, .*)$", re.S)
    other = [" ".join(row) for row in commands if row[0] == "Connect" or
             (row[0] in ("Query", "Execute") and not hits.match(row[1] if len(row) > 1 else ""))]
    check(not other, "100 requests of the stored list page sent:\n" + "\n".join(other[:20]))


def run_browser_test(description, prefix, fixture, run_fixture, steps):
    """Runs one browser test on a fresh installation: the set-up into a temporary root, the fixture program on its
    root site (run_fixture gives what it made), wqhost and headless Chromium, then steps(session, database, port,
    made). Returns the exit status; the root, its databases and the browser are cleaned up whatever happens."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--setup", required=True, help="the wqsetup program")
    parser.add_argument("--host", required=True, help="the wqhost program")
    parser.add_argument("--fixture", required=True, help="the " + fixture + " program")
    parser.add_argument("--screenshots", default=os.path.join(os.getcwd(), "browser"), help="folder of the screenshots")
    parser.add_argument("--keep", action="store_true", help="keep the temporary root (its databases are dropped)")
    args = parser.parse_args()

    missing = browser.missing_tools("mariadb")
    if missing:
        print("skipped: missing " + ", ".join(missing) + " (./wq installs chromium, chromium-driver, python3-selenium)")
        return browser.SKIPPED
    connection_string = harness.base_connection_string()
    if not connection_string:
        print("WQ_TEST_CONN_STR is not set (run through ./wq test)")
        return 1
    os.makedirs(args.screenshots, exist_ok=True)

    work = tempfile.mkdtemp(prefix=prefix)
    root = os.path.join(work, "installation")
    os.makedirs(root)
    database = harness.Database(connection_string, work)
    host = None
    driver = None
    try:
        database.drop_installation()
        port = harness.free_port()
        harness.write_registry(root, connection_string, port)
        harness.run_setup(args.setup, root, connection_string)
        site_id = database.query("SELECT siteid FROM wq_wendquill.site WHERE parentsiteid = 0")[0][0]
        made = run_fixture(args.fixture, root, site_id)
        host = harness.Host(args.host, root, port)
        host.wait_until_listening()
        driver = browser.start(os.path.join(work, "profile"), args.screenshots)
        session = harness.Session(driver, port, args.screenshots)
        steps(session, database, port, made)
        print("passed")
        return 0
    except Failure as failure:
        print("FAILED: " + str(failure))
        if host:
            print("--- wqhost:\n" + host.output())
        return 1
    finally:
        try:
            if driver:
                driver.quit()
        finally:
            try:
                if host:
                    status = host.stop()
                    print("wqhost (pid " + str(host.process.pid) + ") stopped with status " + str(status))
            finally:
                try:
                    database.drop_installation()
                finally:
                    if args.keep:
                        print("kept " + work)
                    else:
                        shutil.rmtree(work, ignore_errors=True)


def main():
    def steps(session, database, port, made):
        browse(session, port, made, record_values(RECORDS))
        cached_requests_open_no_connection(session, database, port, made)

    return run_browser_test(__doc__.splitlines()[0], "wq-view-", "view_fixture", run_fixture, steps)


if __name__ == "__main__":
    sys.exit(main())
