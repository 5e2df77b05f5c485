"""Chromium with the invitation's page, for the web tests, the pictures and
the benchmark: headless, or headed on a display given (an Xvfb of the
test's own), started fresh (its own profile, the network off), driven by
Selenium, keys, wheel and touch sent as the browser's own
input events (CDP Input.dispatch*Event, what the driver sends for its
actions too).

Nothing is read from the page's script. What the page shows is read as a
visitor's tools would: the console's element (aria-busy: "false" while the
program waits for a key or has ended), the status line, the accessibility
tree, the canvas and screenshots; and the screen's cells from the program's
memory, the way the DOS tests read video memory: a script installed before
the page's own keeps the WebAssembly instance the page makes.
"""
import base64
import json
import os
import shutil
import subprocess
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys  # noqa: F401 (for the users of this module)

from png import read_png

CHROMIUM = "/usr/lib/chromium/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"

# A wait for the page is bounded only so that a hung page fails the test
# instead of hanging it; nothing is measured by it.
PATIENCE_S = 120

# Installed before the page's own script (tools/page-observers.js).
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "page-observers.js"), encoding="utf-8") as f:
    OBSERVERS = f.read()

# The screen as the program keeps it (console/web/console.cpp): three
# words (changes, cursor column, cursor row), then character and attribute
# per cell.
READ_SCREEN = r"""
const [columns, rows] = arguments;
const instance = window.__observed.instances.at(-1);
const x = instance.exports;
const at = x.invite_screen();
const words = new Uint32Array(x.memory.buffer, at, 3);
const cells = Array.from(new Uint8Array(x.memory.buffer, at + 12, columns * rows * 2));
return {changes: words[0], cursor: [words[1], words[2]], cells: cells};
"""

# The attribute's colour numbers by the ANSI names the layout uses.
VGA_COLOURS = ["black", "blue", "green", "cyan", "red", "magenta", "yellow", "white"]


def page_facts(page_path):
    """The text mode's facts the page was built with (page-facts.json beside it)."""
    with open(os.path.join(os.path.dirname(os.path.abspath(page_path)), "page-facts.json"), encoding="utf-8") as f:
        return json.load(f)


def rgb_of(hex_colour):
    return tuple(int(hex_colour[i:i + 2], 16) for i in (1, 3, 5))


def chromium_zoom_preferences(profile, zoom):
    """A fresh profile whose default page zoom is `zoom` (1.1 for 110 %)."""
    import math
    level = math.log(zoom) / math.log(1.2)
    os.makedirs(os.path.join(profile, "Default"), exist_ok=True)
    with open(os.path.join(profile, "Default", "Preferences"), "w", encoding="utf-8") as f:
        json.dump({"partition": {"default_zoom_level": {"x": level}}}, f)


