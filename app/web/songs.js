// Songs: the catalog (/songs) and one song (/songs/ID) with its player, its
// lyrics and the line playing, fill-in-the-blanks and the song's insights.
// Which line plays is the library's rule: the server sends the song's cue
// table (spans of the position, each with the line the library's activeCue
// gives there), and the page only looks the player's position up in it.
import { $, change, failureText, getJson, post, postBytes, text } from './api.js';

const el = (tag, className, content) => {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (content != null) text(node, content);
  return node;
};

const duration = (ms) => {
  const seconds = Math.floor(ms / 1000);
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
};

let current = null;      // the song shown: its answer from /api/song
let saved = new Set();   // the learner's saved insight ids of it ("song:insight")
let shownCue = undefined;
let position = 0;        // without audio, the position the learner stepped to
let mask = null;         // the mask shown: its answer from /api/song/mask

// The line at `ms`, from the server's table.
function cueAt(ms) {
  const spans = current ? current.cues : [];
  let low = 0;
  let high = spans.length - 1;
  while (low <= high) {
    const middle = (low + high) >> 1;
    if (ms < spans[middle].fromMs) high = middle - 1;
    else if (ms >= spans[middle].toMs) low = middle + 1;
    else return spans[middle].cueId || null;
  }
  return null;
}

// The learner's own doing wins: for a while after they scroll, type or
// point, and while they are typing in a field (a blank), the playing line
// is not brought into view.
const ownScrollMs = 4000;
let ownScrollAt = -Infinity;
for (const type of ['wheel', 'touchmove', 'keydown', 'pointerdown']) {
  window.addEventListener(type, () => { ownScrollAt = performance.now(); }, { passive: true });
}

// Brings the playing line into view below the player, when it is out of
// sight and the learner is not busy elsewhere on the page.
function keepInView(line) {
  if (!line || $('player').paused || performance.now() - ownScrollAt < ownScrollMs) return;
  const busy = document.activeElement;
  if (busy && ['INPUT', 'TEXTAREA', 'SELECT'].includes(busy.tagName) && busy.type !== 'checkbox') return;
  const box = line.getBoundingClientRect();
  const top = $('player-bar').getBoundingClientRect().bottom;
  if (box.top >= top && box.bottom <= window.innerHeight) return;
  line.scrollIntoView({ block: 'center', behavior: 'smooth' });
}

function highlight(ms) {
  const cue = cueAt(ms);
  window.quivo.songPosition = ms;
  if (cue === shownCue) return;
  shownCue = cue;
  let playing = null;
  for (const line of $('lyrics').children) {
    if (line.dataset.cue === cue) {
      line.setAttribute('aria-current', 'true');
      playing = line;
    } else {
      line.removeAttribute('aria-current');
    }
  }
  window.quivo.songCue = cue;
  keepInView(playing);
}

// "Lặp lại câu": the line playing when it was pressed (or the line the
// learner moves to meanwhile) plays again and again.
let repeated = null;  // the lyric line repeated, or null
function setRepeat(line) {
  repeated = line;
  $('repeat-line').setAttribute('aria-pressed', String(!!line));
  window.quivo.repeatedCue = line ? line.id : null;
}
function repeatIfDone(player) {
  if (!repeated || player.paused) return;
  const ms = toMs(player.currentTime);
  if (ms >= repeated.endMs || ms < repeated.startMs - 250) {
    player.currentTime = toSeconds(repeated.startMs);
  }
}

// The player's position in seconds and the catalog's milliseconds. A seek
// goes to the middle of the millisecond: the player keeps its position in
// whole microseconds, cut rather than rounded (1001 ms set as 1.001 s reads
// back as 1.000999 s), and the middle reads back as the same millisecond.
const toSeconds = (ms) => (ms + 0.5) / 1000;
const toMs = (seconds) => Math.floor(seconds * 1000);

// The position now: the player's, or without audio the one stepped to.
const positionMs = () => (current && current.audio ? toMs($('player').currentTime) : position);

// While the song plays, every frame; on a seek or a pause, at once.
let frame = 0;
function follow() {
  cancelAnimationFrame(frame);
  const player = $('player');
  const tick = () => {
    repeatIfDone(player);
    highlight(toMs(player.currentTime));
    if (!player.paused && !player.ended) frame = requestAnimationFrame(tick);
  };
  tick();
}
for (const type of ['play', 'playing', 'seeking', 'seeked', 'pause', 'timeupdate', 'loadedmetadata']) {
  $('player').addEventListener(type, follow);
}

function seek(ms) {
  if (repeated && current) {
    const line = current.song.lyrics.find((one) => one.startMs <= ms && ms < one.endMs);
    if (line) setRepeat(line);
  }
  if (current && current.audio) {
    $('player').currentTime = toSeconds(ms);
    follow();
  } else {
    position = ms;
    highlight(ms);
  }
}

