#!/usr/bin/env python3
"""A visitor's form post mailed by the form's event: the record is saved and the background pass sends one mail.

The set-up makes a fresh installation whose mail server is the SMTP sink (tests/support/smtp_sink.py); the fixture
program (form_mail_fixture) makes on its root site, through the managers, the form page "Contact" (Name, Email,
Message, its own edit form, "Submit Records" for visitors) and its event, whose e-mail action sends an HTML mail to
"office@example.org" and to the record's Email, its subject the Name, its message the Name and the Message. The form
page's stand-in host (wq_form_host: wqhost's host with the form post page's test body) serves it and headless
Chromium, as a visitor, types a name holding "<b>", "&" and a double quote, an address and a message holding a line
break and an embed tag (form-mail-1-form.png), and submits (form-mail-2-sent.png): the record is saved; the host's
background pass, woken by the marker the post leaves (its interval is long: only the marker can wake it in time),
puts one mail into the sink within seconds, to both addresses, its subject the name, its decoded HTML part holding
the values HTML-encoded (no <b> element, the embed tag as text); the wake-up row is gone.
No page may report a script error.
Exit status 0 passed, 1 failed, 77 skipped (no chromium, chromium-driver or selenium).

Usage: form_mail_test.py --setup PATH --host PATH --fixture PATH [--screenshots DIR] [--keep]
"""

import email
import email.policy
import html
import os
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
import logon_test as harness  # noqa: E402
import view_test  # noqa: E402

from logon_test import check  # noqa: E402

NAME = 'Ada <b>Bold</b> & "Quoted"'
ADDRESS = "ada@example.org"
MESSAGE = "First line\nsecond <#E-Embed.13.1#> line"
SINK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "smtp_sink.py")
sink = {}


def start_sink():
    folder = tempfile.mkdtemp(prefix="wq-form-mail-sink-")
    process = subprocess.Popen([sys.executable, SINK, folder], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    port_file = os.path.join(folder, "port")
    deadline = time.time() + 30
    while not os.path.exists(port_file) and time.time() < deadline:
        check(process.poll() is None, "the SMTP sink ended at once")
        time.sleep(0.1)
    check(os.path.exists(port_file), "the SMTP sink gave no port")
    with open(port_file) as f:
        port = f.read().strip()
    sink.update(folder=folder, process=process, port=port)


def run_fixture(program, root, site_id):
    # The host's background pass runs here: it is what a marker wakes (the harness turns it off for other tests).
    registry = os.path.join(root, "registry.conf")
    with open(registry) as f:
        text = f.read()
    check(harness.quoted("BACKGROUND_PASS_SECONDS") + "=" + harness.quoted("0") in text, "no pass setting to change")
    with open(registry, "w") as f:
        f.write(text.replace(harness.quoted("BACKGROUND_PASS_SECONDS") + "=" + harness.quoted("0"),
                             harness.quoted("BACKGROUND_PASS_SECONDS") + "=" + harness.quoted("300")))
    start_sink()
    database = harness.Database(harness.base_connection_string(), sink["folder"])
    database.query("UPDATE wq_wendquill.installation SET mailserver = '127.0.0.1', mailserverport = " + sink["port"] +
                   ", mailserverusername = '', mailserverpassword = ''")
    result = subprocess.run([program, site_id], env=harness.program_environment(root), capture_output=True,
                            text=True, timeout=240)
    errors = ""
    folder = os.path.join(root, "errors")
    if os.path.isdir(folder):
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), errors="replace") as f:
                errors += f.read()
    check(result.returncode == 0, "form_mail_fixture ended with " + str(result.returncode) + ":\n" + result.stdout +
          result.stderr + errors)
    made = {}
    for line in result.stdout.splitlines():
        name, _, rest = line.partition(" ")
        made[name] = rest.split(" ")
    for name in ("FORM", "FIELDS"):
        check(name in made, "the fixture printed no " + name + ":\n" + result.stdout)
    made["SITE"] = [site_id]
    sink["root"] = root
    return made


