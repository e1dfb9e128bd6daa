#!/usr/bin/python3
"""A page whose placed list view loads its records by Ajax shows them in the browser.

The installation set-up runs into a temporary root (as for logon_test.py), the fixture program (ajax_fixture) makes
on its root site, through the managers, the form of 25 records, its query and list view of view_test.py, and a text
page placing the query with Ajax on and its first records fetched by the client. wqhost serves it and headless
Chromium opens the page: the page itself carries no record; once it has loaded, the listener posts its request
document to the site's Ajax address and puts the answer in place, so the first 20 titles in name order appear inside
the listener's element (screenshot ajax-1-list.png). No page may report a script error.

Exit status 0 passed, 1 failed, 77 skipped (no chromium, chromium-driver or selenium).

Usage: ajax_test.py --setup PATH --host PATH --fixture PATH [--screenshots DIR] [--keep]
"""

import http.client
import os
import subprocess
import sys

sys.dont_write_bytecode = True
import browser  # noqa: E402
import logon_test as harness  # noqa: E402
import view_test  # noqa: E402

from logon_test import check  # noqa: E402

RECORDS = 25
PAGE_SIZE = 20


def run_fixture(program, root, site_id):
    result = subprocess.run([program, site_id], env=harness.program_environment(root), capture_output=True,
                            text=True, timeout=240)
    check(result.returncode == 0, "ajax_fixture ended with " + str(result.returncode) + ":\n" + result.stdout +
          result.stderr)
    made = {}
    for line in result.stdout.splitlines():
        name, _, rest = line.partition(" ")
        made[name] = rest.split(" ")
    check("AJAX" in made, "the fixture printed no AJAX:\n" + result.stdout)
    return made


def raw_page(port, path):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    try:
        connection.request("GET", path, headers={"Host": "localhost:" + str(port)})
        response = connection.getresponse()
        return response.status, response.read().decode("utf-8", "replace")
    finally:
        connection.close()


def browse(session, port, made):
    driver = session.driver
    path = made["AJAX"][0]
    titles = [record[0] for record in sorted(view_test.record_values(RECORDS), key=lambda r: r[0])]

    status, html = raw_page(port, path)
    check(status == 200, "the Ajax page answered " + str(status))
    check("Item 01" not in html, "the page itself carries its records")
    check("new wqAjaxListener(" in html, "the page writes no listener")

    driver.get(session.base.rstrip("/") + path)
    session.wait(lambda d: view_test.shown_titles(session), "no titles came by Ajax")
    shown = view_test.shown_titles(session)
    check(shown == titles[:PAGE_SIZE],
          "the Ajax page shows " + repr(shown) + ", not the first " + str(PAGE_SIZE) + " titles")
    inside = driver.execute_script(
        "var el = document.querySelector('[id^=wqAjax]');"
        "return el ? el.querySelectorAll('a').length : -1;")
    check(inside >= PAGE_SIZE, "the titles are not inside the listener's element (" + str(inside) + " links)")
    session.screenshot("ajax-1-list.png")
    session.collect_errors("the Ajax page")
    check(not session.errors, "script errors:\n" + "\n".join(session.errors))


def main():
    return view_test.run_browser_test(__doc__.splitlines()[0], "wq-ajax-", "ajax_fixture", run_fixture,
                                      lambda session, database, port, made: browse(session, port, made))


if __name__ == "__main__":
    sys.exit(main())
