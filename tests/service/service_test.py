#!/usr/bin/python3
"""The background service's program on a set-up installation: it sees queued requests and schedule markers at once,
stops on SIGTERM without losing work, loses nothing to kill -9, pauses and continues, refuses to run twice on one
root, counts the seeded web-server log rows into the site statistics exactly once (kill -9 during that count too),
and the host leaves its background pass to it while it runs.

The set-up runs into a temporary root on the test's MariaDB server (SERVICE_TICK_SECONDS 1 in its registry file);
wq_service_fixture queues Zip requests of a few MB of the root site's files into the export folder and schedules
file deletions with their marker. Every target must open with Python's zipfile, clean, and in the end the request
folder and "unhandled" are empty. The programs are stopped by their pids; the databases are dropped afterwards.

  /usr/bin/python3 tests/service/service_test.py --setup build/setup/wqsetup --service build/service/wqservice \\
      --host build/host/wqhost --fixture build/tests/wq_service_fixture
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "browser"))
import logon_test  # noqa: E402  (the set-up, host and database helpers of the browser tests)
from logon_test import Failure, check  # noqa: E402

SKIPPED = 77
FAILURE_ENTRY = re.compile(r"^wqService: .*\[-?[0-9]+\] ", re.M)


def wait_for(condition, seconds, step=0.01):
    """The seconds until condition() held, or None when it did not within `seconds`."""
    start = time.monotonic()
    while True:
        if condition():
            return time.monotonic() - start
        if time.monotonic() - start > seconds:
            return None
        time.sleep(step)


class Installation:
    def __init__(self, root, args):
        self.root = root
        self.args = args
        self.requests = os.path.join(root, "BackgroundService")
        self.exports = os.path.join(root, "sites_secure", "SiteExports")

    def queued(self):
        return sorted(name for name in os.listdir(self.requests)
                      if os.path.isfile(os.path.join(self.requests, name)))

    def unhandled(self):
        folder = os.path.join(self.requests, "unhandled")
        return os.listdir(folder) if os.path.isdir(folder) else []

    def lock_free(self):
        return subprocess.run(["flock", "-n", os.path.join(self.requests, "service"), "true"]).returncode == 0

    def fixture(self, *arguments):
        result = subprocess.run([self.args.fixture] + [str(a) for a in arguments], capture_output=True, text=True,
                                env=logon_test.program_environment(self.root), timeout=120)
        check(result.returncode == 0, "wq_service_fixture " + " ".join(map(str, arguments)) + " failed:\n" +
              result.stdout + result.stderr)
        return result.stdout.split()

    def clear_targets(self):
        for name in os.listdir(self.exports):
            if name.startswith("service-"):
                os.remove(os.path.join(self.exports, name))

    def set_registry(self, name, value):
        path = os.path.join(self.root, "registry.conf")
        with open(path) as f:
            lines = [line for line in f if not line.startswith(logon_test.quoted(name) + "=")]
        lines.append(logon_test.quoted(name) + "=" + logon_test.quoted(value) + "\n")
        with open(path, "w") as out:
            out.writelines(lines)


def whole(target):
    """"" when the target opens with zipfile and every member reads clean, else what is wrong."""
    try:
        with zipfile.ZipFile(target) as archive:
            bad = archive.testzip()
            if bad is not None:
                return target + ": member " + bad + " is damaged"
            if not archive.namelist():
                return target + ": empty archive"
    except (OSError, zipfile.BadZipFile) as error:
        return target + ": " + str(error)
    return ""


class Service:
    """wqservice on the root, started here and ended by its pid."""

    count = 0

    def __init__(self, installation):
        Service.count += 1
        self.log_path = installation.root + ".service" + str(Service.count) + ".log"
        self.log = open(self.log_path, "w")
        environment = logon_test.program_environment(installation.root)
        environment.pop("JOURNAL_STREAM", None)
        self.process = subprocess.Popen([installation.args.service], env=environment, stdout=self.log,
                                        stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)

    def output(self):
        self.log.flush()
        with open(self.log_path) as f:
            return f.read()

    def signal(self, number):
        os.kill(self.process.pid, number)

    def wait(self, seconds):
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            return None

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.log.close()


def started(installation):
    """A service whose start-up ran (its lock is taken and its watch open)."""
    service = Service(installation)
    check(wait_for(lambda: not installation.lock_free(), 10) is not None,
          "the service did not take its lock:\n" + service.output())
    time.sleep(0.3)
    check(service.process.poll() is None, "the service ended at its start:\n" + service.output())
    return service


def stop(service, seconds=10):
    service.signal(signal.SIGTERM)
    status = service.wait(seconds)
    check(status == 0, "SIGTERM ended the service with " + str(status) + ":\n" + service.output())
    return status


def pickup_and_schedule(installation):
    service = started(installation)
    [target] = installation.fixture("zip", 1, 64)
    took = wait_for(lambda: os.path.exists(target) and not installation.queued(), 5)
    check(took is not None and took <= 1.0, "a queued request was not handled within 1 s (%s)" % took)
    check(whole(target) == "", whole(target))
    print("a queued request handled after %.3f s" % took)
    begin = time.monotonic()
    stop(service, 2)
    check(time.monotonic() - begin <= 2, "SIGTERM when idle took more than 2 s")
    check(not FAILURE_ENTRY.search(service.output()), "failure entries:\n" + service.output())
    check(installation.lock_free(), "the lock is still held after the stop")
    service.kill()

    # with the tick at 60 s only the marker can bring the deletion so soon
    installation.set_registry("SERVICE_TICK_SECONDS", "60")
    service = started(installation)
    doomed = os.path.join(installation.exports, "service-doomed.txt")
    with open(doomed, "w") as out:
        out.write("x")
    installation.fixture("delete", doomed)
    took = wait_for(lambda: not os.path.exists(doomed), 5)
    check(took is not None and took <= 1.0, "the scheduled deletion did not happen within 1 s of its marker (%s)" %
          took)
    print("a scheduled deletion done %.3f s after its marker" % took)
    stop(service)
    service.kill()
    installation.set_registry("SERVICE_TICK_SECONDS", "1")


def finish_queue(installation, count):
    """A fresh service handles what is queued; every target then is whole."""
    service = started(installation)
    check(wait_for(lambda: not installation.queued(), 120, 0.1) is not None,
          "the restarted service left requests queued: " + str(installation.queued()))
    stop(service)
    service.kill()
    targets = [os.path.join(installation.exports, "service-%d.zip" % i) for i in range(1, count + 1)]
    damaged = [whole(t) for t in targets if whole(t)]
    check(not damaged, "targets not whole: " + "; ".join(damaged))
    check(not installation.unhandled(), "unhandled: " + str(installation.unhandled()))


def sigterm_under_load(installation):
    installation.clear_targets()
    service = started(installation)
    targets = installation.fixture("zip", 40, 3072)
    check(wait_for(lambda: os.path.exists(targets[0]), 30) is not None, "the first target did not appear")
    service.signal(signal.SIGTERM)
    status = service.wait(30)
    check(status == 0, "SIGTERM under load ended the service with " + str(status) + ":\n" + service.output())
    done = [t for t in targets if os.path.exists(t)]
    damaged = [whole(t) for t in done if whole(t)]
    check(not damaged, "targets not whole after SIGTERM: " + "; ".join(damaged))
    check(len(installation.queued()) == 40 - len(done),
          "%d targets and %d requests queued of 40" % (len(done), len(installation.queued())))
    check(len(done) < 40, "the stop did not leave the rest queued")
    check(not installation.unhandled(), "unhandled: " + str(installation.unhandled()))
    check(not FAILURE_ENTRY.search(service.output()), "failure entries:\n" + service.output())
    service.kill()
    print("SIGTERM under load: %d of 40 done, the rest queued" % len(done))
    finish_queue(installation, 40)


def kill_under_load(installation):
    for moment in (1, 20, 40):
        installation.clear_targets()
        service = started(installation)
        targets = installation.fixture("zip", 40, 1024)
        check(wait_for(lambda: os.path.exists(targets[moment - 1]), 60) is not None,
              "target %d did not appear" % moment)
        service.kill()
        finish_queue(installation, 40)
        print("kill -9 as target %d appeared: every target whole after a restart" % moment)


def pause_and_continue(installation):
    installation.clear_targets()
    service = started(installation)
    service.signal(signal.SIGUSR1)
    check(wait_for(lambda: "Service paused" in service.output(), 3) is not None, "no pause notice")
    installation.fixture("zip", 1, 64)
    time.sleep(3)
    check(len(installation.queued()) == 1, "a paused service handled a request")
    service.signal(signal.SIGUSR2)
    check(wait_for(lambda: "Service continued" in service.output(), 3) is not None, "no continue notice")
    time.sleep(1.5)
    check(len(installation.queued()) == 1, "a request queued while paused was seen at the continue")
    installation.fixture("zip", 1, 64)  # the next change brings both
    check(wait_for(lambda: not installation.queued(), 3) is not None, "the requests were not handled after a change")
    stop(service)
    check(not FAILURE_ENTRY.search(service.output()), "failure entries:\n" + service.output())
    service.kill()


def second_service(installation):
    first = started(installation)
    second = Service(installation)
    status = second.wait(15)
    check(status == 3, "a second service ended with " + str(status) + ":\n" + second.output())
    check("another wqService runs on " + installation.root in second.output(), "no entry:\n" + second.output())
    second.kill()
    check(first.process.poll() is None, "the first service ended")
    installation.clear_targets()
    [target] = installation.fixture("zip", 1, 64)
    check(wait_for(lambda: os.path.exists(target), 3) is not None, "the first service stopped handling requests")
    stop(first)
    first.kill()


def host_stands_aside(installation, port):
    installation.set_registry("BACKGROUND_PASS_SECONDS", "1")
    host = logon_test.Host(installation.args.host, installation.root, port)
    service = None
    try:
        host.wait_until_listening()
        service = started(installation)
        service.signal(signal.SIGUSR1)
        check(wait_for(lambda: "Service paused" in service.output(), 3) is not None, "no pause notice")
        installation.clear_targets()
        [target] = installation.fixture("zip", 1, 64)
        time.sleep(3)
        check(installation.queued(), "the host ran the pass while the service held its lock")
        check("wqService runs the background pass" in host.output(), "the host did not say it stands aside:\n" +
              host.output())
        service.kill()
        took = wait_for(lambda: os.path.exists(target) and not installation.queued(), 5)
        check(took is not None and took <= 2, "the host did not take the pass over within 2 s (%s)" % took)
        check("the background pass runs in wqhost" in host.output(), "the host did not say it runs the pass:\n" +
              host.output())
    finally:
        if service:
            service.kill()
        host.stop()
        installation.set_registry("BACKGROUND_PASS_SECONDS", "0")


def statistics(installation, database, site_id):
    """The first tick's hourly statistics count the seeded log rows (dated before the hour) once and delete them;
    a kill -9 at several moments of that tick followed by a restart counts each row exactly once too."""
    table = "wq_logs.wq_" + site_id
    rows = 60
    columns = ("ClientHost, username, LogTime, service, machine, serverip, processingtime, bytesrecvd, bytessent, "
               "servicestatus, win32status, operation, target, parameters")
    for delay in (None, 0.0, 0.02, 0.05, 0.1, 0.3):
        database.query("DELETE FROM wq_wendquill.sitestats WHERE siteid = " + site_id)
        database.query("DELETE FROM " + table)
        values = ",".join("('192.0.2.9', '-', NOW() - INTERVAL 2 HOUR - INTERVAL %d SECOND, 'W3SVC1', 'm', "
                          "'127.0.0.1', 1, 0, 1000000, 200, 0, 'GET', '/s%d.wq', '-')" % (i, i) for i in range(rows))
        database.query("INSERT INTO " + table + " (" + columns + ") VALUES " + values)
        if delay is not None:
            service = Service(installation)
            time.sleep(1.0 + delay)  # the first tick comes a second after the start
            service.kill()
        service = started(installation)
        left = lambda: int(database.query("SELECT COUNT(*) FROM " + table)[0][0])
        check(wait_for(lambda: left() == 0, 15, 0.1) is not None, "the seeded log rows were not counted")
        stop(service)
        check(not FAILURE_ENTRY.search(service.output()), "failure entries:\n" + service.output())
        service.kill()
        counted = float(database.query("SELECT COALESCE(SUM(mbsent), 0) FROM wq_wendquill.sitestats WHERE siteid = " +
                                       site_id)[0][0])
        check(abs(counted - rows) < 0.001, "after %s the statistics counted %s MB of %d" %
              ("no kill" if delay is None else "kill -9 at %.2f s into the first tick" % delay, counted, rows))
    print("the first tick's statistics count the seeded rows once, also after kill -9 at five moments")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--setup", required=True)
    parser.add_argument("--service", required=True)
    parser.add_argument("--host", required=True)
    parser.add_argument("--fixture", required=True)
    args = parser.parse_args()
    if not shutil.which("mariadb") or not shutil.which("flock"):
        print("skipped: no mariadb client or flock")
        return SKIPPED
    connection_string = logon_test.base_connection_string()
    if not connection_string:
        print("WQ_TEST_CONN_STR is not set (run through ./wq test)")
        return 1
    work = tempfile.mkdtemp(prefix="wq-service-")
    root = os.path.join(work, "wendquill")
    os.makedirs(root)
    database = logon_test.Database(connection_string, work)
    installation = Installation(root, args)
    try:
        database.drop_installation()
        port = logon_test.free_port()
        logon_test.write_registry(root, connection_string, port)
        installation.set_registry("SERVICE_TICK_SECONDS", "1")
        logon_test.run_setup(args.setup, root, connection_string)
        site_id = database.query("SELECT siteid FROM wq_wendquill.site WHERE parentsiteid = 0")[0][0]
        for step in (pickup_and_schedule, sigterm_under_load, kill_under_load, pause_and_continue, second_service):
            step(installation)
        statistics(installation, database, site_id)
        host_stands_aside(installation, port)
        check(not installation.queued() and not installation.unhandled(), "work left at the end")
        print("passed")
        return 0
    except Failure as failure:
        print("FAILED: " + str(failure))
        return 1
    finally:
        try:
            database.drop_installation()
        finally:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
