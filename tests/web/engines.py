"""The page's three browser engines behind one small interface, for the tests
and benchmarks that run in each: Chromium (Selenium and chromedriver),
WebKitGTK (Selenium and WebKitWebDriver; needs a display: run under xvfb-run)
and Firefox ESR (puppeteer-core over WebDriver BiDi, through
firefox_bridge.mjs). All from Debian's packages and web/node_modules.

    engine = open_engine("firefox", downloads)   # scheme="dark": the page in the dark colour scheme
    engine.get(url); engine.upload("#logger-bin", path); engine.run("return 1 + args[0]", 1)
    engine.pdf(8.5, 11)   # Firefox only: the page printed to PDF (WebKitGTK's driver cannot print)
    engine.quit()
"""
import base64
import json
import os
import pathlib
import subprocess

from selenium import webdriver

from browser import start_browser

ENGINES = ("chromium", "firefox", "webkit")
WEB = pathlib.Path(__file__).resolve().parents[2] / "web"


class SeleniumEngine:
    def __init__(self, driver):
        self.driver = driver

    def get(self, url):
        self.driver.get(url)

    def run(self, body, *args):
        """The value of the async function `body`, given `args`."""
        reply = self.driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            f"(async (...args) => {{ {body} }})(...Array.from(arguments).slice(0, -1))"
            ".then((value) => done({value: value === undefined ? null : value}),"
            " (error) => done({error: String((error && error.stack) || error)}));", *args)
        if "error" in reply:
            raise RuntimeError(reply["error"])
        return reply["value"]

    def upload(self, selector, *paths):
        self.driver.find_element("css selector", selector).send_keys("\n".join(str(path) for path in paths))

    def quit(self):
        self.driver.quit()


class FirefoxEngine:
    def __init__(self, scheme=None):
        bridge = pathlib.Path(__file__).with_name("firefox_bridge.mjs")
        self.process = subprocess.Popen(["node", str(bridge), str(WEB), *([scheme] if scheme else [])],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def request(self, **request):
        self.process.stdin.write(json.dumps(request) + "\n")
        self.process.stdin.flush()
        reply = json.loads(self.process.stdout.readline())
        if "error" in reply:
            raise RuntimeError(reply["error"])
        return reply["value"]

    def get(self, url):
        self.request(op="get", url=url)

    def run(self, body, *args):
        return self.request(op="run", body=body, args=list(args))

    def upload(self, selector, *paths):
        self.request(op="upload", selector=selector, paths=[str(path) for path in paths])

    def pdf(self, width, height):
        """The page printed to PDF on paper `width` by `height` inches."""
        return base64.b64decode(self.request(op="pdf", width=f"{width}in", height=f"{height}in"))

    def quit(self):
        self.process.stdin.close()
        self.process.wait(timeout=60)
        self.process.stdout.close()


def open_engine(name, downloads, scheme=None):
    """The engine `name`, its pages in the colour scheme `scheme` ("light" or
    "dark"; None: the system's)."""
    if scheme not in (None, "light", "dark"):
        raise ValueError(scheme)
    if name == "chromium":
        driver = start_browser(downloads)
        if scheme:
            driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
                "media": "", "features": [{"name": "prefers-color-scheme", "value": scheme}]})
        return SeleniumEngine(driver)
    if name == "webkit":
        # The environment as it is: without a locale WebKit reports the
        # language "C", which the page must bear. WebKitGTK's colour scheme
        # is its GTK theme's.
        options = webdriver.WebKitGTKOptions()
        options.binary_location = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
        options.add_argument("--automation")
        theme = os.environ.get("GTK_THEME")
        if scheme:
            os.environ["GTK_THEME"] = "Adwaita:dark" if scheme == "dark" else "Adwaita"
        try:
            return SeleniumEngine(webdriver.WebKitGTK(executable_path="/usr/bin/WebKitWebDriver", options=options))
        finally:
            if theme is None:
                os.environ.pop("GTK_THEME", None)
            else:
                os.environ["GTK_THEME"] = theme
    if name == "firefox":
        return FirefoxEngine(scheme)
    raise ValueError(name)
