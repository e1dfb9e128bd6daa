"""Headless Chromium for the browser tests: Debian's chromium and chromium-driver through python3-selenium."""

import os
import shutil

SKIPPED = 77
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
WINDOW_SIZE = (1280, 900)


def missing_tools(*programs):
    """What the test needs and the machine lacks: the browser, its driver, selenium and the named programs."""
    missing = [path for path in (CHROMIUM, CHROMEDRIVER) if not os.access(path, os.X_OK)]
    try:
        import selenium  # noqa: F401
    except ImportError:
        missing.append("python3-selenium")
    missing += [name for name in programs if not shutil.which(name)]
    return missing


def start(profile, log_folder, scripts=True):
    """A headless Chromium with a fresh profile folder; the driver's log goes into log_folder. The browser's
    console (script errors among it) is kept for severe_entries. With scripts False its pages run no script, as a
    browser without scripts (the driver's own commands still work)."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for flag in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile):
        options.add_argument(flag)
    # Chromium's sandbox does not run as root.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    if not scripts:
        options.add_experimental_option("prefs", {"profile.managed_default_content_settings.javascript": 2})
    service = Service(executable_path=CHROMEDRIVER, log_path=os.path.join(log_folder, "chromedriver.log"))
    driver = webdriver.Chrome(service=service, options=options)
    driver.set_window_size(*WINDOW_SIZE)
    driver.set_page_load_timeout(60)
    return driver


def severe_entries(driver):
    """The console entries of level SEVERE (script errors, failed loads) since the last call."""
    return [entry.get("message", "") for entry in driver.get_log("browser") if entry.get("level") == "SEVERE"]
