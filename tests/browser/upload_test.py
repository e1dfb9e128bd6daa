#!/usr/bin/python3
"""An upload in the browser: the file manager of an upload page stores 6 MB while it shows the upload's progress.

The installation set-up runs into a temporary root (as for logon_test.py); the stand-in host program makes an upload
page on the root site through the feature life cycle and serves the installation with the stand-in pages the file
manager calls (the receiving page, FileManager.htm and its script). Headless Chromium logs in as the webmaster,
opens the upload page, chooses in its frame a file of 6 MB of random bytes written here and uploads it: the progress
the page shows must include a value strictly between 0 and the total, never decrease, and name as total a length
between the file's size and that size plus 2 KB (the multipart framing); the stored file's SHA-256 is the source's and
no progress file is left (screenshots upload-1-progress.png and upload-2-done.png). A visitor who is not logged in
sees the page without the upload form, and his post gets 403 with nothing stored.

Exit status 0 passed, 1 failed, 77 skipped (no chromium, chromium-driver or selenium).

Usage: upload_test.py --setup PATH --host PATH --client DIR [--screenshots DIR] [--keep]
"""

import argparse
import hashlib
import http.client
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
import browser  # noqa: E402
import logon_test as harness  # noqa: E402

from logon_test import Failure, check  # noqa: E402

FILE_BYTES = 6 * 1024 * 1024


class UploadHost(harness.Host):
    """The stand-in host program on the temporary root."""

    def __init__(self, program, root, port, client):
        self.log_path = root + ".host.log"
        self.port = port
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen([program, client], env=harness.program_environment(root), stdout=self.log,
                                        stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)


def make_page(program, root, site_id):
    result = subprocess.run([program, "--make-page", site_id], env=harness.program_environment(root),
                            capture_output=True, text=True, timeout=120)
    check(result.returncode == 0, "the upload page was not made:\n" + result.stdout + result.stderr)
    made = {}
    for line in result.stdout.splitlines():
        name, _, rest = line.partition(" ")
        made[name] = rest.split(" ")
    for name in ("PAGE", "FILES", "PROGRESS"):
        check(name in made, "the page maker printed no " + name + ":\n" + result.stdout)
    return made


def multipart(boundary, name, data):
    return (b"--" + boundary + b"\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name +
            b"\"\r\nContent-Type: application/octet-stream\r\n\r\n" + data + b"\r\n--" + boundary + b"--\r\n")


def post_upload(port, feature, body, boundary):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    try:
        connection.request("POST", "/v/wq/upload.wq?featureid=" + feature + "&uploadid=visitor01", body=body,
                           headers={"Host": "localhost:" + str(port),
                                    "Content-Type": "multipart/form-data; boundary=" + boundary.decode()})
        response = connection.getresponse()
        return response.status, response.read()
    finally:
        connection.close()


def frame(session):
    frames = session.find("iframe[src$='FileManager.htm']")
    return frames[0] if frames else None


