// Screens that arrive in later versions (speaking): each
// says so in Vietnamese and leads back to studying.
import { $, text } from './api.js';

const titles = {
  speaking: ['Luyện nói', 'Luyện nói chưa có trên bản web. Trong lúc chờ, hãy ôn từ ở màn hình Học.'],
};

export function show(name) {
  const [title, body] = titles[name];
  text($('later-title'), title);
  text($('later-text'), body);
}