def diagnosis(database, db):
    """What the installation shows of a mail that did not come: the wake-ups, the schedule, the error reports."""
    text = "wake-ups: " + repr(database.query("SELECT eventpartid, dataxml FROM " + db + ".eventwakeup"))
    text += "\nschedule: " + repr(database.query("SELECT tasktype, nextruntime, NOW() FROM wq_wendquill.schedule"))
    service = os.path.join(sink["root"], "BackgroundService")
    for folder, _, files in os.walk(service):
        text += "\n" + folder + ": " + repr(files)
    errors = os.path.join(sink["root"], "errors")
    if os.path.isdir(errors):
        for name in sorted(os.listdir(errors)):
            with open(os.path.join(errors, name), errors="replace") as f:
                text += "\n" + f.read()[-3000:]
    return text


def messages():
    folder = sink["folder"]
    found = []
    number = 1
    while os.path.exists(os.path.join(folder, "%d.eml" % number)):
        with open(os.path.join(folder, "%d.env" % number)) as f:
            envelope = f.read().splitlines()
        with open(os.path.join(folder, "%d.eml" % number), "rb") as f:
            message = email.message_from_bytes(f.read(), policy=email.policy.default)
        found.append(([line[5:].strip() for line in envelope if line.startswith("rcpt:")], message))
        number += 1
    return found


def steps(session, database, port, made):
    driver = session.driver
    base = session.base.rstrip("/")
    path = made["FORM"][0]
    name_id, email_id, message_id = made["FIELDS"]
    db = "wq_" + made["SITE"][0]
    table = db + ".form_" + path.split("/")[1]

    driver.get(base + path)
    field = "form.form-standin [name=Field_%s]"
    session.wait(lambda d: session.find(field % message_id), "no form on the page")
    session.find(field % name_id)[0].send_keys(NAME)
    session.find(field % email_id)[0].send_keys(ADDRESS)
    session.find(field % message_id)[0].send_keys(MESSAGE)
    session.screenshot("form-mail-1-form.png")
    session.find("form.form-standin input[type=submit]")[0].click()
    session.wait(lambda d: d.execute_script("return document.readyState") == "complete" and
                 session.find(field % name_id) and not session.find(field % name_id)[0].get_attribute("value") and
                 database.query("SELECT COUNT(*) FROM " + table)[0][0] == "1", "the record was not saved")
    check(driver.current_url == base + path, "the post did not lead back to the page: " + driver.current_url)
    session.screenshot("form-mail-2-sent.png")
    session.collect_errors("the form")
    stored = database.query("SELECT field_" + name_id + ", field_" + email_id + " FROM " + table)
    check(stored == [[NAME, ADDRESS]], "the record holds " + repr(stored))

    # The background pass, woken by the marker, sends the mail within seconds.
    deadline = time.time() + 20
    while not messages() and time.time() < deadline:
        time.sleep(0.2)
    time.sleep(1)
    found = messages()
    check(len(found) == 1, "the sink holds " + str(len(found)) + " mails\n" + diagnosis(database, db))
    recipients, message = found[0]
    check(sorted(recipients) == sorted(["office@example.org", ADDRESS]), "the mail went to " + repr(recipients))
    check(str(message["subject"]) == NAME, "the subject is " + repr(str(message["subject"])))
    part = message.get_body(preferencelist=("html",))
    check(part is not None, "the mail has no HTML part:\n" + message.as_string()[:2000])
    body = part.get_content()
    check(html.escape(NAME, quote=False) in body or html.escape(NAME) in body,
          "the HTML part does not hold the name encoded:\n" + body)
    check("<b>" not in body, "the HTML part holds a <b> element:\n" + body)
    check("<#E-Embed" not in body and "second <#E-Embed.13.1#> line" in html.unescape(body),
          "the HTML part does not hold the embed tag as text:\n" + body)
    check("First line" in body and "second" in body, "the HTML part lacks the message:\n" + body)
    rows = database.query("SELECT COUNT(*) FROM " + db + ".eventwakeup")
    check(rows == [["0"]], "wake-up rows left: " + repr(rows))
    check(not session.errors, "script errors:\n" + "\n".join(session.errors))


def main():
    try:
        return view_test.run_browser_test(__doc__.splitlines()[0], "wq-form-mail-", "form_mail_fixture", run_fixture,
                                          steps)
    finally:
        if sink.get("process"):
            sink["process"].terminate()
            sink["process"].wait(timeout=10)


if __name__ == "__main__":
    sys.exit(main())
