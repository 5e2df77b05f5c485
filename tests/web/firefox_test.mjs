// The invitation's web page in Firefox ESR (Debian's firefox-esr), headless,
// driven through WebDriver BiDi by puppeteer-core (from npm, pinned by
// tests/web/firefox/package-lock.json): keys, wheel and pointer as BiDi's
// input actions, the browser's own input path. Each device pixel ratio is
// a fresh browser with Firefox's own setting for it.
//
//     node firefox_test.mjs --page invite.html --layout screen-layout.json --modules DIR
//
// What it checks: at ratios 1, 1.25, 1.5 and 2 the screenshot is the
// canvas one to one, the canvas the 720 x 400 picture scaled pixel for
// pixel (the same picture at every ratio); keys go to the program and
// count as on DOS, Tab included; the browser's own keys stay the
// browser's; the wheel gives no key; the screen's text reaches the
// accessibility layer's live region. What visitors meet (also run with
// --headed 1 --only visitors, on a virtual display): the screen reader's
// words without the art, the calm stream with reduced motion, the page at
// rest at a wait, the page served with the README's policy and with one
// that blocks its script, the modem speed of ?bps=2400. And, headed on an
// Xvfb of its own, the English caption: off by default, a click and the
// address show it, the console keeps its pixels, it follows every stage and
// passes the ones a key passes, and Firefox's accessibility tree, read
// through AT-SPI as a screen reader reads it (tests/web/atspi_tree.py), has
// it once, in English, after the screen's words.
import fs from "node:fs";
import { execFileSync } from "node:child_process";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { spawn, spawnSync } from "node:child_process";
import { createRequire } from "node:module";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";

const args = Object.fromEntries(process.argv.slice(2).reduce((pairs, value, i, all) =>
  (i % 2 === 0 ? [...pairs, [value.replace(/^--/, ""), all[i + 1]]] : pairs), []));
const require = createRequire(path.join(path.resolve(args.modules), "node_modules", "x.js"));
const puppeteer = require("puppeteer-core");
const here = path.dirname(fileURLToPath(import.meta.url));
const OBSERVERS = fs.readFileSync(path.join(here, "..", "..", "tools", "page-observers.js"), "utf8");
const layout = JSON.parse(fs.readFileSync(args.layout, "utf8"));
const facts = JSON.parse(fs.readFileSync(path.join(path.dirname(path.resolve(args.page)), "page-facts.json"), "utf8"));
const url = "file://" + path.resolve(args.page);
const captions = JSON.parse(fs.readFileSync(path.join(here, "..", "..", "console", "web", "captions.json"), "utf8"));

const PATIENCE_MS = 120000;  // only a bound: a hung page fails instead of hanging
let passes = 0;
let failures = 0;
function check(condition, what, detail = "") {
  if (condition) { ++passes; return; }
  ++failures;
  console.log(`FAILED: ${what}${detail ? "\n    " + detail : ""}`);
}

// ---- PNG, as the screenshots and the canvas give it (8-bit RGB or RGBA)

function readPng(buffer) {
  let at = 8;
  let width = 0, height = 0, channels = 0;
  const data = [];
  while (at < buffer.length) {
    const length = buffer.readUInt32BE(at);
    const kind = buffer.toString("ascii", at + 4, at + 8);
    const body = buffer.subarray(at + 8, at + 8 + length);
    if (kind === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || (body[9] !== 2 && body[9] !== 6) || body[12] !== 0) throw new Error("unexpected PNG");
      channels = body[9] === 2 ? 3 : 4;
    } else if (kind === "IDAT") data.push(body);
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = new Uint32Array(width * height);
  let previous = new Uint8Array(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = Uint8Array.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const left = i >= channels ? line[i - channels] : 0;
      const up = previous[i];
      const upLeft = i >= channels ? previous[i - channels] : 0;
      if (filter === 1) line[i] = (line[i] + left) & 255;
      else if (filter === 2) line[i] = (line[i] + up) & 255;
      else if (filter === 3) line[i] = (line[i] + ((left + up) >> 1)) & 255;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - upLeft);
        line[i] = (line[i] + (pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft)) & 255;
      }
    }
    for (let x = 0; x < width; ++x) {
      const o = x * channels;
      pixels[y * width + x] = (line[o] << 16) | (line[o + 1] << 8) | line[o + 2];
    }
    previous = line;
  }
  return { width, height, pixels };
}

// ---- The page

const READ_SCREEN = `(() => {
  const x = window.__observed.instances.at(-1).exports;
  const at = x.invite_screen();
  const words = new Uint32Array(x.memory.buffer, at, 3);
  return {cursor: [words[1], words[2]], cells: Array.from(new Uint8Array(x.memory.buffer, at + 12, 4000))};
})()`;

