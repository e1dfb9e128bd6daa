#!/usr/bin/python3
"""The installation's client files at work in a browser.

Headless Chromium opens client-files.html, a page made of the pieces that the system's pages write (onload calls with
their quoting, Ajax listeners, a list zone with a fly-out and an inline child list, a fly-out zone built by script,
a collapsible panel, the tool box with its menu and design notes, a timed fade, a select that the browser refilled)
with the scripts, style sheets and images of install/wwwroot/v, and works it as a visitor would. No database and no
host are needed. Exit status 0 passed, 1 failed, 77 skipped (no chromium, chromium-driver or selenium).

Usage: client_files_test.py [--screenshots DIR]
"""

import argparse
import os
import pathlib
import shutil
import sys
import tempfile
import time

# The helper module beside this script; no cache of it is written into the checkout.
sys.dont_write_bytecode = True
import browser  # noqa: E402

PAGE = pathlib.Path(__file__).resolve().parent / "client-files.html"
WAIT_SECONDS = 10
# Longer than the fly-outs' delay before they close.
FLYOUT_CLOSED_SECONDS = 0.8


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Page:
    def __init__(self, driver):
        self.driver = driver

    def script(self, code, *args):
        return self.driver.execute_script(code, *args)

    def results(self):
        return self.script("return window.results;")

    def element(self, element_id):
        from selenium.webdriver.common.by import By

        return self.driver.find_element(By.ID, element_id)

    def shown(self, element_id):
        return self.script("var e = document.getElementById(arguments[0]);"
                           "return !!e && e.offsetParent !== null && getComputedStyle(e).visibility !== 'hidden';",
                           element_id)

    def wait(self, condition, message):
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.05)
        raise Failure(message)

    def hover(self, element_id):
        from selenium.webdriver.common.action_chains import ActionChains

        ActionChains(self.driver).move_to_element(self.element(element_id)).perform()

    def hover_away(self):
        from selenium.webdriver.common.action_chains import ActionChains

        ActionChains(self.driver).move_to_element(self.element("Images")).perform()


def onload_calls(page):
    """Quotes come back from &wqOnloadQuot;, doubled backslashes are single again, a call waits for its object, and
    listeners run their own onload before their children's."""
    page.wait(lambda: page.results().get("late") == "came later", "the call waiting for its object never ran")
    results = page.results()
    check(results.get("quoted") == "a \\ b", "the quoted onload call gave " + repr(results.get("quoted")))
    check(results.get("order") == ["parent", "child"], "the listeners ran in the order " + repr(results.get("order")))


def panel(page):
    """An open panel closes when its open title is clicked and opens again from its closed title."""
    check(page.shown("PanelA") and page.shown("PanelC") and not page.shown("PanelB"), "the panel does not start open")
    page.element("PanelA").click()
    check(not page.shown("PanelA") and not page.shown("PanelC") and page.shown("PanelB"), "the panel did not close")
    page.element("PanelB").click()
    check(page.shown("PanelA") and page.shown("PanelC") and not page.shown("PanelB"), "the panel did not open again")
    page.script("wqWebPage.RemovePanelElement('pairing', 'PanelA', 0);")
    page.element("PanelA").click()
    check(page.shown("PanelC"), "a removed panel title still closes the panel")


