// The screen's words: the selectable text layer over the canvas, and what a
// screen reader is told, in the one live region the page writes.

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

// The rows as the text layer's lines, for the mouse to select and copy.
function showText(element, rows) {
  element.replaceChildren(...rows.map((row) => {
    const line = document.createElement("div");
    line.textContent = row;
    return line;
  }));
}

// Block art: the block elements and the box drawing glyphs, and the shades.
const ART_RUN = /[\u2500-\u259F](?:[\s\u00A0]*[\u2500-\u259F])*/g;

// A word's letters spaced out for a title ("V I I M E"), three or more:
// read as the word.
const SPACED_LETTERS = /(?<!\S)\p{L}(?: \p{L}){2,}(?!\S)/gu;
// A word broken at the end of a row with a hyphen, its rest in lower case
// at the start of the next.
const BROKEN_WORD_END = /\p{L}-$/u;
const WORD_REST_START = /^\p{Ll}/u;

// A screen's words in reading order, as a reader would speak them: the
// rows with words, art runs taken out of them, a spaced-out title as its
// word and a word broken across two rows whole; and whether there was art.
function wordsOfScreen(rows) {
  let art = false;
  const words = [];
  let follows = false;  // whether the row above had words
  for (const row of rows) {
    const text = row.replace(ART_RUN, () => { art = true; return " "; }).trim()
      .replace(SPACED_LETTERS, (letters) => letters.replaceAll(" ", ""));
    const last = words.length - 1;
    if (text === "") {
      follows = false;
    } else if (follows && BROKEN_WORD_END.test(words[last]) && WORD_REST_START.test(text)) {
      words[last] = words[last].slice(0, -1) + text;
    } else {
      words.push(text);
      follows = true;
    }
  }
  return { text: words.join("\n"), art };
}

// The live region: a screen's words (Finnish), once that it has art, the
// stage's caption (English) when it is shown, and a hint (English).
class Reader {
  constructor(element, caption, words) {
    this.element = element;
    this.caption = caption;
    this.words = words;
  }

  // The screen at a key wait; after the stream only what followed it, the
  // line the cursor is on.
  tellScreen(rows, cursorRow, afterStream) {
    if (afterStream) {
      this.tell(wordsOfScreen([rows[cursorRow]]), this.words.goOn);
      return;
    }
    const words = wordsOfScreen(rows);
    this.tell(words, words.text || words.art ? this.words.goOn : `The screen is blank. ${this.words.goOn}`);
  }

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
    this.element.replaceChildren(...parts);
  }
}
