// Saved song insights (/insights): due ones first. A due one is recalled
// before it is rated: its term alone, its meaning on "Hiện nghĩa", then the
// three ratings. A shown insight draws its review id once, so a repeated
// submission of the same review counts once.
import { $, change, text } from './api.js';

const reviewIds = new Map();  // "id/reviews" → the review id of that showing
const revealed = new Set();   // "id/reviews" of the showings whose meaning is shown

function reviewId(insight) {
  const key = `${insight.id}/${insight.reviews}`;
  if (!reviewIds.has(key)) reviewIds.set(key, crypto.randomUUID());
  return reviewIds.get(key);
}

export function render(view) {
  const list = $('insight-list');
  const insights = view.insights || [];
  text($('insights-summary'), insights.length
    ? `${insights.filter((one) => one.due).length} insight cần ôn trên ${insights.length} đã lưu.`
    : 'Chưa lưu insight nào. Mở một bài hát và nhấn "Lưu" bên cạnh insight.');
  list.replaceChildren();
  for (const insight of insights) {
    const item = document.createElement('li');
    item.className = `insight-card${insight.due ? ' due' : ''}`;
    item.dataset.insight = insight.id;
    const term = document.createElement('h2');
    text(term, insight.term);
    const meaning = document.createElement('p');
    meaning.className = 'meaning';
    text(meaning, insight.meaningVi);
    const from = document.createElement('p');
    from.className = 'meta';
    text(from, `Từ bài "${insight.songTitle}"${insight.noteVi ? ' · ' + insight.noteVi : ''}`);
    const showing = `${insight.id}/${insight.reviews}`;
    if (insight.due && !revealed.has(showing)) {
      const reveal = document.createElement('button');
      reveal.type = 'button';
      reveal.className = 'primary reveal-insight';
      text(reveal, 'Hiện nghĩa');
      reveal.setAttribute('aria-label', `Hiện nghĩa của "${insight.term}"`);
      reveal.addEventListener('click', () => {
        revealed.add(showing);
        render(view);
        const shown = list.querySelector(`[data-insight="${CSS.escape(insight.id)}"] .rating`);
        if (shown) shown.focus();
      });
      const recall = document.createElement('p');
      recall.className = 'meta';
      text(recall, 'Nhớ lại nghĩa của cụm này rồi bấm "Hiện nghĩa".');
      item.append(term, recall, reveal);
      list.append(item);
      continue;
    }
    item.append(term, meaning, from);
    if (insight.due) {
      const ratings = document.createElement('div');
      ratings.className = 'ratings';
      ratings.setAttribute('role', 'group');
      ratings.setAttribute('aria-label', `Đánh giá mức nhớ "${insight.term}"`);
      for (const choice of view.choices.ratings) {
        const button = document.createElement('button');
        button.type = 'button';
        button.className = `rating rating-${choice.rating}`;
        button.dataset.rating = choice.rating;
        text(button, choice.label);
        const id = reviewId(insight);
        button.addEventListener('click', () =>
          change('/api/insights/rate', { id: insight.id, rating: choice.rating, reviewId: id }));
        ratings.append(button);
      }
      item.append(ratings);
    } else {
      const next = document.createElement('p');
      next.className = 'meta';
      text(next, `Ôn lại: ${new Date(insight.dueAt).toLocaleString('vi-VN')}`);
      item.append(next);
    }
    list.append(item);
  }
}
