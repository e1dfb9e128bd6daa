#!/usr/bin/python3
"""A browser logs in on the root site and out again.

The installation set-up runs into a temporary root whose root site binds a free port of 127.0.0.1, wqhost serves it,
and headless Chromium (Debian's chromium and chromium-driver, driven by Debian's python3-selenium) opens "/": the
layout's element tables and the log-in form; a wrong password gives the failure text with nothing refilled; the
webmaster with the password of initial-webmaster-password gets the logged-in text and the tool box, the log-in
cookies are HttpOnly and no password field is left; logging out brings the form back, through the logged-in text's
link and, after a second log-in, through the layout's "Log out" link. "/" answers the log-on page itself (the root
site's default document). No page may report a script error. Screenshots 1-logon.png, 2-logged-in.png,
3-logged-out.png and 4-logged-out-by-the-layout.png go into the screenshot folder.

With --harness-only it stops after the first answer of "/" (whatever its status) and its screenshot 0-harness.png:
the set-up, the host, the browser and the clean-up alone.

The database server is the test's own (CTest's resource "mariadb", else WQ_TEST_CONN_STR): the set-up's databases
(wq_wendquill, wq_logs, wq_<site>) are dropped before and after. wqhost is stopped by its pid. Run it with Debian's
own /usr/bin/python3, which has the selenium package. Exit status 0 passed, 1 failed, 77 skipped (no chromium,
chromium-driver or selenium).

Usage: logon_test.py --setup PATH --host PATH [--screenshots DIR] [--harness-only] [--keep]
"""

import argparse
import http.client
import os
import re
import secrets
import shutil
import signal
import socket
import string
import subprocess
import sys
import tempfile
import time
import urllib.parse

# The helper module beside this script; no cache of it is written into the checkout.
sys.dont_write_bytecode = True
import browser  # noqa: E402

REGISTRY_KEY = "Software\\Kestrova\\wendquill"
SITE_DATABASES = r"^wq_([0-9]+|wendquill|logs)$"
HOST_START_SECONDS = 30
HOST_STOP_SECONDS = 15
WAIT_SECONDS = 15

# Client files that every page or the log-on page links, with the start of their content type.
CLIENT_FILES = (("/v/js/wqBwHlpr.js", "text/javascript"), ("/v/js/wqLayout.js", "text/javascript"),
                ("/v/css/wqLayout.css", "text/css"), ("/v/images/gear-35.png", "image/png"))

# What the installed texts of the log-on page say (install/components/logon).
LOGGED_IN_TEXT = "You are logged in."
FAILURE_TEXT = "The user name or the password is not right."


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def base_connection_string():
    """The connection string of the test's server: CTest's resource, else WQ_TEST_CONN_STR."""
    resource = os.environ.get("CTEST_RESOURCE_GROUP_0_MARIADB", "")
    match = re.search(r"id:([^,]+)", resource)
    if match and os.environ.get("WQ_TEST_CONN_STR_" + match.group(1)):
        return os.environ["WQ_TEST_CONN_STR_" + match.group(1)]
    return os.environ.get("WQ_TEST_CONN_STR", "")


class Database:
    """The test's MariaDB server through the mariadb client, with the parts of a connection string."""

    def __init__(self, connection_string, folder):
        parts = {}
        for item in connection_string.split(";"):
            if "=" in item:
                name, value = item.split("=", 1)
                parts[name.strip().lower()] = value.strip()
        self.options = os.path.join(folder, "client.cnf")
        lines = ["[client]", "user=" + parts.get("uid", "root"), "password=" + parts.get("pwd", "")]
        if parts.get("socket"):
            lines.append("socket=" + parts["socket"])
        else:
            lines += ["host=" + parts.get("server", "localhost"), "port=" + parts.get("port", "3306")]
        fd = os.open(self.options, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "w") as out:
            out.write("\n".join(lines) + "\n")

    def query(self, sql):
        result = subprocess.run(["mariadb", "--defaults-extra-file=" + self.options, "-N", "-B", "-e", sql],
                                capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise Failure("SQL failed: " + sql + "\n" + result.stderr)
        return [line.split("\t") for line in result.stdout.splitlines()]

    def drop_installation(self):
        for (name,) in self.query("SELECT schema_name FROM information_schema.schemata WHERE schema_name REGEXP '" +
                                  SITE_DATABASES + "'"):
            self.query("DROP DATABASE IF EXISTS `" + name + "`")


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def write_registry(root, connection_string, port):
    """The registry file of the temporary root: its database, a crypt salt of its own and the root site's port;
    no background passes of the host, so that nothing runs beside the browser's requests."""
    salt = "".join(secrets.choice(string.ascii_letters + string.digits) for _ in range(16))
    path = os.path.join(root, "registry.conf")
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "w") as out:
        out.write("[" + REGISTRY_KEY + "]\n")
        for name, value in (("CONN_STR", connection_string), ("CRYPT_SALT", salt), ("ROOT_BINDING_PORT", str(port)),
                            ("BACKGROUND_PASS_SECONDS", "0")):
            out.write(quoted(name) + "=" + quoted(value) + "\n")


