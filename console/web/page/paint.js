// When the console is painted, the one place that asks the screen to draw:
// a frame for what the program wrote while it runs, fewer in the stream
// with reduced motion asked for, and at a wait nothing but the cursor's
// blink, for a while.

// The cursor blinks every 16 frames of the 70 Hz text mode: 8 on, 8 off.
const CURSOR_HALF_PERIOD_MS = (8 * 1000) / 70;
// How long the cursor blinks at a wait before it stays on, as a desktop's
// terminals stop blinking after a while: no longer than the five seconds
// a blink may last that the visitor cannot stop (WCAG 2.2.2), and every
// blink is a frame the browser makes, where a page left waiting should
// cost nothing. With reduced motion asked for it does not blink at all.
const BLINK_FOR_MS = 5000;
// With reduced motion asked for, the stream is shown at most three times a
// second (the threshold of WCAG 2.3.1), a little less to be sure.
const CALM_REPAINT_MS = 340;

class Painter {
  constructor(screen) {
    this.screen = screen;
    this.run = null;
    this.calm = matchMedia("(prefers-reduced-motion: reduce)");
    // Whether the program streams (looks for keys without waiting).
    this.streaming = false;
    // Whether the program waits for a key (or has ended): then only the
    // cursor blinks.
    this.resting = false;
    this.cursorSince = performance.now();
    this.restingSince = 0;
    this.frameAsked = false;
    this.calmTimer = 0;
    this.blinkTimer = 0;
    this.lastShown = -Infinity;
    this.drawn = null;
    document.addEventListener("visibilitychange", () => this.blink());
    this.calm.addEventListener("change", () => this.blink());
  }

  // The run whose screen is painted from now on.
  follow(run) {
    this.run = run;
  }

  // Draws what changed: nothing at all while the program has written
  // nothing and the cursor has not blinked.
  drawNow() {
    if (!this.run) return;
    const words = this.run.screenWords();
    const now = performance.now();
    const steady = this.resting && (this.calm.matches || now - this.restingSince >= BLINK_FOR_MS);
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
    const calmFor = this.streaming && this.calm.matches ? this.lastShown + CALM_REPAINT_MS - performance.now() : 0;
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
  // for BLINK_FOR_MS, not with reduced motion asked for, and not while the
  // page is hidden.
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
    if (this.calm.matches || performance.now() - this.restingSince >= BLINK_FOR_MS) return;  // on, steady
    // The next change, or the end of the blinking, whichever comes first.
    const now = performance.now();
    const half = CURSOR_HALF_PERIOD_MS;
    const next = Math.min(half - ((now - this.cursorSince) % half), this.restingSince + BLINK_FOR_MS - now);
    this.blinkTimer = setTimeout(() => this.blink(), next + 1);
  }
}
