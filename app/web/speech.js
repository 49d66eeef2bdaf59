// Speech for the page. A sentence is spoken by the machine: GET /api/speech
// answers where its WAV is and the instants at which espeak-ng starts each
// word, each with the sentence already split around that word by the
// library (before, active, after). While the audio plays, the element that
// shows the sentence shows the split of the last word started; the page
// splits nothing itself. The browser's own English voice is used instead
// only when the learner prefers it (a choice kept in this browser) and the
// browser has one.
import { $, showProblem, text } from './api.js';

const preferenceKey = 'quivo.browserVoice';

export function prefersBrowserVoice() {
  try {
    return window.localStorage.getItem(preferenceKey) === '1';
  } catch (error) {
    return false;
  }
}

export function setPrefersBrowserVoice(on) {
  try {
    window.localStorage.setItem(preferenceKey, on ? '1' : '0');
  } catch (error) {
    // Storage refused (private window): the machine's voice stays.
  }
}

export function browserVoice() {
  if (!('speechSynthesis' in window)) return null;
  return window.speechSynthesis.getVoices().find((v) => v.lang && v.lang.startsWith('en')) || null;
}

const player = $('speech-audio');
let shown = null;  // { element, original, marks, at }
let frame = 0;
let asked = 0;  // the latest request: an older answer arriving late is dropped

function restore() {
  cancelAnimationFrame(frame);
  if (shown && shown.element) {
    text(shown.element, shown.original);
    shown.element.classList.remove('speech-playing');
    delete shown.element.dataset.spokenAt;
  }
  shown = null;
}

function draw(mark) {
  const element = shown.element;
  const active = document.createElement('mark');
  active.className = 'spoken';
  text(active, mark.active);
  element.replaceChildren(document.createTextNode(mark.before), active,
    document.createTextNode(mark.after));
  element.dataset.spokenAt = String(mark.atMs);
}

function follow() {
  if (!shown) return;
  const ms = player.currentTime * 1000;
  let current = -1;
  shown.marks.forEach((mark, index) => {
    if (mark.atMs <= ms) current = index;
  });
  if (current !== shown.at && current >= 0 && shown.element) {
    shown.at = current;
    draw(shown.marks[current]);
  }
  frame = requestAnimationFrame(follow);
}

player.addEventListener('ended', restore);
player.addEventListener('pause', restore);
player.addEventListener('error', restore);

export function stop() {
  asked += 1;
  if (!player.paused) player.pause();
  restore();
  if ('speechSynthesis' in window) window.speechSynthesis.cancel();
}

// Speaks `sentence` at the learner's speed (settings.slowSpeech), showing
// the word being spoken in `element` (which shows the sentence) when given.
// `quiet`: a failure is not shown (the automatic speaking of a card).
export async function speak(sentence, settings, element, quiet) {
  if (!sentence) return false;
  stop();
  const slow = !!(settings && settings.slowSpeech);
  const voice = prefersBrowserVoice() ? browserVoice() : null;
  if (voice) {
    const utterance = new SpeechSynthesisUtterance(sentence);
    utterance.lang = 'en-US';
    utterance.voice = voice;
    utterance.rate = slow ? 0.6 : 1;
    window.speechSynthesis.speak(utterance);
    return true;
  }
  const request = ++asked;
  let answer = null;
  try {
    const response = await fetch(`/api/speech?text=${encodeURIComponent(sentence)}&slow=${slow ? 1 : 0}`,
      { credentials: 'same-origin' });
    answer = await response.json().catch(() => null);
    if (!response.ok) {
      if (!quiet) showProblem((answer && answer.error) || 'Máy chưa đọc được câu này; hãy thử lại.');
      return false;
    }
  } catch (error) {
    if (!quiet) showProblem('Không kết nối được với Quivo trên máy này để nghe câu này.');
    return false;
  }
  if (request !== asked || !answer) return false;
  shown = { element, original: element ? element.textContent : '', marks: answer.marks, at: -1 };
  if (element) element.classList.add('speech-playing');
  player.src = answer.audio;
  try {
    await player.play();
  } catch (error) {
    // Refused without a gesture (the automatic speaking): nothing plays.
    restore();
    return false;
  }
  frame = requestAnimationFrame(follow);
  return true;
}