// Headless, headed (--headed 1, on the test's display), or headed on the
// desktop given (its display and accessibility bus).
async function open(ratio, width = 1000, height = 800,
                    { address = url, query = "", prefs = {}, firstWait = true, desktop = null } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "invite-firefox-"));
  const browser = await puppeteer.launch({
    browser: "firefox", executablePath: "/usr/bin/firefox-esr", headless: !args.headed && !desktop, userDataDir: profile,
    protocol: "webDriverBiDi", defaultViewport: { width, height },
    extraPrefsFirefox: { "layout.css.devPixelsPerPx": String(ratio), "network.proxy.type": 0, ...prefs },
    ...(desktop ? { env: { ...process.env, ...desktop.env, GNOME_ACCESSIBILITY: "1" } } : {}),
  });
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(OBSERVERS);
  await page.goto(address + query);
  const session = { browser, page, profile, base: 0 };
  if (!firstWait) return session;
  // A page that cannot start says so on its status line: no wait for it.
  const started = await until(session, "the page starts", () => page.evaluate(() => {
    if (window.__observed.instances.length > 0) return "started";
    const status = document.getElementById("status")?.textContent ?? "";
    return status.includes("could not start") ? status : null;
  }));
  if (started !== "started") {
    await close(session);
    throw new Error(`the page did not start: ${started}`);
  }
  await waitForWait(session, 1);
  return session;
}

async function close(session) {
  try { await session.browser.close(); } finally { fs.rmSync(session.profile, { recursive: true, force: true }); }
}

async function until(session, what, condition) {
  const deadline = Date.now() + PATIENCE_MS;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`never happened: ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

function waitForWait(session, count) {
  return until(session, `the program waits for key ${count}`, () => session.page.evaluate(
    (n) => document.getElementById("console")?.getAttribute("aria-busy") === "false"
      && window.__observed.waits === n, count + session.base));
}

async function rows(session) {
  const screen = await session.page.evaluate(READ_SCREEN);
  const text = [];
  for (let r = 0; r < 25; ++r) {
    let row = "";
    for (let c = 0; c < 80; ++c) row += String.fromCodePoint(facts.characters[screen.cells[(r * 80 + c) * 2]]);
    text.push(row);
  }
  return { text, cursor: screen.cursor };
}

// The quoted rows of a screen as the layout has them, against the cells.
function expectedRow(row) {
  const cells = new Array(80).fill(" ");
  let column = Math.max(row.indent, 0);
  const body = row.body;
  for (let at = 0; at < body.length;) {
    if (body[at] === "\x1b") {
      const sequence = /^\x1b\[([0-9;]*)([@-~])/.exec(body.slice(at));
      if (sequence[2] === "C") column += Number(sequence[1]);
      at += sequence[0].length;
      continue;
    }
    if (body[at] !== "\x07") cells[column++] = body[at];
    ++at;
  }
  return cells.join("");
}

async function showsScreen(session, number) {
  const { text } = await rows(session);
  const wanted = layout.screens[number - 1];
  return wanted.every((row, r) => row.kind !== "quoted" || text[r] === expectedRow(row));
}

async function press(session, key) {
  await session.page.keyboard.press(key);
}

async function canvas(session) {
  const dataUrl = await session.page.evaluate(() => document.getElementById("screen").toDataURL("image/png"));
  return readPng(Buffer.from(dataUrl.split(",")[1], "base64"));
}

// ---- Checks

async function scales() {
  let picture = null;
  for (const [ratio, width, height] of [[1, 1000, 800], [1.25, 1000, 800], [1.5, 1000, 800], [2, 800, 600]]) {
    const session = await open(ratio, width, height);
    try {
      await press(session, "Enter");
      await waitForWait(session, 2);
      const { cursor } = await rows(session);
      const shot = readPng(Buffer.from(await session.page.screenshot({ encoding: "binary" })));
      const drawn = await canvas(session);
      const [left, top, boxWidth, boxHeight, dpr] = await session.page.evaluate(() => {
        const r = document.getElementById("console").getBoundingClientRect();
        return [r.left, r.top, r.width, r.height, devicePixelRatio];
      });
      const box = [left, top, boxWidth, boxHeight].map((v) => Math.round(v * dpr));
      // The picture fills the canvas's top left (a box CSS cannot state
      // exactly is a little larger, black beyond).
      const size = (await session.page.evaluate(() => {
        const r = document.getElementById("text").getBoundingClientRect();
        return [r.width, r.height];
      })).map((v) => Math.round(v * dpr));
      const scale = size[0] / 720;
      console.log(`Firefox at device pixel ratio ${dpr}: console ${box[2]} x ${box[3]} device pixels at ` +
                  `${box[0]},${box[1]}, scale ${scale}`);
      check(drawn.width === box[2] && drawn.height === box[3], `ratio ${ratio}: the canvas is the console's device pixels`,
            `${drawn.width} x ${drawn.height} against ${box[2]} x ${box[3]}`);
      if (picture === null) {
        check(drawn.width === 720 && drawn.height === 400, "ratio 1: the canvas is 720 x 400");
        picture = drawn;
        // The same picture as Chromium draws: the committed one of screen
        // 1 (tools/make-web-pictures), but for the blinking cursor's cell.
        const chromium = readPng(fs.readFileSync(path.join(here, "..", "..", "docs", "web-screen-1.png")));
        let differ = 0;
        for (let y = 0; y < 400; ++y) {
          for (let x = 0; x < 720; ++x) {
            if (Math.floor(x / 9) === cursor[0] && Math.floor(y / 16) === cursor[1]) continue;
            if (chromium.pixels[y * 720 + x] !== drawn.pixels[y * 720 + x]) ++differ;
          }
        }
        check(chromium.width === 720 && differ === 0, "Firefox draws screen 1 as Chromium does, pixel for pixel",
              `${differ} pixels differ`);
      }
      const inCursor = (x, y) => Math.floor(x / scale / 9) === cursor[0] && Math.floor(y / scale / 16) === cursor[1];
      const nearCursor = (x, y) => [-1, 0, 1].some((d) => inCursor(x + d, y + d));
      let shown = 0, scaled = 0, first = "";
      for (let y = 0; y < drawn.height; ++y) {
        for (let x = 0; x < drawn.width; ++x) {
          if (nearCursor(x, y)) continue;
          const pixel = drawn.pixels[y * drawn.width + x];
          if (shot.pixels[(box[1] + y) * shot.width + box[0] + x] !== pixel) {
            if (!shown++) first = `device pixel ${x},${y}`;
          }
          if (x >= size[0] || y >= size[1]) {
            if (pixel !== 0) ++scaled;
            continue;
          }
          const wanted = picture.pixels[Math.floor((y * 400) / size[1]) * 720 + Math.floor((x * 720) / size[0])];
          if (pixel !== wanted) ++scaled;
        }
      }
      check(shown === 0, `ratio ${ratio}: the screenshot is the canvas one to one`, `${shown} pixels differ, first ${first}`);
      check(Number.isInteger(scale), `ratio ${ratio}: a whole number of device pixels per picture pixel`, `${scale}`);
      check(scaled === 0, `ratio ${ratio}: the canvas is the 720 x 400 picture scaled pixel for pixel`,
            `${scaled} pixels differ`);
    } finally {
      await close(session);
    }
  }
}

