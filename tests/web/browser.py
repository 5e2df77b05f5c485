"""Headless Chromium with the invitation's page, for the web tests, the
pictures and the benchmark: started fresh (its own profile, the network
off), driven by Selenium, keys sent as the browser's own key events.

Everything read back comes from the page's terminal through xterm.js's
buffer API, from the browser's own logs, or from what the page shows
(window.invitePage.phase: "running", "waiting", "ended", "break").
"""
import json
import os
import shutil
import subprocess
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

from png import read_png

CHROMIUM = "/usr/lib/chromium/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"

# A wait for the page is bounded only so that a hung page fails the test
# instead of hanging it; nothing is measured by it.
PATIENCE_S = 120

# Installed before the page's own script: counts what the page asks of the
# browser (beeps started, long tasks, frames), without touching the page.
OBSERVERS = r"""
window.__observed = {beeps: 0, longTasks: [], frames: 0, lineFeeds: 0};
const startTone = OscillatorNode.prototype.start;
OscillatorNode.prototype.start = function (...args) {
  window.__observed.beeps++;
  return startTone.apply(this, args);
};
new PerformanceObserver((list) => {
  for (const entry of list.getEntries()) window.__observed.longTasks.push(entry.duration);
}).observe({type: "longtask", buffered: true});
const countFrame = () => { window.__observed.frames++; requestAnimationFrame(countFrame); };
requestAnimationFrame(countFrame);
"""

# The cells of the terminal's screen: characters ("" for a cell never
# written since the clear), and the foreground as the page draws it.
READ_SCREEN = r"""
const terminal = window.invitePage.terminal;
const buffer = terminal.buffer.active;
const cell = buffer.getNullCell();
const rows = [];
for (let y = 0; y < terminal.rows; ++y) {
  const line = buffer.getLine(buffer.viewportY + y);
  const row = [];
  for (let x = 0; x < terminal.cols; ++x) {
    line.getCell(x, cell);
    row.push([cell.getChars(), cell.isFgPalette() ? "palette" : cell.isFgRGB() ? "rgb" : "default",
              cell.getFgColor(), cell.isBold() ? 1 : 0]);
  }
  rows.push(row);
}
return {rows: rows, cursor: [buffer.cursorX, buffer.cursorY], columns: terminal.cols,
        lines: terminal.rows, options: {bright: terminal.options.drawBoldTextInBrightColors}};
"""

COLOURS = ["black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"]


def shown_colour(kind, index, bold, bold_brightens):
    """(colour name, bright) as the page draws a cell, or None when it is
    no colour the driver could have set. The default foreground is the
    palette's light grey; bold brightens only the palette's first eight."""
    if kind == "default":
        return ("white", False)
    if kind != "palette" or index > 15:
        return None
    if bold and bold_brightens and index < 8:
        index += 8
    return (COLOURS[index % 8], index >= 8)


