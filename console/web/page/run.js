// The runs of the program: each a fresh instance of the WebAssembly module,
// whose waits (a key, a turn for the browser, room on the modem line)
// unwind its stack through Asyncify and wind it back when they are over.

// The longest the program runs before the browser gets a turn, so that it
// paints and delivers keys every frame.
const SLICE_MS = 8;

// A turn of the event loop without setTimeout's clamping.
function nextTask() {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  });
}

// Until the page is shown: a hidden page's program rests.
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
