#!/usr/bin/python3
"""A page's site tree in the browser: built by the script, a remote node opened by the reload, the plain tree without script.

The installation set-up runs into a temporary root (as for logon_test.py), the fixture program (tree_search_fixture)
makes on its root site a section "Library" with two pages and a section "Archive" of two pages below it, a site
tree widget that loads two levels below the site's root, and a page "Site map" holding it. wqhost serves the site
and headless Chromium opens the site map: the tree is built in the page by TreeV3.js from the node XML (the
server's div is empty), the library starts closed and opens and closes by its expander, its shelves and the archive
show, the archive's pages are not loaded, every image of the tree loads (tree-1-script.png). A click on the archive's expander reloads the page with
"stc<tree>=<link id>" and the archive's pages show, "Diary <b>" as text (tree-2-remote-opened.png). A second
browser runs no script: the site map sends it to its "NoScript=1" form, which holds the plain tree with every node
that has children open; the archive's expander is a link that keeps "NoScript=1" and opens it (tree-3-noscript.png),
and a page's link opens that page (tree-4-followed.png). No page may report a script error.

Exit status 0 passed, 1 failed, 77 skipped (no chromium, chromium-driver or selenium).

Usage: tree_search_test.py --setup PATH --host PATH --fixture PATH [--screenshots DIR] [--keep]
"""

import subprocess
import sys

sys.dont_write_bytecode = True
import browser  # noqa: E402
import logon_test as harness  # noqa: E402
import view_test  # noqa: E402

from logon_test import check  # noqa: E402

TREE_LINES = "div[id^='TreeDiv'] div.wqTreeNode"


def run_fixture(program, root, site_id):
    result = subprocess.run([program, str(site_id)], env=harness.program_environment(root), capture_output=True,
                            text=True, timeout=240)
    check(result.returncode == 0, "tree_search_fixture ended with " + str(result.returncode) + ":\n" +
          result.stdout + result.stderr)
    made = {"SITE": [str(site_id)]}
    for line in result.stdout.splitlines():
        name, _, rest = line.partition(" ")
        made[name] = rest.split(" ")
    for name in ("TREE", "SHELF", "ARCHIVE"):
        check(name in made, "the fixture printed no " + name + ":\n" + result.stdout)
    return made


def visible_lines(session):
    """The texts of the tree's lines that show, in order."""
    return [line.text.strip() for line in session.find(TREE_LINES) if line.is_displayed()]


def line_of(session, text):
    for line in session.find(TREE_LINES):
        if line.text.strip() == text:
            return line
    return None


def images_loaded(session):
    """The tree's images that did not load (a broken file, a wrong name)."""
    return session.driver.execute_script(
        "return Array.prototype.filter.call(document.querySelectorAll(\"div[id^='TreeDiv'] img\"),"
        " function (img) { return !img.complete || img.naturalWidth === 0; }).map(function (img) { return img.src; });")


def expander(line):
    """The line's expander: its first image that is no prefix (class TreeNode or TreeNodeBottom)."""
    from selenium.webdriver.common.by import By

    found = line.find_elements(By.CSS_SELECTOR, "img.TreeNode, img.TreeNodeBottom")
    check(found, "a line without an expander: " + line.get_attribute("outerHTML"))
    return found[0]