class Browser:
    def __init__(self, page_path, width=1000, height=800, touch=False):
        self.profile = tempfile.mkdtemp(prefix="invite-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        flags = ["--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", f"--user-data-dir={self.profile}",
                 f"--window-size={width},{height}", "--enable-precise-memory-info",
                 "--autoplay-policy=user-gesture-required"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
        for flag in flags:
            options.add_argument(flag)
        options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        self.url = "file://" + os.path.abspath(page_path)
        cdp = self.driver.execute_cdp_cmd
        cdp("Network.enable", {})
        cdp("Network.emulateNetworkConditions",
            {"offline": True, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
        cdp("Page.addScriptToEvaluateOnNewDocument", {"source": OBSERVERS})
        if touch:
            # A phone: its screen, its pixel density, touch and no mouse.
            cdp("Emulation.setDeviceMetricsOverride",
                {"width": width, "height": height, "deviceScaleFactor": 3, "mobile": True})
            cdp("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 1})
            cdp("Emulation.setEmitTouchEventsForMouse", {"enabled": True, "configuration": "mobile"})
        self.requests = []

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    # ---- The page

    def open(self):
        self.network_requests()  # what came before the page (the new tab) is not the page's
        self.requests = []
        self.driver.get(self.url)
        self.wait_until(lambda: self.js("return !!window.invitePage"), "the page starts")
        self.wait_for_key_wait(1)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def page_state(self):
        return self.js("const p = window.invitePage;"
                       "return p ? {phase: p.phase, waits: p.keyWaits, runs: p.runs,"
                       " status: document.getElementById('status').textContent} : null")

    def observed(self):
        return self.js("return window.__observed")

    def wait_until(self, condition, what, patience=PATIENCE_S):
        deadline = time.monotonic() + patience
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                raise TimeoutError(f"never happened: {what} (page: {self.page_state()})")
            time.sleep(0.02)

    def wait_for_key_wait(self, count):
        """Until the program has blocked for its count-th key and everything
        it wrote is in the terminal."""
        self.wait_until(lambda: (lambda s: s and s["phase"] == "waiting" and s["waits"] == count)(self.page_state()),
                        f"the program waits for key {count}")

    def wait_for_phase(self, phase):
        self.wait_until(lambda: (self.page_state() or {}).get("phase") == phase, f"the page is {phase}")

    def drawn(self):
        """Until the terminal has painted what it holds (two frames)."""
        self.driver.execute_async_script(
            "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));")

    # ---- Keys, as the browser's own key events

    def press(self, *keys):
        chain = ActionChains(self.driver)
        for key in keys:
            chain.send_keys(key)
        chain.perform()

    def ctrl(self, letter):
        ActionChains(self.driver).key_down(Keys.CONTROL).send_keys(letter).key_up(Keys.CONTROL).perform()

    def tap(self, x, y):
        for kind in ("touchStart", "touchEnd"):
            points = [{"x": x, "y": y}] if kind == "touchStart" else []
            self.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})

    # ---- The terminal

    def screen(self):
        """Rows of (text, colour) cells; colour is (name, bright) or None."""
        raw = self.js(READ_SCREEN)
        bright = raw["options"]["bright"]
        rows = [[(chars, shown_colour(kind, index, bold, bright)) for chars, kind, index, bold in row]
                for row in raw["rows"]]
        return rows, tuple(raw["cursor"]), (raw["columns"], raw["lines"])

    def screenshot(self, path):
        self.drawn()
        self.driver.save_screenshot(path)

    def console_pixels(self):
        """The console as drawn: rows of (r, g, b), from a screenshot."""
        self.drawn()
        png = self.driver.find_element("css selector", "#console .xterm-screen").screenshot_as_png
        return read_png(png)

    def palette(self):
        """The colours the page gave its terminal, by xterm.js's names, as
        (r, g, b)."""
        theme = self.js("return window.invitePage.terminal.options.theme")
        return {name: tuple(int(value[i:i + 2], 16) for i in (1, 3, 5))
                for name, value in theme.items() if isinstance(value, str) and len(value) == 7}

    def console_box(self):
        return self.js("const r = document.querySelector('#console .xterm-screen').getBoundingClientRect();"
                       "return [r.left, r.top, r.width, r.height]")

    # ---- What the browser saw

    def network_requests(self):
        """Every request the page made, from the browser's own log, but the
        page itself."""
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message.get("method") == "Network.requestWillBeSent":
                self.requests.append(message["params"]["request"]["url"])
        return [url for url in self.requests if url != self.url]

    def js_heap(self):
        """The page's JavaScript heap in use after a full collection."""
        self.driver.execute_cdp_cmd("HeapProfiler.collectGarbage", {})
        return self.driver.execute_cdp_cmd("Runtime.getHeapUsage", {})["usedSize"]


def blocking_wait(shape, read):
    """The page's number for the program's key read `read` (from 0, as
    invite-facts numbers them): the page counts, from 1, the reads that
    block, and the read that takes the key the stream stopped at finds it
    waiting."""
    return read + 1 - (read > shape["interlude_stop_wait"])


def run_shape(native):
    """The run's shape, from invite-facts beside the terminal build."""
    facts = os.path.join(os.path.dirname(os.path.abspath(native)), "invite-facts")
    return json.loads(subprocess.run([facts, "screens"], stdout=subprocess.PIPE, timeout=30, check=True).stdout)


def row_text(row):
    return "".join(chars or " " for chars, _ in row).rstrip()
