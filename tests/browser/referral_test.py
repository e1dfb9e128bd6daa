#!/usr/bin/python3
"""An associate's referral link gives the visitor a referral cookie that lasts as the associate's account says.

The installation set-up runs into a temporary root (as for logon_test.py), the fixture program (referral_fixture)
makes on its root site two associates: one whose account, made through the accounts manager, has the cookie life
"0-2-0 0:0:0", and one without an account. wqhost serves the site and headless Chromium opens "/?6=<associate>" for
the first: the signed cookie "<siteId>-7" holds the id of the new referral row of that associate and expires two
months ahead, give or take two minutes (screenshot referral-1-with-account.png). In a fresh profile "/?6=<the
other>" leaves no lasting "<siteId>-7" cookie (referral-2-without-account.png). Hostile values of the referral
parameter are no number: they write no referral and leave no lasting cookie. No page may report a script error.

Exit status 0 passed, 1 failed, 77 skipped (no chromium, chromium-driver or selenium).

Usage: referral_test.py --setup PATH --host PATH --fixture PATH [--screenshots DIR] [--keep]
"""

import calendar
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.dont_write_bytecode = True
import browser  # noqa: E402
import logon_test as harness  # noqa: E402
import view_test  # noqa: E402

from logon_test import check  # noqa: E402

SLACK_SECONDS = 120
HOSTILE = ("'", '"', "\\", "%", "_", "<", "</script>", "\r", "\n", "123456789012345678901234567890", "-1", "")


def run_fixture(program, root, site_id):
    result = subprocess.run([program, site_id], env=harness.program_environment(root), capture_output=True,
                            text=True, timeout=240)
    check(result.returncode == 0, "referral_fixture ended with " + str(result.returncode) + ":\n" + result.stdout +
          result.stderr)
    made = {"SITE": [site_id]}
    for line in result.stdout.splitlines():
        name, _, rest = line.partition(" ")
        made[name] = rest.split(" ")
    for name in ("WITH", "WITHOUT"):
        check(name in made, "the fixture printed no " + name + ":\n" + result.stdout)
    return made


def two_months_ahead(now):
    """The local time two calendar months after `now`, as seconds since the epoch."""
    parts = list(time.localtime(now))
    parts[1] += 2
    parts[8] = -1
    return time.mktime(tuple(parts))


def referral_cookie(driver, site_id):
    # The host writes cookie names and values URL-encoded.
    for cookie in driver.get_cookies():
        if urllib.parse.unquote(cookie["name"]) == str(site_id) + "-7":
            return cookie
    return None


def referral_rows(database, site_id, associate):
    return database.query("SELECT referalid FROM wq_" + str(site_id) + ".referal WHERE associateid = " +
                          str(associate))


def browse(session, database, made):
    site_id = made["SITE"][0]
    with_account, without_account = made["WITH"][0], made["WITHOUT"][0]
    driver = session.driver

    before = time.time()
    driver.get(session.base + "?6=" + with_account)
    check(referral_cookie(driver, site_id),
          "no referral cookie after /?6=" + with_account + ": cookies " + repr(driver.get_cookies()) +
          ", referral rows " + repr(database.query("SELECT * FROM wq_" + str(site_id) + ".referal")) +
          ", accounts " + repr(database.query("SELECT accountid, siteid, userid, associatecookielife FROM "
                                              "wq_wendquill.account")))
    cookie = referral_cookie(driver, site_id)
    rows = referral_rows(database, site_id, with_account)
    check(len(rows) == 1, "the associate with an account has " + str(len(rows)) + " referral rows")
    value = urllib.parse.unquote(cookie["value"])
    check(value.split(".")[0] == str(rows[0][0]),
          "the referral cookie holds " + value + ", not the referral " + str(rows[0][0]))
    check("expiry" in cookie, "the referral cookie is a session cookie: " + repr(cookie))
    expected = two_months_ahead(before)
    check(abs(cookie["expiry"] - expected) <= SLACK_SECONDS,
          "the referral cookie expires at " + time.ctime(cookie["expiry"]) + ", not about " + time.ctime(expected))
    check(cookie.get("httpOnly"), "the referral cookie is not HttpOnly")
    session.screenshot("referral-1-with-account.png")
    session.collect_errors("the page of the referral with an account")

    # A fresh profile: the associate without an account.
    work = tempfile.mkdtemp(prefix="wq-referral-profile-")
    fresh = browser.start(os.path.join(work, "profile"), session.screenshots)
    try:
        fresh.get(session.base + "?6=" + without_account)
        time.sleep(1)
        cookie = referral_cookie(fresh, site_id)
        check(cookie is None or cookie.get("expiry", 0) <= time.time() + SLACK_SECONDS,
              "the associate without an account left a lasting referral cookie: " + repr(cookie))
        fresh.save_screenshot(os.path.join(session.screenshots, "referral-2-without-account.png"))
        # Hostile values of the parameter are no associate: no referral, no lasting cookie, no error answer.
        for hostile in HOSTILE:
            fresh.get(session.base + "?6=" + urllib.parse.quote(hostile, safe=""))
            cookie = referral_cookie(fresh, site_id)
            check(cookie is None or cookie.get("expiry", 0) <= time.time() + SLACK_SECONDS,
                  "the referral value " + repr(hostile) + " left a lasting cookie: " + repr(cookie))
            check("not built yet" not in fresh.page_source and "Internal Server Error" not in fresh.page_source,
                  "the referral value " + repr(hostile) + " answered:\n" + fresh.page_source[:2000])
        errors = [message for message in browser.severe_entries(fresh) if "favicon.ico" not in message]
        check(not errors, "script errors in the fresh profile:\n" + "\n".join(errors))
    finally:
        fresh.quit()
        shutil.rmtree(work, ignore_errors=True)
    rows = database.query("SELECT associateid FROM wq_" + str(site_id) + ".referal")
    check([str(row[0]) for row in rows] == [str(with_account)],
          "the referral rows are those of " + repr(rows) + ", not of the associate with an account alone")
    check(not session.errors, "script errors:\n" + "\n".join(session.errors))


def main():
    return view_test.run_browser_test(__doc__.splitlines()[0], "wq-referral-", "referral_fixture", run_fixture,
                                      lambda session, database, port, made: browse(session, database, made))


if __name__ == "__main__":
    sys.exit(main())
