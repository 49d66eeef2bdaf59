// Speaking practice (/speaking): three drills, each kept as a speaking
// attempt in the learner state.
// - Shadowing ("Nhại theo"): the model sentence, spoken by the machine, then a
//   countdown and a recording, then a review. The phases are the server's
//   shadowing session (the library's); every countdown tick carries its
//   run's token, so a tick of an abandoned run changes nothing.
// - Reading aloud ("Đọc to", scripted) and speaking on a topic ("Nói theo chủ
//   đề", unscripted, bounded by the topic's seconds).
// The microphone is recorded here, resampled to 16 kHz mono 16-bit PCM and
// sent as a WAV file; the server checks and keeps it.
import { $, failureText, getJson, post, showProblem, text } from './api.js';

const token = document.querySelector('meta[name="quivo-token"]').content;
const page = crypto.randomUUID();
const targetRate = 16000;
const countdownStepMs = 1000;
const prepareMs = 600;

export const drills = [
  { mode: 'shadowing', label: 'Nhại theo' },
  { mode: 'scripted', label: 'Đọc to' },
  { mode: 'unscripted', label: 'Nói theo chủ đề' },
];
const phaseLabels = {
  ready: 'Sẵn sàng',
  listening: 'Đang nghe câu mẫu…',
  preparing: 'Chuẩn bị micro…',
  countdown: 'Bắt đầu sau',
  shadowing: 'Đang ghi âm: hãy nói theo!',
  recording: 'Đang ghi âm…',
  review: 'Nghe lại bản ghi rồi chọn giữ hoặc thử lại',
  sending: 'Đang lưu bản ghi…',
};
const errorLabels = { Mispronunciation: 'sai âm', Omission: 'bỏ sót', Insertion: 'thừa' };
// A word's colour is its verdict, the one the assessor's feedback lines are
// written from, so the two never disagree. A word without a score (not in
// the recogniser's dictionary) is left uncoloured.
const verdictLevels = { None: 'good', Mispronunciation: 'fair', Omission: 'bad', Insertion: 'bad' };

// What the test sees (window.quivo.speaking, set when the screen first shows).
const debug = { phases: [], runToken: null, lastTick: null };

let data = null;       // the server's SpeakingAnswer
let drill = 'shadowing';
let exerciseId = null;
let phase = 'ready';
let runToken = null;   // the shadowing run in progress
let timer = null;
let recorder = null;
let take = null;       // the recording under review: { samples, seconds }
let playback = null;
let model = null;      // the model sentence playing: { audio, unfollow }
let built = false;
const assessing = new Set();

// ---- Audio ----------------------------------------------------------------

// The microphone through Web Audio, collected as float samples at the
// context's rate until stopped.
class Recorder {
  async open() {
    this.stream = await navigator.mediaDevices.getUserMedia({
      audio: { channelCount: 1, echoCancellation: false, noiseSuppression: false, autoGainControl: false },
    });
    this.context = new AudioContext();
    await this.context.resume();
    this.source = this.context.createMediaStreamSource(this.stream);
    this.node = this.context.createScriptProcessor(4096, 1, 1);
    this.chunks = [];
    this.frames = 0;
    this.recording = false;
    this.limit = Infinity;
    this.onLimit = null;
    this.level = 0;
    this.node.onaudioprocess = (event) => {
      if (!this.recording) return;
      const input = event.inputBuffer.getChannelData(0);
      let sum = 0;
      for (let i = 0; i < input.length; i += 1) sum += input[i] * input[i];
      this.level = Math.min(1, Math.sqrt(sum / Math.max(1, input.length)) * 5);
      const room = Math.max(0, this.limit - this.frames);
      this.chunks.push(new Float32Array(input.subarray(0, Math.min(room, input.length))));
      this.frames += Math.min(room, input.length);
      if (this.frames >= this.limit && this.onLimit) this.onLimit();
    };
    this.source.connect(this.node);
    this.node.connect(this.context.destination);
  }

  start(maxSeconds, onLimit) {
    this.chunks = [];
    this.frames = 0;
    this.limit = Math.floor(maxSeconds * this.context.sampleRate);
    this.onLimit = onLimit;
    this.recording = true;
  }

  seconds() {
    return this.context ? this.frames / this.context.sampleRate : 0;
  }

