// The modem line: at a modem's speed the program's bytes reach the screen as
// fast as the line carries them, a byte a unit of its room; and the speed
// control under the console.

// The speeds of the modem control (bit/s; 0: full speed), ten bits a byte
// on the line (a start bit, eight data bits, a stop bit).
const MODEM_SPEEDS = [0, 300, 1200, 2400, 4800, 9600, 14400, 19200, 28800, 33600, 57600];
const BITS_PER_BYTE = 10;
// What a line left idle or unwatched (a hidden page) has in hand when the
// program writes again: no more than a late timer's worth, or a turn the
// browser took for itself.
const LINE_CREDIT_MS = 250;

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
      // Woken from a task of its own, not the timer's: a timer set from a
      // timer's task, again and again, is held back to 4 ms by the browser,
      // which at the faster speeds would be late by more than a line's time.
      this.timer = setTimeout(() => nextTask().then(() => this.wake()), Math.max(0, due));
    });
  }

  wake() {
    clearTimeout(this.timer);
    const resolve = this.waiter;
    this.waiter = null;
    if (resolve) resolve();
  }
}

// The speed control under the console: the speed from the page's address
// (?bps=2400), so that a link can share it, and back into the address when
// the visitor changes it. An address that asks for a speed the control does
// not offer is corrected to full speed, and the page says so once.
function setUpSpeedControl(page, control) {
  control.replaceChildren(...MODEM_SPEEDS.map((speed) => {
    const option = document.createElement("option");
    option.value = String(speed);
    option.textContent = speed ? `${speed} bit/s` : "Full speed";
    return option;
  }));
  const asked = addressChoice("bps");
  const offered = MODEM_SPEEDS.find((speed) => speed !== 0 && String(speed) === asked);
  const speed = offered || 0;
  if (asked !== null && !offered) {
    setAddressChoice("bps", null);
    page.noteOnce(`The address asked for a modem speed of "${asked.slice(0, 20)}", which is none of the control's: ` +
      "full speed.");
  }
  control.value = String(speed);
  page.setSpeed(speed);
  control.addEventListener("change", () => {
    const chosen = Number(control.value);
    page.setSpeed(chosen);
    setAddressChoice("bps", chosen ? String(chosen) : null);
  });
}