class Browser:
    """With `url` the page is opened from there (a server on the loopback,
    the network then on) rather than from file://; `query` is added to the
    page's address; `headed` opens a window on the display of the
    environment (xvfb-run), `display` one on the display named; `observe`
    False opens pages with nothing installed before them. A `with` block
    closes it, whatever happens inside."""

    def __init__(self, page_path, width=1000, height=800, touch=False, device_scale=None, zoom=None,
                 hidden=False, url=None, query="", headed=False, display=None, reduced_motion=False,
                 observe=True):
        self.profile = tempfile.mkdtemp(prefix="invite-chromium-")
        self.facts = page_facts(page_path)
        if zoom:
            chromium_zoom_preferences(self.profile, zoom)
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        flags = ([] if headed or display else ["--headless=new"]) + ["--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 f"--user-data-dir={self.profile}", f"--window-size={width},{height}",
                 "--enable-precise-memory-info", "--autoplay-policy=user-gesture-required"]
        if device_scale:
            flags.append(f"--force-device-scale-factor={device_scale}")
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
        for flag in flags:
            options.add_argument(flag)
        options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
        environment = dict(os.environ, DISPLAY=display) if display else None
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER, env=environment), options=options)
        self.url = (url or "file://" + os.path.abspath(page_path)) + query
        cdp = self.driver.execute_cdp_cmd
        cdp("Network.enable", {})
        if not url:
            cdp("Network.emulateNetworkConditions",
                {"offline": True, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
        if observe:
            cdp("Page.addScriptToEvaluateOnNewDocument", {"source": OBSERVERS})
        if reduced_motion:
            cdp("Emulation.setEmulatedMedia", {"features": [{"name": "prefers-reduced-motion", "value": "reduce"}]})
        if touch:
            # A phone: its screen, its pixel density, touch and no mouse.
            cdp("Emulation.setDeviceMetricsOverride",
                {"width": width, "height": height, "deviceScaleFactor": 3, "mobile": True})
            cdp("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 1})
        self.requests = []
        self.run_base = 0

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    # ---- The page

    def open(self, first_wait=True, query=""):
        """The page, with a query (`?caption=en`) if given."""
        self.network_requests()  # what came before the page (the new tab) is not the page's
        self.requests = []
        self.driver.get(self.url + query)
        self.run_base = 0
        # A page that cannot start says so on its status line: that ends the
        # wait at once, with the page's own words.
        started = self.wait_until(lambda: self.js(
            "if (window.__observed && window.__observed.instances.length > 0) return 'started';"
            "const status = document.getElementById('status');"
            "return status && status.textContent.includes('could not start') ? status.textContent : null"),
            "the page starts")
        if started != "started":
            raise RuntimeError(f"the page did not start: {started}")
        if first_wait:
            self.wait_for_key_wait(1)

    def new_run(self):
        """A key after the end starts a new run: its waits count from here."""
        self.run_base = self.observed()["waits"]

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def page_state(self):
        """What the page shows: whether the program waits (or has ended),
        how many waits this run has had, the status line."""
        state = self.js("const c = document.getElementById('console');"
                        "return c ? {busy: c.getAttribute('aria-busy'), waits: window.__observed.waits,"
                        " status: document.getElementById('status').textContent} : null")
        if state:
            state["waits"] -= self.run_base
        return state

    def observed(self):
        return self.js("const o = window.__observed; return {beeps: o.beeps, longTasks: o.longTasks,"
                       " frames: o.frames, waits: o.waits, atKey: o.atKey || null, atStop: o.atStop || null}")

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
        """Until the program has blocked for its count-th key (everything it
        wrote drawn)."""
        self.wait_until(lambda: (lambda s: s and s["busy"] == "false" and s["waits"] == count)(self.page_state()),
                        f"the program waits for key {count}")

    def wait_for_status(self, word):
        return self.wait_until(lambda: (lambda s: s if s and s["busy"] == "false" and word in s["status"] else None)(
            self.page_state()), f"the page says {word!r}")

    def drawn(self):
        """Until the page has painted what it holds (two frames)."""
        self.driver.execute_async_script(
            "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));")

    # ---- Input, as the browser's own events

    def press(self, *keys):
        chain = ActionChains(self.driver)
        for key in keys:
            chain.send_keys(key)
        chain.perform()

    def ctrl(self, letter):
        ActionChains(self.driver).key_down(Keys.CONTROL).send_keys(letter).key_up(Keys.CONTROL).perform()

    def key_event(self, key, code, key_code, modifiers=0, text=""):
        """One key pressed and released through CDP's key events, with
        modifiers (1 Alt, 2 Ctrl, 4 Meta, 8 Shift)."""
        for kind in ("rawKeyDown" if not text else "keyDown", "keyUp"):
            event = {"type": kind, "key": key, "code": code, "windowsVirtualKeyCode": key_code,
                     "nativeVirtualKeyCode": key_code, "modifiers": modifiers}
            if text and kind == "keyDown":
                event["text"] = text
            self.driver.execute_cdp_cmd("Input.dispatchKeyEvent", event)

    def tap(self, x, y):
        for kind in ("touchStart", "touchEnd"):
            points = [{"x": x, "y": y}] if kind == "touchStart" else []
            self.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})

    def touch_drag(self, x, y, dx, dy, steps=10):
        cdp = self.driver.execute_cdp_cmd
        cdp("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
        for step in range(1, steps + 1):
            cdp("Input.dispatchTouchEvent",
                {"type": "touchMove", "touchPoints": [{"x": x + dx * step / steps, "y": y + dy * step / steps}]})
        cdp("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def wheel(self, x, y, delta_y, delta_x=0):
        self.driver.execute_cdp_cmd("Input.dispatchMouseEvent",
                                    {"type": "mouseWheel", "x": x, "y": y, "deltaX": delta_x, "deltaY": delta_y})

    def mouse_drag(self, x0, y0, x1, y1):
        cdp = self.driver.execute_cdp_cmd
        cdp("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x0, "y": y0})
        cdp("Input.dispatchMouseEvent", {"type": "mousePressed", "x": x0, "y": y0, "button": "left", "clickCount": 1})
        for step in range(1, 6):
            cdp("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x0 + (x1 - x0) * step / 5,
                                             "y": y0 + (y1 - y0) * step / 5, "button": "left", "buttons": 1})
        cdp("Input.dispatchMouseEvent", {"type": "mouseReleased", "x": x1, "y": y1, "button": "left", "clickCount": 1})

    # ---- The screen

    def cells(self):
        """The program's screen: rows of (character, attribute), and the
        cursor (column, row)."""
        columns, lines = self.facts["columns"], self.facts["rows"]
        raw = self.js(READ_SCREEN, columns, lines)
        characters = self.facts["characters"]
        flat = raw["cells"]
        rows = [[(chr(characters[flat[2 * (r * columns + c)]]), flat[2 * (r * columns + c) + 1])
                 for c in range(columns)] for r in range(lines)]
        return rows, tuple(raw["cursor"]), raw["changes"]

    def screen(self):
        """Rows of (text, colour) cells, colour as (ANSI name, bright), as
        the layout has them."""
        rows, cursor, _ = self.cells()
        return [[(chars, (VGA_COLOURS[attribute & 7], bool(attribute & 8))) for chars, attribute in row]
                for row in rows], cursor

    def canvas_pixels(self):
        """The console's canvas as the page drew it, one pixel per device
        pixel (720 x 400 at a device pixel ratio of 1)."""
        url = self.js("return document.getElementById('screen').toDataURL('image/png')")
        return read_png(base64.b64decode(url.split(",", 1)[1]))

    def screenshot_pixels(self):
        """The whole viewport as the browser composited it, in device pixels."""
        self.drawn()
        return read_png(self.driver.get_screenshot_as_png())

    def console_box(self):
        """The console's box in CSS pixels, and the device pixel ratio."""
        return self.js("const r = document.getElementById('console').getBoundingClientRect();"
                       "return [r.left, r.top, r.width, r.height, window.devicePixelRatio]")

    def palette(self):
        return [rgb_of(colour) for colour in self.facts["palette"]]

    def accessibility_tree(self):
        return self.driver.execute_cdp_cmd("Accessibility.getFullAXTree", {})["nodes"]

    # ---- What the browser saw

    def network_requests(self):
        """Every request the page made, from the browser's own log, but the
        page itself."""
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message.get("method") == "Network.requestWillBeSent":
                self.requests.append(message["params"]["request"]["url"])
        return [url for url in self.requests if url.split("?", 1)[0] != self.url]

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
    return "".join(chars for chars, _ in row).rstrip()
