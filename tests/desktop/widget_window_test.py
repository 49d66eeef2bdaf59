#!/usr/bin/python3
"""The widget window on a virtual X screen with a private session bus.

Usage: widget_window_test.py QUIVO SOURCE_DIR OUT_DIR

Drives `quivo widget window` with xdotool and looks at it with ImageMagick:
the placeholder then the card, compared with the render module's PNG of the
same entry; a click on "Hiện nghĩa" shown within 1 s; a review published by
another process shown within 1 s; a stale tap that changes nothing; a tap
elsewhere handed to the desktop's quivo:// handler (a stub here); the daily
reminder seen by a stand-in notification service (exactly one at the
minute, none when the day's goal is met, its action opening the study
link); and the autostart entry written and removed by the app's setting.
Time is driven by the window's own clock option (--at: the clock starts
there and runs on), not by faketime. Prints what it measured as one JSON
line; asserts only what the learner must see.
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
from pathlib import Path

QUIVO, SOURCE, OUT = sys.argv[1], Path(sys.argv[2]), Path(sys.argv[3])
CONTENT = str(SOURCE / 'data' / 'content-bundle.json')
ZONE = 'Asia/Ho_Chi_Minh'
SCALE = 3  # device pixels per point, as the render module's PNG
WORK = Path(tempfile.mkdtemp(prefix='quivo-window-test-'))
CONTAINER = WORK / 'container'
STATE = WORK / 'data' / 'quivo' / 'learner-state.json'
OPENED = WORK / 'opened.txt'
NOTIFIED = WORK / 'notifications.jsonl'
ENV = dict(os.environ, HOME=str(WORK), XDG_DATA_HOME=str(WORK / 'data'),
           XDG_CONFIG_HOME=str(WORK / 'config'), XDG_CACHE_HOME=str(WORK / 'cache'),
           XDG_DATA_DIRS='/usr/share', GSK_RENDERER='cairo', GDK_BACKEND='x11',
           GDK_SCALE=str(SCALE), GTK_A11Y='none', NO_AT_BRIDGE='1', QUIVO_WINDOW_TRACE='1',
           ASAN_OPTIONS='detect_leaks=0', LANG='C.UTF-8')
MEASURED = {}


def quivo(*arguments, check=True):
    done = subprocess.run([QUIVO, *arguments], env=ENV, capture_output=True, text=True)
    if check and done.returncode != 0:
        raise AssertionError(f'quivo {" ".join(arguments)}: {done.returncode}\n{done.stderr}')
    return json.loads(done.stdout) if done.stdout.startswith(('{', '[')) else done.stdout


def at(clock):
    return f'2026-12-15T{clock}+07:00'


def install_link_handler():
    """A stub for the app the desktop would open for quivo:// links."""
    stub = WORK / 'open-link'
    stub.write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> {OPENED}\n')
    stub.chmod(0o755)
    applications = WORK / 'data' / 'applications'
    applications.mkdir(parents=True, exist_ok=True)
    (applications / 'quivo-link-stub.desktop').write_text(
        '[Desktop Entry]\nType=Application\nName=Link stub\n'
        f'Exec={stub} %u\nMimeType=x-scheme-handler/quivo;\nNoDisplay=true\n')
    (WORK / 'config').mkdir(parents=True, exist_ok=True)
    (WORK / 'config' / 'mimeapps.list').write_text(
        '[Default Applications]\nx-scheme-handler/quivo=quivo-link-stub.desktop\n')


def opened():
    return OPENED.read_text().split() if OPENED.exists() else []