  // The recording, at 16 kHz as 16-bit samples; the microphone is let go.
  stop() {
    this.recording = false;
    const merged = new Float32Array(this.frames);
    let at = 0;
    for (const chunk of this.chunks) {
      merged.set(chunk, at);
      at += chunk.length;
    }
    const samples = toPcm16(resample(merged, this.context.sampleRate, targetRate));
    this.close();
    return { samples, seconds: samples.length / targetRate };
  }

  close() {
    this.recording = false;
    if (this.stream) for (const track of this.stream.getTracks()) track.stop();
    if (this.node) this.node.disconnect();
    if (this.context && !this.closed) this.context.close().catch(() => {});
    this.closed = true;
    this.stream = null;
  }
}

// Resamples by linear interpolation, averaging over the step when going
// down (a box low-pass), which keeps speech clear at 16 kHz.
function resample(input, fromRate, toRate) {
  if (fromRate === toRate) return input;
  const ratio = fromRate / toRate;
  const out = new Float32Array(Math.floor(input.length / ratio));
  const half = Math.max(0, Math.floor(ratio / 2));
  for (let i = 0; i < out.length; i += 1) {
    const center = i * ratio;
    if (half === 0) {
      const left = Math.floor(center);
      const right = Math.min(left + 1, input.length - 1);
      const t = center - left;
      out[i] = input[left] * (1 - t) + input[right] * t;
    } else {
      const from = Math.max(0, Math.floor(center) - half);
      const to = Math.min(input.length - 1, Math.floor(center) + half);
      let sum = 0;
      for (let j = from; j <= to; j += 1) sum += input[j];
      out[i] = sum / (to - from + 1);
    }
  }
  return out;
}

function toPcm16(floats) {
  const out = new Int16Array(floats.length);
  for (let i = 0; i < floats.length; i += 1) {
    const v = Math.max(-1, Math.min(1, floats[i]));
    out[i] = v < 0 ? v * 0x8000 : v * 0x7fff;
  }
  return out;
}

function wavFile(samples) {
  const bytes = new ArrayBuffer(44 + samples.length * 2);
  const view = new DataView(bytes);
  const ascii = (at, s) => { for (let i = 0; i < s.length; i += 1) view.setUint8(at + i, s.charCodeAt(i)); };
  ascii(0, 'RIFF');
  view.setUint32(4, 36 + samples.length * 2, true);
  ascii(8, 'WAVE');
  ascii(12, 'fmt ');
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, 1, true);
  view.setUint32(24, targetRate, true);
  view.setUint32(28, targetRate * 2, true);
  view.setUint16(32, 2, true);
  view.setUint16(34, 16, true);
  ascii(36, 'data');
  view.setUint32(40, samples.length * 2, true);
  new Int16Array(bytes, 44).set(samples);
  return new Blob([bytes], { type: 'audio/wav' });
}

// Plays the take under review through Web Audio; one playback at a time,
// its context closed once (by its end or by the next one).
function playTake() {
  if (!take) return;
  stopPlayback();
  const context = new AudioContext();
  const buffer = context.createBuffer(1, Math.max(1, take.samples.length), targetRate);
  const channel = buffer.getChannelData(0);
  for (let i = 0; i < take.samples.length; i += 1) channel[i] = take.samples[i] / 0x8000;
  const source = context.createBufferSource();
  source.buffer = buffer;
  source.connect(context.destination);
  const current = { context, source, closed: false };
  source.onended = () => closePlayback(current);
  playback = current;
  source.start();
}

function closePlayback(one) {
  if (one.closed) return;
  one.closed = true;
  one.context.close().catch(() => {});
  if (playback === one) playback = null;
}

function stopPlayback() {
  if (!playback) return;
  const one = playback;
  try { one.source.stop(); } catch (error) { /* already ended */ }
  closePlayback(one);
}

// ---- The server's shadowing session ---------------------------------------

async function shadowingOp(op, runTokenArg) {
  const answer = await post('/api/speaking/shadowing', { page, op, token: runTokenArg || null });
  if (!answer) return null;
  debug.phases.push(answer.phase);
  debug.serverPhase = answer.phase;
  if (answer.runToken) debug.runToken = answer.runToken;
  if (op === 'tick') debug.lastTick = { token: runTokenArg, accepted: answer.accepted, phase: answer.phase };
  // Only the current run's answer moves the screen.
  if (answer.accepted || op === 'review' || op === 'cancel') setPhase(answer.phase, answer.remaining);
  return answer;
}
// A tick as the countdown's timer sends it (the test sends late ones).
debug.tick = (runTokenArg) => shadowingOp('tick', runTokenArg);

