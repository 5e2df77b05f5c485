// The page around the program: the screen drawn from the program's cells,
// the keys, the bell, the scaling, what a screen reader is told, the modem
// speed, the English caption, and the runs of the WebAssembly module. The
// build puts this script into invite.html with the text mode's facts and
// the font (VGA), the module (INVITE_WASM, base64), the run's shape (RUN)
// and the captions of its stages (CAPTIONS) before it.
"use strict";

const WIDTH = VGA.columns * VGA.cellWidth;   // 720
const HEIGHT = VGA.rows * VGA.cellHeight;    // 400
const CELL_BYTES = 2;  // a character and an attribute, as in the adapter's memory
// The longest the program runs before the browser gets a turn, so that it
// paints and delivers keys every frame.
const SLICE_MS = 8;
// The cursor blinks every 16 frames of the 70 Hz text mode: 8 on, 8 off.
const CURSOR_HALF_PERIOD_MS = (8 * 1000) / 70;
// How long the cursor blinks at a wait before it stays on, as a desktop's
// terminals stop blinking after a while: every blink is a frame the
// browser makes, and a page left waiting should cost nothing.
const BLINK_FOR_MS = 10000;
// A touch that moves further than this is a scroll, not a tap.
const TAP_SLOP_PX = 10;
// With reduced motion asked for, the stream is shown at most three times a
// second (the threshold of WCAG 2.3.1), a little less to be sure.
const CALM_REPAINT_MS = 340;
// The speeds of the modem control (bit/s; 0: full speed), ten bits a byte
// on the line (a start bit, eight data bits, a stop bit).
const MODEM_SPEEDS = [0, 300, 1200, 2400, 9600, 14400, 28800];
const BITS_PER_BYTE = 10;
// What a line left idle or unwatched (a hidden page) has in hand when the
// program writes again: no more than a late timer's worth, or a turn the
// browser took for itself.
const LINE_CREDIT_MS = 250;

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

function shown() {
  if (!document.hidden) return Promise.resolve();
  return new Promise((resolve) => {
    const check = () => {
      if (document.hidden) return;
      document.removeEventListener("visibilitychange", check);
      resolve();
    };
    document.addEventListener("visibilitychange", check);
  });
}

// ---------------------------------------------------------------------------
// The screen: the VGA font's glyphs, rasterised once from the font itself,
// drawn cell by cell into a 720 x 400 picture as the adapter drew them.

function rgbaOf(hex) {
  const value = parseInt(hex.slice(1), 16);
  // ImageData's bytes are R, G, B, A: a little-endian word A B G R.
  return (0xFF000000 | ((value & 0xFF) << 16) | (value & 0xFF00) | ((value >> 16) & 0xFF)) >>> 0;
}

// One mask of 9 x 16 bytes (1: foreground) per CP437 byte. The font is a
// bitmap font drawn as squares on its 16 px grid, so at 16 px every pixel
// is wholly in or out; the threshold only guards against a rasteriser's
// rounding at the edges.
function glyphMasks() {
  const canvas = document.createElement("canvas");
  canvas.width = VGA.cellWidth;
  canvas.height = VGA.cellHeight;
  const context = canvas.getContext("2d", { willReadFrequently: true });
  context.font = `${VGA.cellHeight}px "${VGA.fontFamily}"`;
  context.textBaseline = "alphabetic";
  const ascent = Math.round(context.measureText("\u2588").fontBoundingBoxAscent);
  const masks = [];
  for (let byte = 0; byte < 256; ++byte) {
    context.clearRect(0, 0, canvas.width, canvas.height);
    context.fillStyle = "#FFF";
    context.fillText(String.fromCodePoint(VGA.characters[byte]), 0, ascent);
    const pixels = context.getImageData(0, 0, canvas.width, canvas.height).data;
    const mask = new Uint8Array(VGA.cellWidth * VGA.cellHeight);
    for (let i = 0; i < mask.length; ++i) mask[i] = pixels[4 * i + 3] >= 128 ? 1 : 0;
    masks.push(mask);
  }
  // The full block fills its cell: the font is the one meant, at its size.
  if (!masks[0xDB].every((bit) => bit === 1)) throw new Error("the VGA font did not draw its full block whole");
  return masks;
}

// The picture is made at 720 x 400 and shown in a canvas of exactly the
// console's device pixels, scaled by nearest neighbour: a canvas as large
// as its box in device pixels is put on the screen one to one, whatever
// rounding CSS does to the box.
class Screen {
  constructor(canvas, masks) {
    this.canvas = canvas;
    this.context = canvas.getContext("2d");
    this.picture = document.createElement("canvas");
    this.picture.width = WIDTH;
    this.picture.height = HEIGHT;
    this.pictureContext = this.picture.getContext("2d");
    this.image = this.pictureContext.createImageData(WIDTH, HEIGHT);
    this.pixels = new Uint32Array(this.image.data.buffer);
    this.masks = masks;
    this.colours = VGA.palette.map(rgbaOf);
    this.drawnCells = new Uint8Array(VGA.columns * VGA.rows * CELL_BYTES);
    this.drawnCells.fill(0xFF);  // nothing is drawn yet
    this.drawnCursor = null;
  }

