// The study screen (/study): the next action, today's activity, the
// session's card and the practice rounds around it. Space reveals only when
// a card has focus and never rates; 1–3 rate only a revealed card; after a
// rating focus returns to the card. Buttons keep their own Space and Enter.
//
// A practice round goes over words again in this page only: it sends no
// review, so it records nothing and changes no schedule. It follows a
// session whose last card was rated with words rated "Chưa nhớ" in it, and
// "Luyện tập tự do" starts one over the words the server picks (today's
// lapses first, then the weakest). When each rating brings a word back, and
// a finished session's summary, come with the view from the server.
import { $, change, getJson, text } from './api.js';
import { partOfSpeechVi } from './partOfSpeech.js';
import { navigate } from './router.js';
import { speak } from './speech.js';

let view = null;
let revealed = false;
let shownCardKey = null;
let shownSession = null;  // the session whose card this page showed last
let round = null;         // { kind, words, at, revealed, sessionId, seen, again }
let roundDone = '';       // what the last round did, until the next card

const wordLine = (word) => [word.ipaUS, partOfSpeechVi(word.partOfSpeech)];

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

function afterText(after) {
  return after === 'bây giờ' ? 'ngay bây giờ' : `sau ${after}`;
}

// This tab has gone over a session's lapses already (kept across reloads).
const practisedKey = (sessionId) => `quivo.practised.${sessionId}`;
function practised(sessionId) {
  try {
    return window.sessionStorage.getItem(practisedKey(sessionId)) === '1';
  } catch (error) {
    return false;
  }
}
function markPractised(sessionId) {
  try {
    window.sessionStorage.setItem(practisedKey(sessionId), '1');
  } catch (error) {
    // Storage refused: the round may be offered again, nothing more.
  }
}

function ratingButton(choice, index, onRate) {
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'rating rating-' + choice.rating;
  button.dataset.rating = choice.rating;
  button.setAttribute('aria-keyshortcuts', String(index + 1));
  const label = document.createElement('span');
  label.className = 'rating-label';
  text(label, choice.label);
  const when = document.createElement('small');
  when.className = 'rating-when';
  const hint = document.createElement('kbd');
  text(hint, String(index + 1));
  button.append(label, hint, when);
  button.addEventListener('click', () => onRate(choice.rating));
  return button;
}