// A small window (the inner size of a 777 x 555 one at a ratio of 1.5):
// the help folds and the controls stand beside the console, which keeps
// whole pixels.
async function smallWindow() {
  const session = await open(1.5, 777, 413);
  try {
    const at = await session.page.evaluate(() => {
      const box = (id) => document.getElementById(id).getBoundingClientRect();
      const help = document.getElementById("help-box");
      return { width: box("text").width * devicePixelRatio, folded: !help.open,
               beside: box("controls").left >= box("console").right - 0.5 };
    });
    check(Math.round(at.width) % 720 === 0 && at.folded && at.beside,
          "Firefox, a small window: the help folded, the controls beside the console, whole pixels", JSON.stringify(at));
  } finally {
    await close(session);
  }
}

async function keys() {
  const session = await open(1);
  try {
    // Tab is a key; an arrow counts twice.
    await press(session, "Tab");
    await waitForWait(session, 2);
    check(await showsScreen(session, 1), "Tab is the program's key: screen 1");
    await session.page.evaluate(() => {
      window.__keys = [];
      window.addEventListener("keydown", (event) => window.__keys.push([event.key, event.defaultPrevented]));
    });
    // The browser's own keys (those a headless Firefox does not act on by
    // reloading or leaving the page).
    for (const combination of [["F6"], ["F12"], ["Control", "l"], ["Control", "f"], ["Control", "p"],
                               ["Control", "s"], ["Control", "d"], ["Control", "h"], ["Control", "j"],
                               ["Control", "u"], ["Alt", "d"], ["F11"]]) {
      for (const key of combination) await session.page.keyboard.down(key);
      for (const key of [...combination].reverse()) await session.page.keyboard.up(key);
    }
    const seen = await session.page.evaluate(() => window.__keys);
    const taken = seen.filter(([key, prevented]) => prevented && !["Control", "Alt"].includes(key));
    check(seen.length >= 12 && taken.length === 0, "Firefox keeps its own keys", JSON.stringify(seen));
    // Firefox moves the keyboard to its address bar for some of them: a
    // click on the console brings it back, as for a visitor.
    const [cx, cy] = await session.page.evaluate(() => {
      const r = document.getElementById("console").getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2];
    });
    await session.page.mouse.click(cx, cy);
    // The wheel, by notches and as a touchpad's small steps, gives no key.
    const [x, y] = await session.page.evaluate(() => {
      const r = document.getElementById("console").getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2];
    });
    await session.page.mouse.move(x, y);
    for (let i = 0; i < 5; ++i) await session.page.mouse.wheel({ deltaY: 100 });
    for (let i = 0; i < 50; ++i) await session.page.mouse.wheel({ deltaY: 4 });
    await press(session, "Enter");
    await waitForWait(session, 3);
    check(await showsScreen(session, 2), "no key from the browser's keys nor the wheel: one Enter, screen 2");
    await press(session, "ArrowDown");
    await waitForWait(session, 4);
    check(await showsScreen(session, 4), "an arrow key counts twice: screen 3 passes, screen 4");
    const told = await session.page.evaluate(() => document.getElementById("reader").innerText);
    const { text } = await rows(session);
    const shown = text.map((row) => row.trim()).filter(Boolean);
    check(unspaced(told).includes(unspaced(shown[0])) && told.includes("Press a key"),
          "the screen's text goes to the live region",
          told.slice(0, 200));
  } finally {
    await close(session);
  }
}

// ---- What visitors meet

const ART = /[\u2500-\u259F]/;
const FRAME_MS = 1000 / 60;