// The next or previous line; between lines, the next or previous in time.
function step(delta) {
  const lines = current.song.lyrics;
  let index = lines.findIndex((line) => line.id === shownCue);
  if (index >= 0) {
    index += delta;
  } else {
    const at = positionMs();
    let next = lines.findIndex((line) => line.startMs > at);
    if (next < 0) next = lines.length;
    index = delta > 0 ? next : next - 1;
  }
  index = Math.max(0, Math.min(lines.length - 1, index));
  seek(lines[index].startMs);
  $('lyrics').children[index].querySelector('.line-text').focus({ preventScroll: false });
}
$('repeat-line').addEventListener('click', () => {
  if (repeated || !current) {
    setRepeat(null);
    return;
  }
  const lines = current.song.lyrics;
  const line = lines.find((one) => one.id === shownCue) || lines[0];
  setRepeat(line);
  const player = $('player');
  if (current.audio) {
    if (player.currentTime * 1000 < line.startMs || player.currentTime * 1000 >= line.endMs) {
      player.currentTime = line.startMs / 1000;
    }
    if (player.paused) player.play().catch(() => {});
  }
});
$('prev-line').addEventListener('click', () => step(-1));
$('next-line').addEventListener('click', () => step(1));
$('show-meanings').addEventListener('change', () => {
  $('lyrics').classList.toggle('hide-meanings', !$('show-meanings').checked);
});

function drawLyrics() {
  const list = $('lyrics');
  list.replaceChildren();
  for (const cue of current.song.lyrics) {
    const line = el('li', 'lyric');
    line.dataset.cue = cue.id;
    const button = el('button', 'line-text', cue.textEn);
    button.type = 'button';
    button.title = `Nghe từ ${duration(cue.startMs)}`;
    button.addEventListener('click', () => seek(cue.startMs));
    line.append(button);
    if (cue.meaningVi) line.append(el('p', 'line-meaning', cue.meaningVi));
    const insights = current.song.insights.filter((insight) => insight.cueID === cue.id);
    if (insights.length) {
      const box = el('ul', 'line-insights');
      box.setAttribute('aria-label', 'Insight của dòng này');
      for (const insight of insights) {
        const item = el('li', 'insight');
        item.dataset.insight = insight.id;
        const term = el('strong', 'term', insight.term);
        const meaning = el('span', null, ` — ${insight.meaningVi}`);
        item.append(term, meaning);
        if (insight.noteVi) item.append(el('span', 'meta', ` (${insight.noteVi})`));
        const save = el('button', 'ghost save-insight');
        save.type = 'button';
        save.addEventListener('click', async () => {
          save.disabled = true;
          await change('/api/insights/save', { songId: current.song.id, insightId: insight.id });
          markSaved();
        });
        item.append(save);
        box.append(item);
      }
      line.append(box);
    }
    list.append(line);
  }
  markSaved();
  shownCue = undefined;
  highlight(positionMs());
}

function markSaved() {
  if (!current) return;
  for (const item of document.querySelectorAll('#lyrics .insight')) {
    const isSaved = saved.has(`${current.song.id}:${item.dataset.insight}`);
    item.classList.toggle('saved', isSaved);
    const button = item.querySelector('button');
    text(button, isSaved ? '★ Đã lưu' : 'Lưu');
    button.disabled = isSaved;
  }
}

// The mask: kept text and an input per blank, numbered in reading order.
let maskLoads = 0;
async function loadMask(seed) {
  const load = ++maskLoads;
  const percent = Math.max(10, Math.min(100, Number($('mask-percent').value) || 30));
  $('mask-percent').value = percent;
  const answer = await getJson(`/api/song/mask?id=${encodeURIComponent(current.song.id)}&percent=${percent}&seed=${seed}`);
  if (!answer || load !== maskLoads) return;  // a later request answers instead
  mask = answer;
  window.quivo.songMask = { percent: answer.percent, seed: answer.seed };
  const box = $('mask-lines');
  box.replaceChildren();
  for (const line of answer.lines) {
    const row = el('p', 'mask-line');
    for (const part of line.parts) {
      if (part.blank == null) {
        row.append(document.createTextNode(part.text));
        continue;
      }
      const input = document.createElement('input');
      input.className = 'blank';
      input.dataset.blank = part.blank;
      input.autocomplete = 'off';
      input.spellcheck = false;
      input.setAttribute('autocapitalize', 'off');
      input.setAttribute('aria-label', `Chỗ trống ${part.blank + 1}`);
      const mark = el('span', 'blank-mark');
      mark.dataset.blank = part.blank;
      row.append(input, mark);
    }
    box.append(row);
  }
  text($('mask-score'), `${answer.blanks} chỗ trống.`);
}
$('mask-new').addEventListener('click', () => loadMask(Math.floor(Math.random() * 2147483647)));
$('mask-percent').addEventListener('change', () => loadMask(mask ? mask.seed : 1));
$('mask-check').addEventListener('click', async () => {
  if (!mask) return;
  const inputs = [...document.querySelectorAll('#mask-lines .blank')];
  const answers = inputs.map((input) => input.value);
  const result = await post('/api/song/check', {
    songId: current.song.id, percent: mask.percent, seed: mask.seed, answers,
  });
  if (!result) return;
  result.results.forEach((one, index) => {
    const input = inputs[index];
    input.classList.toggle('right', one.right);
    input.classList.toggle('wrong', !one.right);
    input.setAttribute('aria-invalid', one.right ? 'false' : 'true');
    const mark = document.querySelector(`#mask-lines .blank-mark[data-blank="${index}"]`);
    text(mark, one.right ? '✓' : `✗ ${one.answer}`);
    mark.className = `blank-mark ${one.right ? 'right' : 'wrong'}`;
  });
  text($('mask-score'), `Đúng ${result.right}/${result.total}.`);
});

