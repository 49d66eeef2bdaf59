// The study screen (/study): the next action, today's activity and the
// session's card. Space reveals only when the card has focus and never
// rates; 1–3 rate only a revealed card; after a rating focus returns to the
// card. Buttons keep their own Space and Enter.
import { $, change, text } from './api.js';
import { speak } from './speech.js';

let view = null;
let revealed = false;
let shownCardKey = null;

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

export function render(v) {
  view = v;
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
    if (v.settings && v.settings.autoSpeak) speak(card.word.headword, v.settings, null, true);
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
      const hint = document.createElement('kbd');
      text(hint, String(index + 1));
      button.append(label, hint);
      button.addEventListener('click', () => rate(choice.rating));
      ratings.append(button);
    });
  }
}

function reveal() {
  if (!view || !view.card || revealed) return;
  revealed = true;
  render(view);
}

async function rate(rating) {
  if (!view || !view.card || !revealed) return;
  const answer = await change('/api/review', {
    wordID: view.card.word.id, rating, sessionID: view.session.id,
  });
  if (answer && !$('card').hidden) $('card').focus();
}

export function focusTarget() {
  return $('card').hidden ? $('study') : $('card');
}

document.addEventListener('keydown', (event) => {
  if (event.ctrlKey || event.metaKey || event.altKey || $('study').hidden) return;
  const card = $('card');
  if ((event.key === ' ' || event.code === 'Space') && event.target === card) {
    event.preventDefault();
    reveal();
    return;
  }
  const tag = event.target.tagName;
  if (tag === 'INPUT' || tag === 'SELECT' || tag === 'TEXTAREA') return;
  if (['1', '2', '3'].includes(event.key) && view && view.card && revealed) {
    event.preventDefault();
    rate(view.choices.ratings[Number(event.key) - 1].rating);
  }
});

$('reveal').addEventListener('click', () => {
  reveal();
  $('card').focus();
});
$('speak').addEventListener('click', () => view && view.card
  && speak(view.card.word.headword, view.settings, $('card-headword')));
$('speak-example').addEventListener('click', () => view && view.card
  && speak(view.card.word.exampleEn, view.settings, $('card-example-en')));
$('start-session').addEventListener('click', async () => {
  const answer = await change('/api/session/start');
  if (answer && !$('card').hidden) $('card').focus();
});
