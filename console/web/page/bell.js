// The bell: the PC speaker's beep, through Web Audio once the browser allows
// sound (after the first key). Bells that come together sound one after
// another. The sound exists only while it sounds: made at a bell, closed a
// moment after the last, since a browser keeps a sound that was once heard
// busy even when suspended (Firefox: a point of a core at every wait).

// How long the sound is kept after its last beep, for a bell that follows.
const BELL_KEPT_S = 0.25;

class Bell {
  constructor() {
    this.audio = null;
    this.allowed = false;
    this.nextFree = 0;
    this.quietTimer = 0;
  }

  // A key: the visitor has used the page, and the browser lets it sound.
  allow() {
    this.allowed = true;
  }

  ring() {
    if (!this.allowed) return;
    if (!this.audio) {
      const AudioContext = window.AudioContext || window.webkitAudioContext;
      if (!AudioContext) return;
      this.audio = new AudioContext();
      this.nextFree = 0;
    }
    const audio = this.audio;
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
    this.closeSoon();
  }

  // The sound closed once the last beep has sounded.
  closeSoon() {
    clearTimeout(this.quietTimer);
    const audio = this.audio;
    const left = Math.max(0, this.nextFree - audio.currentTime);
    this.quietTimer = setTimeout(() => {
      if (this.audio === audio) this.audio = null;
      audio.close();
    }, (left + BELL_KEPT_S) * 1000);
  }
}
