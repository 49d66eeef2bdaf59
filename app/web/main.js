// The learner's app page. Everything it shows comes from the server's view
// document; every rule (sessions, scheduling, the widget's drawing and
// buttons, search) runs in the library on the server. The page only draws,
// sends what the learner did, and follows the server's event stream.
'use strict';

const token = document.querySelector('meta[name="quivo-token"]').content;
const $ = (id) => document.getElementById(id);

let view = null;
let revealed = false;
let shownCardKey = null;
let searchKind = 'words';
let searchMore = null;
let pendingTap = null;  // {started, names}: a widget tap waiting for its new picture
window.quivo = { tapTimes: [], views: 0 };

function text(element, value) {
  element.textContent = value == null ? '' : String(value);
}

function showProblem(message) {
  const box = $('problem');
  box.hidden = !message;
  text(box, message || '');
}

async function post(path, body) {
  const response = await fetch(path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Quivo-Token': token },
    body: JSON.stringify(body || {}),
    credentials: 'same-origin',
    cache: 'no-store',
  });
  const answer = await response.json().catch(() => ({ error: response.statusText }));
  if (!response.ok) {
    showProblem(answer.error || ('Lỗi ' + response.status));
    return null;
  }
  return answer;
}

async function change(path, body) {
  const answer = await post(path, body);
  if (answer) render(answer);
  return answer;
}

// ----- Study

function nextActionText(next) {
  switch (next.kind) {
    case 'resume': return `Tiếp tục phiên học: còn ${next.count} từ (đã học ${next.completed}/${next.total}).`;
    case 'due': return `Ôn ${next.count} từ, có từ đến hạn.`;
    case 'fresh': return `Học ${next.count} từ mới.`;
    case 'practice': return 'Hôm nay đã xong. Bạn có thể luyện tập tự do.';
    case 'chooseLevel': return 'Chưa có từ ở trình độ này. Hãy chọn trình độ khác trong Cài đặt.';
    default: return '';
  }
}

function speak(word, settings) {
  if (!('speechSynthesis' in window) || !word) return false;
  const voices = window.speechSynthesis.getVoices();
  if (voices.length === 0) return false;
  const utterance = new SpeechSynthesisUtterance(word);
  utterance.lang = 'en-US';
  const voice = voices.find((v) => v.lang && v.lang.startsWith('en'));
  if (voice) utterance.voice = voice;
  utterance.rate = settings && settings.slowSpeech ? 0.6 : 1;
  window.speechSynthesis.cancel();
  window.speechSynthesis.speak(utterance);
  return true;
}

function renderStudy(v) {
  text($('next-action'), v.next ? nextActionText(v.next) : '');
  text($('activity'), v.activity
    ? `Hôm nay: ${v.activity.reviews} lượt ôn · ${v.activity.recordings} bản ghi âm · ${v.newCount} từ mới`
    : '');
  const card = v.card;
  const session = v.session;
  $('card').hidden = !card;
  $('no-card').hidden = !!card || !!v.stateError;
  if (!card) {
    shownCardKey = null;
    text($('no-card-text'), session && session.completed
      ? 'Bạn đã học xong phiên này. 🎉'
      : 'Chưa có phiên học nào đang mở.');
    $('start-session').disabled = !v.next || v.next.kind === 'practice' || v.next.kind === 'chooseLevel';
    return;
  }
  const key = session.id + ':' + session.cursor + ':' + card.word.id;
  if (key !== shownCardKey) {
    shownCardKey = key;
    revealed = false;
    if (v.settings && v.settings.autoSpeak) speak(card.word.headword, v.settings);
  }
  const word = card.word;
  text($('card-progress'), `Từ ${session.cursor + 1}/${session.total}`);
  $('card-badge').hidden = !card.isNew;
  text($('card-headword'), word.headword);
  text($('card-ipa'), word.ipaUS);
  text($('card-pos'), word.partOfSpeech);
  text($('card-meaning'), word.meaningVi);
  text($('card-example-en'), word.exampleEn);
  text($('card-example-vi'), word.exampleVi);
  $('answer').hidden = !revealed;
  $('reveal').hidden = revealed;
  $('ratings').hidden = !revealed;
  const ratings = $('ratings');
  if (ratings.childElementCount === 0) {
    v.choices.ratings.forEach((choice, index) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'rating rating-' + choice.rating;
      button.dataset.rating = choice.rating;
      button.setAttribute('aria-keyshortcuts', String(index + 1));
      const label = document.createElement('span');
      text(label, choice.label);
      const key = document.createElement('kbd');
      text(key, String(index + 1));
      button.append(label, key);
      button.addEventListener('click', () => rate(choice.rating));
      ratings.append(button);
    });
  }
}