  // Draws the cells that changed since the last time, and the cursor, and
  // shows the box around them: a blink shows the cursor's cell alone.
  draw(cells, cursorColumn, cursorRow, cursorOn) {
    const rowBytes = VGA.columns * CELL_BYTES;
    let first = VGA.rows;
    let last = -1;
    let left = VGA.columns;
    let right = -1;
    const touched = (row, from = 0, to = VGA.columns - 1) => {
      first = Math.min(first, row);
      last = Math.max(last, row);
      left = Math.min(left, from);
      right = Math.max(right, to);
    };
    for (let row = 0; row < VGA.rows; ++row) {
      const at = row * rowBytes;
      let same = true;
      for (let i = at; i < at + rowBytes; ++i) {
        if (cells[i] !== this.drawnCells[i]) { same = false; break; }
      }
      if (same) continue;
      for (let column = 0; column < VGA.columns; ++column) {
        this.drawCell(column, row, cells[at + column * 2], cells[at + column * 2 + 1], -1);
      }
      this.drawnCells.set(cells.subarray(at, at + rowBytes), at);
      touched(row);
    }
    const cursor = cursorOn ? [cursorColumn, cursorRow] : null;
    if (cursor) {
      const at = (cursorRow * VGA.columns + cursorColumn) * CELL_BYTES;
      this.drawCell(cursorColumn, cursorRow, cells[at], cells[at + 1], cells[at + 1] & 15);
      touched(cursorRow, cursorColumn, cursorColumn);
    }
    if (this.drawnCursor) {
      const [column, row] = this.drawnCursor;
      if (!cursor || column !== cursorColumn || row !== cursorRow) {
        // The cell the cursor left, drawn again without it.
        const at = (row * VGA.columns + column) * CELL_BYTES;
        this.drawCell(column, row, cells[at], cells[at + 1], -1);
      }
      touched(row, column, column);
    }
    this.drawnCursor = cursor;
    if (last < first) return false;
    this.show(left * VGA.cellWidth, first * VGA.cellHeight, (right + 1) * VGA.cellWidth, (last + 1) * VGA.cellHeight);
    return true;
  }

  // The canvas at a new size in device pixels, the picture at the size
  // given in its top left: shown again at once.
  resize(width, height, pictureWidth, pictureHeight) {
    if (this.canvas.width === width && this.canvas.height === height && this.shownWidth === pictureWidth &&
        this.shownHeight === pictureHeight) return;
    this.canvas.width = width;
    this.canvas.height = height;
    this.shownWidth = pictureWidth;
    this.shownHeight = pictureHeight;
    this.context.fillStyle = VGA.palette[0];
    this.context.fillRect(0, 0, width, height);
    this.show(0, 0, WIDTH, HEIGHT);
  }

  // Shows a box of the picture: the whole picture is drawn, scaled as
  // always, through a clip of the device pixels the box covers, so that
  // every device pixel comes out as in a whole drawing.
  show(left, top, right, bottom) {
    this.pictureContext.putImageData(this.image, 0, 0, left, top, right - left, bottom - top);
    const width = this.shownWidth || WIDTH;
    const height = this.shownHeight || HEIGHT;
    const clipLeft = Math.max(0, Math.floor((left * width) / WIDTH) - 1);
    const clipRight = Math.min(width, Math.ceil((right * width) / WIDTH) + 1);
    const clipTop = Math.max(0, Math.floor((top * height) / HEIGHT) - 1);
    const clipBottom = Math.min(height, Math.ceil((bottom * height) / HEIGHT) + 1);
    const context = this.context;
    context.save();
    context.beginPath();
    context.rect(clipLeft, clipTop, clipRight - clipLeft, clipBottom - clipTop);
    context.clip();
    context.imageSmoothingEnabled = false;
    context.drawImage(this.picture, 0, 0, width, height);
    context.restore();
  }

  // One cell; with a cursor colour (0..15), the cursor's scanlines in it.
  drawCell(column, row, character, attribute, cursorColour) {
    const mask = this.masks[character];
    const foreground = this.colours[attribute & 15];
    const background = this.colours[(attribute >> 4) & 7];
    const [first, last] = VGA.cursorScanlines;
    let pixel = row * VGA.cellHeight * WIDTH + column * VGA.cellWidth;
    let bit = 0;
    for (let y = 0; y < VGA.cellHeight; ++y) {
      const cursorLine = cursorColour >= 0 && y >= first && y <= last;
      for (let x = 0; x < VGA.cellWidth; ++x) {
        this.pixels[pixel + x] = cursorLine ? this.colours[cursorColour] : mask[bit] ? foreground : background;
        ++bit;
      }
      pixel += WIDTH;
    }
  }
}

// The scale at which the 720 x 400 picture fits the stage, in device pixels
// per picture pixel: a whole number where one fits, so that every pixel of
// the text mode is the same square of device pixels. A window too small
// for that (a phone) gets the picture shrunk to fit, and so does a dense
// screen where whole pixels would leave much of it unused: at two or more
// device pixels per CSS pixel a fraction hardly shows.
function scaleFor(width, height, ratio) {
  const fit = Math.min(width / WIDTH, height / HEIGHT);
  const whole = Math.floor(fit);
  return whole >= 1 && (ratio < 2 || whole / fit >= 0.75) ? whole : fit;
}

