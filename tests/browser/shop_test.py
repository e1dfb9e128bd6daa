#!/usr/bin/python3
"""A sale view over a stock form in the browser: it shows the stock less what unexpired baskets hold.

The installation set-up runs into a temporary root (as for logon_test.py), the fixture program (shop_fixture) makes on
its root site, through the managers, a shop page, the stock form of "Product A" (10 in stock) and "Product B" (3), its
query, a sale view and the sale page placing them, and a basket of the shop, alive for two hours, holding 3 of each
product. wqhost serves the page and headless Chromium opens it: Product A is offered with 7 on offer, Product B is sold
out (shop-1-held.png). The fixture lets the basket lapse (Touch with a date an hour ago); the next request offers
Product A with all 10 and Product B with 3 (shop-2-lapsed.png). No page may report a script error.

Exit status 0 passed, 1 failed, 77 skipped (no chromium, chromium-driver or selenium).

Usage: shop_test.py --setup PATH --host PATH --fixture PATH [--screenshots DIR] [--keep]
"""

import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True
import logon_test as harness  # noqa: E402
from logon_test import check  # noqa: E402
from view_test import run_browser_test  # noqa: E402


def fixture_errors(root):
    errors = ""
    folder = os.path.join(root, "errors")
    if os.path.isdir(folder):
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), errors="replace") as f:
                errors += f.read()
    return errors


def run_fixture(program, root, site_id, *more):
    result = subprocess.run([program, site_id] + list(more), env=harness.program_environment(root),
                            capture_output=True, text=True, timeout=240)
    check(result.returncode == 0, "shop_fixture ended with " + str(result.returncode) + ":\n" + result.stdout +
          result.stderr + fixture_errors(root))
    made = {"program": program, "root": root, "site": site_id}
    for line in result.stdout.splitlines():
        name, _, rest = line.partition(" ")
        made[name] = rest
    return made


def offers(session):
    """The products offered and their stock on offer, and the products shown sold out."""
    source = session.driver.page_source
    offered = dict(re.findall(r'<b>(Product [AB])</b>.*?<span class="stock">\s*(-?\d+)\s*</span>', source, re.S))
    sold_out = re.findall(r'<i>(Product [AB]) sold out</i>', source)
    return offered, sold_out


def steps(session, database, port, made):
    for name in ("PAGE", "BASKET", "A", "B"):
        check(name in made, "the fixture printed no " + name)
    driver = session.driver
    url = session.base.rstrip("/") + made["PAGE"]

    # The basket holds 3 of each: A has 7 on offer, B none.
    driver.get(url)
    session.wait(lambda d: offers(session)[0] or offers(session)[1], "no offer on the sale page")
    offered, sold_out = offers(session)
    check(offered == {"Product A": "7"}, "the sale page offers " + repr(offered) + ", not Product A with 7")
    check(sold_out == ["Product B"], "the sale page shows " + repr(sold_out) + " sold out, not Product B")
    session.screenshot("shop-1-held.png")
    session.collect_errors("the sale page")

    # The basket lapses: the next request offers the whole stock.
    run_fixture(made["program"], made["root"], made["site"], "lapse", made["BASKET"])
    driver.get(url)
    session.wait(lambda d: offers(session)[0].get("Product A") == "10",
                 "Product A is not offered with its 10 once the basket lapsed: " + repr(offers(session)))
    offered, sold_out = offers(session)
    check(offered == {"Product A": "10", "Product B": "3"}, "after the lapse the page offers " + repr(offered))
    check(not sold_out, "after the lapse the page shows " + repr(sold_out) + " sold out")
    session.screenshot("shop-2-lapsed.png")
    session.collect_errors("the sale page after the lapse")


def main():
    return run_browser_test(__doc__.splitlines()[0], "wq-shop-", "shop_fixture", run_fixture, steps)


if __name__ == "__main__":
    sys.exit(main())
