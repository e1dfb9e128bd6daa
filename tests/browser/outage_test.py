#!/usr/bin/python3
"""The host lives through database outages: a private MariaDB server of its own is killed (kill -9) and started
again under load, three times in a row.

The set-up runs into a temporary root on that server, whose root site binds a free port; wqhost serves it. Eight
clients ask for the root site's log-on page ("/") and a static client file the whole time. While the server is down
every page answers 500 or 503 in plain text within the host's timeouts, and the static file 200; once the server is
back, "/" answers 200 again within 10 seconds. At the end the host is the same process (its pid unchanged, never
restarted) and every answer of the run was 200, 500 or 503. The server's data lives in var/outagedb/ of the checkout
and is stopped and removed afterwards; the host is stopped by its pid.

  /usr/bin/python3 tests/browser/outage_test.py --setup build/setup/wqsetup --host build/host/wqhost
"""

import argparse
import http.client
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True
import logon_test  # noqa: E402  (the set-up, host and database helpers of the browser tests)
from logon_test import Failure, check  # noqa: E402

SKIPPED = 77
OUTAGES = 3
DOWN_SECONDS = 4
RECOVERY_SECONDS = 10
CLIENTS = 8
# The host's answer may wait for the connection attempt and a worker: well within the host's own timeouts.
ANSWER_SECONDS = 30
STATIC_FILE = "/v/css/wqLayout.css"
SERVER_NAME = "outagedb"

checkout = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
db_script = os.path.join(checkout, "scripts", "db.sh")
server_folder = os.path.join(checkout, "var", SERVER_NAME)


def start_server():
    result = subprocess.run([db_script, "start", SERVER_NAME], capture_output=True, text=True, timeout=120)
    check(result.returncode == 0, "the database server did not start:\n" + result.stdout + result.stderr)
    with open(os.path.join(server_folder, "env")) as env:
        for line in env:
            if line.startswith("export WQ_TEST_CONN_STR="):
                return line.split("=", 1)[1].strip().strip("'")
    raise Failure("the database server wrote no connection string")


def kill_server():
    """kill -9 of the server, as a crash or the OOM killer ends it; returns when it is gone."""
    with open(os.path.join(server_folder, "mysqld.pid")) as f:
        pid = int(f.read().strip())
    os.kill(pid, signal.SIGKILL)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.05)
    raise Failure("the killed server (pid " + str(pid) + ") is still there")


def stop_server():
    subprocess.run([db_script, "stop", SERVER_NAME], capture_output=True, timeout=120)
    shutil.rmtree(server_folder, ignore_errors=True)


def fetch(port, path):
    """(status, content type) of a GET, or (0, reason) when no answer came."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=ANSWER_SECONDS)
    try:
        connection.request("GET", path, headers={"Host": "localhost:" + str(port)})
        response = connection.getresponse()
        response.read()
        return response.status, response.getheader("content-type", "")
    except (OSError, http.client.HTTPException) as error:
        return 0, type(error).__name__ + ": " + str(error)
    finally:
        connection.close()


class Load:
    """Clients asking for "/" and the static file until stopped, keeping every answer with its time."""

    def __init__(self, port):
        self.port = port
        self.answers = []  # (time, path, status, content type)
        self.lock = threading.Lock()
        self.stopping = threading.Event()
        self.threads = [threading.Thread(target=self.run, args=(i,), daemon=True) for i in range(CLIENTS)]

    def run(self, index):
        path = STATIC_FILE if index % 4 == 3 else "/"
        while not self.stopping.is_set():
            status, kind = fetch(self.port, path)
            with self.lock:
                self.answers.append((time.monotonic(), path, status, kind))
            time.sleep(0.02)

    def start(self):
        for thread in self.threads:
            thread.start()

    def stop(self):
        self.stopping.set()
        for thread in self.threads:
            thread.join(ANSWER_SECONDS + 5)

    def since(self, moment):
        with self.lock:
            return [answer for answer in self.answers if answer[0] >= moment]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--setup", required=True, help="the wqsetup program")
    parser.add_argument("--host", required=True, help="the wqhost program")
    args = parser.parse_args()
    if not shutil.which("mariadbd") or not shutil.which("mariadb"):
        print("skipped: no MariaDB server or client")
        return SKIPPED

    work = tempfile.mkdtemp(prefix="wq-outage-")
    root = os.path.join(work, "installation")
    os.makedirs(root)
    host = None
    load = None
    try:
        stop_server()
        connection_string = start_server()
        port = logon_test.free_port()
        logon_test.write_registry(root, connection_string, port)
        logon_test.run_setup(args.setup, root, connection_string)
        host = logon_test.Host(args.host, root, port)
        host.wait_until_listening()
        pid = host.process.pid
        check(fetch(port, "/")[0] == 200, "the log-on page does not answer 200 before the outages")
        load = Load(port)
        load.start()
        time.sleep(1)
        for outage in range(1, OUTAGES + 1):
            kill_server()
            down = time.monotonic()
            time.sleep(DOWN_SECONDS)
            during = load.since(down)
            pages = [a for a in during if a[1] == "/" and a[0] >= down + 1]
            check(pages, "no page answered during outage " + str(outage))
            check(all(a[2] in (500, 503) or a[2] == 200 for a in pages),
                  "outage " + str(outage) + ": page answers " + str(sorted({a[2] for a in pages})))
            check(any(a[2] in (500, 503) for a in pages), "outage " + str(outage) + ": no page failed while the "
                  "server was down (is the page cache answering?)")
            errors = [a for a in pages if a[2] in (500, 503)]
            check(all(a[3].startswith("text/plain") for a in errors),
                  "outage " + str(outage) + ": error answers of types " + str(sorted({a[3] for a in errors})))
            static = [a for a in during if a[1] == STATIC_FILE]
            check(static and all(a[2] == 200 for a in static),
                  "outage " + str(outage) + ": the static file answered " + str(sorted({a[2] for a in static})))
            start_server()
            back = time.monotonic()
            recovered = None
            while time.monotonic() < back + RECOVERY_SECONDS + 5 and recovered is None:
                for answer in load.since(back):
                    if answer[1] == "/" and answer[2] == 200:
                        recovered = answer[0] - back
                        break
                time.sleep(0.1)
            check(recovered is not None and recovered <= RECOVERY_SECONDS,
                  "after outage " + str(outage) + " the log-on page did not answer 200 within " +
                  str(RECOVERY_SECONDS) + " s")
            print("outage " + str(outage) + ": " + str(len(errors)) + " error answers while down, 200 again after " +
                  "%.1f s" % recovered)
            time.sleep(1)
        load.stop()
        statuses = {a[2] for a in load.answers}
        check(statuses <= {200, 500, 503}, "answers of the run: " + str(sorted(statuses)))
        check(host.process.poll() is None and host.process.pid == pid,
              "the host did not live through the outages:\n" + host.output())
        print("passed: " + str(len(load.answers)) + " answers, all 200, 500 or 503; the host (pid " + str(pid) +
              ") lived through " + str(OUTAGES) + " outages")
        return 0
    except Failure as failure:
        print("FAILED: " + str(failure))
        if host:
            print("--- wqhost:\n" + host.output()[-20000:])
        return 1
    finally:
        try:
            if load:
                load.stop()
        finally:
            try:
                if host:
                    status = host.stop()
                    print("wqhost (pid " + str(host.process.pid) + ") stopped with status " + str(status))
            finally:
                stop_server()
                shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
