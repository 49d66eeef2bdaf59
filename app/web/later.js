// Screens that arrive in later versions (insights, speaking, songs): each
// says so in Vietnamese and leads back to studying.
import { $, text } from './api.js';

const titles = {
  insights: ['Insight từ bài hát', 'Insight từ bài hát chưa có trên bản web. Trong lúc chờ, hãy ôn từ ở màn hình Học.'],
  speaking: ['Luyện nói', 'Luyện nói chưa có trên bản web. Trong lúc chờ, hãy ôn từ ở màn hình Học.'],
  songs: ['Bài hát', 'Học từ qua bài hát chưa có trên bản web. Trong lúc chờ, hãy ôn từ ở màn hình Học.'],
};

export function show(name) {
  const [title, body] = titles[name];
  text($('later-title'), title);
  text($('later-text'), body);
}
