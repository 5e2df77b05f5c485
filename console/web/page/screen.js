// The screen: the VGA font's glyphs, rasterised once from the font itself,
// drawn cell by cell into a 720 x 400 picture as the adapter drew them, and
// shown on the console's canvas. The build puts the text mode's facts and
// the font (VGA) before the page's rooms, in a module script (strict).

const WIDTH = VGA.columns * VGA.cellWidth;   // 720
const HEIGHT = VGA.rows * VGA.cellHeight;    // 400
const CELL_BYTES = 2;  // a character and an attribute, as in the adapter's memory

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