// ---- Drawing ----------------------------------------------------------------

function el(tag, props = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (key === 'class') node.className = value;
    else if (key === 'text') text(node, value);
    else if (key.startsWith('data-') || key.startsWith('aria-')) node.setAttribute(key, value);
    else node[key] = value;
  }
  node.append(...children);
  return node;
}

function buildOnce() {
  if (built) return;
  built = true;
  window.quivo.speaking = debug;
  const tabs = $('speaking-drills');
  for (const one of drills) {
    const button = el('button', { type: 'button', text: one.label, 'data-drill': one.mode });
    button.setAttribute('role', 'radio');
    button.addEventListener('click', () => chooseDrill(one.mode));
    tabs.append(button);
  }
  $('speaking-exercise').addEventListener('change', (event) => chooseExercise(event.target.value));
  $('speak-listen').addEventListener('click', listen);
  $('speak-record').addEventListener('click', record);
  $('speak-stop').addEventListener('click', () => stop(false));
  $('speak-cancel').addEventListener('click', cancel);
  $('speak-play').addEventListener('click', playTake);
  $('speak-keep').addEventListener('click', keep);
  $('speak-retry').addEventListener('click', record);
}

function exercises() {
  if (!data) return [];
  return drill === 'unscripted' ? data.topics : data.sentences;
}

function currentExercise() {
  return exercises().find((one) => one.id === exerciseId) || null;
}

function seconds(value) {
  return `${value.toLocaleString('vi-VN', { maximumFractionDigits: 1 })} giây`;
}

function drawPrompt() {
  const box = $('speaking-prompt');
  box.replaceChildren();
  const exercise = currentExercise();
  if (!exercise) return;
  if (drill === 'unscripted') {
    box.append(
      el('p', { class: 'speaking-text', lang: 'en', text: exercise.promptEn }),
      el('p', { class: 'meta', text: exercise.promptVi }),
      el('p', { class: 'meta', text: `Nói từ ${exercise.minSeconds} đến ${exercise.maxSeconds} giây.` }),
    );
    if (exercise.suggestedWords.length) {
      const words = el('ul', { class: 'speaking-words', 'aria-label': 'Từ gợi ý' });
      for (const word of exercise.suggestedWords) words.append(el('li', { lang: 'en', text: word }));
      box.append(el('p', { class: 'meta', text: 'Từ gợi ý:' }), words);
    }
  } else {
    box.append(
      el('p', { class: 'speaking-text', lang: 'en', text: exercise.textEn }),
      el('p', { class: 'meta', text: exercise.translationVi }),
    );
  }
}

function setPhase(next, remaining) {
  phase = next;
  const label = $('speaking-phase');
  label.dataset.phase = next;
  text(label, next === 'countdown' ? `${phaseLabels.countdown} ${remaining}…` : phaseLabels[next] || '');
  drawControls();
}

function drawControls() {
  const busy = !['ready', 'review'].includes(phase);
  const recordingNow = phase === 'shadowing' || phase === 'recording';
  $('speak-listen').hidden = drill !== 'shadowing';
  $('speak-listen').disabled = busy;
  $('speak-record').hidden = phase === 'review';
  $('speak-record').disabled = busy || !currentExercise();
  $('speak-stop').hidden = !recordingNow;
  $('speak-cancel').hidden = !busy || phase === 'sending';
  for (const id of ['speak-play', 'speak-keep', 'speak-retry']) $(id).hidden = phase !== 'review';
  for (const button of $('speaking-drills').children) {
    button.setAttribute('aria-checked', String(button.dataset.drill === drill));
    button.disabled = busy;
  }
  $('speaking-exercise').disabled = busy;
}

function note(message) {
  text($('speaking-note'), message || '');
}

function drawExercises() {
  const select = $('speaking-exercise');
  const list = exercises();
  if (!list.some((one) => one.id === exerciseId)) exerciseId = list.length ? list[0].id : null;
  select.replaceChildren(...list.map((one) =>
    el('option', { value: one.id, text: drill === 'unscripted' ? one.titleVi : one.textEn })));
  if (exerciseId) select.value = exerciseId;
  text($('speaking-exercise-label'), drill === 'unscripted' ? 'Chủ đề' : 'Câu');
  drawPrompt();
  drawAttempts();
}