def list_zone(page):
    """The list zone's link shows its fly-out (below it: the zone is horizontal) while the pointer or the focus is on
    it, with the link of the menu's own classes and a new-window target; the inline child list opens on a click of its
    parent link, which leads nowhere of its own; the zone's list follows the cell's centring."""
    check(not page.shown("Sub2fi101"), "the fly-out shows before the pointer comes")
    page.hover("Sub1fi101")
    page.wait(lambda: page.shown("Sub2fi101"), "the fly-out does not show under the pointer")
    box = page.script("var p = document.getElementById('Sub1fi101').getBoundingClientRect();"
                      "var c = document.getElementById('Sub2fi101').getBoundingClientRect();"
                      "return [p.left, p.bottom, c.left, c.top];")
    check(abs(box[2] - box[0]) < 2 and box[3] >= box[1], "the fly-out is not below its link: " + repr(box))
    link = page.element("Sub2fi101")
    check(link.get_attribute("target") == "_blank", "the new-window link has no target _blank")
    check(link.get_attribute("class") == "LOFoNormal-Link5-01", "the fly-out link has the class " +
          link.get_attribute("class"))
    check("LOFoHolder5-01" in page.script("return document.getElementById('Sub2fi101').parentNode.parentNode."
                                          "className;"), "the fly-out has not the holder class of level 1")
    page.hover_away()
    time.sleep(FLYOUT_CLOSED_SECONDS)
    check(not page.shown("Sub2fi101"), "the fly-out stays after the pointer left")
    page.script("document.getElementById('Sub1fi101').focus();")
    page.wait(lambda: page.shown("Sub2fi101"), "the fly-out does not show for the focus")
    page.script("document.getElementById('Sub1fi101').blur();")
    time.sleep(FLYOUT_CLOSED_SECONDS)
    check(not page.shown("Sub2fi101"), "the fly-out stays after the focus left")

    check(not page.shown("ChildUl3fi101"), "the inline child list starts open")
    page.element("Sub3fi101").click()
    check(page.shown("ChildUl3fi101"), "the inline child list does not open")
    check(page.driver.current_url.endswith("client-files.html"), "the parent link navigated")
    page.element("Sub3fi101").click()
    check(not page.shown("ChildUl3fi101"), "the inline child list does not close")

    margins = page.script("var t = document.querySelector('#LOZone5 table'); return [t.style.marginLeft, "
                          "t.style.marginRight];")
    check(margins == ["auto", "auto"], "the centred zone's list has the margins " + repr(margins))


def flyout_zone(page):
    """A fly-out zone gets its links from the script, with an arrow on the link that has a fly-out."""
    check(page.shown("Sub10fi102"), "the fly-out zone's own link is not written")
    check(page.script("return document.getElementById('Sub10fi102').parentNode.getElementsByTagName('img').length;")
          == 1, "the link with a fly-out has no arrow")
    box = page.script("var b = document.getElementById('Sub10fi102').parentNode; return [b.className, b.style.width];")
    check(box == ["LOFoNormal-Text7-00", "120px"], "the zone's link box is " + repr(box))
    page.hover("Sub10fi102")
    page.wait(lambda: page.shown("Sub11fi102"), "the fly-out zone's fly-out does not show")
    check(page.element("Sub11fi102").get_attribute("target") == "_blank", "the fly-out form's new window is lost")
    page.hover_away()


def tool_box(page):
    """The gear opens the menu with its title, a divider, a dead entry and a submenu whose entry runs its function;
    the design notes show beside the menu, as text."""
    gear = page.element("wqToolMenuGear")
    check(gear.get_attribute("class") == "wqIconLink", "the gear has the class " + gear.get_attribute("class"))
    gear.click()
    page.wait(lambda: page.shown("wqEl0_Title"), "the gear opens no menu")
    check(page.element("wqEl0_Title").text == "Log-in box", "the menu's title is " + page.element("wqEl0_Title").text)
    check(page.shown("wqEl2") and page.element("wqEl2").get_attribute("class") == "wqContextDivider",
          "the divider is missing")
    page.element("wqEl3").click()
    check(page.shown("wqEl0_Title"), "a click on the dead entry closed the menu")
    notes = page.script("var p = document.querySelector('.wqContextPanel'); return p ? p.innerHTML : null;")
    check(notes is not None and "Keep it &lt;short&gt;" in notes, "the design notes panel holds " + repr(notes))
    page.element("wqEl1").click()
    page.wait(lambda: page.shown("wqEl4"), "the submenu does not open")
    check(page.script("return document.querySelector('#wqEl4 img') !== null;"), "the selected entry has no icon")
    page.element("wqEl4").click()
    check(page.results().get("edited") == "wqEl4", "the entry's function did not run")
    check(not page.shown("wqEl0_Title"), "the menu stays open after a choice")

    page.script("wqModal.Show('about:blank', {SiteId: 3, FeatureId: 'a&b'}, null, null, 330, 123, false, true);")
    frame = page.script("var f = document.querySelector('.wqModalFrame'); return [f.getAttribute('src'), "
                        "f.style.width, f.style.height];")
    check(frame == ["about:blank?SiteId=3&FeatureId=a%26b", "330px", "123px"], "the modal frame is " + repr(frame))
    from selenium.webdriver.common.keys import Keys

    page.driver.switch_to.active_element.send_keys(Keys.ESCAPE)
    check(page.script("return document.querySelector('.wqModalOverlay') === null;"), "Escape leaves the modal open")