// A device pixel offset near `offset` that CSS can state exactly: browsers
// lay out in 1/64 CSS pixels, and an edge between two of those is rounded
// once for the box and again for its picture, which can shift one row.
function onLayoutGrid(offset, ratio) {
  for (let candidate = offset; candidate < offset + 64; ++candidate) {
    const units = (candidate / ratio) * 64;
    if (Math.abs(units - Math.round(units)) < 1e-6) return candidate;
  }
  return offset;
}

// Places the console on whole device pixels, centred in the stage, or
// moved aside to leave the caption one piece of room; its size is the
// same either way.
function placeConsole(stage, consoleElement, text, screen, caption) {
  const ratio = window.devicePixelRatio || 1;
  const stageWidth = Math.floor(stage.clientWidth * ratio);
  const stageHeight = Math.floor(stage.clientHeight * ratio);
  const scale = scaleFor(stageWidth, stageHeight, ratio);
  const width = Math.max(1, Math.floor(WIDTH * scale));
  const height = Math.max(1, Math.round((width * HEIGHT) / WIDTH));
  const room = caption.shown ? captionRoom(stageWidth, stageHeight, width, height, ratio) : null;
  const left = onLayoutGrid(room ? room.left : Math.max(0, Math.floor((stageWidth - width) / 2)), ratio);
  const top = onLayoutGrid(room ? room.top : Math.max(0, Math.floor((stageHeight - height) / 2)), ratio);
  if (room) caption.place(room.box.map((pixels) => pixels / ratio));
  // The box a little larger where CSS cannot state the picture's size
  // exactly (800 device pixels at a ratio of 3): the picture fills its
  // top left, the rest is the black around it.
  const boxWidth = onLayoutGrid(width, ratio);
  const boxHeight = onLayoutGrid(height, ratio);
  const style = consoleElement.style;
  style.left = `${left / ratio}px`;
  style.top = `${top / ratio}px`;
  style.width = `${boxWidth / ratio}px`;
  style.height = `${boxHeight / ratio}px`;
  text.style.width = `${width / ratio}px`;
  text.style.height = `${height / ratio}px`;
  const cellHeight = height / VGA.rows / ratio;
  text.style.fontSize = `${cellHeight}px`;
  text.style.lineHeight = `${cellHeight}px`;
  screen.resize(boxWidth, boxHeight, width, height);
}

// ---------------------------------------------------------------------------
// The English caption: what each stage of the run says, for visitors who
// read no Finnish, beside the console on a wide window and below it on a
// narrow one. The stage of a wait comes from the program's key reads and
// the run's shape, so that a key that passes a screen unseen passes its
// caption too.

const CAPTION_GAP_PX = 16;
const CAPTION_WIDEST_PX = 480;
const CAPTION_NARROWEST_PX = 240;

// The stage a blocking key read belongs to (reads counted from 0), or null.
function stageOfRead(read) {
  const screen = RUN.screen_waits.indexOf(read);
  if (screen >= 0) return `screen-${screen + 1}`;
  if (read === RUN.interlude_waits[0]) return "pause";
  if (RUN.interlude_waits.includes(read)) return "remark";
  if (RUN.clears_before_waits[read] === 0) return "pre-prompt";
  return null;
}

// The console's place and the caption's box (left, top, width, height),
// in device pixels: beside the console where that room is the larger,
// else below it, the console moved to make the room one piece.
function captionRoom(stageWidth, stageHeight, width, height, ratio) {
  const gap = Math.round(CAPTION_GAP_PX * ratio);
  const besideWidth = Math.min(stageWidth - width - 2 * gap, Math.round(CAPTION_WIDEST_PX * ratio));
  const belowHeight = stageHeight - height - gap;
  if (besideWidth >= CAPTION_NARROWEST_PX * ratio && besideWidth * stageHeight > belowHeight * stageWidth) {
    const left = Math.max(0, Math.floor((stageWidth - width - gap - besideWidth) / 2));
    const top = Math.max(0, Math.floor((stageHeight - height) / 2));
    return { left, top, box: [left + width + gap, top, besideWidth, stageHeight - top - gap] };
  }
  // Below, the caption as wide as the console, or inset a little from the
  // window's edges where the console fills the width (a phone).
  const left = Math.max(0, Math.floor((stageWidth - width) / 2));
  const boxLeft = Math.max(left, gap);
  return { left, top: 0, box: [boxLeft, height + gap, stageWidth - 2 * boxLeft, Math.max(0, belowHeight - gap)] };
}

// The caption's element and its control: shown when the address asks for
// it (?caption=en); the control shows or hides it and writes the choice
// into the address, so that a link to the page keeps it.
class Caption {
  constructor(element, toggle) {
    this.element = element;
    this.toggle = toggle;
    this.stage = null;
    this.shown = new URLSearchParams(location.search).get("caption") === "en";
    this.showShown();
  }

  // What the stage says: its paragraphs, and the note if it has one.
  static paragraphsOf(stage) {
    const caption = CAPTIONS.stages[stage];
    if (!caption) return [];
    return [...caption.says.map((text) => [text, ""]), ...(caption.note ? [[caption.note, "note"]] : [])];
  }