def wait_until(what, test, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = test()
        if value:
            return value
        time.sleep(0.02)
    raise AssertionError(f'timed out waiting for {what}')


def notifications():
    if not NOTIFIED.exists():
        return []
    return [json.loads(line) for line in NOTIFIED.read_text().splitlines() if line]


def edit_settings(state, **changes):
    """Changes the learner's settings as another program would: a whole new file."""
    document = json.loads(Path(state).read_text())
    document['settings'].update(changes)
    temporary = Path(str(state) + '.edit')
    temporary.write_text(json.dumps(document, ensure_ascii=False))
    os.replace(temporary, state)


def session_word(state):
    shown = quivo('study', 'show', '--state', str(state))
    session = shown['session']
    return session['id'], session['wordIDs'][session['cursor']]


def review_and_publish(clock):
    session, word = session_word(STATE)
    quivo('study', 'review', '--state', str(STATE), '--word', word, '--rating', 'remembered',
          '--session', session, '--at', at(clock), '--time-zone', ZONE)
    quivo('snapshot', 'build', '--state', str(STATE), '--content', CONTENT, '--at', at(clock),
          '--publish', '--container', str(CONTAINER))


class Window:
    def __init__(self, family='medium', scheme='light', clock='19:59:50', state=STATE, scale=SCALE):
        self.log = WORK / f'window-{time.monotonic_ns()}.log'
        self.family, self.scheme = family, scheme
        env = dict(ENV, GDK_SCALE=str(scale))
        self.scale = scale
        self.started = time.monotonic()
        with open(self.log, 'w') as errors:
            self.process = subprocess.Popen(
                [QUIVO, 'widget', 'window', '--family', family, '--scheme', scheme,
                 '--container', str(CONTAINER), '--state', str(state), '--time-zone', ZONE,
                 '--at', at(clock)], env=env, stderr=errors)
        self.seen = 0
        self.id = None
        self.box = None  # where the widget lies in the window, in pixels

    def events(self):
        lines = self.log.read_text(errors='replace').splitlines()
        return [json.loads(line) for line in lines if line.startswith('{"event"')]

    def next_event(self, kind, timeout=20, matching=lambda event: True):
        """The first event of `kind` after those already taken."""
        def find():
            if self.process.poll() is not None:
                raise AssertionError(f'the window exited ({self.process.returncode}):\n'
                                     + self.log.read_text(errors='replace'))
            events = self.events()
            for index in range(self.seen, len(events)):
                if events[index]['event'] == kind and matching(events[index]):
                    self.seen = index + 1
                    return events[index]
            return None
        return wait_until(f'{kind} in the window', find, timeout)

    def last(self, kind):
        found = [event for event in self.events() if event['event'] == kind]
        return found[-1] if found else None

    def window_id(self):
        if self.id is None:
            found = subprocess.run(['xdotool', 'search', '--sync', '--onlyvisible', '--pid',
                                    str(self.process.pid)], env=ENV, capture_output=True,
                                   text=True, timeout=20, check=True)
            self.id = found.stdout.split()[-1]
        return self.id

    def shot(self, path):
        subprocess.run(['import', '-window', self.window_id(), str(path)], env=ENV, check=True)
        return path

    def widget_box(self, shot):
        """The widget's rectangle in a shot of the window: where its background is."""
        background = 'rgb(245,250,242)' if self.scheme == 'light' else 'rgb(28,38,43)'
        box = subprocess.run(['convert', str(shot), '-fuzz', '0.5%', '-fill', 'black', '+opaque',
                              background, '-format', '%@', 'info:'],
                             capture_output=True, text=True, check=True).stdout
        width, height, x, y = map(int, re.fullmatch(r'(\d+)x(\d+)\+(\d+)\+(\d+)', box).groups())
        return x, y, width, height

    def click(self, name):
        """Clicks the named button or link; the instant of the click."""
        controls = json.loads(self.last('controls')['detail'])
        control = next(c for c in controls if c['name'] == name)
        return self.click_at(control['x'] + control['width'] / 2,
                             control['y'] + control['height'] / 2)

    def click_at(self, x, y):
        """Clicks at a point of the widget, in points; the instant of the click."""
        if self.box is None:
            self.box = self.widget_box(self.shot(WORK / 'where.png'))
        left, top, _, _ = self.box
        clicked = time.monotonic()
        subprocess.run(['xdotool', 'mousemove', '--window', self.window_id(),
                        str(round(left + x * self.scale)), str(round(top + y * self.scale)),
                        'click', '1'], env=ENV, check=True)
        return clicked

    def close(self):
        self.process.send_signal(signal.SIGTERM)
        code = self.process.wait(timeout=20)
        assert code == 0, f'exit {code}\n' + self.log.read_text(errors='replace')


def difference(window, name, clock):
    """How far the window's picture is from the render module's PNG of the
    same entry (0: the same pixels, 1: all different)."""
    shot = window.shot(OUT / f'{name}-window.png')
    x, y, width, height = window.widget_box(shot)
    reference = OUT / f'{name}-render.png'
    quivo('widget', 'timeline', '--container', str(CONTAINER), '--at', at(clock), '--time-zone',
          ZONE, '--family', window.family, '--scheme', window.scheme, '--format', 'png',
          '--output', str(reference))
    # The corners outside the rounded widget show the window behind it.
    corner = subprocess.run(['convert', str(shot), '-format', f'%[pixel:p{{{x},{y}}}]', 'info:'],
                            capture_output=True, text=True, check=True).stdout
    cropped = OUT / f'{name}-widget.png'
    subprocess.run(['convert', str(shot), '-crop', f'{width}x{height}+{x}+{y}', '+repage',
                    str(cropped)], check=True)
    flat = OUT / f'{name}-render-flat.png'
    subprocess.run(['convert', str(reference), '-background', corner, '-flatten', str(flat)],
                   check=True)
    size = subprocess.run(['identify', '-format', '%wx%h', str(flat)], capture_output=True,
                          text=True, check=True).stdout
    assert size == f'{width}x{height}', f'{name}: the window shows {width}x{height}, the PNG is {size}'
    compared = subprocess.run(['compare', '-metric', 'RMSE', str(cropped), str(flat), 'null:'],
                              capture_output=True, text=True)
    return float(re.search(r'\(([0-9.e-]+)\)', compared.stderr).group(1))


def check_pictures_and_taps():
    window = Window()
    placeholder = window.next_event('painted-placeholder')
    assert 'Một phút ôn từ' in placeholder['detail'], placeholder
    card = window.next_event('painted')
    MEASURED['startToEntryPaintedMs'] = round(card['ms'], 1)
    assert 'Hiện nghĩa' in card['detail'], card
    # Let the frame reach the screen before looking.
    time.sleep(0.3)
    MEASURED['hiddenDifference'] = difference(window, 'hidden', '19:59:55')
    assert MEASURED['hiddenDifference'] < 0.04, MEASURED

    interaction = CONTAINER / 'widget-interaction.json'
    clicked = window.click('Hiện nghĩa')
    revealed = window.next_event('painted', matching=lambda e: 'Ẩn nghĩa' in e['detail'])
    waited = time.monotonic() - clicked
    MEASURED['clickToPictureMs'] = round(waited * 1000, 1)
    tap = window.last('tap-to-paint')
    MEASURED['tapToPaintInWindowMs'] = round(float(tap['detail']), 1) if tap else None
    assert waited < 1.0, f'the meaning came after {waited:.2f} s'
    stored = json.loads(interaction.read_text())
    assert stored['revealed'] is True, stored
    time.sleep(0.3)
    MEASURED['revealedDifference'] = difference(window, 'revealed', '19:59:58')
    assert MEASURED['revealedDifference'] < 0.04, MEASURED

    # A review in another process, published: the window follows within 1 s.
    before = revealed['detail']
    review_and_publish('19:59:59')
    published = time.monotonic()
    changed = window.next_event('painted', matching=lambda e: e['detail'] != before)
    MEASURED['publishToPictureMs'] = round((time.monotonic() - published) * 1000, 1)
    assert time.monotonic() - published < 1.0, MEASURED

    # A stale tap: the snapshot is replaced between the picture and the click.
    # The window is held still meanwhile, so the click meets the old picture.
    kept = interaction.read_bytes()
    drawn = window.last('controls')
    os.kill(window.process.pid, signal.SIGSTOP)
    try:
        review_and_publish('20:00:01')
        window.click_at(*center(drawn, 'Hiện nghĩa'))
    finally:
        os.kill(window.process.pid, signal.SIGCONT)
    tapped = window.next_event('tapped')
    assert 'action=reveal' in tapped['detail'], tapped
    window.next_event('painted')
    time.sleep(0.5)
    assert interaction.read_bytes() == kept, 'a stale tap changed the interaction'
    assert 'Hiện nghĩa' in window.last('painted')['detail'], window.last('painted')

    # A tap outside the buttons opens the card's page through the desktop.
    window.click_at(100, 50)
    link = wait_until('the desktop to open a link', opened, 5)
    assert re.fullmatch(r'quivo://practice/word\?id=.+', link[-1]), link
    window.close()


def center(controls_event, name):
    control = next(c for c in json.loads(controls_event['detail']) if c['name'] == name)
    return control['x'] + control['width'] / 2, control['y'] + control['height'] / 2


def check_without_link_handler():
    hidden = WORK / 'config' / 'mimeapps.list'
    aside = WORK / 'mimeapps.list.aside'
    stub = WORK / 'data' / 'applications' / 'quivo-link-stub.desktop'
    stub_aside = WORK / 'stub.aside'
    os.replace(hidden, aside)
    os.replace(stub, stub_aside)
    try:
        window = Window(family='small')
        window.next_event('painted')
        window.click_at(85, 40)
        note = window.next_event('note')
        assert note['detail'] == 'Chưa mở được ứng dụng Quivo cho liên kết này.', note
        time.sleep(0.3)
        window.shot(OUT / 'no-link-handler.png')
        window.close()
    finally:
        os.replace(aside, hidden)
        os.replace(stub_aside, stub)


def check_reminder():
    # Reminders on at 20:30; changed to 20:00 while the window runs.
    edit_settings(STATE, reminderEnabled=True, reminderHour=20, reminderMinute=30)
    window = Window(clock='19:59:45')
    window.next_event('painted')
    count = len(opened())
    edit_settings(STATE, reminderHour=20, reminderMinute=0)
    sent = wait_until('the reminder', notifications, 30)
    # Not before the minute: the window's clock started 15 s before it.
    assert time.monotonic() - window.started > 14, time.monotonic() - window.started
    time.sleep(2)
    assert len(notifications()) == 1, notifications()
    note = sent[0]
    assert note['summary'] == 'Đến giờ ôn từ rồi', note
    assert re.fullmatch(r'Bạn có \d+ từ đến hạn ôn( và còn \d+ từ mới để đạt mục tiêu hôm nay)?\.',
                        note['body']), note
    assert note['actions'] == ['study', 'Học ngay'], note
    bus = subprocess.run(['dbus-send', '--session', '--print-reply',
                          '--dest=org.freedesktop.Notifications', '/org/freedesktop/Notifications',
                          'org.quivo.test.Notifications.Invoke', f'uint32:{note["id"]}',
                          'string:study'], env=ENV, capture_output=True, text=True)
    assert bus.returncode == 0, bus.stderr
    wait_until('the study link', lambda: len(opened()) > count, 5)
    assert opened()[-1] == 'quivo://practice/study', opened()
    window.close()

    # A learner who met the day's goal hears nothing.
    met = WORK / 'met' / 'learner-state.json'
    quivo('study', 'start', '--state', str(met), '--content', CONTENT, '--at', at('19:00:00'),
          '--time-zone', ZONE)
    for minute in range(5):
        session, word = session_word(met)
        quivo('study', 'review', '--state', str(met), '--word', word, '--rating', 'remembered',
              '--session', session, '--at', at(f'19:0{minute + 1}:00'),
              '--time-zone', ZONE)
    edit_settings(met, reminderEnabled=True, reminderHour=20, reminderMinute=0)
    before = len(notifications())
    window = Window(clock='19:59:58', state=met)
    window.next_event('painted')
    wait_until('the minute to pass', lambda: time.monotonic() - window.started > 6, 10)
    assert len(notifications()) == before, notifications()[before:]
    window.close()


def check_settings_in_the_app():
    served = subprocess.Popen(
        [QUIVO, 'serve', '--state', str(STATE), '--container', str(CONTAINER), '--port', '0',
         '--content', CONTENT, '--phrases', str(SOURCE / 'data' / 'phrases.json'),
         '--songs', str(SOURCE / 'data' / 'songs.json'), '--offline', '--time-zone', ZONE],
        env=ENV, stdout=subprocess.PIPE, text=True)
    try:
        url = json.loads(served.stdout.readline())['url']
        match = re.fullmatch(r'(http://(127\.0\.0\.1:(\d+)))/\?key=([0-9a-f]{64})', url)
        base, host, port, key = match.groups()
        cookie = f'quivo-key-{port}={key}'
        with urllib.request.urlopen(urllib.request.Request(
                base + '/settings', headers={'Cookie': cookie}), timeout=30) as answer:
            token = re.search(r'name="quivo-token" content="([0-9a-f]+)"',
                              answer.read().decode()).group(1)

        def post(body):
            request = urllib.request.Request(
                base + '/api/settings', data=json.dumps(body).encode(), method='POST',
                headers={'Cookie': cookie, 'X-Quivo-Token': token,
                         'Content-Type': 'application/json', 'Origin': 'http://' + host})
            try:
                with urllib.request.urlopen(request, timeout=60) as answer:
                    return answer.status, json.loads(answer.read())
            except urllib.error.HTTPError as error:
                return error.code, json.loads(error.read())

        entry = WORK / 'config' / 'autostart' / 'quivo-widget.desktop'
        status, view = post({'widgetAtLogin': True})
        assert status == 200 and view['widgetAtLogin'] is True, (status, view)
        assert entry.exists(), 'no autostart entry'
        valid = subprocess.run(['desktop-file-validate', str(entry)], capture_output=True,
                               text=True)
        assert valid.returncode == 0, valid.stdout + valid.stderr
        assert ' widget window --container ' in entry.read_text(), entry.read_text()
        status, view = post({'widgetAtLogin': False})
        assert status == 200 and view['widgetAtLogin'] is False and not entry.exists()

        status, view = post({'reminderEnabled': True, 'reminderHour': 7, 'reminderMinute': 5})
        assert status == 200, view
        settings = json.loads(STATE.read_text())['settings']
        assert (settings['reminderEnabled'], settings['reminderHour'],
                settings['reminderMinute']) == (True, 7, 5), settings
        for bad in ({'reminderHour': 24}, {'reminderMinute': -1}):
            status, answer = post(bad)
            assert status == 400, (bad, status, answer)
        assert json.loads(STATE.read_text())['settings'] == settings
    finally:
        served.send_signal(signal.SIGTERM)
        assert served.wait(timeout=20) == 0


def shoot_for_the_docs():
    """The window as a learner sees it, at two device pixels per point."""
    for family in ('small', 'medium'):
        for scheme in ('light', 'dark'):
            window = Window(family=family, scheme=scheme, clock='19:59:50', scale=2)
            window.next_event('painted')
            time.sleep(0.4)
            window.shot(OUT / f'widget-window-{family}-{scheme}.png')
            window.close()


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    install_link_handler()
    service = subprocess.Popen(['/usr/bin/python3', str(Path(__file__).parent /
                                                        'notification_service.py'), str(NOTIFIED)],
                               env=ENV, stdout=subprocess.PIPE, text=True)
    try:
        assert service.stdout.readline().strip() == 'ready'
        quivo('study', 'start', '--state', str(STATE), '--content', CONTENT, '--at', at('19:00:00'),
              '--time-zone', ZONE)
        review_and_publish('19:10:00')
        check_pictures_and_taps()
        check_without_link_handler()
        check_reminder()
        check_settings_in_the_app()
        shoot_for_the_docs()
    finally:
        service.send_signal(signal.SIGTERM)
        service.wait(timeout=10)
    print(json.dumps({'measured': MEASURED}, ensure_ascii=False))
    shutil.rmtree(WORK, ignore_errors=True)


if __name__ == '__main__':
    main()