function scoreLine(label, value, before) {
  const item = el('li', {}, el('span', { text: label }), el('strong', { text: value == null ? '–' : Math.round(value) }));
  if (value != null && before != null) {
    // The difference of the scores as shown, so 90 after 87 reads "+3".
    const change = Math.round(value) - Math.round(before);
    const sign = change > 0 ? '+' : '';
    item.append(el('span', {
      class: `score-change ${change > 0 ? 'up' : change < 0 ? 'down' : ''}`,
      text: `${sign}${change} so với lần trước`,
    }));
  }
  return item;
}

function drawResult(attempt) {
  const result = attempt.result;
  const previous = attempt.previous || {};
  const box = el('div', { class: 'assessment' });
  box.append(el('ul', { class: 'scores', 'aria-label': 'Điểm phát âm' },
    scoreLine('Chính xác', result.accuracy, previous.accuracy),
    scoreLine('Trôi chảy', result.fluency, previous.fluency),
    scoreLine('Đầy đủ', result.completeness, previous.completeness)));
  if (result.words && result.words.length) {
    const words = el('p', { class: 'assessed-words', lang: 'en' });
    for (const word of result.words) {
      const scored = word.accuracy != null;
      const level = scored || word.errorType !== 'None' ? verdictLevels[word.errorType] || 'bad' : 'unscored';
      const label = errorLabels[word.errorType];
      const score = scored ? `${Math.round(word.accuracy)} điểm` : 'chưa chấm';
      const span = el('span', {
        class: `assessed-word word-${level}`,
        text: word.word,
        title: `${score}${label ? ' · ' + label : ''}`,
        'data-error': word.errorType,
      });
      words.append(span);
      if (label) words.append(el('small', { class: 'word-error', lang: 'vi', text: `(${label})` }));
      words.append(' ');
    }
    box.append(words);
  }
  // The transcript (the recogniser's free guess) is not shown: it is wrong
  // for most words even of clear speech, and carries no confidence.
  for (const line of result.feedback || []) box.append(el('p', { class: 'feedback', text: line }));
  return box;
}

// The list is redrawn only where an attempt changed: an item whose attempt
// is as it was keeps its element, so a recording playing there goes on
// whatever else changes.
const drawnAttempts = new Map();  // attempt id → { key, item }

function drawAttempts() {
  const list = $('attempt-list');
  const mine = data ? data.attempts.filter((one) => one.exerciseID === exerciseId && one.mode === drill) : [];
  text($('attempts-summary'), mine.length ? `${mine.length} lần đã nói bài này, mới nhất trước.` : 'Chưa có lần nói nào cho bài này.');
  const items = mine.map((attempt) => {
    const key = JSON.stringify([attempt, assessing.has(attempt.id)]);
    const drawn = drawnAttempts.get(attempt.id);
    if (drawn && drawn.key === key) return drawn.item;
    const item = drawAttempt(attempt);
    drawnAttempts.set(attempt.id, { key, item });
    return item;
  });
  for (const id of [...drawnAttempts.keys()]) {
    if (!mine.some((one) => one.id === id)) drawnAttempts.delete(id);
  }
  const same = items.length === list.children.length && items.every((item, i) => list.children[i] === item);
  if (!same) list.replaceChildren(...items);
}

function drawAttempt(attempt) {
    const item = el('li', { class: 'attempt', 'data-attempt': attempt.id });
    const when = new Date(attempt.createdAt).toLocaleString('vi-VN');
    item.append(el('p', { class: 'meta', text: `${when} · ${seconds(attempt.duration)}` }));
    if (attempt.audio) {
      const audio = el('audio', { controls: true, preload: 'none', src: attempt.audio });
      audio.setAttribute('aria-label', `Bản ghi lúc ${when}`);
      item.append(audio);
    }
    const actions = el('div', { class: 'attempt-actions' });
    if (attempt.assessable) {
      const waiting = assessing.has(attempt.id);
    const assess = el('button', { type: 'button', class: 'assess', text: waiting ? 'Đang chấm…' : attempt.result ? 'Chấm lại' : 'Chấm phát âm' });
      assess.disabled = waiting;
      assess.addEventListener('click', () => assessAttempt(attempt.id));
      actions.append(assess);
      if (waiting) actions.append(el('progress', { 'aria-label': 'Đang chấm phát âm' }));
    }
    const remove = el('button', { type: 'button', class: 'delete', text: 'Xóa' });
    remove.addEventListener('click', () => {
      if (remove.dataset.armed !== 'yes') {
        remove.dataset.armed = 'yes';
        text(remove, 'Bấm lần nữa để xóa');
      setTimeout(() => { remove.dataset.armed = ''; text(remove, 'Xóa'); }, 4000);
        return;
      }
      deleteAttempt(attempt.id);
    });
    actions.append(remove);
    item.append(actions);
    if (attempt.result) item.append(drawResult(attempt));
  return item;
}