function fillRatings(box, choices, onRate) {
  if (box.childElementCount === 0) {
    choices.forEach((choice, index) => box.append(ratingButton(choice, index, onRate)));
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
  // The last card of this page's session was just rated: its lapses first.
  if (!card && !round && session && session.completed && session.id === shownSession &&
      session.summary && session.summary.againWords.length && !practised(session.id)) {
    startRound('lapses', session.summary.againWords, session.id);
    return;
  }
  if (round) {
    $('card').hidden = true;
    $('no-card').hidden = true;
    $('practice').hidden = false;
    return;
  }
  $('practice').hidden = true;
  $('card').hidden = !card;
  $('no-card').hidden = !!card || !!v.stateError;
  if (!card) {
    shownCardKey = null;
    drawNoCard(v);
    return;
  }
  roundDone = '';
  shownSession = session.id;
  const key = session.id + ':' + session.cursor + ':' + card.word.id;
  const first = shownCardKey === null;
  if (key !== shownCardKey) {
    shownCardKey = key;
    revealed = false;
    if (v.settings && v.settings.autoSpeak) speak(card.word.headword, v.settings, null, true);
  }
  const word = card.word;
  text($('card-progress'), `Từ ${session.cursor + 1}/${session.total}`);
  $('card-badge').hidden = !card.isNew;
  text($('card-headword'), word.headword);
  const [ipa, pos] = wordLine(word);
  text($('card-ipa'), ipa);
  text($('card-pos'), pos);
  text($('card-meaning'), word.meaningVi);
  text($('card-example-en'), word.exampleEn);
  text($('card-example-vi'), word.exampleVi);
  $('answer').hidden = !revealed;
  $('reveal').hidden = revealed;
  $('ratings').hidden = !revealed;
  fillRatings($('ratings'), v.choices.ratings, rate);
  for (const button of $('ratings').children) {
    const outcome = (card.outcomes || []).find((one) => one.rating === button.dataset.rating);
    text(button.querySelector('.rating-when'), outcome ? afterText(outcome.after) : '');
  }
  // Arriving (or reloading) on the study screen: the card takes focus, so
  // Space works at once.
  const active = document.activeElement;
  if (first && !$('study').hidden && (active === document.body || active === $('study'))) {
    $('card').focus({ preventScroll: true });
  }
}

function drawNoCard(v) {
  const session = v.session;
  const summary = session && session.completed ? session.summary : null;
  $('session-summary').hidden = !summary;
  if (summary) {
    text($('summary-remembered'), summary.remembered);
    text($('summary-hard'), summary.hard);
    text($('summary-again'), summary.again);
    for (const choice of v.choices.ratings) {
      text(document.querySelector(`.count-${choice.rating} .count-label`), choice.label);
    }
    const when = summary.nextReview && new Date(summary.nextReview).toLocaleString('vi-VN', {
      hour: '2-digit', minute: '2-digit', day: 'numeric', month: 'numeric',
    });
    text($('summary-next'), summary.nextReviewAfter
      ? `Lần ôn tới: ${afterText(summary.nextReviewAfter)} (${when}).`
      : '');
  }
  text($('no-card-text'), roundDone || (summary ? '' : 'Chưa có phiên học nào đang mở.'));
  $('no-card-text').hidden = !roundDone && !!summary;
  const again = summary ? summary.againWords : [];
  $('practice-again').hidden = again.length === 0;
  text($('practice-again'), `Ôn lại ${again.length} từ chưa nhớ`);
  const start = $('start-session');
  const kind = v.next ? v.next.kind : null;
  start.disabled = !kind;
  text(start, kind === 'practice' ? 'Luyện tập tự do' : kind === 'chooseLevel' ? 'Chọn trình độ' : 'Bắt đầu phiên học');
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
  if (answer) focusTarget().focus();
}

// ---- Practice rounds ---------------------------------------------------------

function startRound(kind, words, sessionId) {
  if (!words.length) {
    roundDone = 'Chưa có từ nào để luyện tập.';
    render(view);
    return;
  }
  round = { kind, words: [...words], at: 0, revealed: false, sessionId, seen: new Set(), again: new Set() };
  window.quivo.practice = { kind, words: words.map((word) => word.id), done: false };
  render(view);
  drawRound();
  $('practice').focus();
}

function drawRound() {
  const word = round.words[round.at];
  text($('practice-progress'), `Từ ${round.at + 1}/${round.words.length}`);
  text($('practice-note'), round.kind === 'lapses'
    ? 'Ôn lại những từ bạn chưa nhớ trong phiên vừa rồi. Vòng này không ghi kết quả và không đổi lịch ôn.'
    : 'Luyện tập tự do: từ chưa nhớ hôm nay trước, rồi từ bạn còn yếu. Vòng này không ghi kết quả và không đổi lịch ôn.');
  text($('practice-headword'), word.headword);
  const [ipa, pos] = wordLine(word);
  text($('practice-ipa'), ipa);
  text($('practice-pos'), pos);
  text($('practice-meaning'), word.meaningVi);
  text($('practice-example-en'), word.exampleEn);
  text($('practice-example-vi'), word.exampleVi);
  $('practice-answer').hidden = !round.revealed;
  $('practice-reveal').hidden = round.revealed;
  $('practice-ratings').hidden = !round.revealed;
  fillRatings($('practice-ratings'), view.choices.ratings, ratePractice);
  for (const button of $('practice-ratings').children) {
    text(button.querySelector('.rating-when'),
      button.dataset.rating === 'again' ? 'gặp lại cuối vòng' : 'sang từ sau');
  }
  const key = `${round.at}:${word.id}`;
  if (round.spoken !== key) {
    round.spoken = key;
    if (view.settings && view.settings.autoSpeak) speak(word.headword, view.settings, null, true);
  }
}

function revealPractice() {
  if (!round || round.revealed) return;
  round.revealed = true;
  drawRound();
}

function ratePractice(rating) {
  if (!round || !round.revealed) return;
  const word = round.words[round.at];
  round.seen.add(word.id);
  // "Chưa nhớ" brings the word back at the end of the round, twice at most.
  const returns = round.words.filter((one) => one.id === word.id).length;
  if (rating === 'again') {
    round.again.add(word.id);
    if (returns < 3) round.words.push(word);
  }
  round.at += 1;
  round.revealed = false;
  if (round.at >= round.words.length) {
    endRound();
    return;
  }
  drawRound();
  $('practice').focus();
}

function endRound() {
  if (!round) return;
  const done = round;
  round = null;
  if (done.sessionId) markPractised(done.sessionId);
  const count = done.seen.size;
  roundDone = done.kind === 'lapses'
    ? `Đã ôn lại ${count} từ chưa nhớ. Kết quả và lịch ôn vẫn như sau phiên học.`
    : `Xong vòng luyện tập: ${count} từ. Lịch ôn của bạn không đổi.`;
  window.quivo.practice.done = true;
  render(view);
  focusTarget().focus();
}

async function startFreePractice() {
  const answer = await getJson('/api/practice');
  startRound('free', answer ? answer.words : [], null);
}

export function focusTarget() {
  if (!$('practice').hidden) return $('practice');
  if (!$('card').hidden) return $('card');
  if (!$('no-card').hidden && !$('start-session').disabled) return $('start-session');
  return $('study');
}

document.addEventListener('keydown', (event) => {
  if (event.ctrlKey || event.metaKey || event.altKey || $('study').hidden) return;
  const practising = !!round;
  const card = practising ? $('practice') : $('card');
  if ((event.key === ' ' || event.code === 'Space') && event.target === card) {
    event.preventDefault();
    if (practising) revealPractice(); else reveal();
    return;
  }
  const tag = event.target.tagName;
  if (tag === 'INPUT' || tag === 'SELECT' || tag === 'TEXTAREA') return;
  if (!['1', '2', '3'].includes(event.key) || !view) return;
  const choice = view.choices.ratings[Number(event.key) - 1];
  if (practising && round.revealed) {
    event.preventDefault();
    ratePractice(choice.rating);
  } else if (!practising && view.card && revealed) {
    event.preventDefault();
    rate(choice.rating);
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
  const kind = view && view.next ? view.next.kind : null;
  if (kind === 'practice') {
    startFreePractice();
    return;
  }
  if (kind === 'chooseLevel') {
    navigate('/settings');
    return;
  }
  roundDone = '';
  const answer = await change('/api/session/start');
  if (answer) focusTarget().focus();
});
$('practice-again').addEventListener('click', () => {
  const summary = view && view.session && view.session.summary;
  if (summary) startRound('lapses', summary.againWords, view.session.id);
});
$('practice-reveal').addEventListener('click', () => {
  revealPractice();
  $('practice').focus();
});
$('practice-end').addEventListener('click', endRound);
$('practice-speak').addEventListener('click', () => round
  && speak(round.words[round.at].headword, view.settings, $('practice-headword')));
$('practice-speak-example').addEventListener('click', () => round
  && speak(round.words[round.at].exampleEn, view.settings, $('practice-example-en')));
