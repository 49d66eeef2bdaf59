// Addresses: every screen has its own (/study, /words/ID, ...), and moving
// between them goes through the History API, so back, forward and reload
// keep the screen. main.js decides what each address shows.
let show = () => {};

export function setRouteHandler(handler) {
  show = handler;
}

export function navigate(path, replace) {
  if (path !== location.pathname + location.search) {
    if (replace) history.replaceState(null, '', path); else history.pushState(null, '', path);
  }
  show(location.pathname);
}

window.addEventListener('popstate', () => show(location.pathname));

// Same-origin links move within the app instead of loading the page again.
document.addEventListener('click', (event) => {
  const link = event.target.closest('a[href]');
  if (!link || event.defaultPrevented || event.button !== 0 || event.ctrlKey || event.metaKey ||
      event.shiftKey || event.altKey) return;
  const url = new URL(link.href, location.href);
  if (url.origin !== location.origin) return;
  event.preventDefault();
  navigate(url.pathname + url.search);
});
