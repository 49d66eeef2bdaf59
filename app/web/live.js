// The live channel: one WebSocket per page on which the server sends the
// view whenever it changes. The first view comes from a plain request, and
// so does the view after each reconnection; when the channel drops, the page
// keeps its last view and tries again with a backoff capped at a second.
import { $, getJson, text } from './api.js';

export function connectLive(render) {
  let delay = 100;
  const open = () => {
    const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
    let socket;
    try {
      socket = new WebSocket(`${scheme}//${location.host}/api/live`);
    } catch (error) {
      retry();
      return;
    }
    socket.addEventListener('open', async () => {
      delay = 100;
      text($('live'), '● Trực tiếp');
      const view = await getJson('/api/view');
      if (view) render(view);
    });
    socket.addEventListener('message', (event) => render(JSON.parse(event.data)));
    socket.addEventListener('close', () => {
      text($('live'), 'Mất kết nối, đang thử lại…');
      retry();
    });
  };
  const retry = () => {
    setTimeout(open, delay);
    delay = Math.min(delay * 2, 1000);
  };
  open();
}
