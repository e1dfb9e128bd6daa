#!/usr/bin/python3
"""A list over an external lookup feed in the browser: the records a search finds come from the outside service.

An HTTP stand-in of the service (tests/support/http_stand_in.py) listens on loopback and answers its path "/items"
with three "item" elements, one title holding markup. The installation set-up runs into a temporary root (as for
logon_test.py); the fixture program (lookup_fixture) makes on its root site, through the managers, the list view's
form of three records ("Item 1" to "Item 3"), an external lookup feed into that form asking the stand-in (its title
the key; do-lookup type 1: the form is looked in first), a query over the feed and a page placing it in a list view
behind its query-by-example form, and a list page placing it as a plain list. wqhost serves them and headless
Chromium opens the list page, which shows the form's three records without asking the service (they are there),
then the query-by-example page, types "Kestrel" into the title criterion and submits: the stand-in is asked once, with the typed value, and the list shows the three
looked-up titles in name order, the markup as text (1-lookup.png). The same search again shows them again with no
new request at the stand-in (2-lookup-again.png). No page may report a script error.

Exit status 0 passed, 1 failed, 77 skipped (no chromium, chromium-driver or selenium).

Usage: lookup_test.py --setup PATH --host PATH --fixture PATH [--screenshots DIR] [--keep]
"""

import base64
import json
import os
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
import logon_test as harness  # noqa: E402
import view_test  # noqa: E402

from logon_test import Failure, check  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
STAND_IN = os.path.join(HERE, "..", "support", "http_stand_in.py")
TITLES = ["Kestrel <i>one</i>", "Kestrel three", "Kestrel two"]
ANSWER = ("<?xml version='1.0' encoding='utf-8'?><items>"
          "<item><title>Kestrel &lt;i&gt;one&lt;/i&gt;</title><price>1.50</price><added>2026-03-01</added></item>"
          "<item><title>Kestrel two</title><price>2.50</price><added>2026-03-02</added></item>"
          "<item><title>Kestrel three</title><price>3.50</price><added>2026-03-03</added></item>"
          "</items>")


class StandIn:
    """The service's stand-in, started on a free loopback port; the requests it received."""

    def __init__(self, folder):
        self.script = os.path.join(folder, "script.json")
        self.requests_file = os.path.join(folder, "requests.txt")
        ready = os.path.join(folder, "ready")
        with open(self.script, "w", encoding="utf-8") as out:
            json.dump({"/items": {"status": 200, "headers": [["Content-Type", "text/xml"]],
                                  "body_b64": base64.b64encode(ANSWER.encode("utf-8")).decode("ascii")}}, out)
        self.process = subprocess.Popen(["/usr/bin/python3", STAND_IN, "--script", self.script, "--requests",
                                         self.requests_file, "--ready", ready])
        for _ in range(200):
            if os.path.exists(ready):
                break
            time.sleep(0.05)
        with open(ready, encoding="ascii") as f:
            self.port = int(f.read())

    def url(self):
        return "http://127.0.0.1:" + str(self.port) + "/items"

    def requests(self):
        """The targets (path and query) received, in order."""
        with open(self.requests_file, encoding="ascii") as f:
            return [base64.b64decode(line.split("\t")[1]).decode("utf-8") for line in f if line.strip()]

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=10)


def run_fixture_with(stand_in):
    def run_fixture(program, root, site_id):
        result = subprocess.run([program, site_id, stand_in.url()], env=harness.program_environment(root),
                                capture_output=True, text=True, timeout=240)
        errors = ""
        folder = os.path.join(root, "errors")
        if os.path.isdir(folder):
            for name in sorted(os.listdir(folder)):
                with open(os.path.join(folder, name), errors="replace") as f:
                    errors += f.read()
        check(result.returncode == 0, "lookup_fixture ended with " + str(result.returncode) + ":\n" + result.stdout +
              result.stderr + errors)
        made = {}
        for line in result.stdout.splitlines():
            name, _, rest = line.partition(" ")
            made[name] = rest.split(" ")
        for name in ("FORM", "QUERY", "LIST", "LOOKUP"):
            check(name in made, "the fixture printed no " + name + ":\n" + result.stdout)
        return made
    return run_fixture


def shown_titles(session):
    """The record titles the list shows (its title role's texts, side by side), in their order; [] without the
    list's "Records 1 - 3 of 3." header."""
    header = session.find("div.products p[class^=RecordsHeader]")
    if not header or header[0].text != "Records 1 - 3 of 3.":
        return []
    text = " ".join(block.text for block in session.find("div.products [class^=basefont]"))
    found = sorted((text.find(title), title) for title in TITLES if title in text)
    return [title for _, title in found]


def steps_with(stand_in):
    def steps(session, database, port, made):
        from selenium.webdriver.common.by import By

        driver = session.driver
        path, _, column = made["LOOKUP"]

        def search(screenshot, step):
            driver.get(session.base.rstrip("/") + path)
            session.wait(lambda d: session.find("input[name=Field_" + column + "]"), "no title criterion on " + path)
            session.collect_errors(step + ": the page")
            box = session.find("input[name=Field_" + column + "]")[0]
            box.send_keys("Kestrel")
            box.find_element(By.XPATH, "ancestor::form//input[@type='submit']").click()
            try:
                session.wait(lambda d: shown_titles(session) == TITLES,
                             step + " does not show " + repr(TITLES) + " but " + repr(shown_titles(session)))
            except Failure:
                with open(os.path.join(session.screenshots, "lookup-page.html"), "w", encoding="utf-8") as out:
                    out.write(driver.page_source)
                raise Failure(step + " does not show " + repr(TITLES) + " but " + repr(shown_titles(session)) +
                              "; the service was asked " + repr(stand_in.requests()) + "; the page is in "
                              "lookup-page.html")
            check(not session.find("div.products i"), step + ": a title's markup became an element")
            session.screenshot(screenshot)
            session.collect_errors(step)

        # The list page shows the form's own records: they are there, so the service is not asked.
        listing = made["LIST"][0]
        driver.get(session.base.rstrip("/") + listing)
        session.wait(lambda d: session.find("div.products [class^=basefont]"), "no list on " + listing)
        listed = " ".join(block.text for block in session.find("div.products [class^=basefont]"))
        check(all("Item " + str(n) in listed for n in (1, 2, 3)), "the list page shows " + repr(listed))
        check(stand_in.requests() == [], "the list page asked the service: " + repr(stand_in.requests()))
        session.collect_errors("the list page")

        search("1-lookup.png", "the first search")
        asked = stand_in.requests()
        check(len(asked) == 1, "the service was asked " + repr(asked))
        check(asked[0].startswith("/items?title=Kestrel"), "the service was asked " + repr(asked[0]))
        search("2-lookup-again.png", "the second search")
        check(stand_in.requests() == asked, "the second search asked the service again: " + repr(stand_in.requests()))
        check(not session.errors, "script errors:\n" + "\n".join(session.errors))
    return steps


def main():
    folder = tempfile.mkdtemp(prefix="wq-lookup-stand-in-")
    stand_in = StandIn(folder)
    try:
        return view_test.run_browser_test(__doc__.splitlines()[0], "wq-lookup-", "lookup_fixture",
                                          run_fixture_with(stand_in), steps_with(stand_in))
    finally:
        stand_in.stop()
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))
        os.rmdir(folder)


if __name__ == "__main__":
    sys.exit(main())