  follow(stage) {
    this.stage = stage;
    this.element.replaceChildren(...Caption.paragraphsOf(stage).map(([text, kind]) => {
      const paragraph = document.createElement("p");
      paragraph.textContent = text;
      if (kind) paragraph.className = kind;
      return paragraph;
    }));
  }

  setShown(shown) {
    this.shown = shown;
    this.showShown();
    const address = new URL(location.href);
    if (shown) address.searchParams.set("caption", "en");
    else address.searchParams.delete("caption");
    try {
      history.replaceState(history.state, "", address.href);
    } catch {
      // A browser that keeps file:// addresses as they are: the choice holds for this visit.
    }
  }

  showShown() {
    this.element.hidden = !this.shown;
    this.toggle.setAttribute("aria-pressed", this.shown ? "true" : "false");
  }

  place([left, top, width, height]) {
    const style = this.element.style;
    style.left = `${left}px`;
    style.top = `${top}px`;
    style.width = `${width}px`;
    style.height = `${height}px`;
  }

  // The caption for a screen reader, after the screen's own words: null
  // while it is not shown.
  forReader() {
    const paragraphs = Caption.paragraphsOf(this.stage);
    if (!this.shown || paragraphs.length === 0) return null;
    const words = document.createElement("p");
    words.lang = "en";
    words.textContent = paragraphs.map(([text]) => text).join("\n");
    return words;
  }
}

// ---------------------------------------------------------------------------
// Keys

// The keys the browser keeps: reload, full screen, developer tools, the
// address bar, find, print, save, bookmarks, history, downloads, view
// source, and the browser's own tabs, windows, zoom and menus. Each entry
// is the key (KeyboardEvent.key, lower case for letters) and which of Ctrl,
// Shift and Alt it is pressed with; "*" takes any.
const BROWSER_KEYS = [
  ["F5", "*"], ["F6", "*"], ["F11", "*"], ["F12", "*"],             // reload, address bar, full screen, tools
  ["r", "ctrl"], ["r", "ctrl+shift"],                                // reload
  ["l", "ctrl"], ["d", "alt"], ["k", "ctrl"], ["e", "ctrl"],         // address and search bar
  ["f", "alt"], ["e", "alt"],                                        // the browser's menu
  ["f", "ctrl"], ["g", "ctrl"], ["g", "ctrl+shift"],                 // find
  ["p", "ctrl"], ["p", "ctrl+shift"], ["s", "ctrl"],                 // print, save
  ["d", "ctrl"], ["b", "ctrl+shift"], ["o", "ctrl+shift"], ["b", "ctrl"], // bookmarks
  ["h", "ctrl"], ["h", "ctrl+shift"], ["Delete", "ctrl+shift"],      // history
  ["ArrowLeft", "alt"], ["ArrowRight", "alt"], ["Home", "alt"],      // back, forward, home
  ["j", "ctrl"], ["y", "ctrl+shift"],                                // downloads
  ["u", "ctrl"],                                                     // view source
  ["i", "ctrl+shift"], ["j", "ctrl+shift"], ["c", "ctrl+shift"],     // developer tools
  ["k", "ctrl+shift"], ["m", "ctrl+shift"], ["e", "ctrl+shift"],
  ["t", "ctrl"], ["t", "ctrl+shift"], ["n", "ctrl"], ["n", "ctrl+shift"], // tabs and windows
  ["w", "ctrl"], ["w", "ctrl+shift"], ["q", "ctrl"], ["q", "ctrl+shift"],
  ["Tab", "ctrl"], ["Tab", "ctrl+shift"], ["PageUp", "ctrl"], ["PageDown", "ctrl"],
  ["+", "ctrl"], ["+", "ctrl+shift"], ["=", "ctrl"], ["-", "ctrl"], ["0", "ctrl"], // zoom
];

function modifiersOf(event) {
  return [event.ctrlKey && "ctrl", event.shiftKey && "shift", event.altKey && "alt"].filter(Boolean).join("+");
}

function browserKeeps(event) {
  if (event.metaKey) return true;
  const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
  const modifiers = modifiersOf(event);
  return BROWSER_KEYS.some(([name, with_]) => name === key && (with_ === "*" || with_ === modifiers));
}

const encoder = new TextEncoder();

// What an xterm sends for a key (the terminal key decoder reads it), or
// null for a key that sends nothing (a modifier alone, a dead key).
function terminalBytesFor(event) {
  const m = 1 + (event.shiftKey ? 1 : 0) + (event.altKey ? 2 : 0) + (event.ctrlKey ? 4 : 0);
  const csi = "\x1b[";
  const letters = { ArrowUp: "A", ArrowDown: "B", ArrowRight: "C", ArrowLeft: "D", Home: "H", End: "F", Clear: "E" };
  const ss3 = { F1: "P", F2: "Q", F3: "R", F4: "S" };
  const tilde = { Insert: 2, Delete: 3, PageUp: 5, PageDown: 6, F5: 15, F6: 17, F7: 18, F8: 19, F9: 20,
                  F10: 21, F11: 23, F12: 24 };
  const key = event.key;
  let text = null;
  if (key in letters) text = m > 1 ? `${csi}1;${m}${letters[key]}` : csi + letters[key];
  else if (key in ss3) text = m > 1 ? `${csi}1;${m}${ss3[key]}` : "\x1bO" + ss3[key];
  else if (key in tilde) text = m > 1 ? `${csi}${tilde[key]};${m}~` : `${csi}${tilde[key]}~`;
  else if (key === "Enter") text = event.altKey ? "\x1b\r" : "\r";
  else if (key === "Tab") text = event.shiftKey ? `${csi}Z` : event.altKey ? "\x1b\t" : "\t";
  else if (key === "Backspace") text = event.altKey ? "\x1b\x7f" : "\x7f";
  else if (key === "Escape") text = "\x1b";
  else if ([...key].length === 1) {
    // AltGr arrives as Ctrl and Alt together: the character is the key's.
    const altGr = event.ctrlKey && event.altKey;
    if (event.ctrlKey && !altGr) text = controlCharacter(key);
    else text = key;
    if (event.altKey && !altGr) text = "\x1b" + text;
  }
  return text === null ? null : encoder.encode(text);
}

