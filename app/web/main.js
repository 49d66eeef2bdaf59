// The learner's app page. Everything it shows comes from the server's view
// (app/View.h, the names read here); every rule (sessions, scheduling, the
// widget's drawing and buttons, search) runs in the library on the server.
// Each screen is its own module; this one routes addresses to screens and
// hands each view to them.
import { $, setViewHandler, showProblem, text } from './api.js';
import * as insights from './insights.js';
import * as library from './library.js';
import * as phrase from './phrase.js';
import * as progress from './progress.js';
import { connectLive } from './live.js';
import { navigate, setRouteHandler } from './router.js';
import * as settings from './settings.js';
import * as songs from './songs.js';
import { stop as stopSpeech } from './speech.js';
import * as speaking from './speaking.js';
import * as study from './study.js';
import * as syncStatus from './sync.js';
import * as welcome from './welcome.js';
import * as widget from './widget.js';
import * as word from './word.js';

window.quivo = { tapTimes: [], views: 0, widgetRenders: 0, screen: null };

// Address → the section that shows it and what to do on arrival. A new
// screen adds a row (and its address in app/Screens.h).
const screens = [
  { match: (p) => p === '/' || p === '/study', section: 'study', focus: study.focusTarget },
  { match: (p) => p === '/widget', section: 'widget' },
  { match: (p) => p === '/welcome', section: 'welcome', show: welcome.show },
  { match: (p) => p === '/progress', section: 'progress', show: progress.show },
  { match: (p) => p === '/library/words' || p === '/library/phrases', section: 'library', show: library.show,
    keepScroll: true },
  { match: (p) => /^\/library\/phrases\/[^/]+$/.test(p), section: 'phrase', name: 'library', show: phrase.show },
  { match: (p) => /^\/words\/[^/]+$/.test(p), section: 'word', show: word.show },
  { match: (p) => p === '/settings', section: 'settings' },
  { match: (p) => p === '/insights', section: 'insights' },
  { match: (p) => p === '/speaking', section: 'speaking', show: speaking.show },
  { match: (p) => p === '/songs', section: 'songs', show: songs.show },
  { match: (p) => /^\/songs\/[^/]+$/.test(p), section: 'song', name: 'songs', show: songs.show },
];

// Where the learner had scrolled each address they left: a list is found
// again as it was (its search and its results stay in the page).
const scrolls = new Map();
let shownPath = null;

function showScreen(path) {
  if (shownPath !== null) scrolls.set(shownPath, window.scrollY);
  shownPath = path;
  const screen = screens.find((s) => s.match(path)) || screens[0];
  const name = screen.name || screen.section;
  for (const section of document.querySelectorAll('.screen')) {
    section.hidden = section.id !== screen.section;
  }
  for (const link of document.querySelectorAll('nav a')) {
    if (link.dataset.screen === name) link.setAttribute('aria-current', 'page');
    else link.removeAttribute('aria-current');
  }
  stopSpeech();
  if (screen.show) screen.show(path);
  window.quivo.screen = name;
  const target = screen.focus ? screen.focus() : $(screen.section);
  target.focus({ preventScroll: true });
  window.scrollTo(0, screen.keepScroll ? scrolls.get(path) || 0 : 0);
}

let lastView = null;
let noticeTimer = 0;

// A change's caveat is said once and goes after a while; it is not a state.
function showNotice(notice) {
  clearTimeout(noticeTimer);
  $('notice').hidden = !notice;
  text($('notice'), notice || '');
  if (notice) noticeTimer = setTimeout(() => { $('notice').hidden = true; }, 10000);
}

function render(v) {
  const json = JSON.stringify(v);
  if (json === lastView) return;  // nothing changed: nothing redrawn
  lastView = json;
  window.quivo.views += 1;
  window.quivo.viewAt = Date.now();
  if (v.stateError) showProblem(v.stateError);
  else if ($('problem').hidden === false && $('retry').hidden) showProblem('');
  showNotice(v.notice);
  document.body.classList.toggle('state-error', !!v.stateError);
  study.render(v);
  widget.render(v.widget);
  settings.render(v);
  insights.render(v);
  songs.render(v);
  word.render(v);
  syncStatus.render(v);
  library.render(v);
  phrase.render(v);
  speaking.render(v);
  welcome.render(v);
  progress.render(v);
}

// The widget's deep links, quivo://practice/..., as the host app opens them.
function deepLink(url) {
  const match = /^quivo:\/\/practice\/(study|insights|speaking|word)(?:\?id=(.*))?$/.exec(url);
  if (!match) return null;
  if (match[1] === 'word') return match[2] ? '/words/' + match[2] : null;
  return '/' + match[1];
}
window.quivo.openDeepLink = (url) => {
  const path = deepLink(url);
  if (path) navigate(path);
  return path;
};

// The sticky header's height, for what sticks below it (the song's player).
new ResizeObserver(([entry]) => document.documentElement.style.setProperty(
  '--bar-height', `${Math.ceil(entry.target.getBoundingClientRect().height)}px`,
)).observe(document.querySelector('.bar'));

setViewHandler(render);
setRouteHandler(showScreen);
showScreen(location.pathname);
connectLive(render);
