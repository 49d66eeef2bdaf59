// The first-run flow (/welcome): level, daily goal, reminder and theme,
// shown instead of the study screen until the learner finishes or skips it
// (settings.onboardingDone); the settings screen links back to it. Its
// choices are the server's (view.choices) and go back as one settings change.
import { $, change, text } from './api.js';
import { navigate } from './router.js';

let latest = null;  // the last view, to fill the choices from when shown

function radios(container, name, values, label, current) {
  container.replaceChildren(...values.map((value) => {
    const choice = document.createElement('label');
    choice.className = 'choice';
    const input = document.createElement('input');
    input.type = 'radio';
    input.name = name;
    input.value = String(value);
    input.checked = String(value) === String(current);
    const body = document.createElement('span');
    text(body, label(value));
    choice.append(input, body);
    return choice;
  }));
}

function chosen(name) {
  const input = document.querySelector(`input[name="${name}"]:checked`);
  return input ? input.value : null;
}

const twoDigits = (n) => String(n).padStart(2, '0');

function fill(v) {
  const s = v.settings;
  radios($('welcome-levels'), 'welcome-level', v.choices.levels, (level) => level, s.level);
  radios($('welcome-goals'), 'welcome-goal', v.choices.dailyGoals, (goal) => `${goal} từ`, s.dailyGoal);
  radios($('welcome-themes'), 'welcome-theme', v.choices.themes.map((t) => t.id),
    (id) => v.choices.themes.find((t) => t.id === id).description, s.theme);
  $('welcome-reminder').checked = s.reminderEnabled;
  $('welcome-reminder-time').value = `${twoDigits(s.reminderHour)}:${twoDigits(s.reminderMinute)}`;
  $('welcome-reminder-time').disabled = !s.reminderEnabled;
}

export function render(v) {
  if (!v.settings) return;
  const first = latest === null;
  latest = v;
  // Until the flow is done, the study screen gives way to it.
  const path = location.pathname;
  if (!v.settings.onboardingDone && (path === '/' || path === '/study')) {
    navigate('/welcome', true);
  } else if (first && path === '/welcome') {
    fill(v);
  }
}

// The choices start from what is stored each time the flow is shown.
export function show() {
  if (latest) fill(latest);
}

async function finish(settings) {
  const answer = await change('/api/settings', { ...settings, onboardingDone: true });
  if (answer) navigate('/study');
}

$('welcome-reminder').addEventListener('change', (e) => {
  $('welcome-reminder-time').disabled = !e.target.checked;
});

$('welcome-form').addEventListener('submit', (event) => {
  event.preventDefault();
  const [hour, minute] = ($('welcome-reminder-time').value || '20:00').split(':').map(Number);
  finish({
    level: chosen('welcome-level'),
    dailyGoal: Number(chosen('welcome-goal')),
    theme: chosen('welcome-theme'),
    reminderEnabled: $('welcome-reminder').checked,
    reminderHour: hour,
    reminderMinute: minute,
  });
});

$('welcome-skip').addEventListener('click', () => finish({}));
