// The keys: which the browser keeps, what an xterm sends for the others
// (the program's terminal key decoder reads it), and the presses waiting
// for the program.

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
