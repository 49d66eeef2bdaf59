// The live channel: one WebSocket per page on which the server sends the
// view whenever it changes. The first view comes from a plain request, and
// so does the view after each reconnection; when the channel drops, the page
// keeps its last view and tries again with a backoff capped at a second.
// A server that no longer takes this page's key (a new key was made) is
// not retried: the page says what to do instead.
import { $, keyChanged, showProblem, text } from './api.js';

async function viewOrStatus() {
  try {
    const response = await fetch('/api/view', { cache: 'no-store', credentials: 'same-origin' });
    if (!response.ok) return { status: response.status };
    return { view: await response.json() };
  } catch (error) {
    return { status: 0 };
  }
}

export function connectLive(render) {
  let delay = 100;
  let ended = false;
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
      const { view } = await viewOrStatus();
      if (view) render(view);
    });
    socket.addEventListener('message', (event) => render(JSON.parse(event.data)));
    socket.addEventListener('close', async () => {
      text($('live'), 'Mất kết nối, đang thử lại…');
      const { status } = await viewOrStatus();
      if (status === 401 || status === 403) {
        ended = true;
        text($('live'), 'Cần mở lại trang');
        document.body.classList.add('key-changed');
        showProblem(keyChanged);
        return;
      }
      retry();
    });
  };
  const retry = () => {
    if (ended) return;
    setTimeout(open, delay);
    delay = Math.min(delay * 2, 1000);
  };
  open();
}
