// The progress screen (/progress): the library's progress report, asked of
// the server when the screen is shown, drawn as a year heat map (built
// here), and charts drawn with Chart.js (Debian's libjs-chart.js, served by
// the app). Every chart has its numbers in a table for screen readers; the
// page computes nothing but sums and percentages for display.
import { $, getJson, text } from './api.js';
import { drills } from './speaking.js';

const chartScript = '/vendor/chart.min.js';
let chartLoad = null;
const charts = new Map();
let report = null;
let shownScheme = null;

// Chart.js, loaded once, when first needed; null when it cannot be had
// (the tables still hold every number).
function loadChart() {
  if (!chartLoad) {
    chartLoad = new Promise((resolve) => {
      const script = document.createElement('script');
      script.src = chartScript;
      script.onload = () => resolve(window.Chart || null);
      script.onerror = () => resolve(null);
      document.head.append(script);
    });
  }
  return chartLoad;
}

const ratingNames = [['again', 'Chưa nhớ'], ['hard', 'Hơi khó'], ['remembered', 'Đã nhớ']];

export function dayLabel(date) {
  const [y, m, d] = date.split('-');
  return `${d}/${m}/${y}`;
}
export const percent = (rate) => (rate == null ? '–' : `${Math.round(rate * 100)}%`);
export const score = (value) => (value == null ? '–' : String(Math.round(value)));
export const gapLabel = (b) => (b.toDays == null ? `Từ ${b.fromDays} ngày` : `${b.fromDays}–${b.toDays} ngày`);
const modeLabel = (mode) => (drills.find((d) => d.mode === mode) || { label: mode }).label;

function colour(name) {
  return getComputedStyle(document.documentElement).getPropertyValue(name).trim();
}

function fillTable(id, head, rows) {
  const table = $(id);
  const thead = document.createElement('thead');
  const headRow = document.createElement('tr');
  for (const cell of head) {
    const th = document.createElement('th');
    th.scope = 'col';
    text(th, cell);
    headRow.append(th);
  }
  thead.append(headRow);
  const tbody = document.createElement('tbody');
  for (const row of rows) {
    const tr = document.createElement('tr');
    row.forEach((cell, i) => {
      const td = document.createElement(i === 0 ? 'th' : 'td');
      if (i === 0) td.scope = 'row';
      text(td, cell);
      tr.append(td);
    });
    tbody.append(tr);
  }
  const caption = table.querySelector('caption');
  table.replaceChildren(...(caption ? [caption] : []), thead, tbody);
}

function drawStreaks(r) {
  const items = [
    ['streak-review', 'Chuỗi ngày ôn tập', r.streaks.reviewDays],
    ['streak-goal', `Chuỗi ngày đạt mục tiêu (${r.dailyGoal} từ mới)`, r.streaks.goalDays],
  ];
  const list = $('progress-streaks');
  list.replaceChildren(...items.map(([id, label, streak]) => {
    const item = document.createElement('div');
    item.className = 'streak';
    item.id = id;
    const dt = document.createElement('dt');
    text(dt, label);
    const dd = document.createElement('dd');
    const current = document.createElement('strong');
    current.className = 'streak-current';
    text(current, `${streak.current} ngày`);
    const longest = document.createElement('span');
    longest.className = 'streak-longest';
    text(longest, `Dài nhất: ${streak.longest} ngày`);
    dd.append(current, longest);
    item.append(dt, dd);
    return item;
  }));
  const today = r.days[r.days.length - 1];
  const reviews = today.again + today.hard + today.remembered;
  text($('progress-today'), `Hôm nay: ${reviews} lượt ôn, ${today.newWords} từ mới, ` +
    `${today.recordings} lần ghi âm. Đã thuộc ${r.mastered} từ.`);
}

