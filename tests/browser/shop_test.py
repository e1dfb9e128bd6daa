#!/usr/bin/python3
"""A sale view over a stock form in the browser: it shows the stock less what unexpired baskets hold.

The installation set-up runs into a temporary root (as for logon_test.py), the fixture program (shop_fixture) makes on
its root site, through the managers, a shop page, the stock form of "Product A" (10 in stock) and "Product B" (3), its
query, a sale view and the sale page placing them, and a basket of the shop, alive for two hours, holding 3 of each
product. wqhost serves the page and headless Chromium opens it: Product A is offered with 7 on offer, Product B is sold
out (shop-1-held.png). The fixture lets the basket lapse (Touch with a date an hour ago); the next request offers
Product A with all 10 and Product B with 3 (shop-2-lapsed.png).

Then a visitor buys, served by wq_shop_host (the installation with stand-ins of the shop's outside checkout and
gateway-callback pages), the installation's mail server pointed at an SMTP sink the test starts, and the host's
background pass on: the Buy button of Product A puts one in the visitor's basket, which gets its order (shop-3-basket.png);
the sale page offers 9; the basket line's quantity set to 3 in its form, the sale page offers 7 (shop-4-three.png); the
visitor checks out with a billing name and address; the gateway's callback records the order's total of 13.50; the
order mail (to the billing address, with the order id and the total) reaches the sink once the host's pass has run
the wake-up; a new visitor sees 7 (shop-5-paid.png), the record holds 7 and no basket holds the order; the same
callback again changes nothing. The callback's answer links the order's return summary (the stand-in of the outside
return-summary page): the item, 3 of it, its price, the total with the currency code and the payment row
(shop-6-summary.png); the link with a wrong validation code shows no summary. No page may report a script error.

Exit status 0 passed, 1 failed, 77 skipped (no chromium, chromium-driver or selenium).

Usage: shop_test.py --setup PATH --host PATH --fixture PATH [--screenshots DIR] [--keep]
"""

import os
import re
import subprocess
import sys
import time
import urllib.parse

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


SINK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "smtp_sink.py")


def start_sink(root):
    """The SMTP sink in a folder beside the root; its process and folder."""
    folder = root + ".sink"
    os.makedirs(folder)
    process = subprocess.Popen(["/usr/bin/python3", SINK, folder], stdin=subprocess.DEVNULL)
    for _ in range(200):
        if os.path.exists(os.path.join(folder, "port")):
            with open(os.path.join(folder, "port")) as f:
                return process, folder, f.read().strip()
        check(process.poll() is None, "the SMTP sink ended at its start")
        time.sleep(0.05)
    raise harness.Failure("the SMTP sink gave no port")


def mails(folder):
    """The messages the sink took: (envelope, data) in the order they came."""
    taken = []
    while os.path.exists(os.path.join(folder, str(len(taken) + 1) + ".eml")):
        n = str(len(taken) + 1)
        with open(os.path.join(folder, n + ".env"), errors="replace") as env, \
                open(os.path.join(folder, n + ".eml"), errors="replace") as data:
            taken.append((env.read(), data.read()))
    return taken


def run_fixture(program, root, site_id, *more):
    result = subprocess.run([program, site_id] + list(more), env=harness.program_environment(root),
                            capture_output=True, text=True, timeout=240)
    check(result.returncode == 0, "shop_fixture ended with " + str(result.returncode) + ":\n" + result.stdout +
          result.stderr + fixture_errors(root))
    made = {"program": program, "root": root, "site": site_id}
    if not more:
        # The host's background pass runs (a schedule marker starts it at once), and mails go to the sink.
        path = os.path.join(root, "registry.conf")
        with open(path) as f:
            registry = f.read()
        with open(path, "w") as f:
            f.write(registry.replace('"BACKGROUND_PASS_SECONDS"="0"', '"BACKGROUND_PASS_SECONDS"="3600"'))
        made["sink"], made["mails"], sink_port = start_sink(root)
        subprocess.run(["mariadb", "--defaults-extra-file=" + os.path.join(os.path.dirname(root), "client.cnf"),
                        "-e", "UPDATE wq_wendquill.installation SET mailserver = '127.0.0.1', mailserverport = " +
                        str(int(sink_port))], check=True, timeout=60)
    for line in result.stdout.splitlines():
        name, _, rest = line.partition(" ")
        made[name] = rest
    # The stand-in checkout reads the stock form's fields from its environment.
    os.environ["WQ_SHOP_STOCK_FIELDS"] = made.get("FIELDS", os.environ.get("WQ_SHOP_STOCK_FIELDS", ""))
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
    try:
        checkout(session, database, port, made)
    finally:
        made["sink"].terminate()
        made["sink"].wait(10)


