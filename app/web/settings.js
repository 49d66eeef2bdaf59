// The settings screen (/settings): level, daily goal, theme, speech, the
// daily reminder, the widget at login and the backend the catalogs come from.
import { $, change, text } from './api.js';
import { browserVoice, prefersBrowserVoice, setPrefersBrowserVoice } from './speech.js';

function fillSelect(select, values, current, label) {
  if (select.options.length !== values.length) {
    select.replaceChildren(...values.map((value) => {
      const option = document.createElement('option');
      option.value = String(value);
      text(option, label(value));
      return option;
    }));
  }
  select.value = String(current);
}

function element(tag, attributes, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  node.append(...children);
  return node;
}

// The reminder and the widget window: the desktop's part of the settings.
function desktopFields() {
  const pad = (n) => String(n).padStart(2, '0');
  const enabled = element('input', {id: 'reminder-enabled', type: 'checkbox'});
  const time = element('input', {id: 'reminder-time', type: 'time', step: '60', required: ''});
  const atLogin = element('input', {id: 'widget-at-login', type: 'checkbox'});
  const group = element(
      'fieldset', {class: 'field reminder', id: 'desktop-settings'},
      element('legend', {}, 'Nhắc học và widget'),
      element('label', {class: 'check'}, enabled, ' Nhắc học mỗi ngày'),
      element(
          'label',
          { for: 'reminder-time'
          },
          'Giờ nhắc'),
      time,
      element(
          'p', {class: 'meta', id: 'reminder-note'},
          'Widget trên máy tính gửi lời nhắc khi bạn chưa học đủ mục tiêu hoặc còn từ đến hạn.'),
      element('label', {class: 'check'}, atLogin, ' Hiện widget khi đăng nhập'));
  time.setAttribute('aria-describedby', 'reminder-note');
  enabled.addEventListener(
      'change', (e) => change('/api/settings', {reminderEnabled: e.target.checked}));
  time.addEventListener('change', (e) => {
    const match = /^(\d\d):(\d\d)/.exec(e.target.value);
    if (match)
      change('/api/settings', {reminderHour: Number(match[1]), reminderMinute: Number(match[2])});
  });
  atLogin.addEventListener(
      'change', (e) => change('/api/settings', {widgetAtLogin: e.target.checked}));
  $('settings').append(group);
  return (s, widgetAtLogin) => {
    enabled.checked = s.reminderEnabled;
    time.disabled = !s.reminderEnabled;
    if (document.activeElement !== time)
      time.value = `${pad(s.reminderHour)}:${pad(s.reminderMinute)}`;
    atLogin.checked = widgetAtLogin;
  };
}
let showDesktop = null;

export function render(v) {
  const s = v.settings;
  if (!showDesktop) showDesktop = desktopFields();
  for (const id
           of ['level', 'daily-goal', 'auto-speak', 'slow-speech', 'backend-url', 'backend-save',
               'reminder-enabled', 'reminder-time', 'widget-at-login'])
    $(id).disabled = !s;
  if (!s) return;
  showDesktop(s, v.widgetAtLogin);
  // Not while the learner is typing in it.
  if (document.activeElement !== $('backend-url')) $('backend-url').value = s.backendURL;
  fillSelect($('level'), v.choices.levels, s.level, (level) => level);
  fillSelect($('daily-goal'), v.choices.dailyGoals, s.dailyGoal, (goal) => `${goal} từ mới mỗi ngày`);
  $('auto-speak').checked = s.autoSpeak;
  $('slow-speech').checked = s.slowSpeech;
  const themes = $('themes');
  if (themes.childElementCount === 0) {
    for (const theme of v.choices.themes) {
      const label = document.createElement('label');
      label.className = 'theme-choice';
      const input = document.createElement('input');
      input.type = 'radio';
      input.name = 'theme';
      input.value = theme.id;
      input.id = 'theme-' + theme.id;
      input.addEventListener('change', () => change('/api/settings', { theme: theme.id }));
      const body = document.createElement('span');
      text(body, theme.description);
      label.append(input, body);
      themes.append(label);
    }
  }
  for (const input of themes.querySelectorAll('input')) input.checked = input.value === s.theme;
  document.documentElement.dataset.scheme = s.theme;
  const voice = browserVoice();
  $('browser-voice').checked = prefersBrowserVoice();
  text($('speech-note'), voice || !prefersBrowserVoice()
    ? 'Quivo tự đọc tiếng Anh bằng giọng của máy, trừ khi bạn chọn giọng của trình duyệt.'
    : 'Trình duyệt này chưa có giọng đọc tiếng Anh; Quivo đọc bằng giọng của máy.');
}

$('backend-form').addEventListener('submit', async (event) => {
  event.preventDefault();
  const done = await change('/api/settings', { backendURL: $('backend-url').value });
  if (done) $('backend-url').value = done.settings ? done.settings.backendURL : $('backend-url').value;
});
$('level').addEventListener('change', (e) => change('/api/settings', { level: e.target.value }));
$('daily-goal').addEventListener('change', (e) => change('/api/settings', { dailyGoal: Number(e.target.value) }));
$('auto-speak').addEventListener('change', (e) => change('/api/settings', { autoSpeak: e.target.checked }));
$('browser-voice').addEventListener('change', (e) => setPrefersBrowserVoice(e.target.checked));
$('slow-speech').addEventListener('change', (e) => change('/api/settings', { slowSpeech: e.target.checked }));
