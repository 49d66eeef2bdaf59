// One word (/words/ID): the content's word, as the library holds it.
import { $, getJson, text } from './api.js';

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
  text(example, `${word.exampleEn} — ${word.exampleVi}`);
  panel.append(title, ipa, meaning, example);
}