async function refresh() {
  const answer = await getJson('/api/speaking');
  if (!answer) return;
  data = answer;
  text($('speaking-summary'), `Hôm nay: ${answer.recordingsToday} bản ghi âm.`);
  drawExercises();
  drawControls();
}

// ---- Drills -----------------------------------------------------------------

function clearTimer() {
  if (timer) clearInterval(timer);
  timer = null;
}

function chooseDrill(mode) {
  if (!['ready', 'review'].includes(phase)) return;
  drill = mode;
  take = null;
  note('');
  drawExercises();
  setPhase('ready');
}

function chooseExercise(id) {
  exerciseId = id;
  take = null;
  note('');
  setPhase('ready');
  drawPrompt();
  drawAttempts();
}

// Marks the word being spoken: the server's splits of the sentence (the
// library's SpeechSegments at each word espeak-ng placed), the last one whose
// time has come.
function followModel(audio, splits) {
  const line = $('speaking-prompt').querySelector('.speaking-text');
  if (!line || !splits.length) return () => {};
  const plain = line.textContent;
  let shown = -1;
  let frame = 0;
  const step = () => {
    const ms = audio.currentTime * 1000;
    let index = -1;
    for (let i = 0; i < splits.length && splits[i].atMs <= ms; i += 1) index = i;
    if (index !== shown && index >= 0) {
      shown = index;
      const split = splits[index];
      const mark = el('mark', { class: 'spoken', text: split.active });
      line.replaceChildren(split.before, mark, split.after);
      debug.highlights.push(split.active);
    }
    frame = requestAnimationFrame(step);
  };
  frame = requestAnimationFrame(step);
  return () => {
    cancelAnimationFrame(frame);
    line.textContent = plain;
  };
}

// Stops the model sentence (a cancelled run's): its end can no longer
// finish anything.
function stopModel() {
  if (!model) return;
  const one = model;
  model = null;
  one.audio.pause();
  one.unfollow();
}

async function listen() {
  const started = await shadowingOp('listen');
  if (!started || !started.accepted) return;
  const run = started.runToken;
  runToken = run;
  const id = encodeURIComponent(exerciseId);
  const splits = (await getJson(`/api/speaking/model-words?id=${id}`)) || [];
  if (run !== runToken) return;  // cancelled meanwhile
  const audio = new Audio(`/api/speaking/model?id=${id}`);
  debug.model = audio;
  debug.highlights = [];
  const mine = { audio, unfollow: followModel(audio, splits) };
  model = mine;
  // Only this run's model, still playing, finishes this run's listening.
  const done = (problem) => {
    if (model !== mine) return null;
    model = null;
    mine.unfollow();
    if (problem) note(problem);
    if (runToken === run) runToken = null;
    return shadowingOp('finishListening', run);
  };
  audio.addEventListener('ended', () => done(), { once: true });
  audio.addEventListener('error', () => done('Không phát được câu mẫu.'), { once: true });
  audio.play().catch(() => done('Trình duyệt chưa cho phát âm thanh; hãy bấm lại "Nghe mẫu".'));
}

async function openMicrophone() {
  recorder = new Recorder();
  try {
    await recorder.open();
    return true;
  } catch (error) {
    recorder.close();
    recorder = null;
    note('Không mở được micro. Hãy cho phép trang dùng micro rồi thử lại.');
    return false;
  }
}

function maxSecondsNow() {
  const exercise = currentExercise();
  return drill === 'unscripted' ? exercise.maxSeconds : data.maximumSentenceSeconds;
}