// Words as the reader says them and as the screen shows them, compared
// without their spaces and a hyphen that breaks a word at a row's end: the
// reader says a spaced-out title as its word and a broken word whole (the
// Chromium tests hold the words themselves).
function unspaced(text) {
  return text.replace(/-(\n|$)/g, "$1").replace(/\s+/g, "");
}

function wordsOf(text) {
  return text.split(/[\u2500-\u259F](?:\s*[\u2500-\u259F])*/).map((part) => part.trim()).filter(Boolean).join(" ");
}

async function told(session) {
  return session.page.evaluate(() => document.getElementById("reader").innerText);
}

async function enter(session, wait) {
  await press(session, "Enter");
  await waitForWait(session, wait);
}

// The run's shape from invite-facts, and screen 1's bytes, as the Chromium
// tests take them.
const factsProgram = path.join(path.dirname(path.resolve(args.native)), "invite-facts");
const shape = JSON.parse(execFileSync(factsProgram, ["screens"], { encoding: "utf8" }));
const screenOneBytes = Number(execFileSync("/usr/bin/python3",
  [path.join(here, "screen_bytes.py"), args.native, args.layout, "1"], { encoding: "utf8" }));
// The page counts the reads that block, from 1; the read that takes the key
// the stream stopped at finds it waiting (tools/browser.py, blocking_wait).
const blockingWait = (read) => read + 1 - (read > shape.interlude_stop_wait ? 1 : 0);
const pauseWait = blockingWait(shape.interlude_waits[0]);
const remarkWait = blockingWait(shape.interlude_waits.at(-1));

async function linesWritten(session) {
  return session.page.evaluate(() => {
    const x = window.__observed.instances.at(-1).exports;
    return new Uint32Array(x.memory.buffer, x.invite_screen(), 1)[0];
  });
}

async function toStream(session, from) {
  for (let wait = from + 1; wait <= pauseWait; ++wait) await enter(session, wait);
  await press(session, "Enter");
  const start = await linesWritten(session);
  await until(session, "the stream runs", async () => (await linesWritten(session)) - start >= 25);
}

// What a reader must say of the rows that the screen shows otherwise: a
// word spaced out letter by letter as its word, a word broken with a hyphen
// at a row's end whole.
function asSpoken(rows) {
  const said = [], unsaid = [];
  rows.forEach((row, r) => {
    for (const spaced of row.match(/(?<!\S)\p{L}(?: \p{L}){2,}(?!\S)/gu) ?? []) {
      said.push(spaced.replaceAll(" ", ""));
      unsaid.push(spaced);
    }
    const broken = /(\S*\p{L})-$/u.exec(row);
    const rest = broken && r + 1 < rows.length ? /^\p{Ll}\S*/u.exec(rows[r + 1]) : null;
    if (rest) {
      said.push(broken[1] + rest[0]);
      unsaid.push(broken[1] + "-");
    }
  });
  return { said, unsaid };
}

async function reader() {
  const session = await open(1);
  let spokenForms = 0;
  try {
    for (let number = 1; number <= shape.interlude_after_screens; ++number) {
      await enter(session, blockingWait(shape.screen_waits[number - 1]));
      const text = await told(session);
      const { text: shownRows } = await rows(session);
      const quoted = layout.screens[number - 1].map((row, r) => (row.kind === "quoted" ? wordsOf(shownRows[r]) : ""))
        .filter(Boolean);
      const hasArt = shownRows.some((row) => ART.test(row));
      const flat = unspaced(text);
      check(!ART.test(text), `Firefox, screen ${number}: no block glyph in the live region`, text.slice(0, 120));
      check(quoted.every((words) => flat.includes(unspaced(words))),
            `Firefox, screen ${number}: its words in the live region`, text.slice(0, 200));
      check(text.split("block characters").length - 1 === (hasArt ? 1 : 0),
            `Firefox, screen ${number}: art said once where there is art`);
      const worded = layout.screens[number - 1].map((row, r) => (["quoted", "prose"].includes(row.kind)
        ? wordsOf(shownRows[r]) : "")).filter(Boolean);
      const { said, unsaid } = asSpoken(worded);
      spokenForms += unsaid.length;
      check(said.every((word) => text.includes(word)) && !unsaid.some((word) => text.includes(word)),
            `Firefox, screen ${number}: a spaced-out word and a word broken across rows read as words`,
            JSON.stringify({ said, unsaid }));
    }
    check(spokenForms >= 2, "Firefox: the screens hold a spaced-out word and a broken one", `${spokenForms}`);
    const hidden = await session.page.evaluate(() => ["screen", "text"].every(
      (id) => document.getElementById(id).getAttribute("aria-hidden") === "true"));
    check(hidden, "Firefox: the glyphs of the canvas and of the selectable text are hidden from assistive tools");
  } finally {
    await close(session);
  }
}

async function paintsSince(session, since) {
  return session.page.evaluate((t) => window.__observed.paints.filter((p) => p >= t), since);
}

function mostInASecond(times) {
  let most = 0;
  times.forEach((start, i) => { most = Math.max(most, times.slice(i).filter((t) => t < start + 1000).length); });
  return most;
}

