#!/usr/bin/python3
"""A customer's child site suspended by its invoice and released by a payment, as a visitor sees it in the browser.

The installation set-up runs into a temporary root (as for logon_test.py) with the SMTP sink the test starts as its
mail server. The fixture program (billing_fixture) makes on its root site, through the managers, the site-manager
feature whose text is the notice a suspended customer site shows and whose event mails its owner, a plan of 100.00 a
month with no credit, a customer with an account in the plan's currency, her child site made by the site creation
(taken out of its transaction as the background does) and put on the plan, and a text page on the child site.
wqhost serves them and headless Chromium opens the child site's page under /sites/<child>/: its content, no notice
(billing-1-live.png). After one monthly invoicing run the account is beyond its credit limit: the child site is
suspended, the page shows the notice alone (billing-2-suspended.png) and the sink holds one mail to her. After a
payment of what was invoiced and the account's recalculation the site is released, the page shows its content again
(billing-3-released.png) and no further mail comes. No page may report a script error.

Exit status 0 passed, 1 failed, 77 skipped (no chromium, chromium-driver or selenium).

Usage: billing_test.py --setup PATH --host PATH --fixture PATH [--screenshots DIR] [--keep]
"""

import email
import email.policy
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
import logon_test as harness  # noqa: E402
import view_test  # noqa: E402

from logon_test import check  # noqa: E402



SINK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "smtp_sink.py")
sink = {}


def start_sink():
    folder = tempfile.mkdtemp(prefix="wq-billing-sink-")
    process = subprocess.Popen([sys.executable, SINK, folder], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    sink.update(folder=folder, process=process)
    port_file = os.path.join(folder, "port")
    deadline = time.time() + 30
    while not os.path.exists(port_file) and time.time() < deadline:
        check(process.poll() is None, "the SMTP sink ended at once")
        time.sleep(0.1)
    check(os.path.exists(port_file), "the SMTP sink gave no port")
    with open(port_file) as f:
        sink["port"] = f.read().strip()


def messages():
    """The mails the sink holds: (recipients, message) each, in the order they came."""
    found = []
    number = 1
    while os.path.exists(os.path.join(sink["folder"], "%d.eml" % number)):
        with open(os.path.join(sink["folder"], "%d.env" % number)) as f:
            envelope = f.read().splitlines()
        with open(os.path.join(sink["folder"], "%d.eml" % number), "rb") as f:
            message = email.message_from_bytes(f.read(), policy=email.policy.default)
        found.append(([line[5:].strip() for line in envelope if line.startswith("rcpt:")], message))
        number += 1
    return found


def installation_errors(root):
    """The reports the visits wrote into the installation's errors folder."""
    errors = ""
    folder = os.path.join(root, "errors")
    if os.path.isdir(folder):
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), errors="replace") as f:
                errors += f.read()
    return errors


def run(program, root, *arguments):
    result = subprocess.run([program] + [str(a) for a in arguments], env=harness.program_environment(root),
                            capture_output=True, text=True, timeout=240)
    check(result.returncode == 0, "billing_fixture " + " ".join(str(a) for a in arguments) + " ended with " +
          str(result.returncode) + ":\n" + result.stdout + result.stderr + installation_errors(root))
    return result.stdout


def run_fixture(program, root, site_id):
    start_sink()
    database = harness.Database(harness.base_connection_string(), sink["folder"])
    database.query("UPDATE wq_wendquill.installation SET mailserver = '127.0.0.1', mailserverport = " + sink["port"] +
                   ", mailserverusername = '', mailserverpassword = ''")
    out = run(program, root, "make", site_id)
    made = {"program": program, "root": root, "site": site_id}
    for line in out.splitlines():
        name, _, rest = line.partition(" ")
        made[name] = rest
    for name in ("USER", "ACCOUNT", "PLAN", "CHILD", "PAGE", "NOTICE", "CONTENT", "MAIL"):
        check(name in made, "the fixture printed no " + name + ":\n" + out)
    return made


def site_flags(database, made):
    return database.query("SELECT suspended, autosuspended, upstreamautosuspended FROM wq_wendquill.site WHERE "
                          "siteid = " + made["CHILD"])[0]


def page_text(session):
    bodies = session.find("body")
    return bodies[0].text if bodies else ""


