// The console's place in the window: the scale of the picture in device
// pixels, the page's own text giving way in a small window, the console on
// whole device pixels, and the caption's room beside or below it.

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

// The scale the stage gives the picture as the page is laid out now.
function stageScale(stage) {
  const ratio = window.devicePixelRatio || 1;
  return scaleFor(Math.floor(stage.clientWidth * ratio), Math.floor(stage.clientHeight * ratio), ratio);
}

// In a window where the console would lose whole pixels (a scale under one)
// the page's own text gives way first: the help folded, the controls beside
// the console (the page's "compact" layout), as long as that gives the
// console more. `help` is the folding help's element; a help the visitor
// has unfolded stays open.
function makeRoom(stage, help) {
  const body = document.body;
  const wasCompact = body.classList.contains("compact");
  const unfolded = help.open;
  const compact = (on) => {
    body.classList.toggle("compact", on);
    help.open = !on;
  };
  compact(false);
  const roomy = stageScale(stage);
  if (roomy >= 1) return;
  compact(true);
  if (stageScale(stage) <= roomy) compact(false);
  else if (wasCompact) help.open = unfolded;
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

const CAPTION_GAP_PX = 16;
const CAPTION_WIDEST_PX = 480;
const CAPTION_NARROWEST_PX = 240;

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