async function showList() {
  const answer = await getJson('/api/songs');
  const list = $('song-list');
  list.replaceChildren();
  if (!answer) return;
  for (const song of answer.songs) {
    const item = el('li', 'song-item');
    const link = el('a', 'song-link', song.title);
    link.href = `/songs/${encodeURIComponent(song.id)}`;
    item.append(link, el('p', 'meta', `${song.artist} · ${duration(song.durationMs)}`));
    const facts = el('p', 'meta');
    text(facts, `${song.savedInsights}/${song.insights} insight đã lưu · ${song.hasAudio ? 'Có âm thanh' : 'Chưa có âm thanh'}`);
    item.append(facts);
    list.append(item);
  }
}

async function showSong(id) {
  const answer = await getJson(`/api/song?id=${encodeURIComponent(id)}`);
  const missing = !answer;
  $('song-missing').hidden = !missing;
  $('song-body').hidden = missing;
  if (missing) {
    current = null;
    text($('song-title'), 'Không có bài hát này');
    text($('song-meta'), '');
    return;
  }
  current = answer;
  setRepeat(null);
  $('repeat-line').hidden = !answer.audio;
  text($('song-audio-note'), '');
  saved = new Set(answer.savedInsights.map((insight) => `${answer.song.id}:${insight}`));
  text($('song-title'), answer.song.title);
  text($('song-meta'), `${answer.song.artist} · ${duration(answer.song.durationMs)}`);
  const player = $('player');
  player.hidden = !answer.audio;
  $('no-audio').hidden = !!answer.audio;
  $('step').hidden = false;
  position = 0;
  if (answer.audio) {
    if (player.getAttribute('src') !== answer.audio) player.src = answer.audio;
  } else {
    player.removeAttribute('src');
    player.load();
  }
  drawLyrics();
  loadMask(1);
}

// The learner's own audio file for the song: checked here for size, then
// by the server for size and kind; once stored, the player takes it.
const maximumAudioBytes = 32 * 1024 * 1024;
$('song-audio-file').addEventListener('change', async (event) => {
  const input = event.target;
  const file = input.files && input.files[0];
  if (!file || !current) return;
  const note = $('song-audio-note');
  if (file.size > maximumAudioBytes) {
    text(note, 'Tệp quá lớn: tối đa 32 MB.');
    input.value = '';
    return;
  }
  text(note, 'Đang thêm tệp…');
  const id = current.song.id;
  const sent = await postBytes(`/api/song/audio?id=${encodeURIComponent(id)}`, file);
  input.value = '';
  if (!sent) {
    text(note, 'Không kết nối được với Quivo trên máy này; hãy thử lại.');
    return;
  }
  if (sent.status !== 200) {
    text(note, (sent.answer && sent.answer.error) || `Chưa thêm được tệp. ${failureText(sent.status)}`);
    return;
  }
  $('player').removeAttribute('src');
  if (current && current.song.id === id) await showSong(id);
  text(note, 'Đã thêm âm thanh cho bài này.');
});

export function show(path) {
  const single = path.startsWith('/songs/');
  $('songs').hidden = single;
  $('song').hidden = !single;
  if (!single) {
    $('player').pause();
    current = null;
    showList();
    return $('songs');
  }
  showSong(decodeURIComponent(path.slice('/songs/'.length)));
  return $('song');
}

export function render(view) {
  if (!view.insights) return;
  saved = new Set(view.insights.map((insight) => insight.id));
  markSaved();
  if (!$('songs').hidden) showList();
}