async function record() {
  stopPlayback();
  take = null;
  note('');
  if (drill === 'shadowing') {
    const started = await shadowingOp('prepare');
    if (!started || !started.accepted) return;
    runToken = started.runToken;
    const run = runToken;
    if (!(await openMicrophone())) {
      await shadowingOp('cancel');
      return;
    }
    await new Promise((resolve) => setTimeout(resolve, prepareMs));
    if (run !== runToken) return;  // cancelled meanwhile
    const counting = await shadowingOp('startCountdown', run);
    if (!counting || !counting.accepted) return;
    timer = setInterval(async () => {
      const ticked = await shadowingOp('tick', run);
      if (!ticked || !ticked.accepted) {
        if (run === runToken) clearTimer();
        return;
      }
      if (ticked.phase === 'shadowing') {
        clearTimer();
        startRecording();
      }
    }, countdownStepMs);
    return;
  }
  if (!(await openMicrophone())) return;
  setPhase('recording');
  startRecording();
}

// While recording: the time said and the limit, and how loud the microphone
// hears the learner.
let meterTimer = 0;
function showMeter(on) {
  clearInterval(meterTimer);
  $('recording-meter').hidden = !on;
  if (!on) return;
  const limit = maxSecondsNow();
  const clock = (value) => `${Math.floor(value / 60)}:${String(Math.floor(value % 60)).padStart(2, '0')}`;
  const draw = () => {
    if (!recorder) return;
    text($('recording-time'), `${clock(recorder.seconds())} / ${clock(limit)}`);
    $('recording-level').value = recorder.level || 0;
    debug.level = recorder.level || 0;
  };
  draw();
  meterTimer = setInterval(draw, 100);
}

function startRecording() {
  const limit = maxSecondsNow();
  recorder.start(limit, () => {
    note(`Đã đủ ${limit} giây: dừng ghi âm.`);
    stop(true);
  });
  debug.recordingStartedAt = Date.now();
  showMeter(true);
}

async function stop(atLimit) {
  if (!recorder || !recorder.recording) return;
  const exercise = currentExercise();
  if (!atLimit && drill === 'unscripted' && recorder.seconds() < exercise.minSeconds) {
    const said = Math.floor(recorder.seconds());
    note(`Chưa dừng được: hãy nói ít nhất ${exercise.minSeconds} giây (mới được ${said} giây).`);
    debug.refusedStop = (debug.refusedStop || 0) + 1;
    return;
  }
  showMeter(false);
  take = recorder.stop();
  recorder = null;
  debug.take = { seconds: take.seconds };
  if (drill === 'shadowing') {
    runToken = null;
    await shadowingOp('review');
  } else {
    setPhase('review');
  }
  if (!atLimit) note(`Đã ghi ${seconds(take.seconds)}.`);
}

async function cancel() {
  clearTimer();
  stopModel();
  showMeter(false);
  if (recorder) recorder.close();
  recorder = null;
  take = null;
  runToken = null;
  note('Đã hủy.');
  if (drill === 'shadowing') await shadowingOp('cancel');
  else setPhase('ready');
}

async function keep() {
  if (!take) return;
  const mode = drill;
  const exercise = exerciseId;
  const body = wavFile(take.samples);
  setPhase('sending');
  let response;
  try {
    response = await fetch(`/api/speaking/record?exercise=${encodeURIComponent(exercise)}&mode=${mode}`, {
      method: 'POST',
      headers: { 'Content-Type': 'audio/wav', 'X-Quivo-Token': token },
      body,
      credentials: 'same-origin',
      cache: 'no-store',
    });
  } catch (error) {
    setPhase('review');
    showProblem('Không kết nối được với Quivo trên máy này. Bản ghi vẫn còn; hãy thử "Giữ bản này" lại.');
    return;
  }
  if (!response.ok) {
    const answer = await response.json().catch(() => null);
    setPhase('review');
    showProblem((answer && answer.error) || failureText(response.status));
    return;
  }
  take = null;
  note('Đã lưu bản ghi.');
  setPhase('ready');
  await refresh();
}

async function deleteAttempt(id) {
  const answer = await post('/api/speaking/delete', { id });
  if (answer) {
    note('Đã xóa bản ghi.');
    await refresh();
  }
}

async function assessAttempt(id) {
  assessing.add(id);
  drawAttempts();
  const answer = await post('/api/speaking/assess', { id });
  assessing.delete(id);
  if (answer) note('Đã chấm xong.');
  await refresh();
}

// ---- The screen -------------------------------------------------------------

export function show() {
  buildOnce();
  drawControls();
  refresh();
}

// Every new view (this page's changes or another's): the list follows.
export function render() {
  if (built && !$('speaking').hidden && ['ready', 'review'].includes(phase)) refresh();
}