function reveal() {
  if (!view || !view.card || revealed) return;
  revealed = true;
  renderStudy(view);
  $('ratings').querySelector('button').focus();
}

async function rate(rating) {
  if (!view || !view.card || !revealed) return;
  await change('/api/review', {
    wordID: view.card.word.id, rating, sessionID: view.session.id,
  });
}

// ----- Widget

function pictureFigure(picture) {
  let figure = document.querySelector(`figure[data-name="${picture.name}"]`);
  if (!figure) {
    figure = document.createElement('figure');
    figure.dataset.name = picture.name;
    figure.className = 'widget-figure ' + picture.name;
    const frame = document.createElement('div');
    frame.className = 'widget-frame';
    const image = document.createElement('img');
    image.width = picture.width;
    image.height = picture.height;
    image.addEventListener('load', () => pictureLoaded(picture.name, image));
    const layer = document.createElement('div');
    layer.className = 'widget-controls';
    frame.append(image, layer);
    const caption = document.createElement('figcaption');
    const [family, scheme] = picture.name.split('-');
    text(caption, `${family === 'small' ? 'Nhỏ' : 'Vừa'} · ${scheme === 'dark' ? 'Tối' : 'Sáng'}`);
    figure.append(frame, caption);
    $('widgets').append(figure);
  }
  return figure;
}

function pictureLoaded(name, image) {
  if (!pendingTap || !pendingTap.names.has(name)) return;
  if (image.getAttribute('src') === pendingTap.before.get(name)) return;
  pendingTap.names.delete(name);
  if (pendingTap.names.size === 0) {
    window.quivo.tapTimes.push(performance.now() - pendingTap.started);
    pendingTap = null;
  }
}

function routeHash(route) {
  if (!route) return '#study';
  if (route.name === 'word') return '#word/' + encodeURIComponent(route.wordId);
  return '#' + route.name;
}

function renderWidget(widget) {
  text($('widget-meta'),
    `Mục hiện tại lúc ${widget.entryTime} · tải lại sau ${widget.reloadTime} (${widget.reloadAfter})`);
  $('widget-meta').title = `entry ${widget.entryDate}`;
  for (const picture of widget.pictures) {
    const figure = pictureFigure(picture);
    const image = figure.querySelector('img');
    if (image.getAttribute('src') !== picture.src) image.setAttribute('src', picture.src);
    image.alt = `Widget ${picture.name}`;
    const layer = figure.querySelector('.widget-controls');
    // Rebuilt only when they change, so that keyboard focus stays put.
    const key = JSON.stringify([picture.route, picture.controls]);
    if (layer.dataset.key === key) continue;
    layer.dataset.key = key;
    layer.replaceChildren();
    const whole = document.createElement('a');
    whole.className = 'widget-area whole';
    whole.href = routeHash(picture.route);
    whole.setAttribute('aria-label', `Mở ứng dụng từ widget ${picture.name}`);
    layer.append(whole);
    for (const control of picture.controls) {
      const element = document.createElement(control.kind === 'button' ? 'button' : 'a');
      element.className = 'widget-area ' + control.kind;
      element.setAttribute('aria-label', control.label || control.kind);
      element.title = control.label || '';
      element.style.left = (100 * control.x / picture.width) + '%';
      element.style.top = (100 * control.y / picture.height) + '%';
      element.style.width = (100 * control.width / picture.width) + '%';
      element.style.height = (100 * control.height / picture.height) + '%';
      if (control.kind === 'button') {
        element.type = 'button';
        element.disabled = control.disabled;
        if (control.intent) element.dataset.action = control.intent.action;
        element.addEventListener('click', () => tapWidget(control.intent));
      } else {
        element.href = routeHash(control.route);
      }
      layer.append(element);
    }
  }
}

