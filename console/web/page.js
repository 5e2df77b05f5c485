// The page around the program: the terminal (xterm.js), the keys, the bell,
// the scaling, and the runs of the WebAssembly module. The build puts this
// script into invite.html after xterm.js, with the module and the font
// inlined as base64 (INVITE_WASM, INVITE_FONT).
"use strict";

const COLUMNS = 80;
const ROWS = 25;
// The font's cell at its design size: 9 x 16 pixels at 16 px.
const CELL_WIDTH = 9;
const CELL_HEIGHT = 16;
const FONT_FAMILY = "Px IBM VGA9";

// The VGA text mode's palette, in the terminal's order (black, red, green,
// yellow, blue, magenta, cyan, white, then the bright eight).
const VGA_PALETTE = {
  black: "#000000", red: "#AA0000", green: "#00AA00", yellow: "#AA5500",
  blue: "#0000AA", magenta: "#AA00AA", cyan: "#00AAAA", white: "#AAAAAA",
  brightBlack: "#555555", brightRed: "#FF5555", brightGreen: "#55FF55", brightYellow: "#FFFF55",
  brightBlue: "#5555FF", brightMagenta: "#FF55FF", brightCyan: "#55FFFF", brightWhite: "#FFFFFF",
};

// Flow control towards the terminal: bytes handed over and not yet parsed.
// Above the high mark the writer waits until the terminal is down to the
// low one, so memory stays bounded and a key stops the stream at once.
const HIGH_MARK = 32 * 1024;
const LOW_MARK = 8 * 1024;
// The longest the program runs before the browser gets a turn, so that it
// paints and delivers keys every frame.
const SLICE_MS = 6;

function bytesOfBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// A turn of the event loop without setTimeout's clamping.
function nextTask() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  });
}

// Output to the terminal with its flow control; shared by the program and
// the benchmark's plain script, so both are paced alike.
class Feed {
  constructor(terminal) {
    this.terminal = terminal;
    this.pending = 0;
    this.highMark = HIGH_MARK;
    this.largestWrite = 0;
    this.drainWaiters = [];
    this.sliceStart = performance.now();
  }

  write(bytes) {
    this.pending += bytes.length;
    this.largestWrite = Math.max(this.largestWrite, bytes.length);
    this.terminal.write(bytes, () => {
      this.pending -= bytes.length;
      if (this.pending <= LOW_MARK) this.wake();
    });
  }

  // Ends a wait for the terminal: when it has worked off its backlog, or
  // when a key came that the writer must see at once.
  wake() {
    const waiters = this.drainWaiters;
    this.drainWaiters = [];
    for (const resolve of waiters) resolve();
  }

  // Whether the writer should hand the browser control now.
  due() {
    return this.pending > HIGH_MARK || performance.now() - this.sliceStart > SLICE_MS;
  }

  async pause() {
    if (this.pending > HIGH_MARK) {
      await new Promise((resolve) => this.drainWaiters.push(resolve));
    } else {
      await nextTask();
    }
    this.sliceStart = performance.now();
  }

  // Resolves when everything written has been parsed.
  settled() {
    if (this.pending === 0) return Promise.resolve();
    return new Promise((resolve) => this.terminal.write("", resolve));
  }
}

// Key presses as the terminal sent them, one byte sequence each.
class Keys {
  constructor() {
    this.presses = [];
    this.rest = 0;
    this.waiter = null;
  }

  push(bytes) {
    if (bytes.length === 0) return;
    this.presses.push(bytes);
    if (this.waiter) {
      const resolve = this.waiter;
      this.waiter = null;
      resolve();
    }
  }

  clear() {
    this.presses = [];
    this.rest = 0;
  }

  read(memory, at, room) {
    if (this.presses.length === 0) return 0;
    const press = this.presses[0];
    const count = Math.min(room, press.length);
    memory.set(press.subarray(0, count), at);
    if (count < press.length) this.presses[0] = press.subarray(count);
    else this.presses.shift();
    this.rest = press.length - count;
    return count;
  }

  wait() {
    if (this.presses.length > 0) return Promise.resolve();
    return new Promise((resolve) => { this.waiter = resolve; });
  }
}

// The PC speaker's beep, through Web Audio once the browser allows sound
// (after the first key). Bells that come together sound one after another.
class Bell {
  constructor() {
    this.audio = null;
    this.nextFree = 0;
  }