async function calm() {
  const session = await open(1, 1000, 800, { prefs: { "ui.prefersReducedMotion": 1 } });
  try {
    check(await session.page.evaluate(() => matchMedia("(prefers-reduced-motion: reduce)").matches),
          "Firefox asks for reduced motion");
    await new Promise((resolve) => setTimeout(resolve, 300));
    const resting = await session.page.evaluate(() => performance.now());
    await new Promise((resolve) => setTimeout(resolve, 1500));
    const still = await paintsSince(session, resting);
    check(still.length === 0, "Firefox, reduced motion: the cursor does not blink at a wait", `${still.length} paints`);
    await toStream(session, 1);
    const start = await session.page.evaluate(() => performance.now());
    await new Promise((resolve) => setTimeout(resolve, 4000));
    const paints = await paintsSince(session, start);
    check(paints.length >= 8 && mostInASecond(paints) <= 3,
          "Firefox, reduced motion: the stream painted at most three times a second, and painted",
          `${paints.length} paints in 4 s, at most ${mostInASecond(paints)} in a second`);
    await press(session, "Enter");
    await waitForWait(session, remarkWait);
  } finally {
    await close(session);
  }
}

async function rest() {
  const session = await open(1);
  try {
    await enter(session, 2);
    const began = await session.page.evaluate(() => performance.now());
    await new Promise((resolve) => setTimeout(resolve, 300));
    const before = await session.page.evaluate(() => [window.__observed.frameRequests, performance.now()]);
    await new Promise((resolve) => setTimeout(resolve, 2500));
    const [asked] = await session.page.evaluate(() => [window.__observed.frameRequests]);
    const paints = await paintsSince(session, before[1]);
    check(asked === before[0] && paints.length > 0 && paints.length <= 2500 / (8000 / 70) + 2,
          "Firefox: at a wait no frame is asked for and only the cursor's blink is painted",
          `${asked - before[0]} frames asked for, ${paints.length} paints in 2.5 s`);
    // The wait began a moment before `began`; its blink ends within five
    // seconds (WCAG 2.2.2), but for a timer's lateness of at most a blink.
    await new Promise((resolve) => setTimeout(resolve, Math.max(0, began + 5500 - before[1])));
    const all = await paintsSince(session, began);
    const last = Math.max(...all);
    check(last <= began + 5000 + 8000 / 70, "Firefox: the cursor blinks for no more than five seconds",
          `the last paint ${(last - began).toFixed(0)} ms into the wait`);
  } finally {
    await close(session);
  }
}

// The page's folder on the loopback, each response with a policy header.
async function serve(policy) {
  const folder = path.dirname(path.resolve(args.page));
  const server = http.createServer((request, response) => {
    const name = path.basename(new URL(request.url, "http://x").pathname);
    const file = path.join(folder, name);
    if (!fs.existsSync(file)) { response.writeHead(404); response.end(); return; }
    response.writeHead(200, { "Content-Type": "text/html; charset=utf-8", "Content-Security-Policy": policy });
    response.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { server, address: `http://127.0.0.1:${server.address().port}/${path.basename(args.page)}` };
}

async function policy() {
  const stated = /<meta http-equiv="Content-Security-Policy" content="([^"]*)">/.exec(fs.readFileSync(args.page, "utf8"))[1];
  const readme = fs.readFileSync(path.join(here, "..", "..", "README.md"), "utf8").split("\n")
    .map((line) => line.trim()).filter((line) => line.startsWith("Content-Security-Policy: "));
  const hashes = stated.match(/'sha256-[^']+'/g);
  let n = 0;
  const header = readme.length === 1 ? readme[0].slice("Content-Security-Policy: ".length)
    .replace(/'sha256-…'/g, () => hashes[n++]) : "";
  check(header === stated, "Firefox: the README's policy is the page's own", header);
  const ownHashes = hashes.join(" ");
  for (const [what, given, works, words] of [["the README's policy", header, true, ""],
    ["a server's policy that blocks the script",
     "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; font-src 'self' data:", false,
     "script did not run"],
    ["a policy without 'wasm-unsafe-eval'", `default-src 'none'; script-src ${ownHashes}; style-src ${ownHashes}`, false,
     "could not start"]]) {
    const { server, address } = await serve(given);
    try {
      const session = await open(1, 1000, 800, { address, firstWait: works });
      try {
        if (works) {
          await enter(session, 2);
          check(await showsScreen(session, 1), `Firefox, served with ${what}: the page works, screen 1`);
        } else {
          const status = await until(session, "the page's word", () => session.page.evaluate((wanted) => {
            const element = document.getElementById("status");
            const box = element.getBoundingClientRect();
            return element.innerText.includes(wanted)
              ? { text: element.innerText, shown: box.height > 0 && box.bottom <= innerHeight, page: document.body.innerText }
              : null;
          }, words));
          check(status.shown, `Firefox, served with ${what}: the page says it cannot start`, status.text);
          const browsers = ["compile", "violates", "directive", "Refused", "CompileError"].filter((w) => status.text.includes(w));
          check(browsers.length === 0, `Firefox, served with ${what}: in the page's own words`, status.text);
          const absent = ["F6", "Ctrl", "Tab", "tap", "Modem speed", "English caption", "console"]
            .filter((w) => status.page.includes(w));
          check(absent.length === 0, `Firefox, served with ${what}: the page speaks only of what is there`,
                `${absent} in ${JSON.stringify(status.page)}`);
        }
      } finally {
        await close(session);
      }
    } finally {
      server.close();
    }
  }
}