def program_environment(root):
    environment = dict(os.environ)
    for name in ("WQ_CONN_STR", "WQ_REGISTRY", "WQ_LOG_DSN"):
        environment.pop(name, None)
    environment["WQ_ROOT"] = root
    return environment


def run_setup(setup, root, connection_string):
    log = root + ".setup.log"
    with open(log, "w") as out:
        result = subprocess.run([setup, connection_string], env=program_environment(root), stdout=out,
                                stderr=subprocess.STDOUT, timeout=240)
    with open(log) as f:
        text = f.read()
    check(result.returncode == 0, "wqsetup ended with " + str(result.returncode) + ":\n" + text)


class Host:
    """wqhost on the temporary root, started here and stopped by its pid."""

    def __init__(self, program, root, port):
        self.log_path = root + ".host.log"
        self.port = port
        self.log = open(self.log_path, "w")
        self.process = subprocess.Popen([program], env=program_environment(root), stdout=self.log,
                                        stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)

    def wait_until_listening(self):
        deadline = time.monotonic() + HOST_START_SECONDS
        while time.monotonic() < deadline:
            check(self.process.poll() is None, "wqhost ended with " + str(self.process.returncode) + ":\n" +
                  self.output())
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                    return
            except OSError:
                time.sleep(0.2)
        raise Failure("wqhost does not listen on port " + str(self.port) + ":\n" + self.output())

    def output(self):
        self.log.flush()
        with open(self.log_path) as f:
            return f.read()

    def stop(self):
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(HOST_STOP_SECONDS)
            except subprocess.TimeoutExpired:
                os.kill(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.log.close()
        return self.process.returncode


def http_get(port, path):
    """Status, headers and body of a plain GET through the root site's binding."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    try:
        connection.request("GET", path, headers={"Host": "localhost:" + str(port)})
        response = connection.getresponse()
        return response.status, response.getheaders(), response.read().decode("utf-8", "replace")
    finally:
        connection.close()


class Session:
    """The browser's steps on the root site, with the script errors the pages report."""

    def __init__(self, driver, port, screenshots):
        self.driver = driver
        self.base = "http://localhost:" + str(port) + "/"
        self.screenshots = screenshots
        self.errors = []

    def collect_errors(self, step):
        # The browser asks for the site's icon on its own; no page links one.
        self.errors += [step + ": " + message for message in browser.severe_entries(self.driver)
                        if not message.startswith(self.base + "favicon.ico ")]

    def screenshot(self, name):
        path = os.path.join(self.screenshots, name)
        self.driver.save_screenshot(path)
        return path

    def wait(self, condition, message):
        from selenium.common.exceptions import StaleElementReferenceException, TimeoutException
        from selenium.webdriver.support.ui import WebDriverWait

        # An element read while the page is being replaced (after a click or a post) goes stale: the condition is
        # then asked again on the new page rather than failing the test.
        try:
            return WebDriverWait(self.driver, WAIT_SECONDS,
                                 ignored_exceptions=(StaleElementReferenceException,)).until(
                lambda driver: condition(driver))
        except TimeoutException:
            raise Failure(message + " (page " + self.driver.current_url + "):\n" + self.driver.page_source[:4000])

    def find(self, css):
        from selenium.webdriver.common.by import By

        return self.driver.find_elements(By.CSS_SELECTOR, css)

    def log_in_form(self):
        forms = [form for form in self.find("form") if form.find_elements("css selector", "input[name=username]")]
        return forms[0] if forms else None

    def submit_log_in(self, name, password):
        form = self.wait(lambda driver: self.log_in_form(), "no log-in form")
        form.find_element("css selector", "input[name=username]").send_keys(name)
        form.find_element("css selector", "input[name=password]").send_keys(password)
        buttons = form.find_elements("css selector", "input[type=submit], button[type=submit]")
        check(buttons, "the log-in form has no submit button")
        buttons[0].click()


def cookie_name(cookie):
    """The cookie's name as the pages name it (the host URL-encodes names, "91001%2Dusername")."""
    return urllib.parse.unquote(cookie["name"])


def log_in_and_out(session, port, root, site_id):
    driver = session.driver
    check_client_files(port)
    login_cookies = [site_id + suffix for suffix in ("-username", "-password", "-security")]

    # The site's root address serves its default page, the log-on page, itself (no redirect).
    status, headers, body = http_get(port, "/")
    check(status == 200, "GET / answered " + str(status) + " " + str(dict(headers).get("Location", "")))
    check('name="action" value="login"' in body, "GET / did not answer the log-on page's form")

    # The log-on page: the layout's element tables and the log-in form.
    driver.get(session.base)
    session.wait(lambda d: session.log_in_form(), "no log-in form on /")
    check(session.find("table.LOEl"), "no layout element table on /")
    form = session.log_in_form()
    check(form.get_attribute("method").lower() == "post", "the log-in form is not posted")
    check(form.find_elements("css selector", "input[type=hidden][name=action][value=login]"),
          "the log-in form has no hidden action=login")
    check(form.find_elements("css selector", "input[type=password][name=password]"), "no password field")
    session.screenshot("1-logon.png")
    session.collect_errors("the log-on page")

    # A wrong password: the one failure text, the form again with nothing refilled, the password in no address.
    wrong = "wrong-" + secrets.token_hex(4)
    session.submit_log_in("webmaster", wrong)
    session.wait(lambda d: FAILURE_TEXT in d.page_source, "no failure text after a wrong password")
    form = session.wait(lambda d: session.log_in_form(), "no log-in form after a wrong password")
    for name in ("username", "password"):
        value = form.find_element("css selector", "input[name=" + name + "]").get_attribute("value")
        check(value == "", "the field " + name + " was refilled with " + repr(value))
    check(wrong not in driver.current_url, "the password is in the address " + driver.current_url)
    check(not [c for c in driver.get_cookies() if cookie_name(c) in login_cookies], "log-in cookies after a failure")
    session.collect_errors("the failed log-in")

    # The webmaster: the logged-in text, the tool box, HttpOnly log-in cookies, no password field.
    with open(os.path.join(root, "initial-webmaster-password")) as f:
        password = f.read().strip()
    session.submit_log_in("webmaster", password)
    session.wait(lambda d: LOGGED_IN_TEXT in d.page_source, "no logged-in text after the webmaster's log-in")
    check(password not in driver.current_url, "the password is in the address " + driver.current_url)
    session.wait(lambda d: session.find("#wqToolMenu a"), "no tool box for the webmaster")
    check(not session.find("input[type=password]"), "a password field is left after the log-in")
    cookies = {cookie_name(c): c for c in driver.get_cookies()}
    for name in login_cookies:
        check(name in cookies, "no cookie " + name + " after the log-in (cookies: " + ", ".join(cookies) + ")")
        check(cookies[name].get("httpOnly") is True, "the cookie " + name + " is not HttpOnly")
        path = cookies[name].get("path")
        check(path == "/", "the cookie " + name + " has the path " + str(path))
    check(password not in "".join(c["value"] for c in cookies.values()), "a cookie holds the password")
    check(not any(name in urllib.parse.unquote(driver.execute_script("return document.cookie;"))
                  for name in login_cookies),
          "the page's script can read a log-in cookie")
    session.screenshot("2-logged-in.png")
    session.collect_errors("the logged-in page")

    # Logging out through the log-out link of the logged-in text in the page's body: the form again and no log-in
    # cookie.
    log_out(session, True, login_cookies)
    session.screenshot("3-logged-out.png")
    session.collect_errors("the logged-out page")

    # Logging in again, then out through the layout's "Log out" link (a navigation zone's link to the log-on page,
    # which leads to the site's root address, where the log-on page is the default page).
    session.submit_log_in("webmaster", password)
    session.wait(lambda d: LOGGED_IN_TEXT in d.page_source, "no logged-in text after logging in again")
    check([c for c in driver.get_cookies() if cookie_name(c) in login_cookies], "no log-in cookies after logging in")
    log_out(session, False, login_cookies)
    check(LOGGED_IN_TEXT not in driver.page_source, "the logged-in text after the layout's log-out link")
    session.screenshot("4-logged-out-by-the-layout.png")
    session.collect_errors("the page after the layout's log-out link")
    check(not session.errors, "script errors:\n" + "\n".join(session.errors))


def log_out(session, in_body, login_cookies):
    """Follows the first log-out link inside the page's body (`in_body`) or outside it, in the layout's zones; the
    log-in form must come back without a log-in cookie."""
    driver = session.driver
    where = "the page's body" if in_body else "the layout"
    links = [a for a in session.find("a")
             if re.search(r"[?&](amp;)?action=logout", a.get_attribute("href") or "") and
             driver.execute_script("return arguments[0].closest('#pseudobody') !== null;", a) == in_body]
    check(links, "no log-out link in " + where + " of the logged-in page")
    links[0].click()
    session.wait(lambda d: session.log_in_form() and LOGGED_IN_TEXT not in d.page_source,
                 "no log-in form after the log-out link of " + where)
    check(not [c for c in driver.get_cookies() if cookie_name(c) in login_cookies],
          "log-in cookies after the log-out link of " + where)


def check_client_files(port):
    """The set-up copied the client files into the installation and the root site serves them under /v/."""
    for path, kind in CLIENT_FILES:
        status, headers, body = http_get(port, path)
        check(status == 200, "GET " + path + " answered " + str(status))
        content_type = dict((name.lower(), value) for name, value in headers).get("content-type", "")
        check(content_type.startswith(kind), "GET " + path + " answered the content type " + content_type)


def harness_only(session, port):
    check_client_files(port)
    status, headers, body = http_get(port, "/")
    session.driver.get(session.base)
    path = session.screenshot("0-harness.png")
    session.collect_errors("/")
    print("harness: GET / answered " + str(status) + " (" + str(len(body)) + " bytes); the browser shows \"" +
          session.driver.title + "\" and reported " + str(len(session.errors)) + " console errors; screenshot " + path)
    for error in session.errors:
        print("  " + error)
    check(100 <= status < 600, "no HTTP status for /")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--setup", required=True, help="the wqsetup program")
    parser.add_argument("--host", required=True, help="the wqhost program")
    parser.add_argument("--screenshots", default=os.path.join(os.getcwd(), "browser"), help="folder of the screenshots")
    parser.add_argument("--harness-only", action="store_true", help="stop after the first answer of /")
    parser.add_argument("--keep", action="store_true", help="keep the temporary root (its databases are dropped)")
    args = parser.parse_args()

    missing = browser.missing_tools("mariadb")
    if missing:
        print("skipped: missing " + ", ".join(missing) + " (./wq installs chromium, chromium-driver, python3-selenium)")
        return browser.SKIPPED
    connection_string = base_connection_string()
    if not connection_string:
        print("WQ_TEST_CONN_STR is not set (run through ./wq test)")
        return 1
    os.makedirs(args.screenshots, exist_ok=True)

    work = tempfile.mkdtemp(prefix="wq-browser-")
    root = os.path.join(work, "installation")
    os.makedirs(root)
    database = Database(connection_string, work)
    host = None
    driver = None
    try:
        database.drop_installation()
        port = free_port()
        write_registry(root, connection_string, port)
        run_setup(args.setup, root, connection_string)
        site_id = database.query("SELECT siteid FROM wq_wendquill.site WHERE parentsiteid = 0")[0][0]
        host = Host(args.host, root, port)
        host.wait_until_listening()
        driver = browser.start(os.path.join(work, "profile"), args.screenshots)
        session = Session(driver, port, args.screenshots)
        if args.harness_only:
            harness_only(session, port)
        else:
            log_in_and_out(session, port, root, site_id)
        print("passed")
        return 0
    except Failure as failure:
        print("FAILED: " + str(failure))
        if host:
            print("--- wqhost:\n" + host.output())
        return 1
    finally:
        # Each step of the clean-up runs whatever became of the ones before it.
        try:
            if driver:
                driver.quit()
        finally:
            try:
                if host:
                    status = host.stop()
                    print("wqhost (pid " + str(host.process.pid) + ") stopped with status " + str(status))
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
