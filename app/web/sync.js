// The catalogs' sync as the library and songs pages show it: when each was
// last synced, a note when the last refresh failed and the cached copy is
// in use, and "Cập nhật", which asks the learner's backend again.
import { $, change, text } from './api.js';

const kinds = [['library', 'phrases'], ['songs', 'songs']];

export function render(v) {
  const sync = v.catalogs;
  if (!sync) return;
  for (const [place, kind] of kinds) {
    const status = sync[kind];
    let line = status.status;
    if (sync.offline) line += ' Đang chạy ngoại tuyến.';
    else if (sync.refreshing) line += ' Đang cập nhật…';
    text($(`${place}-sync-status`), line);
    $(`${place}-sync-problem`).hidden = !status.problem;
    text($(`${place}-sync-problem`), status.problem || '');
    const button = $(`${place}-sync-refresh`);
    button.disabled = sync.refreshing;
    button.setAttribute('aria-busy', String(sync.refreshing));
  }
}

for (const [place] of kinds) {
  $(`${place}-sync-refresh`).addEventListener('click', () => change('/api/catalogs/refresh', {}));
}
