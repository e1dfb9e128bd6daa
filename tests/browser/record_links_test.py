#!/usr/bin/python3
"""The record-link inputs' client files at work in a browser.

Headless Chromium opens record-links.html, made of the pieces the record-link inputs write (a filter level's drop-down,
a search level showing its one value, a search level that came back with matches, a list box), and works them as a
visitor would: a changed level posts its name as "UpdatedFilter", "..." asks for a text and posts it with the level's
search key, matches come back shown in the level's drop-down, the list box removes a value and posts its search to
the no-script form. No database and no host are needed. Exit status 0 passed, 1 failed, 77 skipped (no chromium,
chromium-driver or selenium).

Usage: record_links_test.py [--screenshots DIR]
"""

import pathlib
import sys
import time

sys.dont_write_bytecode = True
import client_files_test  # noqa: E402

from client_files_test import check  # noqa: E402

PAGE = pathlib.Path(__file__).resolve().parent / "record-links.html"


class Page(client_files_test.Page):
    def posts(self):
        return self.script("return window.results.posts;")

    def shown(self, element_id):
        return self.script("var e = document.getElementById(arguments[0]);"
                           "return !!e && e.offsetParent !== null;", element_id)


def level_change(page):
    """Choosing another country posts the level's form with UpdatedFilter naming the level."""
    from selenium.webdriver.support.ui import Select

    Select(page.element("wqFilterLevel101")).select_by_value("13_2")
    page.wait(lambda: len(page.posts()) == 1, "the changed level posted nothing")
    post = page.posts()[0]
    check(post["form"] == "Levels", "posted " + str(post))
    check(post["UpdatedFilter"] == "F_Filter2", "UpdatedFilter is " + repr(post.get("UpdatedFilter")))
    check(post["F_Filter2"] == "13_2", "the level posted " + repr(post.get("F_Filter2")))
    check(page.element("wqFilterLevel101_Check").get_attribute("value") == "13_2", "the check input kept the old value")


def search(page):
    """The text box of a level with one value asks for a search text and posts it; a cancelled prompt posts nothing."""
    before = len(page.posts())
    page.script("window.nextPrompt = null;")
    page.element("F_Text").click()
    time.sleep(0.3)
    check(len(page.posts()) == before, "a cancelled search posted")
    check(not page.shown("wqFilterLevel103"), "the one value's drop-down was shown")
    page.script("window.nextPrompt = 'Town 1';")
    page.element("F_Text").click()
    page.wait(lambda: len(page.posts()) == before + 1, "the search posted nothing")
    post = page.posts()[-1]
    check(post.get("F_Criteria") == "Town 1", "the criteria posted are " + repr(post.get("F_Criteria")))
    check(post.get("F_Search") == "1", "the search key posted is " + repr(post.get("F_Search")))
    check(post.get("F") == "15_5", "the level's value posted is " + repr(post.get("F")))


def matches(page):
    """A level that came back with matches shows them in its drop-down; a choice fills the text box."""
    from selenium.webdriver.support.ui import Select

    check(page.shown("wqFilterLevel104"), "the matches are not shown")
    check(not page.shown("G_Text"), "the text box still shows")
    Select(page.element("wqFilterLevel104")).select_by_value("15_9")
    check(page.element("G_Text").get_attribute("value") == "Town 009", "the text box did not take the choice")


def list_box(page):
    """The list box shows its values, removes one, and posts its search to the no-script form."""
    div = page.element("L_ListBoxDiv")
    check("Town 001" in div.text and "15_2" in div.text, "the list box shows " + repr(div.text))
    page.script("document.querySelector('#L_ListBoxDiv a').click();")
    check(page.element("L").get_attribute("value") == "15_2", "removing left " + page.element("L").get_attribute("value"))
    check("Town 001" not in page.element("L_ListBoxDiv").text, "the removed value still shows")
    before = len(page.posts())
    page.script("document.querySelector('#L_ListBoxDiv input[type=button]').click();")
    page.wait(lambda: len(page.posts()) == before + 1, "the list box's search posted nothing")
    post = page.posts()[-1]
    check(post.get("NoScript") == "1" and post.get("L_Search") == "1" and post.get("L") == "15_2",
          "the list box posted " + str(post))


def main():
    return client_files_test.run_page_test(__doc__.splitlines()[0], PAGE, "wq-record-links-", Page,
                                           "return !!document.querySelector('#L_ListBoxDiv a');",
                                           (level_change, search, matches, list_box), "record-links.png")


if __name__ == "__main__":
    sys.exit(main())