function controlCharacter(key) {
  const lower = key.toLowerCase();
  if (lower >= "a" && lower <= "z") return String.fromCharCode(lower.charCodeAt(0) - 96);
  const controls = { "@": 0, " ": 0, "2": 0, "[": 27, "\\": 28, "]": 29, "^": 30, "6": 30, "_": 31, "-": 31, "?": 127 };
  return key in controls ? String.fromCharCode(controls[key]) : key;
}

// Key presses as a terminal sends them, one byte sequence each.
class Keys {
  constructor() {
    this.presses = [];
    this.rest = 0;
    this.waiter = null;
  }

  push(bytes) {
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
// Between beeps the sound is suspended: a running one costs the processor
// even when silent.
class Bell {
  constructor() {
    this.audio = null;
    this.allowed = false;
    this.nextFree = 0;
    this.quietTimer = 0;
  }

  allow() {
    if (this.allowed) return;
    if (!this.audio) {
      const AudioContext = window.AudioContext || window.webkitAudioContext;
      if (!AudioContext) return;
      this.audio = new AudioContext();
    }
    this.audio.resume().then(() => {
      this.allowed = true;
      this.quietSoon();
    });
  }

  quietSoon() {
    clearTimeout(this.quietTimer);
    const audio = this.audio;
    const left = Math.max(0, this.nextFree - audio.currentTime);
    this.quietTimer = setTimeout(() => audio.suspend(), left * 1000 + 250);
  }

  ring() {
    const audio = this.audio;
    if (!this.allowed) return;
    if (audio.state !== "running") audio.resume();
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
    this.quietSoon();
  }
}

// ---------------------------------------------------------------------------
// The program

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
        invite_bell: () => page.bell.ring(),
        invite_read: (at, room) => {
          const count = page.keys.read(run.memory(), at, room);
          run.notePresses(page.keys.presses.length);
          return count;
        },
        invite_read_rest: () => page.keys.rest,
        invite_wait_key: asynchronous(() => page.waitForKey()),
        invite_due: () => (performance.now() - page.sliceStart > SLICE_MS ? 1 : 0),
        invite_yield: asynchronous(() => page.pause()),
        invite_stream_starts: () => page.streamStarts(),
        invite_line_room: () => page.line.room(),
        invite_line_sent: (units) => page.line.sent(units),
        invite_wait_line: asynchronous(() => page.waitForLine()),
        invite_break: () => { throw new Break(); },
        invite_time: () => Math.floor(Date.now() / 1000),
      },
    };
    this.exports = new WebAssembly.Instance(module, imports).exports;
    this.screenAt = this.exports.invite_screen();
  }

  // How many keys the program has read this run.
  keyReads() { return this.exports.invite_key_reads(); }

  // Tells the program how many key presses wait for it.
  notePresses(count) {
    new Uint32Array(this.exports.memory.buffer, this.exports.invite_presses(), 1)[0] = count;
  }

  // Tells the program whether its output goes at a modem's speed.
  notePaced(paced) {
    new Uint32Array(this.exports.memory.buffer, this.exports.invite_paced(), 1)[0] = paced ? 1 : 0;
  }

  memory() {
    if (!this.bytes || this.bytes.buffer !== this.exports.memory.buffer) {
      this.bytes = new Uint8Array(this.exports.memory.buffer);
    }
    return this.bytes;
  }

  // The screen as the program keeps it: three words (changes, cursor
  // column, cursor row), then the cells.
  screenWords() { return new Uint32Array(this.exports.memory.buffer, this.screenAt, 3); }
  cells() { return this.memory().subarray(this.screenAt + 12, this.screenAt + 12 + VGA.columns * VGA.rows * CELL_BYTES); }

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

// The text of the screen, row by row, as Unicode (blank rows empty).
function rowsOfText(cells) {
  const rows = [];
  for (let row = 0; row < VGA.rows; ++row) {
    let text = "";
    for (let column = 0; column < VGA.columns; ++column) {
      text += String.fromCodePoint(VGA.characters[cells[(row * VGA.columns + column) * CELL_BYTES]]);
    }
    rows.push(text.replace(/[\s\u00A0]+$/, ""));
  }
  return rows;
}

// ---------------------------------------------------------------------------
// What a screen reader is told

// Block art: the block elements and the box drawing glyphs, and the shades.
const ART_RUN = /[\u2500-\u259F](?:[\s\u00A0]*[\u2500-\u259F])*/g;

