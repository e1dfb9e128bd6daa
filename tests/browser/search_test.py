#!/usr/bin/python3
"""A word typed into the satellite search box gives the search page's results, pager and advanced form.

The installation set-up runs into a temporary root (as for logon_test.py), the fixture program (search_fixture)
makes on its root site the search page "Find" (two results a page), a satellite box sending to it, the page
"Welcome" holding the box and five pages "Heron 1" to "Heron 5". wqhost serves the site and headless Chromium types
"heron" into the box of "Welcome": the search page shows the header with the phrase and the range "1 - 2 of 5",
two results and the pager (search-1-results.png); the pager's "2" gives the results 3 and 4 (search-2-next.png);
the advanced form, filled with "heron" and without "three", keeps the typed parts after its search
(search-3-advanced.png); a phrase holding "<b>" shows as text in the header, with no bold element of it
(search-4-markup.png). No page may report a script error.

Exit status 0 passed, 1 failed, 77 skipped (no chromium, chromium-driver or selenium).

Usage: search_test.py --setup PATH --host PATH --fixture PATH [--screenshots DIR] [--keep]
"""

import subprocess
import sys

sys.dont_write_bytecode = True
import logon_test as harness  # noqa: E402
import view_test  # noqa: E402

from logon_test import check  # noqa: E402


def run_fixture(program, root, site_id):
    result = subprocess.run([program, str(site_id)], env=harness.program_environment(root), capture_output=True,
                            text=True, timeout=240)
    check(result.returncode == 0, "search_fixture ended with " + str(result.returncode) + ":\n" + result.stdout +
          result.stderr)
    made = {}
    for line in result.stdout.splitlines():
        name, _, rest = line.partition(" ")
        made[name] = rest
    for name in ("SEARCH", "BOX", "WELCOME"):
        check(name in made, "the fixture printed no " + name + ":\n" + result.stdout)
    return made


def header_text(session):
    cells = session.find("td.resultsheader")
    return " | ".join(cell.text for cell in cells)


def wait_for_header(session, text):
    session.wait(lambda driver: text in header_text(session), "no results header with " + repr(text))


def result_titles(session):
    return [link.text for link in session.find("div.resulttitle a")]


def search_from_the_box(session, words):
    from selenium.webdriver.common.by import By

    box = session.driver.find_element(By.CSS_SELECTOR, "form[id^=SatSearch] input[name=searchstring]")
    box.click()  # the box clears its first value on focus
    box.send_keys(words)
    session.driver.find_element(By.CSS_SELECTOR, "form[id^=SatSearch] input[type=submit]").click()


def browse(session, made):
    from selenium.webdriver.common.by import By

    driver = session.driver
    welcome = session.base + made["WELCOME"].lstrip("/")
    driver.get(welcome)
    session.wait(lambda d: session.find("form[id^=SatSearch] input[name=searchstring]"), "no search box on Welcome")
    session.collect_errors("the page with the search box")

    search_from_the_box(session, "heron")
    wait_for_header(session, "1 - 2 of 5")
    header = header_text(session)
    check("You searched for heron" in header, "the header says " + repr(header))
    check(result_titles(session) == ["Heron 1", "Heron 2"], "the first page lists " + repr(result_titles(session)))
    pager = [link.text for link in driver.find_elements(By.XPATH, "//div[a[contains(@href, 'startpoint=')]]/a")]
    check("2" in pager and "3" in pager, "the pager links " + repr(pager))
    session.screenshot("search-1-results.png")
    session.collect_errors("the results")

    driver.find_element(By.XPATH, "//div/a[contains(@href, 'startpoint=2')][text()='2']").click()
    wait_for_header(session, "3 - 4 of 5")
    check(result_titles(session) == ["Heron 3", "Heron 4"], "the second page lists " + repr(result_titles(session)))
    session.screenshot("search-2-next.png")
    session.collect_errors("the next page")

    form = driver.find_element(By.ID, "SearchForm")
    form.find_element(By.NAME, "allwords").clear()
    form.find_element(By.NAME, "allwords").send_keys("heron")
    form.find_element(By.NAME, "withoutwords").send_keys("3")
    form.find_element(By.CSS_SELECTOR, "input[type=submit]").click()
    wait_for_header(session, "1 - 2 of 4")
    form = driver.find_element(By.ID, "SearchForm")
    kept = (form.find_element(By.NAME, "allwords").get_attribute("value"),
            form.find_element(By.NAME, "withoutwords").get_attribute("value"))
    check(kept == ("heron", "3"), "the advanced form keeps " + repr(kept))
    check("Heron 3" not in result_titles(session), "a page with the word left out is listed")
    session.screenshot("search-3-advanced.png")
    session.collect_errors("the advanced search")

    driver.get(welcome)
    session.wait(lambda d: session.find("form[id^=SatSearch] input[name=searchstring]"), "no search box on Welcome")
    search_from_the_box(session, "<b>heron")
    wait_for_header(session, "You searched for <b>heron")
    check(not driver.find_elements(By.CSS_SELECTOR, "td.resultsheader b"), "the phrase's <b> became an element")
    session.screenshot("search-4-markup.png")
    session.collect_errors("the phrase with markup")
    check(not session.errors, "script errors:\n" + "\n".join(session.errors))


def main():
    return view_test.run_browser_test(__doc__.splitlines()[0], "wq-search-", "search_fixture", run_fixture,
                                      lambda session, database, port, made: browse(session, made))


if __name__ == "__main__":
    sys.exit(main())