// From the key at the pre-prompt to screen 1's wait at the speed the
// address sets, and its bytes' time at ten bits a byte (ms).
async function screenOneTime(bitsPerSecond) {
  const session = await open(1, 1000, 800, { address: `${url}?bps=${bitsPerSecond}` });
  try {
    check(await session.page.evaluate(() => document.getElementById("speed").value) === String(bitsPerSecond),
          `Firefox: ?bps=${bitsPerSecond} sets the speed control`);
    await session.page.evaluate(() => {
      const seen = window.__observed;
      seen.drawing = { key: null, wait: null };
      window.addEventListener("keydown", () => { if (seen.drawing.key === null) seen.drawing.key = performance.now(); }, true);
      new MutationObserver(() => {
        if (seen.drawing.key !== null && seen.drawing.wait === null
            && document.getElementById("console").getAttribute("aria-busy") === "false") seen.drawing.wait = performance.now();
      }).observe(document.getElementById("console"), { attributes: true, attributeFilter: ["aria-busy"] });
    });
    await enter(session, 2);
    const drawing = await session.page.evaluate(() => window.__observed.drawing);
    const expected = (screenOneBytes * 10 * 1000) / bitsPerSecond;
    const took = drawing.wait - drawing.key;
    console.log(`Firefox, screen 1 at ${bitsPerSecond} bit/s: ${took.toFixed(1)} ms, its bytes' time ${expected.toFixed(1)} ms`);
    check(await showsScreen(session, 1), `Firefox: at ${bitsPerSecond} bit/s screen 1 comes out whole`);
    return { took, expected };
  } finally {
    await close(session);
  }
}

async function modem() {
  const slow = await screenOneTime(2400);
  check(slow.took >= slow.expected - FRAME_MS / 2 && slow.took <= slow.expected + 2 * FRAME_MS,
        "Firefox: at 2400 bit/s screen 1 takes its bytes' time at 240 bytes a second, within two frames",
        `${slow.took.toFixed(0)} ms against ${slow.expected.toFixed(0)} ms`);
  // A busy machine can make a run late, never early: no run may be early,
  // and the best of up to three is held to the bound.
  const times = [];
  let fast;
  do {
    fast = await screenOneTime(19200);
    times.push(fast.took);
  } while (times.length < 3 && Math.abs(fast.took - fast.expected) > 0.02 * fast.expected);
  const best = Math.min(...times);
  check(best >= 0.98 * fast.expected && best <= 1.02 * fast.expected,
        "Firefox: at 19200 bit/s screen 1 takes its bytes' time, within 2 %",
        `${times.map((t) => t.toFixed(1)).join(", ")} ms against ${fast.expected.toFixed(1)} ms`);
  // A speed the control does not offer: full speed, the address corrected, said once.
  const session = await open(1, 1000, 800, { address: url + "?bps=garbage" });
  try {
    const state = await session.page.evaluate(() => [document.getElementById("speed").value, location.search,
                                                      document.getElementById("status").textContent]);
    check(state[0] === "0" && state[1] === "" && state[2].split("garbage").length === 2,
          "Firefox: ?bps=garbage is corrected to full speed in the address and said once", JSON.stringify(state));
  } finally {
    await close(session);
  }
}

// ---- The English caption

// A desktop of this test's own, as a screen reader user's: an Xvfb on a
// display number it picks itself, a session bus and the accessibility bus
// on it, their sockets in a folder of its own. The session bus starts no
// service by itself: the desktop's document portal, which Firefox would have
// it start, mounts a folder there that outlives the bus.
function firstLine(child, stream, what) {
  return new Promise((resolve, reject) => {
    let text = "";
    stream.on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve(text.split("\n")[0].trim());
    });
    child.on("error", reject);
    child.on("exit", () => reject(new Error(`${what} did not start`)));
  });
}

async function startDesktop() {
  const runtime = fs.mkdtempSync(path.join(os.tmpdir(), "invite-desktop-"));
  fs.chmodSync(runtime, 0o700);
  const desktop = { runtime, processes: [], env: { XDG_RUNTIME_DIR: runtime } };
  try {
    const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"],
                       { stdio: ["ignore", "ignore", "ignore", "pipe"], detached: true });
    desktop.processes.push(xvfb);
    desktop.env.DISPLAY = ":" + await firstLine(xvfb, xvfb.stdio[3], "Xvfb");
    const busConfig = path.join(runtime, "session-bus.conf");
    fs.writeFileSync(busConfig, `<busconfig><type>session</type><listen>unix:dir=${runtime}</listen>
      <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
      <allow own="*"/></policy></busconfig>\n`);
    const bus = spawn("dbus-daemon", [`--config-file=${busConfig}`, "--nofork", "--print-address=1"],
                      { stdio: ["ignore", "pipe", "ignore"], detached: true, env: { ...process.env, ...desktop.env } });
    desktop.processes.push(bus);
    desktop.env.DBUS_SESSION_BUS_ADDRESS = await firstLine(bus, bus.stdout, "the session bus");
    desktop.processes.push(spawn("/usr/libexec/at-spi-bus-launcher", ["--launch-immediately"],
                                 { stdio: "ignore", detached: true, env: { ...process.env, ...desktop.env } }));
    for (const child of desktop.processes) child.removeAllListeners("exit");
    return desktop;
  } catch (error) {
    await stopDesktop(desktop);
    throw error;
  }
}