def page_helpers(page):
    """The fade shows its element and runs what follows it; the refilled select gets its value back with its change
    handler run; the element height follows the window; the images decode."""
    page.wait(lambda: page.results().get("faded") is True, "the fade-in did not finish")
    check(page.shown("FadeIn"), "the faded element is not visible")
    results = page.results()
    check(results.get("changed") == "b" and page.element("Choice").get_attribute("value") == "b",
          "the select was not restored: " + repr(results.get("changed")))
    heights = page.script("return [document.getElementById('LOEl1').offsetHeight, window.innerHeight];")
    check(abs(heights[0] - heights[1] / 2) <= 2, "the element of 50 percent is " + repr(heights))
    sizes = page.script("return Array.prototype.map.call(document.querySelectorAll('#Images img'), "
                        "function (i) { return [i.naturalWidth, i.naturalHeight]; });")
    check(sizes == [[1, 1], [1, 1], [4, 7], [16, 16], [35, 35]], "the images decode as " + repr(sizes))


def run_page_test(description, page_file, prefix, page_class, ready_script, steps, screenshot):
    """Opens a static page of client files in headless Chromium, waits until ready_script is true, runs each step on
    a page_class over the driver (a failing step is reported and the next one runs), saves the screenshot and reports
    script errors. Returns the exit status."""
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--screenshots", default=os.path.join(os.getcwd(), "browser"), help="folder of the screenshot")
    args = parser.parse_args()
    missing = browser.missing_tools()
    if missing:
        print("skipped: missing " + ", ".join(missing) + " (./wq installs chromium, chromium-driver, python3-selenium)")
        return browser.SKIPPED
    os.makedirs(args.screenshots, exist_ok=True)
    profile = tempfile.mkdtemp(prefix=prefix)
    driver = None
    try:
        driver = browser.start(profile, args.screenshots)
        driver.get(page_file.as_uri())
        page = page_class(driver)
        page.wait(lambda: page.script(ready_script), "the page did not load")
        failures = []
        for step in steps:
            try:
                step(page)
            except Exception as failure:
                failures.append(step.__name__ + ": " + type(failure).__name__ + ": " + str(failure))
        driver.save_screenshot(os.path.join(args.screenshots, screenshot))
        errors = browser.severe_entries(driver)
        if errors:
            failures.append("script errors:\n" + "\n".join(errors))
        for failure in failures:
            print("FAILED " + failure)
        print(str(len(steps) - len([f for f in failures if not f.startswith("script errors")])) + " steps passed, " +
              str(len(failures)) + " failed")
        return 1 if failures else 0
    finally:
        if driver:
            driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


def main():
    return run_page_test(__doc__.splitlines()[0], PAGE, "wq-client-files-", Page,
                         "return !!document.getElementById('wqToolMenuGear');",
                         (onload_calls, panel, list_zone, flyout_zone, tool_box, page_helpers), "client-files.png")


if __name__ == "__main__":
    sys.exit(main())