  allow() {
    if (this.audio) {
      if (this.audio.state === "suspended") this.audio.resume();
      return;
    }
    const AudioContext = window.AudioContext || window.webkitAudioContext;
    if (AudioContext) this.audio = new AudioContext();
  }

  ring() {
    const audio = this.audio;
    if (!audio || audio.state !== "running") return;
    const length = 0.12;
    const start = Math.max(audio.currentTime, this.nextFree);
    if (start > audio.currentTime + 3) return;  // a flood of bells is not queued forever
    const tone = audio.createOscillator();
    const volume = audio.createGain();
    tone.type = "square";
    tone.frequency.value = 880;
    volume.gain.value = 0.08;
    tone.connect(volume).connect(audio.destination);
    tone.start(start);
    tone.stop(start + length);
    this.nextFree = start + length + 0.06;
  }
}

// Thrown by the program's break; ends the run where it stands.
class Break extends Error {}

// One run of the program: a fresh instance of the module, so every run
// starts from the program's initial state. The two waits unwind the
// program's stack (Asyncify) and wind it back when they are over.
class Run {
  constructor(module, page) {
    this.waitingFor = null;
    this.rewinding = false;
    const run = this;
    const asynchronous = (begin) => () => {
      if (run.rewinding) {
        run.exports.asyncify_stop_rewind();
        run.rewinding = false;
        return;
      }
      run.waitingFor = begin();
      run.exports.asyncify_start_unwind(run.freshUnwindArea());
    };
    const imports = {
      env: {
        invite_write: (at, size) => page.feed.write(run.memory().slice(at, at + size)),
        invite_read: (at, room) => {
          const count = page.keys.read(run.memory(), at, room);
          run.notePresses(page.keys.presses.length);
          return count;
        },
        invite_read_rest: () => page.keys.rest,
        invite_wait_key: asynchronous(() => page.waitForKey()),
        invite_due: () => (page.feed.due() ? 1 : 0),
        invite_yield: asynchronous(() => page.feed.pause()),
        invite_break: () => { throw new Break(); },
        invite_time: () => Math.floor(Date.now() / 1000),
      },
    };
    this.exports = new WebAssembly.Instance(module, imports).exports;
  }

  // Tells the program how many key presses wait for it.
  notePresses(count) {
    new Uint32Array(this.exports.memory.buffer, this.exports.invite_presses(), 1)[0] = count;
  }

  memory() {
    if (!this.bytes || this.bytes.buffer !== this.exports.memory.buffer) {
      this.bytes = new Uint8Array(this.exports.memory.buffer);
    }
    return this.bytes;
  }

  // The area emptied for an unwind; a rewind reads back what it holds.
  freshUnwindArea() {
    const area = this.exports.invite_unwind_area();
    const words = new Uint32Array(this.exports.memory.buffer, area, 2);
    words[0] = area + 8;
    words[1] = area + this.exports.invite_unwind_area_size();
    return area;
  }

  // Resolves when the run ends normally, rejects with Break on break.
  async start() {
    const x = this.exports;
    if (x.__wasm_call_ctors) x.__wasm_call_ctors();
    for (;;) {
      x.invite_run();
      const wait = this.waitingFor;
      if (!wait) return;
      x.asyncify_stop_unwind();
      this.waitingFor = null;
      await wait;
      this.rewinding = true;
      x.asyncify_start_rewind(x.invite_unwind_area());
    }
  }
}

class Page {
  constructor(module, terminal, status) {
    this.module = module;
    this.terminal = terminal;
    this.status = status;
    this.feed = new Feed(terminal);
    this.keys = new Keys();
    this.bell = new Bell();
    // What the page is doing, for the eye and for the tests: "running",
    // "waiting" (for a key, everything written in the terminal), "ended",
    // "break"; and how often this run has blocked for a key.
    this.phase = "running";
    this.keyWaits = 0;
    this.runs = 0;
    this.focused = false;
    this.ending = "";
  }

  showStatus() {
    let text = this.ending;
    if (!this.focused) text = text ? text + " Click or tap the console to continue." : "Click or tap the console to continue.";
    this.status.textContent = text;
  }