async function tapWidget(intent) {
  if (!intent) return;
  const before = new Map();
  document.querySelectorAll('figure[data-name] img').forEach((image) => {
    before.set(image.closest('figure').dataset.name, image.getAttribute('src'));
  });
  pendingTap = { started: performance.now(), names: new Set(before.keys()), before };
  const answer = await change('/api/widget/tap', intent);
  // A tap that changes nothing draws nothing new.
  if (answer && pendingTap) {
    for (const picture of answer.widget.pictures) {
      if (before.get(picture.name) === picture.src) pendingTap.names.delete(picture.name);
    }
    if (pendingTap.names.size === 0) pendingTap = null;
  }
}

// ----- Library

async function runSearch(more) {
  const answer = await post('/api/search', {
    kind: searchKind, query: $('search').value, savedOnly: $('saved-only').checked,
    more: more || null,
  });
  if (!answer) return;
  searchMore = answer.more;
  $('more').hidden = !answer.more;
  text($('search-count'), `${answer.results.length} / ${answer.total} kết quả`);
  const list = $('results');
  list.replaceChildren();
  for (const result of answer.results) {
    const item = document.createElement('li');
    const body = document.createElement('div');
    const title = document.createElement('strong');
    text(title, result.title);
    const meaning = document.createElement('span');
    meaning.className = 'meaning';
    text(meaning, result.meaning);
    const detail = document.createElement('small');
    text(detail, result.detail);
    body.append(title, meaning, detail);
    const mark = document.createElement('button');
    mark.type = 'button';
    mark.className = 'bookmark';
    mark.setAttribute('aria-pressed', String(result.bookmarked));
    mark.setAttribute('aria-label', (result.bookmarked ? 'Bỏ lưu ' : 'Lưu ') + result.title);
    text(mark, result.bookmarked ? '★' : '☆');
    mark.addEventListener('click', async () => {
      const done = await change('/api/bookmark', {
        kind: searchKind === 'words' ? 'word' : 'phrase', id: result.id, on: !result.bookmarked,
      });
      if (done) runSearch();
    });
    item.append(body, mark);
    list.append(item);
  }
}

let searchTimer = null;
function scheduleSearch() {
  clearTimeout(searchTimer);
  searchTimer = setTimeout(() => runSearch(), 150);
}

function setSearchKind(kind) {
  searchKind = kind;
  $('kind-words').setAttribute('aria-checked', String(kind === 'words'));
  $('kind-phrases').setAttribute('aria-checked', String(kind === 'phrases'));
  runSearch();
}

async function showWord(id) {
  const panel = $('word-detail');
  const response = await fetch('/api/word?id=' + encodeURIComponent(id), { cache: 'no-store' });
  if (!response.ok) {
    panel.hidden = true;
    return;
  }
  const word = await response.json();
  panel.replaceChildren();
  const title = document.createElement('h3');
  text(title, word.headword);
  const ipa = document.createElement('p');
  text(ipa, `${word.ipaUS} ${word.partOfSpeech}`);
  const meaning = document.createElement('p');
  meaning.className = 'meaning';
  text(meaning, word.meaningVi);
  const example = document.createElement('p');
  example.className = 'example';
  text(example, `${word.exampleEn} — ${word.exampleVi}`);
  panel.append(title, ipa, meaning, example);
  panel.hidden = false;
  panel.focus();
}

// ----- Settings

function fillSelect(select, values, current, label) {
  if (select.options.length !== values.length) {
    select.replaceChildren(...values.map((value) => {
      const option = document.createElement('option');
      option.value = String(value);
      text(option, label(value));
      return option;
    }));
  }
  select.value = String(current);
}