// The year as a grid of days, weeks in columns from Monday; the colour
// steps follow the busiest day of the window.
function drawHeatmap(r) {
  const reviews = r.days.map((d) => d.again + d.hard + d.remembered);
  const most = Math.max(1, ...reviews);
  const first = new Date(r.days[0].date + 'T00:00:00Z').getUTCDay();
  const pad = (first + 6) % 7;
  const cells = [];
  for (let i = 0; i < pad; i += 1) {
    const cell = document.createElement('span');
    cell.className = 'heat pad';
    cells.push(cell);
  }
  r.days.forEach((day, i) => {
    const cell = document.createElement('span');
    const level = reviews[i] === 0 ? 0 : Math.max(1, Math.ceil((4 * reviews[i]) / most));
    cell.className = `heat l${level}`;
    cell.title = `${dayLabel(day.date)}: ${reviews[i]} lượt ôn`;
    cells.push(cell);
  });
  $('heatmap-grid').replaceChildren(...cells);
  const months = new Map();
  r.days.forEach((day, i) => {
    const key = day.date.slice(0, 7);
    const month = months.get(key) || { days: 0, reviews: 0 };
    month.days += reviews[i] > 0 ? 1 : 0;
    month.reviews += reviews[i];
    months.set(key, month);
  });
  fillTable('heatmap-table', ['Tháng', 'Ngày có ôn tập', 'Lượt ôn'],
    [...months].map(([key, m]) => [`${key.slice(5)}/${key.slice(0, 4)}`, m.days, m.reviews]));
}

function tables(r) {
  const recent = r.days.slice(-30);
  fillTable('reviews-table', ['Ngày', ...ratingNames.map(([, name]) => name), 'Từ mới'],
    recent.map((d) => [dayLabel(d.date), d.again, d.hard, d.remembered, d.newWords]));
  fillTable('forecast-table', ['Ngày', 'Số từ đến hạn'],
    r.forecast.map((d, i) => [i === 0 ? `${dayLabel(d.date)} (hôm nay, gồm từ quá hạn)` : dayLabel(d.date), d.due]));
  fillTable('stages-table', ['Bậc', 'Số từ'], r.stages.map((s) => [`Bậc ${s.stage}`, s.words]));
  fillTable('retention-table', ['Khoảng cách giữa hai lần ôn', 'Lượt đến hạn', 'Đã nhớ', 'Tỉ lệ nhớ'],
    [...r.retention.buckets.map((b) => [gapLabel(b), b.due, b.remembered, percent(b.rate)]),
      ['Tất cả', r.retention.due, r.retention.remembered, percent(r.retention.rate)]]);
  text($('retention-summary'), r.retention.due === 0
    ? `Chưa có lượt ôn đến hạn trong ${r.retention.days} ngày qua.`
    : `Nhớ ${percent(r.retention.rate)} trong ${r.retention.due} lượt ôn đến hạn của ${r.retention.days} ngày qua.`);
  const rows = [];
  for (const trend of r.speaking.trends) {
    for (const w of trend.weeks) {
      rows.push([modeLabel(trend.mode), dayLabel(w.weekStart), w.assessed, score(w.accuracy),
        score(w.fluency), score(w.completeness)]);
    }
  }
  fillTable('speaking-table', ['Dạng bài', 'Tuần từ', 'Bài được chấm', 'Chính xác', 'Trôi chảy', 'Đầy đủ'], rows);
  const attempts = r.speaking.weeks.slice(-12).reduce((sum, w) => sum + w.attempts, 0);
  text($('progress-speaking-summary'), `${attempts} lần ghi âm trong 12 tuần qua.`);
}

function axes(stacked) {
  const ticks = { color: colour('--muted') };
  const grid = { color: colour('--line') };
  return {
    x: { stacked, ticks: { ...ticks, maxRotation: 0, autoSkipPadding: 12 }, grid: { display: false } },
    y: { stacked, beginAtZero: true, ticks: { ...ticks, precision: 0 }, grid },
  };
}