def open_child_page(session, made, expected, absent, step):
    url = session.base + "sites/" + made["CHILD"] + made["PAGE"]
    session.driver.get(url)
    session.wait(lambda d: expected in page_text(session), step + ": the page does not show " + repr(expected))
    check(absent not in page_text(session), step + ": the page still shows " + repr(absent))


def steps(session, database, port, made):
    program, root, site_id = made["program"], made["root"], made["site"]
    child, account = made["CHILD"], made["ACCOUNT"]

    # The child site made by the site creation: a row below the root site owned by the customer, on the plan, with
    # its billing period open.
    row = database.query("SELECT parentsiteid, parentsiteuserid, chargingplanid FROM wq_wendquill.site WHERE siteid = "
                         + child)
    check(row == [[site_id, made["USER"], made["PLAN"]]], "the child site's row is " + repr(row))
    periods = database.query("SELECT chargingplanid FROM wq_wendquill.sitebillingdetails WHERE siteid = " + child +
                             " AND finishdate > NOW()")
    check(periods == [[made["PLAN"]]], "the child site's open billing periods are " + repr(periods))
    check(site_flags(database, made) == ["0", "0", "0"], "the new site is suspended: " +
          repr(site_flags(database, made)))

    # Live: the page's content, no notice.
    open_child_page(session, made, made["CONTENT"], made["NOTICE"], "the live site")
    session.screenshot("billing-1-live.png")
    session.collect_errors("the live site")

    # One invoicing run: the month's 100.00 is invoiced, the account is beyond its limit and the site suspended.
    run(program, root, "invoice", site_id)
    invoices = database.query("SELECT invoicetype, amount FROM wq_wendquill.accountinvoice WHERE accountid = " +
                              account + " AND invoicesiteid = " + child + " AND amount > 0")
    check(invoices, "the invoicing run invoiced nothing to the account")
    check(database.query("SELECT suspended FROM wq_wendquill.account WHERE accountid = " + account) == [["-1"]],
          "the account is not suspended: " + repr(database.query(
              "SELECT dayscredit, suggestedpayment, suspended FROM wq_wendquill.account WHERE accountid = " + account)))
    check(site_flags(database, made)[1] == "-1",
          "the child site was not suspended: " + repr(site_flags(database, made)))
    # The site-manager feature's event mailed the owner once.
    deadline = time.time() + 20
    while not messages() and time.time() < deadline:
        time.sleep(0.2)
    found = messages()
    check(len(found) == 1, "the sink holds " + str(len(found)) + " mails after the suspension")
    recipients, message = found[0]
    check(recipients == ["carol@example.org"], "the suspension mail went to " + repr(recipients))
    check(str(message["subject"]) == "Your site is suspended", "its subject is " + repr(str(message["subject"])))
    body = message.get_body(preferencelist=("plain", "html"))
    check(body is not None and made["MAIL"] in body.get_content(), "the suspension mail reads:\n" +
          message.as_string()[:2000])
    open_child_page(session, made, made["NOTICE"], made["CONTENT"], "the suspended site")
    session.screenshot("billing-2-suspended.png")
    session.collect_errors("the suspended site")

    # A payment of what was invoiced and the account's recalculation: released, the content shows again.
    owed = database.query("SELECT SUM(amount) FROM wq_wendquill.accountinvoice WHERE accountid = " + account +
                          " AND invoicedate <= NOW()")[0][0]
    database.query("INSERT INTO wq_wendquill.accountpayment(accountid, amount, paymentdate) VALUES(" + account + ", " +
                   owed + ", DATE_SUB(NOW(), INTERVAL 1 MINUTE))")
    run(program, root, "recalculate", site_id, account)
    check(site_flags(database, made) == ["0", "0", "0"], "the paid site is still suspended: " +
          repr(site_flags(database, made)))
    open_child_page(session, made, made["CONTENT"], made["NOTICE"], "the released site")
    session.screenshot("billing-3-released.png")
    session.collect_errors("the released site")
    check(len(messages()) == 1, "the release sent " + str(len(messages()) - 1) + " more mails")
    check(not session.errors, "script errors:\n" + "\n".join(session.errors))


def main():
    try:
        return view_test.run_browser_test(__doc__.splitlines()[0], "wq-billing-", "billing_fixture", run_fixture,
                                          steps)
    finally:
        if sink.get("process"):
            sink["process"].terminate()
            sink["process"].wait(timeout=10)
            if os.path.isdir(sink["folder"]):
                shutil.rmtree(sink["folder"], ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
