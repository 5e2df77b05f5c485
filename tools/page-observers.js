// Installed before the page's own script by the tests, the pictures and the
// benchmark, in Chromium and in Firefox: counts what the page asks of the
// browser (beeps started, long tasks, frames), each time the console says
// the program waits (aria-busy turning "false"), and keeps the module's
// instance, without touching the page.
(() => {
  window.__observed = {beeps: 0, longTasks: [], frames: 0, waits: 0, instances: []};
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
  const countFrame = () => { window.__observed.frames++; requestAnimationFrame(countFrame); };
  requestAnimationFrame(countFrame);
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
