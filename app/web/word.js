// One word (/words/ID): the content's word, as the library holds it, with
// the learner's bookmark and where they stand with it (from the server).
import { $, change, getJson, text } from './api.js';
import { partOfSpeechVi } from './partOfSpeech.js';
import { speak } from './speech.js';

let settings = null;
let shownId = null;

// The learner's speech settings, from the view; a bookmark or a review made
// elsewhere redraws the word shown.
let bookmarks = null;
export function render(v) {
  settings = v.settings;
  const now = JSON.stringify([v.bookmarks, v.activity]);
  if (now !== bookmarks) {
    const first = bookmarks === null;
    bookmarks = now;
    if (!first && shownId && !$('word').hidden) draw(shownId, false);
  }
}

function speakButton(label, name, sentence, element) {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'ghost';
  button.setAttribute('aria-label', name);
  text(button, label);
  button.addEventListener('click', () => speak(sentence, settings, element));
  return button;
}

function standingText(progress) {
  if (!progress) return 'Bạn chưa học từ này.';
  const level = progress.mastered ? 'Đã thuộc' : `Mức nhớ ${progress.stage}/4`;
  const streak = progress.streak ? ` · nhớ ${progress.streak} ngày liền` : '';
  const when = new Date(progress.dueAt).toLocaleString('vi-VN', {
    hour: '2-digit', minute: '2-digit', day: 'numeric', month: 'numeric',
  });
  const next = progress.due ? 'Đến hạn ôn rồi.' : `Lần ôn tới: sau ${progress.after} (${when}).`;
  return `${level}${streak}. ${next}`;
}

async function draw(id, arriving) {
  const panel = $('word-detail');
  const answer = await getJson('/api/word?id=' + encodeURIComponent(id));
  if (shownId !== id) return;
  panel.replaceChildren();
  if (!answer) {
    const missing = document.createElement('p');
    text(missing, 'Từ này không có trong khóa học.');
    panel.append(missing);
    return;
  }
  const word = answer.word;
  const title = document.createElement('h2');
  title.lang = 'en';
  text(title, word.headword);
  const ipa = document.createElement('p');
  text(ipa, `${word.ipaUS} ${partOfSpeechVi(word.partOfSpeech)}`.trim());
  const meaning = document.createElement('p');
  meaning.className = 'meaning';
  text(meaning, word.meaningVi);
  const example = document.createElement('p');
  example.className = 'example';
  const exampleEn = document.createElement('span');
  exampleEn.className = 'example-en';
  exampleEn.lang = 'en';
  text(exampleEn, word.exampleEn);
  example.append(exampleEn, document.createTextNode(` — ${word.exampleVi}`));
  const standing = document.createElement('p');
  standing.id = 'word-standing';
  standing.className = 'meta';
  text(standing, standingText(answer.progress));
  const mark = document.createElement('button');
  mark.type = 'button';
  mark.id = 'word-bookmark';
  mark.className = 'bookmark';
  mark.setAttribute('aria-pressed', String(answer.bookmarked));
  text(mark, answer.bookmarked ? '★ Đã lưu' : '☆ Lưu');
  mark.addEventListener('click', async () => {
    if (await change('/api/bookmark', { kind: 'word', id: word.id, on: !answer.bookmarked })) {
      await draw(id, false);
      $('word-bookmark').focus();
    }
  });
  panel.append(title, ipa, speakButton('▶ Nghe', 'Nghe phát âm', word.headword, title), meaning, example,
    speakButton('▶ Nghe câu', 'Nghe câu ví dụ', word.exampleEn, exampleEn), standing, mark);
  if (arriving && settings && settings.autoSpeak) speak(word.headword, settings, title, true);
}

export function show(path) {
  shownId = decodeURIComponent(path.slice('/words/'.length));
  draw(shownId, true);
}
