// The widget screen (/widget): the home-screen widget as the stand-in host
// shows it, small and medium in both schemes, with its buttons and deep
// links laid over the pictures. Nothing is redrawn when nothing changed.
import { $, change, text } from './api.js';

let pendingTap = null;  // {started, names, before}: a tap waiting for its new picture
let shownMeta = null;

function pictureFigure(picture) {
  let figure = document.querySelector(`figure[data-name="${picture.name}"]`);
  if (!figure) {
    figure = document.createElement('figure');
    figure.dataset.name = picture.name;
    figure.className = 'widget-figure ' + picture.name;
    const frame = document.createElement('div');
    frame.className = 'widget-frame';
    const image = document.createElement('img');
    image.width = picture.width;
    image.height = picture.height;
    image.addEventListener('load', () => pictureLoaded(picture.name, image));
    const layer = document.createElement('div');
    layer.className = 'widget-controls';
    frame.append(image, layer);
    const caption = document.createElement('figcaption');
    const [family, scheme] = picture.name.split('-');
    text(caption, `${family === 'small' ? 'Nhỏ' : 'Vừa'} · ${scheme === 'dark' ? 'Tối' : 'Sáng'}`);
    figure.append(frame, caption);
    $('widgets').append(figure);
  }
  return figure;
}

function pictureLoaded(name, image) {
  if (!pendingTap || !pendingTap.names.has(name)) return;
  if (image.getAttribute('src') === pendingTap.before.get(name)) return;
  pendingTap.names.delete(name);
  if (pendingTap.names.size === 0) {
    window.quivo.tapTimes.push(performance.now() - pendingTap.started);
    pendingTap = null;
  }
}

export function render(widget) {
  const meta = `Mục hiện tại từ ${widget.entryTime} · tải lại sau ${widget.reloadTime}`;
  if (meta !== shownMeta) {
    shownMeta = meta;
    text($('widget-meta'), meta);
    $('widget-meta').dataset.entryDate = widget.entryDate;
    $('widget-meta').dataset.reloadAfter = widget.reloadAfter;
    window.quivo.widgetRenders += 1;
  }
  for (const picture of widget.pictures) {
    const figure = pictureFigure(picture);
    const image = figure.querySelector('img');
    if (image.getAttribute('src') !== picture.src) {
      image.setAttribute('src', picture.src);
      window.quivo.widgetRenders += 1;
    }
    image.alt = `Widget ${picture.name}`;
    const layer = figure.querySelector('.widget-controls');
    // Rebuilt only when they change, so that keyboard focus stays put.
    const key = JSON.stringify([picture.route, picture.controls]);
    if (layer.dataset.key === key) continue;
    layer.dataset.key = key;
    layer.replaceChildren();
    const whole = document.createElement('a');
    whole.className = 'widget-area whole';
    whole.href = picture.route ? picture.route.path : '/study';
    whole.setAttribute('aria-label', `Mở ứng dụng từ widget ${picture.name}`);
    layer.append(whole);
    for (const control of picture.controls) {
      const element = document.createElement(control.kind === 'button' ? 'button' : 'a');
      element.className = 'widget-area ' + control.kind;
      element.setAttribute('aria-label', control.label || control.kind);
      element.title = control.label || '';
      element.style.left = (100 * control.x / picture.width) + '%';
      element.style.top = (100 * control.y / picture.height) + '%';
      element.style.width = (100 * control.width / picture.width) + '%';
      element.style.height = (100 * control.height / picture.height) + '%';
      if (control.kind === 'button') {
        element.type = 'button';
        element.disabled = control.disabled;
        if (control.intent) element.dataset.action = control.intent.action;
        element.addEventListener('click', () => tap(control.intent));
      } else {
        element.href = control.route ? control.route.path : '/study';
      }
      layer.append(element);
    }
  }
}

async function tap(intent) {
  if (!intent) return;
  const before = new Map();
  document.querySelectorAll('figure[data-name] img').forEach((image) => {
    before.set(image.closest('figure').dataset.name, image.getAttribute('src'));
  });
  pendingTap = { started: performance.now(), names: new Set(before.keys()), before };
  const answer = await change('/api/widget/tap', intent);
  // A tap that changes nothing draws nothing new.
  if (pendingTap) {
    if (answer) {
      for (const picture of answer.widget.pictures) {
        if (before.get(picture.name) === picture.src) pendingTap.names.delete(picture.name);
      }
    }
    if (!answer || pendingTap.names.size === 0) pendingTap = null;
  }
}