// A screen's words in reading order, its art left out: the rows with
// words, art runs taken out of them, and whether there was art.
function wordsOfScreen(rows) {
  let art = false;
  const words = [];
  for (const row of rows) {
    const text = row.replace(ART_RUN, () => { art = true; return " "; }).trim();
    if (text !== "") words.push(text);
  }
  return { text: words.join("\n"), art };
}

// The page's words for a visitor with a keyboard and for one on a touch
// screen, who has only taps.
const KEYBOARD_WORDS = {
  goOn: "Press a key to go on.",
  stream: "Random numbers now run down the screen. Press a key to stop them; Ctrl+C ends the run.",
  ended: "The invitation has ended. Press a key to see it again.",
  broken: "The run was ended by break (Ctrl-C). Press a key to start again.",
  focus: "Click or tap the console to continue.",
};
const TOUCH_WORDS = {
  goOn: "Tap the console to go on.",
  stream: "Random numbers now run down the screen. Tap the console to stop them.",
  ended: "The invitation has ended. Tap the console to see it again.",
  broken: "The run was ended by break (Ctrl-C). Tap the console to start again.",
  focus: "Tap the console to continue.",
  help: "A tap on the console is a key.",
};
const ART_WORDS = "This screen has pictures drawn in block characters, left out here.";

// A touch screen with no mouse or touchpad to hover.
function touchOnly() {
  return matchMedia("(hover: none) and (pointer: coarse)").matches;
}

// ---------------------------------------------------------------------------
// The modem line: at a modem's speed the program's bytes reach the screen as
// fast as the line carries them, a byte a unit of its room.

class ModemLine {
  constructor() {
    this.bytesPerSecond = 0;  // 0: full speed
    this.freeAt = 0;          // when the line has carried all it was given
    this.waiter = null;
    this.timer = 0;
  }

  setSpeed(bitsPerSecond) {
    this.bytesPerSecond = bitsPerSecond / BITS_PER_BYTE;
    this.freeAt = performance.now();
    this.wake();
  }

  // The line starts afresh: what the program writes now starts out now.
  restart() {
    this.freeAt = performance.now();
  }

  room() {
    if (!this.bytesPerSecond) return 0xFFFFFFFF;
    const now = performance.now();
    this.freeAt = Math.max(this.freeAt, now - LINE_CREDIT_MS);
    return Math.max(0, Math.floor(((now - this.freeAt) * this.bytesPerSecond) / 1000));
  }

  sent(units) {
    if (this.bytesPerSecond) this.freeAt += (units * 1000) / this.bytesPerSecond;
  }

  // Until the line has room for two units (a line feed's), or wake().
  wait() {
    return new Promise((resolve) => {
      this.waiter = resolve;
      const due = this.bytesPerSecond ? this.freeAt + 2000 / this.bytesPerSecond - performance.now() : 0;
      this.timer = setTimeout(() => this.wake(), Math.max(0, due));
    });
  }

  wake() {
    clearTimeout(this.timer);
    const resolve = this.waiter;
    this.waiter = null;
    if (resolve) resolve();
  }
}

// ---------------------------------------------------------------------------

class Page {
  constructor(module, elements, screen, caption) {
    this.module = module;
    this.elements = elements;
    this.screen = screen;
    this.caption = caption;
    this.keys = new Keys();
    this.bell = new Bell();
    this.line = new ModemLine();
    this.words = touchOnly() ? TOUCH_WORDS : KEYBOARD_WORDS;
    this.calm = matchMedia("(prefers-reduced-motion: reduce)");
    this.focused = false;
    this.ending = "";
    this.ended = false;
    this.sliceStart = performance.now();
    // Whether the program has looked for keys without waiting since it last
    // waited for one: then it is streaming, and a screen reader is told once.
    this.streamed = false;
    // Whether the program waits for a key (or has ended): then only the
    // cursor blinks.
    this.resting = false;
    this.cursorSince = performance.now();
    this.restingSince = 0;
    this.frameAsked = false;
    this.calmTimer = 0;
    this.blinkTimer = 0;
    this.lastShown = -Infinity;
    document.addEventListener("visibilitychange", () => this.blink());
  }

  showStatus() {
    let text = this.ending;
    if (!this.focused) text = text ? `${text} ${this.words.focus}` : this.words.focus;
    this.elements.status.textContent = text;
  }

  setBusy(busy) {
    this.elements.console.setAttribute("aria-busy", busy ? "true" : "false");
  }

  setSpeed(bitsPerSecond) {
    this.line.setSpeed(bitsPerSecond);
    if (this.run) this.run.notePaced(bitsPerSecond !== 0);
  }

  startRun() {
    this.keys.clear();
    this.ending = "";
    this.ended = false;
    this.streamed = false;
    this.setResting(false);
    this.setBusy(true);
    this.showStatus();
    const run = new Run(this.module, this);
    run.notePaced(this.line.bytesPerSecond !== 0);
    this.run = run;
    this.line.restart();
    this.sliceStart = performance.now();
    run.start().then(
      () => this.endRun(this.words.ended, "end"),
      (error) => {
        if (!(error instanceof Break)) {
          this.elements.status.textContent = `The invitation stopped on an error: ${error.message}`;
          throw error;
        }
        this.endRun(this.words.broken, "break");
      });
  }