// Its folder goes once every process of it has ended, not while one still
// has a socket or a mount there.
async function stopDesktop(desktop) {
  const running = desktop.processes.filter((child) => child.exitCode === null && child.signalCode === null);
  const ended = Promise.all(running.map((child) => new Promise((resolve) => child.once("exit", resolve))));
  for (const child of [...running].reverse()) {
    try { process.kill(-child.pid, "SIGTERM"); } catch { /* already gone */ }
  }
  let late;
  const lateKill = new Promise((resolve) => {
    late = setTimeout(() => {
      for (const child of running) try { process.kill(-child.pid, "SIGKILL"); } catch { /* gone */ }
      resolve();
    }, 10000);
  });
  await Promise.race([ended, lateKill]);
  await ended;
  clearTimeout(late);
  fs.rmSync(desktop.runtime, { recursive: true, force: true });
}

// The page's nodes as a screen reader gets them from Firefox (AT-SPI).
function accessibleNodes(desktop) {
  const done = spawnSync("/usr/bin/python3", [path.join(here, "atspi_tree.py"), "invite"],
                         { env: { ...process.env, ...desktop.env }, encoding: "utf8", timeout: 30000 });
  if (done.status !== 0) throw new Error(`atspi_tree.py: ${done.stderr.slice(-500)}`);
  return JSON.parse(done.stdout);
}

// The accessibility tree at a stage: the live region's paragraphs hold the
// screen's words in Finnish, then the caption in English; the caption is
// nowhere else in the tree.
async function accessibleCaptionProblems(session, desktop, stage, withScreenWords = true) {
  const wanted = captionParagraphs(stage)[0];
  let problem = "";
  await until(session, `${stage}: the accessibility tree has the caption`, async () => {
    const nodes = accessibleNodes(desktop);
    const told = nodes.filter((node) => node.in_reader && node.role === "paragraph");
    const english = told.findIndex((node) => node.language === "en" && node.text.includes(wanted));
    const finnish = told.findIndex((node) => node.language === "fi");
    const holding = nodes.filter((node) => node.text.includes(wanted));
    if (english < 0) problem = `${stage}: no English caption in the live region: ${JSON.stringify(told).slice(0, 300)}`;
    else if (withScreenWords && !(finnish >= 0 && finnish < english)) problem = `${stage}: the caption before the screen's words`;
    else if (holding.length !== 1) problem = `${stage}: the caption is in the tree ${holding.length} times`;
    else problem = "";
    return problem === "" || Date.now() > session.accessibleDeadline;
  });
  return problem ? [problem] : [];
}

function captionParagraphs(stage) {
  const caption = captions.stages[stage];
  return caption ? [...caption.says, ...(caption.note ? [caption.note] : [])] : [];
}

const CAPTION_STATE = () => {
  const caption = document.getElementById("caption");
  return {
    shown: !caption.hidden && caption.getClientRects().length > 0,
    hiddenFromReaders: caption.getAttribute("aria-hidden") === "true",
    pressed: document.getElementById("caption-toggle").getAttribute("aria-pressed"),
    paragraphs: Array.from(caption.children, (p) => p.textContent),
    search: location.search,
    reader: Array.from(document.getElementById("reader").children, (p) => [p.lang, p.textContent]),
  };
};

// What the page shows and tells at a stage, against its caption.
async function captionProblems(session, stage) {
  const wanted = captionParagraphs(stage);
  const state = await session.page.evaluate(CAPTION_STATE);
  const problems = [];
  if (!state.shown || JSON.stringify(state.paragraphs) !== JSON.stringify(wanted)) {
    problems.push(`${stage}: the caption shows ${JSON.stringify(state.paragraphs.slice(0, 1))}`);
  }
  const english = state.reader.findIndex(([lang]) => lang === "en");
  const finnish = state.reader.findIndex(([lang]) => lang === "fi");
  if (english < 0 || !state.reader[english][1].includes(wanted[0]) || state.reader.filter(([l]) => l === "en").length !== 1) {
    problems.push(`${stage}: the live region should hold the caption once, in English`);
  } else if (finnish > english) {
    problems.push(`${stage}: the caption should come after the screen's Finnish words`);
  }
  if (!state.hiddenFromReaders) problems.push(`${stage}: the caption on the screen should not be read a second time`);
  return problems;
}

async function consoleBox(session) {
  return session.page.evaluate(() => {
    const r = document.getElementById("console").getBoundingClientRect();
    return [r.left, r.top, r.width, r.height];
  });
}

// The canvas's pixels but the blinking cursor's cell.
async function canvasWithoutCursor(session) {
  const { cursor } = await rows(session);
  const drawn = await canvas(session);
  return drawn.pixels.filter((_, i) => Math.floor((i % drawn.width) / 9) !== cursor[0]
                                      || Math.floor(Math.floor(i / drawn.width) / 16) !== cursor[1]);
}

function samePixels(a, b) {
  return a.length === b.length && a.every((pixel, i) => pixel === b[i]);
}

