#!/usr/bin/env python3
"""A forum and the site search in the browser: the member posts, finds and sees what his group may see.

The set-up makes a fresh installation; the fixture program (forum_fixture) makes on its root site, through the
managers, the forum "Kingfisher forum" only the group "Members" may view with a thread of the member's, the pages
"Garden birds" (everyone) and "Members' notes" (Members only) holding "kingfisher", and the page "Find", which places
the site search list for that word and a search page's satellite search box. The forum's stand-in host (wq_forum_host:
wqhost's host with the forum's test page body) serves them and headless Chromium, as a visitor not logged in, sees on
"Find" only "Garden birds" and the satellite box (1-find-visitor.png), and is sent from the forum to the log-on page;
logged in as the member it opens the forum's thread, posts a reply holding "kingfisher" and sees it
(2-reply.png), finds it through the forum's search, whose link opens the thread at the reply (3-found.png), and on
"Find" sees both pages and the forum (4-find-member.png). No page may report a script error.
Exit status 0 passed, 1 failed, 77 skipped (no chromium, chromium-driver or selenium).

Usage: forum_test.py --setup PATH --host PATH --fixture PATH [--screenshots DIR] [--keep]
"""

import os
import subprocess
import sys

sys.dont_write_bytecode = True
import logon_test as harness  # noqa: E402
import view_test  # noqa: E402

from logon_test import check  # noqa: E402

REPLY = "A kingfisher at dawn, again"


def run_fixture(program, root, site_id):
    result = subprocess.run([program, site_id], env=harness.program_environment(root), capture_output=True,
                            text=True, timeout=240)
    errors = ""
    folder = os.path.join(root, "errors")
    if os.path.isdir(folder):
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), errors="replace") as f:
                errors += f.read()
    check(result.returncode == 0, "forum_fixture ended with " + str(result.returncode) + ":\n" + result.stdout +
          result.stderr + errors)
    made = {}
    for line in result.stdout.splitlines():
        name, _, rest = line.partition(" ")
        made[name] = rest.split(" ", 1)
    for name in ("FORUM", "THREAD", "FIND", "MEMBER"):
        check(name in made, "the fixture printed no " + name + ":\n" + result.stdout)
    return made


def found_pages(session):
    return [a.text for a in session.find("div.found a")]


def steps(session, database, port, made):
    driver = session.driver
    base = session.base.rstrip("/")
    forum, find = made["FORUM"][0], made["FIND"][0]
    thread, title = made["THREAD"][0], made["THREAD"][1]
    name, password = made["MEMBER"][0], made["MEMBER"][1]

    # A visitor: only the page everyone may see, the satellite box, and the log-on page for the forum.
    driver.get(base + find)
    session.wait(lambda d: found_pages(session), "no search list on Find")
    check(found_pages(session) == ["Garden birds"], "a visitor finds " + repr(found_pages(session)))
    session.wait(lambda d: session.find("table.sat-searchbox input[name=searchstring]"), "no satellite search box")
    session.screenshot("1-find-visitor.png")
    session.collect_errors("Find as a visitor")
    driver.get(base + forum)
    session.wait(lambda d: session.log_in_form(), "the forum does not send a visitor to the log-on page")
    session.collect_errors("the forum as a visitor")

    # The member logs in and goes back to the forum's thread.
    session.submit_log_in(name, password)
    session.wait(lambda d: "rfid" not in d.current_url and not session.log_in_form(), "the log-in did not go through")
    driver.get(base + forum)
    session.wait(lambda d: session.find("ul.forum-threads a"), "no thread list for the member")
    links = [a for a in session.find("ul.forum-threads a") if a.text == title]
    check(links, "the thread " + title + " is not listed: " + repr([a.text for a in session.find("ul.forum-threads a")]))
    links[0].click()
    session.wait(lambda d: session.find("form.forum-post textarea[name=text]"), "no reply form in the thread")
    session.find("form.forum-post textarea[name=text]")[0].send_keys(REPLY)
    session.find("form.forum-post input[type=submit]")[0].click()
    session.wait(lambda d: any(REPLY in t.text for t in session.find("div.forum-text")),
                 "the reply is not shown after posting")
    check("elementid=" in driver.current_url, "the post did not lead to the new posting: " + driver.current_url)
    reply = driver.current_url.split("elementid=")[1].split("&")[0].split("#")[0]
    session.screenshot("2-reply.png")
    session.collect_errors("the reply")

    # The forum's search finds it; its link opens the thread at the reply.
    box = session.find("form.forum-search input[name=searchstring]")
    if not box:
        driver.get(base + forum)
        box = session.wait(lambda d: session.find("form.forum-search input[name=searchstring]"), "no search box")
    box[0].send_keys("dawn")
    session.find("form.forum-search input[type=submit]")[0].click()
    session.wait(lambda d: session.find("div.forum-results a"), "the forum's search finds nothing")
    results = session.find("div.forum-results a")
    check(len(results) == 1 and results[0].text == "Re: " + title,
          "the forum's search shows " + repr([a.text for a in results]))
    results[0].click()
    session.wait(lambda d: session.find("#posting" + reply), "the search result does not open the reply")
    check("threadid=" + thread in driver.current_url, "the result opens " + driver.current_url)
    session.screenshot("3-found.png")
    session.collect_errors("the forum's search")

    # The site search list shows the member's group's pages too.
    driver.get(base + find)
    session.wait(lambda d: len(found_pages(session)) == 3, "the member does not find three pages: " +
                 repr(found_pages(session)))
    check(found_pages(session) == ["Garden birds", "Kingfisher forum", "Members' notes"],
          "the member finds " + repr(found_pages(session)))
    session.screenshot("4-find-member.png")
    session.collect_errors("Find as the member")
    check(not session.errors, "script errors:\n" + "\n".join(session.errors))


def main():
    return view_test.run_browser_test(__doc__.splitlines()[0], "wq-forum-", "forum_fixture", run_fixture, steps)


if __name__ == "__main__":
    sys.exit(main())
