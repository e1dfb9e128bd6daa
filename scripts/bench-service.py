#!/usr/bin/python3
"""./wq bench service: the background service against the host's pass on one set-up installation, same run.

1,000 small Zip requests queued at once to a running service (queued while it is paused, then one more after the
continue brings them all): requests per second until the request folder is empty; the same 1,000 handled by one
background pass (Visit.Configure3 with the request flag) in a process of its own: its requests per second; the
ratio (goal at least 0.8). Beside it: one request's pickup delay on an idle service (the median of 10, from the moment
its file is linked into the folder until it is gone; goal at most 0.3 s, the host's pass waits up to 60 s) and an idle
service's CPU seconds in 60 s (goal at most 0.3 s).

Expects the private database server of ./wq bench (WQ_TEST_CONN_STR) and the built programs.
"""

import os
import shutil
import signal
import statistics
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
checkout = os.path.dirname(here)
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(checkout, "tests", "service"))
sys.path.insert(0, os.path.join(checkout, "tests", "browser"))
import logon_test  # noqa: E402
import service_test  # noqa: E402
from service_test import Installation, Service, started, wait_for  # noqa: E402

REQUESTS = 1000
build = os.path.join(checkout, "build")


class Args:
    setup = os.path.join(build, "setup", "wqsetup")
    service = os.path.join(build, "service", "wqservice")
    host = os.path.join(build, "host", "wqhost")
    fixture = os.path.join(build, "tests", "wq_service_fixture")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def link_request(installation, number, xml):
    """A request file as the queue writes one: built under "writing", then linked to its number."""
    writing = os.path.join(installation.requests, "writing")
    os.makedirs(writing, exist_ok=True)
    temporary = os.path.join(writing, "bench-%d.tmp" % number)
    with open(temporary, "w") as out:
        out.write(xml)
    os.link(temporary, os.path.join(installation.requests, "%d.xml" % number))
    os.remove(temporary)


def main():
    connection_string = os.environ.get("WQ_TEST_CONN_STR", "")
    if not connection_string:
        print("WQ_TEST_CONN_STR is not set (run through ./wq bench service)")
        return 1
    work = tempfile.mkdtemp(prefix="wq-bench-service-")
    root = os.path.join(work, "wendquill")
    os.makedirs(root)
    database = logon_test.Database(connection_string, work)
    installation = Installation(root, Args)
    try:
        database.drop_installation()
        logon_test.write_registry(root, connection_string, logon_test.free_port())
        logon_test.run_setup(Args.setup, root, connection_string)

        # the service: paused while the requests are queued, then one more after the continue
        service = started(installation)
        service.signal(signal.SIGUSR1)
        wait_for(lambda: "Service paused" in service.output(), 5)
        installation.fixture("zip", REQUESTS - 1, 1)
        service.signal(signal.SIGUSR2)
        wait_for(lambda: "Service continued" in service.output(), 5)
        time.sleep(0.3)
        begin = time.monotonic()
        installation.fixture("zip", 1, 1)
        wait_for(lambda: not installation.queued(), 600, 0.02)
        service_rate = REQUESTS / (time.monotonic() - begin)
        service_test.stop(service)
        service.kill()

        # the host's pass: one Configure3 with the flag in a process of its own
        installation.clear_targets()
        installation.fixture("zip", REQUESTS, 1)
        begin = time.monotonic()
        installation.fixture("pass")
        pass_rate = REQUESTS / (time.monotonic() - begin)
        service_test.check(not installation.queued(), "the pass left requests queued")

        # an idle service: pickup delay and CPU time
        installation.clear_targets()
        service = started(installation)
        time.sleep(1)
        source = "wwwroot/sites/" + database.query(
            "SELECT siteid FROM wq_wendquill.site WHERE parentsiteid = 0")[0][0] + "/servicezip"
        delays = []
        for i in range(10):
            link_request(installation, 100000 + i,
                         '<Zip src="%s" obj="sites_secure/SiteExports/service-idle-%d.zip" />' % (source, i))
            delays.append(wait_for(lambda: not installation.queued(), 60, 0.002))
            time.sleep(0.5)
        time.sleep(2)
        before = cpu_seconds(service.process.pid)
        time.sleep(60)
        idle_cpu = cpu_seconds(service.process.pid) - before
        service_test.stop(service)
        service.kill()

        ratio = service_rate / pass_rate
        print("service: %.0f requests/s (%d queued at once)" % (service_rate, REQUESTS))
        print("pass:    %.0f requests/s (one Configure3 with the request flag, a process of its own)" % pass_rate)
        print("ratio:   %.2f (goal at least 0.8) %s" % (ratio, "ok" if ratio >= 0.8 else "BELOW GOAL"))
        median = statistics.median(delays)
        print("pickup:  %.3f s median of 10 on an idle service (goal at most 0.3 s) %s" %
              (median, "ok" if median <= 0.3 else "ABOVE GOAL"))
        print("idle:    %.3f CPU s in 60 s (goal at most 0.3 s) %s" % (idle_cpu, "ok" if idle_cpu <= 0.3 else
                                                                       "ABOVE GOAL"))
        return 0
    except logon_test.Failure as failure:
        print("FAILED: " + str(failure))
        return 1
    finally:
        try:
            database.drop_installation()
        finally:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