  endRun(text, stage) {
    this.ended = true;
    this.ending = text;
    this.drawNow();
    this.caption.follow(stage);
    this.showText();
    this.tell(null, text);
    this.setResting(true);
    this.setBusy(false);
    this.showStatus();
  }

  // The program waits for a key: what it wrote is drawn now, the text
  // goes to the selectable layer and to a screen reader.
  async waitForKey() {
    const key = this.keys.wait();
    if (this.keys.presses.length === 0) {
      this.drawNow();
      const rows = this.showText();
      this.caption.follow(stageOfRead(this.run.keyReads()));
      this.tellScreenReader(rows);
      this.streamed = false;
      this.setResting(true);
      this.setBusy(false);
    }
    await key;
    this.setResting(false);
    this.setBusy(true);
    this.line.restart();
    this.sliceStart = performance.now();
  }

  // The program's turn is over for now: the browser paints and delivers
  // keys; while the page is hidden the program rests.
  async pause() {
    this.drawSoon();
    await nextTask();
    await shown();
    this.sliceStart = performance.now();
  }

  streamStarts() {
    this.streamed = true;
    this.caption.follow("stream");
    this.tell(null, this.words.stream);
  }

  // The line is busy: what went out so far is shown while the rest waits.
  async waitForLine() {
    this.drawSoon();
    await this.line.wait();
    await shown();
    this.sliceStart = performance.now();
  }

  showText() {
    const rows = rowsOfText(this.run.cells());
    const text = this.elements.text;
    text.replaceChildren(...rows.map((row) => {
      const line = document.createElement("div");
      line.textContent = row;
      return line;
    }));
    return rows;
  }

  tellScreenReader(rows) {
    if (this.streamed) {
      // After the stream only what followed it: the line the cursor is on.
      const cursorRow = this.run.screenWords()[2];
      this.tell(wordsOfScreen([rows[cursorRow]]), this.words.goOn);
      return;
    }
    const words = wordsOfScreen(rows);
    this.tell(words, words.text || words.art ? this.words.goOn : `The screen is blank. ${this.words.goOn}`);
  }

  // Tells a screen reader a screen's words (Finnish), once that it has
  // art, the stage's caption (English) when it is shown, and a hint
  // (English): the one place the live region is written.
  tell(words, hint) {
    const parts = [];
    const paragraph = (text, lang) => {
      const element = document.createElement("p");
      if (lang) element.lang = lang;
      element.textContent = text;
      parts.push(element);
    };
    if (words && words.art) paragraph(ART_WORDS);
    if (words && words.text) paragraph(words.text, "fi");
    const caption = this.caption.forReader();
    if (caption) parts.push(caption);
    if (hint) paragraph(hint);
    this.elements.reader.replaceChildren(...parts);
  }

  // Draws what changed: nothing at all while the program has written
  // nothing and the cursor has not blinked.
  drawNow() {
    if (!this.run) return;
    const words = this.run.screenWords();
    const now = performance.now();
    const steady = this.resting && now - this.restingSince >= BLINK_FOR_MS;
    const cursorOn = steady || Math.floor((now - this.cursorSince) / CURSOR_HALF_PERIOD_MS) % 2 === 0;
    const state = [this.run, words[0], words[1], words[2], cursorOn, this.screen.canvas.width];
    if (this.drawn && state.every((value, i) => value === this.drawn[i])) return;
    this.drawn = state;
    if (this.screen.draw(this.run.cells(), words[1], words[2], cursorOn)) this.lastShown = performance.now();
  }

  // A frame to show what the program wrote while it runs; in the stream,
  // with reduced motion asked for, no sooner than CALM_REPAINT_MS after
  // the last.
  drawSoon() {
    if (this.frameAsked || this.calmTimer) return;
    const calmFor = this.streamed && this.calm.matches ? this.lastShown + CALM_REPAINT_MS - performance.now() : 0;
    if (calmFor > 0) {
      this.calmTimer = setTimeout(() => {
        this.calmTimer = 0;
        this.drawSoon();
      }, calmFor);
      return;
    }
    this.frameAsked = true;
    requestAnimationFrame(() => {
      this.frameAsked = false;
      if (!this.resting) this.drawNow();
    });
  }

  // At a wait nothing runs but the cursor's blink, a timer at each change,
  // for BLINK_FOR_MS, and not while the page is hidden.
  setResting(resting) {
    if (resting && !this.resting) this.restingSince = performance.now();
    this.resting = resting;
    if (resting) {
      clearTimeout(this.calmTimer);
      this.calmTimer = 0;
    }
    this.blink();
  }

  blink() {
    clearTimeout(this.blinkTimer);
    this.blinkTimer = 0;
    if (!this.resting || document.hidden) return;
    this.drawNow();
    if (performance.now() - this.restingSince >= BLINK_FOR_MS) return;  // on, steady
    const half = CURSOR_HALF_PERIOD_MS;
    const next = half - ((performance.now() - this.cursorSince) % half);
    this.blinkTimer = setTimeout(() => this.blink(), next + 1);
  }