function chartConfigs(r) {
  const recent = r.days.slice(-30);
  const short = (date) => dayLabel(date).slice(0, 5);
  const legend = { labels: { color: colour('--ink'), boxWidth: 12 } };
  const base = { animation: false, responsive: true, maintainAspectRatio: false };
  const trendColours = [colour('--accent'), colour('--again'), colour('--hard')];
  const weekLabels = [...new Set(r.speaking.trends.flatMap((t) => t.weeks.map((w) => w.weekStart)))].sort();
  return {
    'reviews-chart': {
      type: 'bar',
      data: {
        labels: recent.map((d) => short(d.date)),
        datasets: ratingNames.map(([key, name]) => ({
          label: name, data: recent.map((d) => d[key]), backgroundColor: colour(`--${key}`),
        })),
      },
      options: { ...base, scales: axes(true), plugins: { legend } },
    },
    'forecast-chart': {
      type: 'bar',
      data: {
        labels: r.forecast.map((d) => short(d.date)),
        datasets: [{ label: 'Từ đến hạn', data: r.forecast.map((d) => d.due), backgroundColor: colour('--accent') }],
      },
      options: { ...base, scales: axes(false), plugins: { legend: { display: false } } },
    },
    'stages-chart': {
      type: 'bar',
      data: {
        labels: r.stages.map((s) => `Bậc ${s.stage}`),
        datasets: [{ label: 'Số từ', data: r.stages.map((s) => s.words), backgroundColor: colour('--accent') }],
      },
      options: { ...base, scales: axes(false), plugins: { legend: { display: false } } },
    },
    'retention-chart': {
      type: 'bar',
      data: {
        labels: r.retention.buckets.map(gapLabel),
        datasets: [{
          label: 'Tỉ lệ nhớ (%)',
          data: r.retention.buckets.map((b) => (b.rate == null ? null : Math.round(b.rate * 100))),
          backgroundColor: colour('--remembered'),
        }],
      },
      options: { ...base, scales: { ...axes(false), y: { ...axes(false).y, max: 100 } }, plugins: { legend: { display: false } } },
    },
    'speaking-chart': {
      type: 'line',
      data: {
        labels: weekLabels.map(short),
        datasets: r.speaking.trends.map((t, i) => ({
          label: `${modeLabel(t.mode)}: chính xác`,
          data: weekLabels.map((week) => {
            const point = t.weeks.find((w) => w.weekStart === week);
            return point && point.accuracy != null ? Math.round(point.accuracy) : null;
          }),
          borderColor: trendColours[i % trendColours.length],
          backgroundColor: trendColours[i % trendColours.length],
          spanGaps: true,
        })),
      },
      options: { ...base, scales: { ...axes(false), y: { ...axes(false).y, max: 100 } }, plugins: { legend } },
    },
  };
}

async function drawCharts() {
  const Chart = await loadChart();
  if (!Chart || !report) return;
  const configs = chartConfigs(report);
  for (const [id, config] of Object.entries(configs)) {
    if (charts.has(id)) charts.get(id).destroy();
    charts.set(id, new Chart($(id), config));
  }
  shownScheme = document.documentElement.dataset.scheme;
  window.quivo.progressCharts = charts.size;
}

export async function show() {
  text($('progress-status'), 'Đang tải…');
  const answer = await getJson('/api/progress');
  if (!answer) {
    text($('progress-status'), 'Chưa xem được tiến độ. Hãy thử lại sau.');
    return;
  }
  report = answer;
  text($('progress-status'), `Cập nhật đến hôm nay, ${dayLabel(report.today)}.`);
  drawStreaks(report);
  drawHeatmap(report);
  tables(report);
  $('progress-body').hidden = false;
  // Today is at the right end of the heat map: show it first.
  const scroller = $('heatmap-grid').parentElement;
  scroller.scrollLeft = scroller.scrollWidth;
  window.quivo.progress = report;
  await drawCharts();
}

// A change of theme redraws the charts in the new colours.
export function render(v) {
  if (!v.settings || !report || $('progress').hidden) return;
  if (v.settings.theme !== shownScheme) drawCharts();
}