def upload_as_webmaster(session, root, work, made):
    driver = session.driver
    feature, path = made["PAGE"]
    files, progress = made["FILES"][0], made["PROGRESS"][0]
    source = os.path.join(work, "random.bin")
    with open(source, "wb") as out:
        out.write(os.urandom(FILE_BYTES))
    with open(source, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()

    driver.get(session.base)
    with open(os.path.join(root, "initial-webmaster-password")) as f:
        password = f.read().strip()
    session.submit_log_in("webmaster", password)
    session.wait(lambda d: harness.LOGGED_IN_TEXT in d.page_source, "no logged-in text after the log-in")

    driver.get(session.base.rstrip("/") + path)
    session.wait(lambda d: frame(session), "no file manager frame on the upload page")
    check("Directory" in driver.page_source, "the webmaster sees no directory pane")
    driver.switch_to.frame(frame(session))
    session.wait(lambda d: session.find("#uploadFile") and session.find("#uploadFile")[0].is_displayed(),
                 "no file input in the file manager")
    session.find("#uploadFile")[0].send_keys(source)
    session.find("#uploadButton")[0].click()
    shot = False
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline and not session.find("#uploadList li") and not \
            session.find("#uploadError")[0].text:
        log = driver.execute_script("return FileManager.progressLog;")
        if not shot and any(0 < read < total for read, total, _ in log):
            session.screenshot("upload-1-progress.png")
            shot = True
        time.sleep(0.05)
    error = session.find("#uploadError")[0].text
    check(not error, "the upload failed: " + error)
    items = [li.text for li in session.find("#uploadList li")]
    check(items == ["random.bin (" + str(FILE_BYTES) + " bytes)"], "the file manager lists " + repr(items))
    session.screenshot("upload-2-done.png")
    log = driver.execute_script("return FileManager.progressLog;")
    check(log, "the file manager showed no progress")
    reads = [read for read, _, _ in log]
    totals = {total for _, total, _ in log}
    check(len(totals) == 1, "the progress named the totals " + repr(totals))
    total = totals.pop()
    check(FILE_BYTES <= total <= FILE_BYTES + 2048, "the progress names the total " + str(total))
    check(any(0 < read < total for read in reads), "no progress between 0 and the total: " + repr(reads))
    check(reads == sorted(reads), "the progress went back: " + repr(reads))
    check(shot, "no screenshot of the progress")
    with open(os.path.join(files, "random.bin"), "rb") as f:
        check(hashlib.sha256(f.read()).hexdigest() == digest, "the stored file differs from the source")
    check(not os.listdir(progress), "progress files are left: " + repr(os.listdir(progress)))
    session.collect_errors("the upload")
    driver.switch_to.default_content()


def visitor(session, port, made):
    driver = session.driver
    feature, path = made["PAGE"]
    files = made["FILES"][0]
    # Leave the webmaster's page first: a progress poll still under way would otherwise set his session's cookie
    # again after the cookies are deleted, and the "visitor" would be the webmaster.
    driver.get("about:blank")
    driver.get(session.base)
    driver.delete_all_cookies()
    driver.get(session.base.rstrip("/") + path)
    session.wait(lambda d: frame(session), "no file manager frame for a visitor")
    check("Directory" not in driver.page_source, "a visitor sees the directory pane")
    driver.switch_to.frame(frame(session))
    session.wait(lambda d: session.find("#uploadForm"), "no file manager page for a visitor")
    check(not session.find("#uploadForm")[0].is_displayed(), "a visitor sees the upload form")
    driver.switch_to.default_content()
    before = sorted(os.listdir(files))
    status, body = post_upload(port, feature, multipart(b"visitorboundary", b"intruder.txt", b"x" * 1000),
                               b"visitorboundary")
    check(status == 403, "a visitor's post answered " + str(status) + " " + repr(body[:200]))
    check(sorted(os.listdir(files)) == before, "a visitor's post stored " + repr(os.listdir(files)))
    session.collect_errors("the visitor's page")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--setup", required=True, help="the wqsetup program")
    parser.add_argument("--host", required=True, help="the stand-in host program (wq_upload_host)")
    parser.add_argument("--client", required=True, help="the folder of FileManager.htm and FileManager.js")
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

    work = tempfile.mkdtemp(prefix="wq-browser-")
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
        made = make_page(args.host, root, site_id)
        host = UploadHost(args.host, root, port, args.client)
        host.wait_until_listening()
        driver = browser.start(os.path.join(work, "profile"), args.screenshots)
        session = harness.Session(driver, port, args.screenshots)
        upload_as_webmaster(session, root, work, made)
        visitor(session, port, made)
        check(not session.errors, "script errors:\n" + "\n".join(session.errors))
        print("passed")
        return 0
    except Failure as failure:
        print("FAILED: " + str(failure))
        if host:
            print("--- wq_upload_host:\n" + host.output())
        return 1
    finally:
        try:
            if driver:
                driver.quit()
        finally:
            try:
                if host:
                    status = host.stop()
                    print("wq_upload_host (pid " + str(host.process.pid) + ") stopped with status " + str(status))
            finally:
                try:
                    database.drop_installation()
                finally:
                    if args.keep:
                        print("kept " + work)
                    else:
                        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