  startRun() {
    this.terminal.reset();
    this.keys.clear();
    this.ending = "";
    this.phase = "running";
    this.keyWaits = 0;
    ++this.runs;
    this.showStatus();
    const run = new Run(this.module, this);
    this.run = run;
    run.start().then(
      () => this.endRun("ended", "The invitation has ended. Press a key to see it again."),
      (error) => {
        if (!(error instanceof Break)) throw error;
        this.endRun("break", "The run was ended by break (Ctrl-C). Press a key to start again.");
      });
  }

  async endRun(phase, text) {
    await this.feed.settled();
    this.phase = phase;
    this.ending = text;
    this.showStatus();
  }

  async waitForKey() {
    ++this.keyWaits;
    const key = this.keys.wait();
    await this.feed.settled();
    if (this.keys.presses.length === 0) this.phase = "waiting";
    await key;
    this.phase = "running";
  }

  // What the terminal sends for a key press (or a tap).
  keyPressed(bytes) {
    this.bell.allow();
    if (this.phase === "ended" || this.phase === "break") {
      this.startRun();
      return;
    }
    this.keys.push(bytes);
    this.run.notePresses(this.keys.presses.length);
    this.feed.wake();
  }
}

// The scale at which the 80 x 25 console fits the window: whole device
// pixels per font pixel where it fits at all, so nothing blurs. A window
// too small for that (a phone) gets the console shrunk to fit, and so does
// a dense screen where whole pixels would leave much of it unused: at two
// or more device pixels per CSS pixel a fraction does not show.
function fontSizeFor(stage) {
  const ratio = window.devicePixelRatio || 1;
  const width = stage.clientWidth * ratio;
  const height = stage.clientHeight * ratio;
  // A hair under the fit, so that rounding never makes it overflow.
  const fit = 0.999 * Math.min(width / (COLUMNS * CELL_WIDTH), height / (ROWS * CELL_HEIGHT));
  const whole = Math.floor(fit);
  const scale = whole >= 1 && (ratio < 2 || whole / fit >= 0.75) ? whole : fit;
  return (CELL_HEIGHT * scale) / ratio;
}

async function startPage() {
  const font = new FontFace(FONT_FAMILY, bytesOfBase64(INVITE_FONT));
  await font.load();
  document.fonts.add(font);
  const module = await WebAssembly.compile(bytesOfBase64(INVITE_WASM));

  const stage = document.getElementById("stage");
  const terminal = new Terminal({
    cols: COLUMNS,
    rows: ROWS,
    scrollback: 0,
    fontFamily: `"${FONT_FAMILY}"`,
    fontSize: fontSizeFor(stage),
    fontWeight: "normal",
    fontWeightBold: "normal",
    lineHeight: 1,
    letterSpacing: 0,
    cursorStyle: "underline",
    cursorBlink: true,
    drawBoldTextInBrightColors: true,
    minimumContrastRatio: 1,
    theme: { foreground: VGA_PALETTE.white, background: VGA_PALETTE.black, cursor: VGA_PALETTE.white, ...VGA_PALETTE },
  });
  const consoleElement = document.getElementById("console");
  terminal.open(consoleElement);

  const page = new Page(module, terminal, document.getElementById("status"));
  window.invitePage = page;

  const encoder = new TextEncoder();
  terminal.onData((data) => page.keyPressed(encoder.encode(data)));
  terminal.onBell(() => page.bell.ring());

  // A phone has no keyboard: a tap on the console is a key (Enter), and
  // the on-screen keyboard stays closed.
  if (window.matchMedia("(pointer: coarse)").matches) {
    terminal.textarea.setAttribute("inputmode", "none");
  }
  consoleElement.addEventListener("pointerup", (event) => {
    if (event.pointerType === "touch") page.keyPressed(Uint8Array.of(13));
  });

  const focusChanged = () => {
    page.focused = document.activeElement === terminal.textarea && document.hasFocus();
    page.showStatus();
  };
  terminal.textarea.addEventListener("focus", focusChanged);
  terminal.textarea.addEventListener("blur", focusChanged);
  window.addEventListener("focus", focusChanged);
  window.addEventListener("blur", focusChanged);
  document.addEventListener("pointerdown", () => terminal.focus());

  new ResizeObserver(() => {
    const size = fontSizeFor(stage);
    if (terminal.options.fontSize !== size) terminal.options.fontSize = size;
  }).observe(stage);

  terminal.focus();
  focusChanged();
  page.startRun();
}

startPage().catch((error) => {
  document.getElementById("status").textContent = `The invitation could not start here: ${error.message}`;
});
