// Installed before the page's own script by the tests, the pictures and the
// benchmark, in Chromium and in Firefox: counts what the page asks of the
// browser (beeps started, long tasks, animation frames asked for, paints of
// the console's canvas), each time the console says the program waits
// (aria-busy turning "false"), and keeps the module's instance, without
// touching the page. Frames are counted only from countFrames() on: a loop
// of its own every frame would keep an idle page from resting.
(() => {
  window.__observed = {beeps: 0, longTasks: [], frames: 0, waits: 0, instances: [], frameRequests: 0, paints: []};
  const startTone = OscillatorNode.prototype.start;
  OscillatorNode.prototype.start = function (...args) {
    window.__observed.beeps++;
    return startTone.apply(this, args);
  };
  const Instance = WebAssembly.Instance;
  WebAssembly.Instance = function (...args) {
    const instance = new Instance(...args);
    window.__observed.instances.push(instance);
    return instance;
  };
  WebAssembly.Instance.prototype = Instance.prototype;
  if (PerformanceObserver.supportedEntryTypes.includes("longtask")) {
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.__observed.longTasks.push(entry.duration);
    }).observe({type: "longtask", buffered: true});
  }
  const askFrame = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => {
    window.__observed.frameRequests++;
    return askFrame(callback);
  };
  let counting = false;
  window.__observed.countFrames = () => {
    if (counting) return;
    counting = true;
    const countFrame = () => { window.__observed.frames++; askFrame(countFrame); };
    askFrame(countFrame);
  };
  // The times the console's canvas is painted (the last few thousand).
  const drawImage = CanvasRenderingContext2D.prototype.drawImage;
  CanvasRenderingContext2D.prototype.drawImage = function (...args) {
    if (this.canvas.id === "screen") {
      const paints = window.__observed.paints;
      paints.push(performance.now());
      if (paints.length > 4000) paints.splice(0, 2000);
    }
    return drawImage.apply(this, args);
  };
  new MutationObserver((records) => {
    // A record holds the value before; the value after is the next record's
    // before, or, for the last, the attribute as it is now.
    const mine = records.filter((record) => record.target.id === "console");
    mine.forEach((record, i) => {
      const after = i + 1 < mine.length ? mine[i + 1].oldValue : record.target.getAttribute("aria-busy");
      if (after === "false" && record.oldValue !== "false") window.__observed.waits++;
    });
  }).observe(document, {subtree: true, attributes: true, attributeFilter: ["aria-busy"], attributeOldValue: true});
})();
