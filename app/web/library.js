// The library screens (/library/words, /library/phrases): search, a window
// of results that grows by "Xem thêm", and bookmarks. The window is this
// page's own (its id is drawn once per page), so other tabs never move it;
// a bookmark redraws the list as it stands, and the scroll stays put.
import { $, change, post, text } from './api.js';
import { speak } from './speech.js';

// This page's window id: random, drawn once (getRandomValues works on any
// address, secure context or not).
const page = Array.from(crypto.getRandomValues(new Uint8Array(16)),
  (byte) => byte.toString(16).padStart(2, '0')).join('');
let kind = 'words';
let more = null;
let searchTimer = null;
let settings = null;

export function show(path) {
  const wanted = path === '/library/phrases' ? 'phrases' : 'words';
  $('kind-words').setAttribute('aria-current', String(wanted === 'words' ? 'page' : 'false'));
  $('kind-phrases').setAttribute('aria-current', String(wanted === 'phrases' ? 'page' : 'false'));
  $('topic-field').hidden = wanted !== 'phrases';
  if (wanted !== kind || $('results').childElementCount === 0) {
    kind = wanted;
    run({});
  }
}

async function run({ next, keep }) {
  const scroll = window.scrollY;
  const answer = await post('/api/search', {
    kind, query: $('search').value, savedOnly: $('saved-only').checked,
    more: next || null, page, keep: !!keep,
    topic: kind === 'phrases' && $('phrase-topic').value ? $('phrase-topic').value : null,
  });
  if (!answer || answer.kind !== kind) return;
  window.quivo.searched = $('search').value;
  if (answer.topics) fillTopics(answer.topics);
  more = answer.more || null;
  $('more').hidden = !more;
  text($('search-count'), `${answer.results.length} / ${answer.total} kết quả`);
  const list = $('results');
  list.replaceChildren(...answer.results.map((result) => {
    const item = document.createElement('li');
    const body = document.createElement('div');
    const title = document.createElement('a');
    title.href = (kind === 'words' ? '/words/' : '/library/phrases/') + encodeURIComponent(result.id);
    const strong = document.createElement('strong');
    text(strong, result.title);
    title.append(strong);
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
        kind: kind === 'words' ? 'word' : 'phrase', id: result.id, on: !result.bookmarked,
      });
      if (done) run({ keep: true });
    });
    if (kind === 'phrases') {
      const listen = document.createElement('button');
      listen.type = 'button';
      listen.className = 'ghost listen';
      listen.setAttribute('aria-label', 'Nghe ' + result.title);
      text(listen, '▶');
      listen.addEventListener('click', () => speak(result.title, settings, strong));
      item.append(body, listen, mark);
    } else {
      item.append(body, mark);
    }
    return item;
  }));
  window.scrollTo(window.scrollX, scroll);
}

$('search').addEventListener('input', () => {
  clearTimeout(searchTimer);
  searchTimer = setTimeout(() => run({}), 150);
});
$('saved-only').addEventListener('change', () => run({}));
$('phrase-topic').addEventListener('change', () => run({}));
$('more').addEventListener('click', () => run({ next: more }));

// The catalog's topics, in its order; a topic gone from it is let go.
function fillTopics(topics) {
  const select = $('phrase-topic');
  const wanted = select.value;
  const key = JSON.stringify(topics.map((t) => [t.id, t.title]));
  if (select.dataset.topics === key) return;
  select.dataset.topics = key;
  const all = document.createElement('option');
  all.value = '';
  text(all, 'Tất cả chủ đề');
  select.replaceChildren(all, ...topics.map((topic) => {
    const option = document.createElement('option');
    option.value = topic.id;
    option.title = topic.subtitle;
    text(option, topic.title);
    return option;
  }));
  select.value = topics.some((t) => t.id === wanted) ? wanted : '';
}

// The learner's speech settings come from the view; a synced catalog
// changes what a search finds: the list is searched again, as it stands.
let revision = null;
export function render(v) {
  settings = v.settings;
  if (!v.catalogs) return;
  const now = v.catalogs.phrases.revision;
  const changed = revision !== null && now !== revision;
  revision = now;
  if (changed && kind === 'phrases') run({ keep: true });
}
