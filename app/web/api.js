// Talking to the server: the view, changes and searches. Every change
// carries the key's token; a change that cannot reach the server, or that
// the server refuses, is said in Vietnamese with a way to try again.
const token = document.querySelector('meta[name="quivo-token"]').content;

export const $ = (id) => document.getElementById(id);

export function text(element, value) {
  element.textContent = value == null ? '' : String(value);
}

let retryAction = null;

export function showProblem(message, retry) {
  const box = $('problem');
  box.hidden = !message;
  text($('problem-text'), message || '');
  retryAction = retry || null;
  $('retry').hidden = !retry;
}

$('retry').addEventListener('click', () => {
  const action = retryAction;
  showProblem('');
  if (action) action();
});

const unreachable = 'Không kết nối được với Quivo trên máy này. Hãy kiểm tra Quivo còn đang chạy rồi thử lại.';

// The key this page was opened with no longer opens Quivo (a new key was
// made): nothing the page sends can work until it is opened again.
export const keyChanged = 'Quivo đã đổi khóa truy cập, nên trang này không dùng được nữa. '
  + 'Hãy mở lại Quivo bằng địa chỉ mới (có phần ?key=…) mà Quivo in ra khi khởi động.';

// A refusal without a sentence of the server's own, said for the learner.
export function failureText(status) {
  if (status === 401 || status === 403) return keyChanged;
  if (status === 413) return 'Tệp này quá lớn.';
  if (status >= 500) return 'Quivo gặp sự cố khi làm việc này. Hãy thử lại sau giây lát.';
  return 'Quivo chưa làm được việc này. Hãy thử lại.';
}

// Sends one request; answers the JSON answer, or null after showing why.
export async function post(path, body) {
  let response;
  try {
    response = await fetch(path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Quivo-Token': token },
      body: JSON.stringify(body || {}),
      credentials: 'same-origin',
      cache: 'no-store',
    });
  } catch (error) {
    showProblem(unreachable, () => post(path, body).then((answer) => onAnswer(path, answer)));
    return null;
  }
  const answer = await response.json().catch(() => null);
  if (!response.ok) {
    const message = (answer && answer.error) || failureText(response.status);
    const retry = response.status >= 500 || (answer && answer.retry);
    showProblem(message, retry ? () => post(path, body).then((again) => onAnswer(path, again)) : null);
    return null;
  }
  return answer;
}

// Sends a file as it is (a song's audio); answers { status, answer } with
// the JSON answer, or null when the server could not be reached.
export async function postBytes(path, blob) {
  try {
    const response = await fetch(path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/octet-stream', 'X-Quivo-Token': token },
      body: blob,
      credentials: 'same-origin',
      cache: 'no-store',
    });
    return { status: response.status, answer: await response.json().catch(() => null) };
  } catch (error) {
    return null;
  }
}

export async function getJson(path) {
  try {
    const response = await fetch(path, { cache: 'no-store', credentials: 'same-origin' });
    if (!response.ok) return null;
    return await response.json();
  } catch (error) {
    return null;
  }
}

// A change's answer is the new view; main.js draws it.
let onView = () => {};
export function setViewHandler(handler) {
  onView = handler;
}

function onAnswer(path, answer) {
  if (answer && path !== '/api/search') onView(answer);
}

export async function change(path, body) {
  const answer = await post(path, body);
  if (answer) onView(answer);
  return answer;
}
