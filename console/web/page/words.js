// The page's own words (English): for a visitor with a keyboard and for one
// on a touch screen, who has only taps.

const KEYBOARD_WORDS = {
  goOn: "Press a key to go on.",
  stream: "Random numbers now run down the screen. Press a key to stop them; Ctrl+C ends the run.",
  ended: "The invitation has ended. Press a key to see it again.",
  broken: "The run was ended by break (Ctrl-C). Press a key to start again.",
  focus: "Click or tap the console to continue.",
  help: "Every key is the invitation's but the browser's own (reload, full screen, developer tools, address bar, " +
    "find, print, save, bookmarks, history, downloads, view source). To leave the console by keyboard press F6 or " +
    "Ctrl+L: from the address bar Tab comes to these links, the speed control and the caption toggle first. Ctrl+C " +
    "copies text selected with the mouse. On a touch screen a tap is a key.",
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
// The status line when the page cannot start, in words of its own (a
// browser's words for a refused module name its internals). The markup
// holds the words for a script that did not run at all.
const CANNOT_START_WORDS = {
  module: "The invitation could not start here: the page is a small DOS program run in the browser as WebAssembly, " +
    "and this browser does not let it run (WebAssembly is switched off, or blocked by a security policy, " +
    "Content-Security-Policy).",
  other: "The invitation could not start here: this browser could not set up its console.",
};

// A touch screen with no mouse or touchpad to hover.
function touchOnly() {
  return matchMedia("(hover: none) and (pointer: coarse)").matches;
}

// The words for this visitor's device.
function pageWords() {
  return touchOnly() ? TOUCH_WORDS : KEYBOARD_WORDS;
}