def script_tree(session, made):
    from selenium.webdriver.common.by import By

    site_map = made["TREE"][0]
    tree_id = made["TREE"][1]
    driver = session.driver
    driver.get(session.base.rstrip("/") + site_map)
    session.wait(lambda d: len(session.find(TREE_LINES)) > 0, "the script built no tree")
    lines = visible_lines(session)
    for text in ("Library", "Site map"):
        check(text in lines, "the script tree shows no " + repr(text) + ": " + repr(lines))
    check("Shelf one" not in lines, "the library starts open: " + repr(lines))
    broken = images_loaded(session)
    check(not broken, "tree images that did not load: " + repr(broken))
    # the library opens and closes in the page
    expander(line_of(session, "Library")).click()
    lines = visible_lines(session)
    for text in ("Shelf one", "Shelf two", "Archive"):
        check(text in lines, "the opened library shows no " + repr(text) + ": " + repr(lines))
    check("Old letters" not in lines, "the archive's pages were loaded before it was opened: " + repr(lines))
    session.screenshot("tree-1-script.png")
    expander(line_of(session, "Library")).click()
    check("Shelf one" not in visible_lines(session), "the library did not close")
    expander(line_of(session, "Library")).click()
    session.collect_errors("the script tree")

    archive = line_of(session, "Archive")
    check(archive is not None, "no line of the archive")
    plus = [img for img in archive.find_elements(By.CSS_SELECTOR, "img") if "_Plus" in img.get_attribute("src")]
    check(len(plus) == 1, "the archive's line has no remote expander: " + archive.get_attribute("outerHTML"))
    plus[0].click()
    session.wait(lambda d: "stc" + tree_id + "=" in d.current_url and line_of(session, "Old letters") is not None,
                 "the archive's reload did not bring its pages")
    lines = visible_lines(session)
    check("Old letters" in lines and "Diary <b>" in lines,
          "the opened archive does not show its pages: " + repr(lines))
    check(not session.find("div[id^='TreeDiv'] b"), "the text \"Diary <b>\" became markup")
    session.screenshot("tree-2-remote-opened.png")
    session.collect_errors("the remote node opened by the reload")


def plain_tree(session, made):
    """The plain tree in a browser that runs no script: the page's check sends it to its "NoScript=1" form."""
    import os
    import shutil
    import tempfile

    from selenium.webdriver.common.by import By

    site_map = made["TREE"][0]
    tree_id = made["TREE"][1]
    work = tempfile.mkdtemp(prefix="wq-tree-noscript-")
    driver = browser.start(os.path.join(work, "profile"), session.screenshots, scripts=False)
    plain = harness.Session(driver, 0, session.screenshots)
    plain.base = session.base
    try:
        driver.get(session.base.rstrip("/") + site_map)
        plain.wait(lambda d: "NoScript=1" in d.current_url and len(plain.find(TREE_LINES)) > 0,
                   "a browser without scripts was not sent to the plain tree")
        archive = line_of(plain, "Archive")
        check(archive is not None, "no line of the archive in the plain tree")
        check(line_of(plain, "Shelf one") is not None, "the plain tree does not show the library open")
        links = [a for a in archive.find_elements(By.CSS_SELECTOR, "a") if a.find_elements(By.CSS_SELECTOR, "img")]
        check(len(links) == 1, "the archive's expander is no link: " + archive.get_attribute("outerHTML"))
        href = links[0].get_attribute("href")
        check("NoScript=1&stc" + tree_id + "=" in href, "the archive's open link does not keep NoScript=1: " + href)
        links[0].click()
        plain.wait(lambda d: line_of(plain, "Old letters") is not None, "the plain tree's open link did not open")
        check("NoScript=1" in driver.current_url, "the opened page left the no-script mode: " + driver.current_url)
        check(not plain.find("div[id^='TreeDiv'] b"), "the text \"Diary <b>\" became markup")
        plain.screenshot("tree-3-noscript.png")

        shelf = line_of(plain, "Shelf one")
        check(shelf is not None, "no line of the first shelf")
        shelf.find_element(By.LINK_TEXT, "Shelf one").click()
        plain.wait(lambda d: "The first shelf's page." in d.page_source, "the plain tree's link did not open the page")
        check("/" + made["SHELF"][0].split("/")[1] + "/" in driver.current_url,
              "the link opened " + driver.current_url)
        plain.screenshot("tree-4-followed.png")
        plain.collect_errors("the plain tree")
        check(not plain.errors, "errors without scripts:\n" + "\n".join(plain.errors))
    finally:
        driver.quit()
        shutil.rmtree(work, ignore_errors=True)


def browse(session, database, port, made):
    script_tree(session, made)
    plain_tree(session, made)
    check(not session.errors, "script errors:\n" + "\n".join(session.errors))


def main():
    return view_test.run_browser_test(__doc__.splitlines()[0], "wq-tree-search-", "tree_search_fixture",
                                      run_fixture, browse)


if __name__ == "__main__":
    sys.exit(main())
