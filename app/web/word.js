// One word (/words/ID): the content's word, as the library holds it.
import { $, getJson, text } from './api.js';
import { speak } from './speech.js';

let settings = null;

// The learner's speech settings, from the view.
export function render(v) {
  settings = v.settings;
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

export async function show(path) {
  const id = decodeURIComponent(path.slice('/words/'.length));
  const panel = $('word-detail');
  const word = await getJson('/api/word?id=' + encodeURIComponent(id));
  panel.replaceChildren();
  if (!word) {
    const missing = document.createElement('p');
    text(missing, 'Từ này không có trong khóa học.');
    panel.append(missing);
    return;
  }
  const title = document.createElement('h2');
  text(title, word.headword);
  const ipa = document.createElement('p');
  text(ipa, `${word.ipaUS} ${word.partOfSpeech}`);
  const meaning = document.createElement('p');
  meaning.className = 'meaning';
  text(meaning, word.meaningVi);
  const example = document.createElement('p');
  example.className = 'example';
  const exampleEn = document.createElement('span');
  exampleEn.className = 'example-en';
  text(exampleEn, word.exampleEn);
  example.append(exampleEn, document.createTextNode(` — ${word.exampleVi}`));
  panel.append(title, ipa, speakButton('▶ Nghe', 'Nghe phát âm', word.headword, title), meaning, example,
    speakButton('▶ Nghe câu', 'Nghe câu ví dụ', word.exampleEn, exampleEn));
  if (settings && settings.autoSpeak) speak(word.headword, settings, title, true);
}