  // A key press, as a terminal sends it (or a tap).
  keyPressed(bytes) {
    // Sound is allowed from the first key on; its making takes a while, so
    // it comes after the key has reached the program.
    setTimeout(() => this.bell.allow(), 0);
    if (this.ended) {
      this.startRun();
      return;
    }
    this.keys.push(bytes);
    this.run.notePresses(this.keys.presses.length);
    // A key stops the stream at once, even while the line is busy.
    this.line.wake();
  }

  // A key, unless the browser keeps it or it copies a selection.
  keyDown(event) {
    if (event.isComposing || browserKeeps(event)) return;
    const copying = (event.key === "c" || event.key === "C" || event.key === "Insert") && event.ctrlKey &&
      !event.altKey && this.hasSelection();
    if (copying) return;
    const bytes = terminalBytesFor(event);
    if (!bytes) return;
    event.preventDefault();
    this.keyPressed(bytes);
  }

  hasSelection() {
    const selection = window.getSelection();
    return selection && !selection.isCollapsed && this.elements.text.contains(selection.anchorNode);
  }
}

// The speed control under the console: the speed from the page's address
// (?bps=2400), so that a link can share it, and back into the address when
// the visitor changes it.
function setUpSpeedControl(page, control) {
  control.replaceChildren(...MODEM_SPEEDS.map((speed) => {
    const option = document.createElement("option");
    option.value = String(speed);
    option.textContent = speed ? `${speed} bit/s` : "Full speed";
    return option;
  }));
  const asked = Number(new URLSearchParams(location.search).get("bps"));
  const speed = MODEM_SPEEDS.includes(asked) ? asked : 0;
  control.value = String(speed);
  page.setSpeed(speed);
  control.addEventListener("change", () => {
    const chosen = Number(control.value);
    page.setSpeed(chosen);
    const address = new URL(location.href);
    if (chosen) address.searchParams.set("bps", String(chosen));
    else address.searchParams.delete("bps");
    try {
      history.replaceState(history.state, "", address.href);
    } catch {
      // A page opened from disk may not change its address in some browsers.
    }
  });
}

// The caption's control: a click leaves the keys with the console; from the
// keyboard it is a button like any other. Shown, the caption of the stage
// the run is at is told at once.
function listenToCaptionToggle(caption, page, place) {
  caption.toggle.addEventListener("mousedown", (event) => event.preventDefault());
  caption.toggle.addEventListener("click", () => {
    caption.setShown(!caption.shown);
    place();
    if (caption.shown) page.tell(null, null);
  });
}

async function startPage() {
  // The script runs: the words for a page whose script did not are gone.
  const status = document.getElementById("status");
  status.textContent = "";
  const font = new FontFace(VGA.fontFamily, bytesOfBase64(VGA.font));
  await font.load();
  document.fonts.add(font);
  const module = await WebAssembly.compile(bytesOfBase64(INVITE_WASM));

  const elements = {
    stage: document.getElementById("stage"),
    console: document.getElementById("console"),
    canvas: document.getElementById("screen"),
    text: document.getElementById("text"),
    status,
    reader: document.getElementById("reader"),
  };
  const screen = new Screen(elements.canvas, glyphMasks());
  const caption = new Caption(document.getElementById("caption"), document.getElementById("caption-toggle"));
  const page = new Page(module, elements, screen, caption);
  const consoleElement = elements.console;
  if (page.words.help) document.getElementById("help").textContent = page.words.help;
  setUpSpeedControl(page, document.getElementById("speed"));

  consoleElement.addEventListener("keydown", (event) => page.keyDown(event));

  // A touch screen has no keyboard: a tap on the console is a key (Enter).
  // A touch that moves is a scroll or a selection, and no key.
  const touches = new Map();
  consoleElement.addEventListener("pointerdown", (event) => {
    if (event.pointerType === "touch") touches.set(event.pointerId, [event.clientX, event.clientY]);
    consoleElement.focus({ preventScroll: true });
  });
  consoleElement.addEventListener("pointercancel", (event) => touches.delete(event.pointerId));
  consoleElement.addEventListener("pointerup", (event) => {
    const start = touches.get(event.pointerId);
    touches.delete(event.pointerId);
    if (!start) return;
    if (Math.hypot(event.clientX - start[0], event.clientY - start[1]) <= TAP_SLOP_PX) {
      page.keyPressed(Uint8Array.of(13));
    }
  });

  const focusChanged = () => {
    page.focused = document.activeElement === consoleElement && document.hasFocus();
    page.showStatus();
  };
  consoleElement.addEventListener("focus", focusChanged);
  consoleElement.addEventListener("blur", focusChanged);
  window.addEventListener("focus", focusChanged);
  window.addEventListener("blur", focusChanged);

  const place = () => placeConsole(elements.stage, consoleElement, elements.text, screen, caption);
  listenToCaptionToggle(caption, page, place);
  new ResizeObserver(place).observe(elements.stage);
  // A change of zoom or of screen changes the device pixel ratio alone.
  const watchRatio = () => {
    matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener("change", () => {
      place();
      watchRatio();
    }, { once: true });
  };
  watchRatio();
  place();

  consoleElement.focus({ preventScroll: true });
  focusChanged();
  page.startRun();
  document.getElementById("controls").hidden = false;  // of no use until the program runs
}

startPage().catch((error) => {
  document.getElementById("status").textContent = `The invitation could not start here: ${error.message}`;
});
