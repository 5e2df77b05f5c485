// The English caption: what each stage of the run says, for visitors who
// read no Finnish, beside the console on a wide window and below it on a
// narrow one. The stage of a wait comes from the program's key reads and
// the run's shape (RUN), so that a key that passes a screen unseen passes
// its caption too; the captions themselves are CAPTIONS.

// The stage a blocking key read belongs to (reads counted from 0), or null.
function stageOfRead(read) {
  const screen = RUN.screen_waits.indexOf(read);
  if (screen >= 0) return `screen-${screen + 1}`;
  if (read === RUN.interlude_waits[0]) return "pause";
  if (RUN.interlude_waits.includes(read)) return "remark";
  if (RUN.clears_before_waits[read] === 0) return "pre-prompt";
  return null;
}

// The caption's element and its control: shown when the address asks for
// it (?caption=en); the control shows or hides it and writes the choice
// into the address, so that a link to the page keeps it.
class Caption {
  constructor(element, toggle) {
    this.element = element;
    this.toggle = toggle;
    this.stage = null;
    this.shown = addressChoice("caption") === "en";
    this.showShown();
  }

  // What the stage says: its paragraphs, and the note if it has one.
  static paragraphsOf(stage) {
    const caption = CAPTIONS.stages[stage];
    if (!caption) return [];
    return [...caption.says.map((text) => [text, ""]), ...(caption.note ? [[caption.note, "note"]] : [])];
  }

  follow(stage) {
    this.stage = stage;
    this.element.replaceChildren(...Caption.paragraphsOf(stage).map(([text, kind]) => {
      const paragraph = document.createElement("p");
      paragraph.textContent = text;
      if (kind) paragraph.className = kind;
      return paragraph;
    }));
  }

  setShown(shown) {
    this.shown = shown;
    this.showShown();
    setAddressChoice("caption", shown ? "en" : null);
  }

  showShown() {
    this.element.hidden = !this.shown;
    this.toggle.setAttribute("aria-pressed", this.shown ? "true" : "false");
  }

  place([left, top, width, height]) {
    const style = this.element.style;
    style.left = `${left}px`;
    style.top = `${top}px`;
    style.width = `${width}px`;
    style.height = `${height}px`;
  }

  // The caption for a screen reader, after the screen's own words: null
  // while it is not shown.
  forReader() {
    const paragraphs = Caption.paragraphsOf(this.stage);
    if (!this.shown || paragraphs.length === 0) return null;
    const words = document.createElement("p");
    words.lang = "en";
    words.textContent = paragraphs.map(([text]) => text).join("\n");
    return words;
  }
}
