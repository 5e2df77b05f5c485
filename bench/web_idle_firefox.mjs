// The page at rest in Firefox ESR, as bench/web_idle.py measures it in
// Chromium: the processor time of the browser's processes while the program
// waits for a key, against a second Firefox showing about:blank, both open
// side by side and counted over the same seconds. At each wait measured
// (screen 1, after the first key has let the page make sound, and the
// remark after screen 4's bells and the stream) the page should come within
// half a point of a core of the empty page once its cursor has stopped
// blinking. Headed (run under xvfb-run), driven by puppeteer-core as the
// Firefox tests drive it.
//
//     node web_idle_firefox.mjs --page invite.html --modules DIR [--rounds 3] [--seconds 10]
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";

const args = Object.fromEntries(process.argv.slice(2).reduce((pairs, value, i, all) =>
  (i % 2 === 0 ? [...pairs, [value.replace(/^--/, ""), all[i + 1]]] : pairs), []));
const require = createRequire(path.join(path.resolve(args.modules), "node_modules", "x.js"));
const puppeteer = require("puppeteer-core");
const here = path.dirname(new URL(import.meta.url).pathname);
const OBSERVERS = fs.readFileSync(path.join(here, "..", "tools", "page-observers.js"), "utf8");
const page = path.resolve(args.page);
const shape = JSON.parse(execFileSync(path.join(path.dirname(page), "..", "invite-facts"), ["screens"],
                                      { encoding: "utf8" }));
const rounds = Number(args.rounds ?? 3);
const seconds = Number(args.seconds ?? 10);
const AIM_POINTS = 0.5;
// The cursor blinks for this long at a wait (console/web/page/paint.js), then stays on.
const BLINK_S = 5;
const TICKS = Number(execFileSync("getconf", ["CLK_TCK"], { encoding: "utf8" }));
const PATIENCE_MS = 120000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// The page's count of blocking key reads for the program's read `read`.
const blockingWait = (read) => read + 1 - (read > shape.interlude_stop_wait ? 1 : 0);

async function launch(address) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "invite-firefox-"));
  const browser = await puppeteer.launch({
    browser: "firefox", executablePath: "/usr/bin/firefox-esr", headless: false, userDataDir: profile,
    protocol: "webDriverBiDi", defaultViewport: { width: 1000, height: 800 },
    extraPrefsFirefox: { "network.proxy.type": 0 },
  });
  const tab = await browser.newPage();
  await tab.evaluateOnNewDocument(OBSERVERS);
  await tab.goto(address);
  return { browser, tab, profile };
}

async function close(session) {
  try { await session.browser.close(); } finally { fs.rmSync(session.profile, { recursive: true, force: true }); }
}

async function waits(tab) {
  return tab.evaluate(() => document.getElementById("console")?.getAttribute("aria-busy") === "false"
    ? window.__observed.waits : -1);
}

async function toWait(tab, wait, pause) {
  for (;;) {
    const now = await waits(tab);
    if (now >= wait) return;
    if (now < 0) { await sleep(20); continue; }
    await tab.keyboard.press("Enter");
    if (now === pause) {
      await sleep(1000);  // a second of stream
      await tab.keyboard.press("Enter");
    }
    const deadline = Date.now() + PATIENCE_MS;
    while (await waits(tab) !== now + 1) {
      if (Date.now() > deadline) throw new Error(`the program never waited for key ${now + 1}`);
      await sleep(20);
    }
  }
}

// Every process's parent and processor time (s), from /proc.
function processes() {
  const parents = new Map(), times = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    let text;
    try { text = fs.readFileSync(`/proc/${entry}/stat`, "latin1"); } catch { continue; }
    const fields = text.slice(text.lastIndexOf(")") + 2).split(" ");
    parents.set(Number(entry), Number(fields[1]));
    times.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / TICKS);
  }
  return { parents, times };
}

function treeSeconds(root, { parents, times }) {
  const below = new Set([root]);
  for (let grew = true; grew;) {
    grew = false;
    for (const [pid, parent] of parents) {
      if (below.has(parent) && !below.has(pid)) { below.add(pid); grew = true; }
    }
  }
  return [...below].reduce((sum, pid) => sum + (times.get(pid) ?? 0), 0);
}

// Percent of a core for each browser over the same seconds.
async function sideBySide(sessions) {
  const roots = sessions.map((session) => session.browser.process().pid);
  const before = processes();
  const started = roots.map((root) => treeSeconds(root, before));
  const start = performance.now();
  await sleep(seconds * 1000);
  const after = processes();
  const elapsed = (performance.now() - start) / 1000;
  return roots.map((root, i) => (100 * (treeSeconds(root, after) - started[i])) / elapsed);
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const pause = blockingWait(shape.interlude_waits[0]);
const measured = [["screen 1", blockingWait(shape.screen_waits[0])],
                  ["the remark after the stream", blockingWait(shape.interlude_waits.at(-1))]];
console.log(`The page at rest in Firefox (headed, on a virtual display): percent of a core against about:blank, ` +
            `side by side, ${rounds} rounds of ${seconds} s at each wait after its blinking`);
const results = new Map();
for (let round = 1; round <= rounds; ++round) {
  const shown = await launch("file://" + page);
  const blank = await launch("about:blank");
  try {
    for (const [what, wait] of measured) {
      await toWait(shown.tab, wait, pause);
      await sleep((BLINK_S + 1) * 1000);
      const [pageCpu, blankCpu] = await sideBySide([shown, blank]);
      if (!results.has(what)) results.set(what, []);
      results.get(what).push([pageCpu, blankCpu]);
      console.log(`  round ${round}, ${what}: page ${pageCpu.toFixed(2)} %, about:blank ${blankCpu.toFixed(2)} %, ` +
                  `difference ${(pageCpu - blankCpu >= 0 ? "+" : "")}${(pageCpu - blankCpu).toFixed(2)} points`);
    }
  } finally {
    await close(shown);
    await close(blank);
  }
}
for (const [what, pairs] of results) {
  const difference = median(pairs.map(([p, b]) => p - b));
  console.log(`Firefox idle at ${what}, median: page ${median(pairs.map(([p]) => p)).toFixed(2)} % of a core, ` +
              `about:blank ${median(pairs.map(([, b]) => b)).toFixed(2)} %, difference ` +
              `${difference >= 0 ? "+" : ""}${difference.toFixed(2)} points (aim: at most ${AIM_POINTS})`);
}