function renderSettings(v) {
  const s = v.settings;
  const disabled = !s;
  for (const id of ['level', 'daily-goal', 'auto-speak', 'slow-speech']) $(id).disabled = disabled;
  if (!s) return;
  fillSelect($('level'), v.choices.levels, s.level, (level) => level);
  fillSelect($('daily-goal'), v.choices.dailyGoals, s.dailyGoal, (goal) => `${goal} từ mới mỗi ngày`);
  $('auto-speak').checked = s.autoSpeak;
  $('slow-speech').checked = s.slowSpeech;
  const themes = $('themes');
  if (themes.childElementCount === 0) {
    for (const theme of v.choices.themes) {
      const label = document.createElement('label');
      label.className = 'theme-choice';
      const input = document.createElement('input');
      input.type = 'radio';
      input.name = 'theme';
      input.value = theme.id;
      input.id = 'theme-' + theme.id;
      input.addEventListener('change', () => change('/api/settings', { theme: theme.id }));
      const body = document.createElement('span');
      text(body, theme.description);
      label.append(input, body);
      themes.append(label);
    }
  }
  for (const input of themes.querySelectorAll('input')) input.checked = input.value === s.theme;
  document.documentElement.dataset.scheme = s.theme;
  const voices = 'speechSynthesis' in window ? window.speechSynthesis.getVoices().length : 0;
  text($('speech-note'), voices > 0 ? '' : 'Trình duyệt này chưa có giọng đọc tiếng Anh.');
}

// ----- Everything

function render(v) {
  view = v;
  window.quivo.views += 1;
  showProblem(v.stateError ? `Không đọc được dữ liệu học: ${v.stateError}` : '');
  document.body.classList.toggle('state-error', !!v.stateError);
  renderStudy(v);
  renderWidget(v.widget);
  renderSettings(v);
  text($('files'), `Dữ liệu: ${v.files.state} · Widget: ${v.files.container}`);
}

function followRoute() {
  const hash = decodeURIComponent(location.hash.slice(1));
  $('route-note').hidden = true;
  if (hash.startsWith('word/')) {
    showWord(hash.slice(5));
    return;
  }
  if (hash === 'insights' || hash === 'speaking') {
    $('route-note').hidden = false;
    text($('route-note'), hash === 'insights'
      ? 'Insight từ bài hát chưa có trên bản web; hãy ôn từ ở đây.'
      : 'Luyện nói chưa có trên bản web; hãy ôn từ ở đây.');
    $('study').focus();
    return;
  }
  const target = $(hash || 'study');
  if (target) target.focus();
}

function connect() {
  const events = new EventSource('/api/events');
  events.addEventListener('open', () => text($('live'), '● Trực tiếp'));
  events.addEventListener('error', () => text($('live'), 'Mất kết nối, đang thử lại…'));
  events.addEventListener('view', (event) => render(JSON.parse(event.data)));
}

document.addEventListener('keydown', (event) => {
  const tag = event.target.tagName;
  if (tag === 'INPUT' || tag === 'SELECT' || tag === 'TEXTAREA' || event.ctrlKey || event.metaKey || event.altKey) return;
  if (event.key === ' ' || event.code === 'Space') {
    if (view && view.card && !revealed) {
      event.preventDefault();
      reveal();
    }
  } else if (['1', '2', '3'].includes(event.key) && view && view.card && revealed) {
    event.preventDefault();
    rate(view.choices.ratings[Number(event.key) - 1].rating);
  }
});

$('reveal').addEventListener('click', reveal);
$('speak').addEventListener('click', () => view && view.card && speak(view.card.word.headword, view.settings));
$('start-session').addEventListener('click', () => change('/api/session/start'));
$('level').addEventListener('change', (e) => change('/api/settings', { level: e.target.value }));
$('daily-goal').addEventListener('change', (e) => change('/api/settings', { dailyGoal: Number(e.target.value) }));
$('auto-speak').addEventListener('change', (e) => change('/api/settings', { autoSpeak: e.target.checked }));
$('slow-speech').addEventListener('change', (e) => change('/api/settings', { slowSpeech: e.target.checked }));
$('search').addEventListener('input', scheduleSearch);
$('saved-only').addEventListener('change', () => runSearch());
$('kind-words').addEventListener('click', () => setSearchKind('words'));
$('kind-phrases').addEventListener('click', () => setSearchKind('phrases'));
$('more').addEventListener('click', () => runSearch(searchMore));
window.addEventListener('hashchange', followRoute);

connect();
runSearch();
if (location.hash) followRoute();
