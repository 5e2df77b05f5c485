// The page's own words (English): for a visitor with a keyboard and for one
// on a touch screen, who has only taps.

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

// The words for this visitor's device.
function pageWords() {
  return touchOnly() ? TOUCH_WORDS : KEYBOARD_WORDS;
}