async function clickCaptionToggle(session) {
  const [x, y] = await session.page.evaluate(() => {
    const r = document.getElementById("caption-toggle").getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
  });
  await session.page.mouse.click(x, y);
}

async function stageCaptions(desktop) {
  // Off by default; a click shows it, the console keeps its size and pixels
  // and the keys.
  let session = await open(1, 1400, 900, { desktop });
  try {
    let state = await session.page.evaluate(CAPTION_STATE);
    check(!state.shown && state.pressed === "false" && !state.reader.some(([lang]) => lang === "en"),
          "Firefox: the caption is off by default");
    const offBox = await consoleBox(session);
    const offPixels = await canvasWithoutCursor(session);
    await clickCaptionToggle(session);
    state = await until(session, "a click shows the caption", async () => {
      const now = await session.page.evaluate(CAPTION_STATE);
      return now.shown ? now : null;
    });
    check(state.pressed === "true" && state.search === "?caption=en", "Firefox: the click is in the address",
          state.search);
    const onBox = await consoleBox(session);
    check(onBox[2] === offBox[2] && onBox[3] === offBox[3], "Firefox: the console keeps its size with the caption",
          `${onBox} against ${offBox}`);
    check(samePixels(await canvasWithoutCursor(session), offPixels), "Firefox: the console keeps its pixels with the caption");
    await press(session, "Enter");
    await waitForWait(session, 2);
    check(await showsScreen(session, 1), "Firefox: after the click a key is the program's");
  } finally {
    await close(session);
  }

  // Every stage, one key a wait; then an arrow key passes a stage and its caption.
  session = await open(1, 1400, 900, { desktop, query: "?caption=en" });
  // The accessibility tree follows the page within a moment; a stage's
  // look at it is bounded by this.
  const settle = () => { session.accessibleDeadline = Date.now() + 10000; };
  try {
    await session.page.evaluate(() => {
      window.__captions = [];
      new MutationObserver(() => window.__captions.push(document.querySelector("#caption p")?.textContent ?? ""))
        .observe(document.getElementById("caption"), { childList: true });
    });
    const problems = await captionProblems(session, "pre-prompt");
    settle();
    problems.push(...await accessibleCaptionProblems(session, desktop, "pre-prompt"));
    const stages = [...Array(layout.screens.length).keys()].map((i) => `screen-${i + 1}`);
    let wait = 1;
    for (const stage of stages) {
      await press(session, "Enter");
      await waitForWait(session, ++wait);
      if (await session.page.evaluate(() => document.getElementById("reader").innerText.includes("blank"))) {
        problems.push(...await captionProblems(session, "pause"));
        await press(session, "Enter");
        await until(session, "the stream runs", async () => (await rows(session)).text.filter((r) => /^vau \d+ *$/.test(r)).length > 20);
        problems.push(...await captionProblems(session, "stream"));
        await press(session, " ");
        await waitForWait(session, ++wait);
        problems.push(...await captionProblems(session, "remark"));
        settle();
        problems.push(...await accessibleCaptionProblems(session, desktop, "remark"));
        await press(session, "Enter");
        await waitForWait(session, ++wait);
      }
      if (!(await showsScreen(session, Number(stage.split("-")[1])))) problems.push(`${stage} is not on the screen`);
      problems.push(...await captionProblems(session, stage));
      settle();
      problems.push(...await accessibleCaptionProblems(session, desktop, stage));
    }
    check(problems.length === 0,
          "Firefox: with ?caption=en every stage shows its caption, and the accessibility tree has it after the screen's words",
          problems.slice(0, 4).join("; "));

    // A fresh run, by the key after the end; an arrow at the pre-prompt passes screen 1.
    await press(session, "Enter");
    await until(session, "the end", () => session.page.evaluate(() => document.getElementById("status").textContent.includes("ended")));
    check((await captionProblems(session, "end")).length === 0, "Firefox: the end has its caption");
    const saying = await session.page.evaluate(() => [...document.querySelectorAll(
      "[aria-live]:not([aria-live=off]), [role=status], [role=alert], [role=log]")]
      .filter((e) => e.textContent.includes("has ended")).map((e) => e.id));
    // The caption, asked for, describes the end in its own words after it.
    check(saying.length === 1, "Firefox: one live region says the end", JSON.stringify(saying));
    session.base = await session.page.evaluate(() => window.__observed.waits);
    await press(session, "Enter");
    await waitForWait(session, 1);
    await session.page.evaluate(() => { window.__captions = []; });
    await press(session, "ArrowDown");
    await waitForWait(session, 2);
    const seen = await session.page.evaluate(() => window.__captions);
    check((await captionProblems(session, "screen-2")).length === 0 && !seen.includes(captionParagraphs("screen-1")[0]),
          "Firefox: an arrow key passes screen 1 and its caption", JSON.stringify(seen.map((t) => t.slice(0, 20))));
  } finally {
    await close(session);
  }
}

try {
  if (args.only !== "visitors") {
    await scales();
    await smallWindow();
    await keys();
    const desktop = await startDesktop();
    try {
      await stageCaptions(desktop);
    } finally {
      await stopDesktop(desktop);
    }
  }
  await reader();
  await calm();
  await rest();
  await policy();
  await modem();
} catch (error) {
  ++failures;
  console.log(`FAILED: ${error.message}`);
}
console.log(`${passes} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