def quantity_of(session, name):
    offered, _ = offers(session)
    return offered.get(name)


def see_offer(session, url, name, count, screenshot=None):
    session.driver.get(url)
    session.wait(lambda d: quantity_of(session, name) == count,
                 name + " is not offered with " + count + ": " + repr(offers(session)))
    if screenshot:
        session.screenshot(screenshot)
    session.collect_errors("the sale page with " + count + " of " + name)


def checkout(session, database, port, made):
    """The visitor buys Product A through the stand-in checkout; the gateway's callback pays the order."""
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys

    for name in ("SHOP", "FORM", "FIELDS", "sink"):
        check(name in made, "the fixture made no " + name)
    driver = session.driver
    page = session.base.rstrip("/") + made["PAGE"]
    shop = "/" + made["SHOP"] + "/orderprocessor.wq"
    site_db = "wq_" + made["site"]
    count_field = made["FIELDS"].split()[0]

    def scalar(sql):
        return database.query(sql)[0][0]

    def stock():
        return scalar("SELECT field_" + count_field + " FROM " + site_db + ".form_" + made["FORM"] +
                      " WHERE replyid = " + made["A"])

    # Buy: the basket gets a line of one and its order.
    driver.get(page)
    buy = session.wait(lambda d: d.find_elements(By.XPATH, "//p[@class='offer'][b='Product A']//input[@type='submit']"),
                       "no Buy button of Product A")
    buy[0].click()
    session.wait(lambda d: d.find_elements(By.CSS_SELECTOR, "#basket .line"), "the basket shows no line")
    order = driver.find_element(By.ID, "basket").get_attribute("data-order")
    check(int(order) > 0, "the basket has no order")
    session.screenshot("shop-3-basket.png")
    session.collect_errors("the basket")
    see_offer(session, page, "Product A", "9")

    # Three in the basket line's form.
    driver.get(session.base.rstrip("/") + shop)
    field = session.wait(lambda d: d.find_elements(By.CSS_SELECTOR, "#basket .line input[name=quantity]"),
                         "the basket line has no quantity field")[0]
    field.clear()
    field.send_keys("3" + Keys.ENTER)
    try:
        session.wait(lambda d: d.find_elements(By.ID, "total") and
                     float(d.find_element(By.ID, "total").text or 0) == 13.5, "the basket's total is not 13.50")
    except harness.Failure:
        raise harness.Failure("the basket's total is not 13.50: " +
                              driver.find_element(By.ID, "basket").get_attribute("outerHTML")[-3000:])
    session.collect_errors("the basket of three")
    see_offer(session, page, "Product A", "7", "shop-4-three.png")

    # Check out with a billing name and address.
    driver.get(session.base.rstrip("/") + shop)
    form = session.wait(lambda d: d.find_elements(By.ID, "checkout"), "no check-out form")[0]
    form.find_element(By.NAME, "billingname").send_keys("Ada")
    form.find_element(By.NAME, "billingemail").send_keys("ada@example.org")
    form.find_element(By.CSS_SELECTOR, "input[type=submit]").click()
    from selenium.webdriver.support import expected_conditions
    session.wait(expected_conditions.staleness_of(form), "the check-out form was not posted")
    session.wait(lambda d: d.find_elements(By.ID, "currency"), "the basket shows no currency")
    currency = urllib.parse.quote(driver.find_element(By.ID, "currency").text)
    session.collect_errors("the check-out")

    # The gateway's callback, a plain request as a gateway makes it.
    callback = (shop + "?callback=1&orderid=" + order + "&amount=13.50&currency=" + currency + "&transid=T" + order)
    status, _, body = harness.http_get(port, callback)
    check(status == 200 and "recorded" in body and "not recorded" not in body,
          "the callback answered " + str(status) + ":\n" + body[:2000])
    return_summary(session, made, order, urllib.parse.unquote(currency), body)
    deadline = time.monotonic() + 30
    while not mails(made["mails"]) and time.monotonic() < deadline:
        time.sleep(0.2)
    taken = mails(made["mails"])
    check(len(taken) == 1, "the sink took " + str(len(taken)) + " mails, not the order's one")
    envelope, data = taken[0]
    check("rcpt:ada@example.org" in envelope.replace(" ", ""), "the order mail went to " + envelope)
    check("Order " + order in data and "Total 13.50 for Ada" in data, "the order mail reads:\n" + data)

    # A new visitor sees 7; the record holds 7; no basket holds the order.
    driver.delete_all_cookies()
    see_offer(session, page, "Product A", "7", "shop-5-paid.png")
    check(stock() == "7", "the record holds " + stock() + ", not 7")
    check(scalar("SELECT COUNT(*) FROM " + site_db + ".basket WHERE orderid = " + order) == "0",
          "a basket still holds the paid order")
    check(scalar("SELECT COUNT(*) FROM " + site_db + ".orderitem WHERE orderid = " + order + " AND basketid <> 0") ==
          "0", "the paid order's lines are still in a basket")

    # The same callback again changes nothing.
    status, _, body = harness.http_get(port, callback)
    check(status == 200 and "not recorded" in body, "the repeated callback answered " + str(status) + ":\n" + body[:2000])
    check(scalar("SELECT COUNT(*) FROM " + site_db + ".orderpayment WHERE orderid = " + order) == "1",
          "the repeated callback recorded a payment again")
    time.sleep(2)
    check(len(mails(made["mails"])) == 1 and stock() == "7", "the repeated callback changed the mails or the stock")
    check(not session.errors, "script errors:\n" + "\n".join(session.errors))


