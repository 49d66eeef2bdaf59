// A phrase's page (/library/phrases/ID): its texts, its example, its topic
// and lesson, and its reel, opened on Facebook in a new tab (never
// embedded: the page's policy allows no frames).
import { $, change, getJson, text } from './api.js';
import { speak } from './speech.js';

let shownId = null;
let settings = null;

function listenButton(name, sentence, element) {
  const button = el('button', 'ghost listen', '▶ Nghe');
  button.type = 'button';
  button.setAttribute('aria-label', name);
  button.addEventListener('click', () => speak(sentence, settings, element));
  return button;
}

const el = (tag, className, content) => {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (content != null) text(node, content);
  return node;
};

async function draw(id) {
  const answer = await getJson(`/api/phrase?id=${encodeURIComponent(id)}`);
  if (shownId !== id) return;
  const detail = $('phrase-detail');
  if (!answer) {
    text($('phrase-title'), 'Không có mẫu câu này');
    detail.replaceChildren(el('p', 'later', 'Mẫu câu này không có trong thư viện.'));
    return;
  }
  const p = answer.phrase;
  text($('phrase-title'), p.textEn);
  const mark = el('button', 'bookmark', answer.bookmarked ? '★ Đã lưu' : '☆ Lưu');
  mark.type = 'button';
  mark.setAttribute('aria-pressed', String(answer.bookmarked));
  mark.addEventListener('click', async () => {
    if (await change('/api/bookmark', { kind: 'phrase', id: p.id, on: !answer.bookmarked })) draw(id);
  });
  const example = el('p', 'example', p.exampleEn);
  example.lang = 'en';
  const parts = [
    listenButton('Nghe mẫu câu', p.textEn, $('phrase-title')),
    el('p', 'meaning', p.meaningVi),
    el('p', 'usage', p.usageVi),
    el('h2', null, 'Ví dụ'),
    example,
    listenButton('Nghe câu ví dụ', p.exampleEn, example),
    el('p', 'example vi', p.exampleVi),
    el('p', 'meta', `Chủ đề: ${answer.topicTitle || p.topicID} · Bài: ${p.sourceLesson}`),
  ];
  if (answer.reelURL) {
    const reel = el('a', 'reel-link', 'Xem video trên Facebook ↗');
    reel.id = 'phrase-reel';
    reel.href = answer.reelURL;
    reel.target = '_blank';
    reel.rel = 'noopener noreferrer';
    parts.push(el('p', null), mark);
    parts[parts.length - 2].append(reel);
  } else {
    parts.push(mark);
  }
  detail.replaceChildren(...parts);
}

export function show(path) {
  shownId = decodeURIComponent(path.slice('/library/phrases/'.length));
  draw(shownId);
}

// A synced catalog may change the phrase: drawn again when it does.
let revision = null;
export function render(v) {
  settings = v.settings;
  const now = v.catalogs ? v.catalogs.phrases.revision : null;
  if (now !== revision) {
    revision = now;
    if (shownId && !$('phrase').hidden) draw(shownId);
  }
}
