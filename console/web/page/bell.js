// The bell: the PC speaker's beep, through Web Audio once the browser allows sound
// (after the first key). Bells that come together sound one after another.
// Between beeps the sound is suspended: a running one costs the processor
// even when silent.
class Bell {
  constructor() {
    this.audio = null;
    this.allowed = false;
    this.nextFree = 0;
    this.quietTimer = 0;
  }

  allow() {
    if (this.allowed) return;
    if (!this.audio) {
      const AudioContext = window.AudioContext || window.webkitAudioContext;
      if (!AudioContext) return;
      this.audio = new AudioContext();
    }
    this.audio.resume().then(() => {
      this.allowed = true;
      this.quietSoon();
    });
  }

  quietSoon() {
    clearTimeout(this.quietTimer);
    const audio = this.audio;
    const left = Math.max(0, this.nextFree - audio.currentTime);
    this.quietTimer = setTimeout(() => audio.suspend(), left * 1000 + 250);
  }

  ring() {
    const audio = this.audio;
    if (!this.allowed) return;
    if (audio.state !== "running") audio.resume();
    const length = 0.12;
    const start = Math.max(audio.currentTime, this.nextFree);
    if (start > audio.currentTime + 3) return;  // a flood of bells is not queued forever
    const tone = audio.createOscillator();
    const volume = audio.createGain();
    tone.type = "square";
    tone.frequency.value = 880;
    volume.gain.value = 0.08;
    tone.connect(volume).connect(audio.destination);
    tone.start(start);
    tone.stop(start + length);
    this.nextFree = start + length + 0.06;
    this.quietSoon();
  }
}