def return_summary(session, made, order, currency, body):
    """The callback's answer links the order's return summary: the item, 3 of it, its price, the total with the
    currency code and the payment; the same link with a wrong validation code shows no summary."""
    import html
    from selenium.webdriver.common.by import By

    driver = session.driver
    link = re.search(r'<a id="return" href="([^"]*)"', body)
    check(link, "the callback's answer has no return link:\n" + body[:2000])
    link = html.unescape(link.group(1))
    shape = re.fullmatch(r"(?:https?://)?[^/?]*/" + made["SHOP"] + r"/returnsummary\.wq\?o=" + order + r"&v=([^&]+)", link)
    check(shape, "the return link is " + link)
    address = urllib.parse.urlsplit(link)
    page = session.base.rstrip("/") + address.path + "?" + address.query
    check(currency, "the basket showed no currency code")
    driver.get(page)
    try:
        summary = session.wait(lambda d: d.find_elements(By.ID, "summary"), "the return summary shows no summary")[0]
    except harness.Failure:
        raise harness.Failure("the return summary shows no summary:\n" + driver.page_source[-2000:])

    def texts(selector):
        return [e.text.replace("\xa0", " ").strip() for e in summary.find_elements(By.CSS_SELECTOR, selector)]

    check(texts(".title") == ["Product A"], "the summary's items are " + repr(texts(".title")))
    check(texts(".quantity") == ["3"], "the summary's quantities are " + repr(texts(".quantity")))
    check(texts(".price") == ["4.50"], "the summary's prices are " + repr(texts(".price")))
    check(currency + " 13.50" in texts("td.totalrow nobr"),
          "the summary's total rows are " + repr(texts("td.totalrow nobr")) + ", not " + currency + " 13.50")
    rows = [e.text.replace("\xa0", " ") for e in summary.find_elements(By.XPATH, ".//tr[.//td[contains(., '(Ref: T" +
                                                                                  order + ")')]]")]
    check(len(rows) == 1 and rows[0].rstrip().endswith(currency + " 13.50"),
          "the summary's payment rows are " + repr(rows))
    session.screenshot("shop-6-summary.png")
    session.collect_errors("the return summary")

    code = shape.group(1)
    driver.get(page.replace("&v=" + code, "&v=" + ("x" if code[0] != "x" else "y") + code[1:]))
    try:
        session.wait(lambda d: d.find_elements(By.ID, "nosummary"), "a wrong validation code is not refused")
    except harness.Failure:
        raise harness.Failure("a wrong validation code is not refused:\n" + driver.page_source[-2000:])
    check(not driver.find_elements(By.ID, "summary") and "Product A" not in driver.page_source,
          "a wrong validation code shows the summary")
    session.collect_errors("the return summary with a wrong code")


def main():
    return run_browser_test(__doc__.splitlines()[0], "wq-shop-", "shop_fixture", run_fixture, steps)


if __name__ == "__main__":
    sys.exit(main())
