// The page: the runs of the program with the rooms they meet (the keys, the
// bell, the modem line, the painter, the reader, the caption), the status
// line, and the page's start. The build puts the rooms before it, and the
// module (INVITE_WASM, base64) before them all.

// A touch that moves further than this is a scroll, not a tap.
const TAP_SLOP_PX = 10;

function bytesOfBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

class Page {
  constructor(module, elements, screen, caption) {
    this.module = module;
    this.elements = elements;
    this.caption = caption;
    this.keys = new Keys();
    this.bell = new Bell();
    this.line = new ModemLine();
    this.painter = new Painter(screen);
    this.words = pageWords();
    this.reader = new Reader(elements.reader, caption, this.words);
    this.focused = false;
    this.notice = "";
    this.ending = "";
    this.ended = false;
    this.sliceStart = performance.now();
  }

  showStatus() {
    const parts = [this.notice, this.ending, this.focused ? "" : this.words.focus];
    this.elements.status.textContent = parts.filter(Boolean).join(" ");
  }

  // A word on how the page took its address, on the status line until the
  // visitor's first key.
  noteOnce(text) {
    this.notice = text;
    this.showStatus();
  }

  setBusy(busy) {
    this.elements.console.setAttribute("aria-busy", busy ? "true" : "false");
  }

  // The program waits (or has ended), or runs.
  setResting(resting) {
    this.painter.setResting(resting);
    this.setBusy(!resting);
  }

  setSpeed(bitsPerSecond) {
    this.line.setSpeed(bitsPerSecond);
    if (this.run) this.run.notePaced(bitsPerSecond !== 0);
  }

  startRun() {
    this.keys.clear();
    this.ending = "";
    this.ended = false;
    this.painter.streaming = false;
    this.setResting(false);
    this.showStatus();
    const run = new Run(this.module, this);
    run.notePaced(this.line.bytesPerSecond !== 0);
    this.run = run;
    this.painter.follow(run);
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
    this.painter.drawNow();
    this.caption.follow(stage);
    this.showText();
    // The status line (a live region of its own) says the end: the reader
    // holds only the end's caption, if it is shown.
    this.reader.tell(null, null);
    this.setResting(true);
    this.showStatus();
  }

  // The program waits for a key: what it wrote is drawn now, the text
  // goes to the selectable layer and to a screen reader.
  async waitForKey() {
    const key = this.keys.wait();
    if (this.keys.presses.length === 0) {
      this.painter.drawNow();
      const rows = this.showText();
      this.caption.follow(stageOfRead(this.run.keyReads()));
      this.reader.tellScreen(rows, this.run.screenWords()[2], this.painter.streaming);
      this.painter.streaming = false;
      this.setResting(true);
    }
    await key;
    this.setResting(false);
    this.line.restart();
    this.sliceStart = performance.now();
  }

  // The program's turn is over for now: the browser paints and delivers
  // keys; while the page is hidden the program rests.
  async pause() {
    this.painter.drawSoon();
    await nextTask();
    await shown();
    this.sliceStart = performance.now();
  }

  // The program has looked for keys without waiting: it streams, and a
  // screen reader is told once.
  streamStarts() {
    this.painter.streaming = true;
    this.caption.follow("stream");
    this.reader.tell(null, this.words.stream);
  }

  // The line is busy: what went out so far is shown while the rest waits.
  async waitForLine() {
    this.painter.drawSoon();
    await this.line.wait();
    await shown();
    this.sliceStart = performance.now();
  }

  showText() {
    const rows = rowsOfText(this.run.cells());
    showText(this.elements.text, rows);
    return rows;
  }

  // A key press, as a terminal sends it (or a tap).
  keyPressed(bytes) {
    if (this.notice) {
      this.notice = "";
      this.showStatus();
    }
    this.bell.allow();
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

// The caption's control: a click leaves the keys with the console; from the
// keyboard it is a button like any other. Shown, the caption of the stage
// the run is at is told at once.
function listenToCaptionToggle(caption, page, place) {
  caption.toggle.addEventListener("mousedown", (event) => event.preventDefault());
  caption.toggle.addEventListener("click", () => {
    caption.setShown(!caption.shown);
    place();
    if (caption.shown) page.reader.tell(null, null);
  });
}

async function startPage() {
  // The script runs: the words for a page whose script did not are gone.
  const status = document.getElementById("status");
  status.textContent = "";
  const font = new FontFace(VGA.fontFamily, bytesOfBase64(VGA.font));
  await font.load();
  document.fonts.add(font);
  let module;
  try {
    module = await WebAssembly.compile(bytesOfBase64(INVITE_WASM));
  } catch {
    throw new CannotStart(CANNOT_START_WORDS.module);
  }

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
  // The console, its help and its controls are shown once the program
  // can run: a page that cannot start speaks only of what is there.
  document.getElementById("help").textContent = page.words.help;
  document.getElementById("help-box").hidden = false;
  elements.stage.hidden = false;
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

  const helpBox = document.getElementById("help-box");
  const place = () => {
    makeRoom(elements.stage, helpBox);
    placeConsole(elements.stage, consoleElement, elements.text, screen, caption);
  };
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

// A start that failed for a reason the page can name.
class CannotStart extends Error {}

startPage().catch((error) => {
  document.getElementById("status").textContent =
    error instanceof CannotStart ? error.message : CANNOT_START_WORDS.other;
  if (!(error instanceof CannotStart)) throw error;  // for the console of the browser's tools
});
