#!/usr/bin/env python3
"""quivo serve's promises that the page alone never puts to the test, driven
through its HTTP API and raw sockets as a page (or another program on the
machine) would:

  the live channel's upgrade keeps every request rule, and its bounds (48
  channels per client, 256 in all) answer 503 and free a place when a page
  closes; the blanks' check folds case, apostrophes and diacritics; a late
  countdown tick of an abandoned run never moves a new run; an attempt is
  compared only with an earlier attempt of its own exercise; the learner's
  own song audio wins over the one in --media.

    serve_promises_test.py QUIVO
"""

import base64
import io
import json
import os
import pathlib
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unicodedata
import urllib.error
import urllib.request
import wave

QUIVO = os.path.abspath(sys.argv[1])
SOURCE = pathlib.Path(__file__).resolve().parents[2]
ENV = dict(os.environ, ASAN_OPTIONS='detect_leaks=0')
SONGS = SOURCE / 'data' / 'songs.json'
SONG = 'morning-river'
CHANNELS = 48


def quivo(*arguments):
    done = subprocess.run([QUIVO, *arguments], capture_output=True, text=True, env=ENV)
    assert done.returncode == 0, (arguments, done.stderr)
    return json.loads(done.stdout)


class App:
    """A `quivo serve --offline` on the sample course, stopped by SIGTERM."""

    def __init__(self, work, *options):
        self.work = pathlib.Path(work)
        self.work.mkdir(parents=True, exist_ok=True)
        self.state = self.work / 'learner-state.json'
        self.process = subprocess.Popen(
            [QUIVO, 'serve', '--offline', '--state', str(self.state),
             '--container', str(self.work / 'container'), '--port', '0',
             '--content', str(SOURCE / 'data' / 'content-bundle.json'),
             '--phrases', str(SOURCE / 'data' / 'phrases.json'), '--songs', str(SONGS),
             '--time-zone', 'Asia/Ho_Chi_Minh', *options],
            env=ENV, stdout=subprocess.PIPE, text=True)
        url = json.loads(self.process.stdout.readline())['url']
        match = re.fullmatch(r'(http://(127\.0\.0\.1:(\d+)))/\?key=([0-9a-f]{64})', url)
        self.base, self.host = match.group(1), match.group(2)
        self.port, key = int(match.group(3)), match.group(4)
        self.cookie = f'quivo-key-{self.port}={key}'
        page = self.get('/speaking', raw=True)
        self.token = re.search(r'name="quivo-token" content="([0-9a-f]+)"', page).group(1)

    def get(self, path, raw=False):
        request = urllib.request.Request(self.base + path, headers={'Cookie': self.cookie})
        with urllib.request.urlopen(request, timeout=30) as answer:
            body = answer.read()
        return body if raw == 'bytes' else body.decode() if raw else json.loads(body)

    def post(self, path, body, content_type='application/json'):
        """(status, answer as JSON)."""
        data = body if isinstance(body, bytes) else json.dumps(body).encode()
        request = urllib.request.Request(
            self.base + path, data=data, method='POST',
            headers={'Cookie': self.cookie, 'X-Quivo-Token': self.token,
                     'Content-Type': content_type, 'Origin': 'http://' + self.host})
        try:
            with urllib.request.urlopen(request, timeout=60) as answer:
                return answer.status, json.loads(answer.read())
        except urllib.error.HTTPError as error:
            return error.code, json.loads(error.read())

    def upgrade(self, cookie=True, host=None, source='127.0.0.1'):
        """Asks for the live channel on a socket of its own from `source`:
        (status, socket); the socket stays open (the channel) until closed."""
        connection = socket.create_connection(('127.0.0.1', self.port), timeout=30,
                                               source_address=(source, 0))
        headers = [f'GET /api/live HTTP/1.1', f'Host: {host or self.host}',
                   'Upgrade: websocket', 'Connection: Upgrade',
                   'Sec-WebSocket-Key: ' + base64.b64encode(os.urandom(16)).decode(),
                   'Sec-WebSocket-Version: 13', f'Origin: http://{self.host}']
        if cookie:
            headers.append('Cookie: ' + (self.cookie if cookie is True else cookie))
        connection.sendall(('\r\n'.join(headers) + '\r\n\r\n').encode())
        head = b''
        while b'\r\n\r\n' not in head:
            chunk = connection.recv(4096)
            if not chunk:
                break
            head += chunk
        status = int(head[9:12]) if head.startswith(b'HTTP/1.1 ') else 0
        return status, connection

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        assert self.process.wait(timeout=10) == 0


def live_channel_rules(app):
    # The upgrade is a request like any other: no key, no channel.
    wrong_key = app.cookie.split('=')[0] + '=' + '0' * 64
    for what, arguments, status in (
            ('no cookie', {'cookie': False}, 401),
            ('a wrong key', {'cookie': wrong_key}, 401),
            ('another Host', {'host': 'evil.example:%d' % app.port}, 403),
            ('the key', {}, 101)):
        got, connection = app.upgrade(**arguments)
        connection.close()
        assert got == status, (what, got)
    print('live channel: the request rules')


def live_channel_bounds(app):
    # 48 channels for the whole server, then 503 for anyone until one of
    # them closes: another source address gets no share of its own.
    open_channels = []
    try:
        for i in range(CHANNELS):
            status, connection = app.upgrade()
            open_channels.append(connection)
            assert status == 101, (i, status)
        for source in ('127.0.0.1', '127.0.0.2'):
            status, refused = app.upgrade(source=source)
            refused.close()
            assert status == 503, (source, status)
        # A page that closes frees its place, as soon as the server sees it.
        open_channels.pop(0).close()
        deadline = time.monotonic() + 10
        while True:
            status, connection = app.upgrade()
            if status == 101:
                open_channels.append(connection)
                break
            connection.close()
            assert status == 503 and time.monotonic() < deadline, status
            time.sleep(0.05)
    finally:
        for connection in open_channels:
            connection.close()
    print('live channel: 48 in all')


def with_diacritics(word):
    """The word as a learner on a Vietnamese keyboard may type it: capitals,
    a mark on each vowel, a typographic apostrophe, spaces around."""
    marks = {'a': 'á', 'e': 'ề', 'i': 'ì', 'o': 'ỗ', 'u': 'ụ', 'y': 'ý'}
    typed = ''.join(marks.get(c, c) for c in word.lower()).replace("'", '’')
    return ' ' + typed[:1].upper() + typed[1:] + ' '


def blanks_check(app):
    song = next(s for s in json.loads(SONGS.read_text())['songs'] if s['id'] == SONG)
    # At 100 % every word is a blank, in reading order.
    words = [m.group() for cue in song['lyrics']
             for m in re.finditer(r"[^\W_]+(?:['’][^\W_]+)*", cue['textEn'])]
    typed = [with_diacritics(word) for word in words]
    assert all(t.strip() != w for t, w in zip(typed, words))
    assert sum(unicodedata.normalize('NFD', t) != t for t in typed) > len(typed) // 2, typed

    def check(answers):
        status, answer = app.post('/api/song/check', {'songId': SONG, 'percent': 100, 'seed': 7,
                                                      'answers': answers})
        assert status == 200, answer
        assert answer['total'] == len(words), (answer['total'], len(words))
        return answer

    answer = check(typed)
    assert answer['right'] == len(words), [
        (t, r['answer']) for t, r in zip(typed, answer['results']) if not r['right']]
    assert [r['answer'] for r in answer['results']] == words
    # Folding is not a free pass: another word, or a letter more, is wrong.
    typed[0], typed[-1] = 'xyz', typed[-1] + 's'
    answer = check(typed)
    assert answer['right'] == len(words) - 2, answer['right']
    assert not answer['results'][0]['right'] and not answer['results'][-1]['right']
    print('blanks:', len(words), 'answers typed with diacritics, all right')


def shadowing(app):
    def op(page, name, token=None):
        status, view = app.post('/api/speaking/shadowing', {'page': page, 'op': name,
                                                            'token': token})
        assert status == 200, view
        return view

    # A run abandoned in each busy phase, a new run counting down, and the
    # abandoned run's timer firing late: the new countdown does not move.
    # The page's ops to reach each phase of the old run, then how it ends.
    cases = [
        ('listening', ['listen'], 'cancel'),
        ('preparing', ['prepare'], 'cancel'),
        ('countdown', ['prepare', 'startCountdown'], 'cancel'),
        ('countdown, reviewed', ['prepare', 'startCountdown'], 'review'),
        ('mid-countdown', ['prepare', 'startCountdown', 'tick'], 'cancel'),
    ]
    for number, (what, steps, end) in enumerate(cases):
        page = f'late-tick-{number}'
        old = None
        for step in steps:
            view = op(page, step, old)
            old = view.get('runToken') or old
            assert view['accepted'], (what, step, view)
        op(page, end)
        new = op(page, 'prepare')['runToken']
        counting = op(page, 'startCountdown', new)
        assert counting['accepted'] and counting['remaining'] == 3, (what, counting)
        for late in ('tick', 'tick', 'startCountdown', 'tick'):
            view = op(page, late, old)
            assert not view['accepted'], (what, late, view)
            assert view['phase'] == 'countdown' and view['remaining'] == 3, (what, late, view)
        # The new run's own ticks still count: 2, 1, then shadowing.
        for remaining, phase in ((2, 'countdown'), (1, 'countdown'), (0, 'shadowing')):
            view = op(page, 'tick', new)
            assert view['accepted'] and view['remaining'] == remaining, (what, view)
            assert view['phase'] == phase, (what, view)
    print('shadowing: late ticks of', len(cases), 'abandoned runs moved nothing')


def attempt(id, exercise, at, accuracy, mode='scripted', status='completed', result=True):
    made = {'id': id, 'exerciseID': exercise, 'title': 'Đọc câu', 'mode': mode,
            'reference': 'Good morning', 'createdAt': at, 'duration': 2.0, 'status': status,
            'locale': 'en-US'}
    if result:
        made['result'] = {'requestId': 'r-' + id, 'accuracy': accuracy, 'fluency': accuracy,
                          'completeness': accuracy, 'provider': 'offline',
                          'rubricVersion': '1', 'status': 'ok'}
    return made


def compared_attempts(app):
    stored = quivo('study', 'show', '--state', str(app.state))
    # In the order recorded; each attempt's previous is the nearest earlier
    # one of its own exercise (and mode, and assessment), whatever lies between.
    attempts = [
        (attempt('A1', 'sentence-1', 100, 50), None),
        (attempt('B1', 'sentence-2', 200, 60), None),
        (attempt('A2', 'sentence-1', 300, 70), 'A1'),
        (attempt('B2', 'sentence-2', 400, 80), 'B1'),
        (attempt('A3', 'sentence-1', 500, 90, mode='unscripted'), None),
        (attempt('B3', 'sentence-2', 600, 85, result=False, status='recorded'), None),
        (attempt('B4', 'sentence-2', 700, 95), 'B2'),
    ]
    stored['attempts'] = [made for made, _ in attempts]
    app.state.write_text(json.dumps(stored, ensure_ascii=False))
    views = {view['id']: view for view in app.get('/api/speaking')['attempts']}
    for made, previous in attempts:
        view = views[made['id']]
        assert (view.get('previous') or {}).get('id') == previous, (made['id'], view.get('previous'))
        if previous:
            earlier = next(a for a, _ in attempts if a['id'] == previous)
            assert view['previous']['accuracy'] == earlier['result']['accuracy'], view
    print('attempts: each compared with its own exercise only')


def wav(frequency):
    out = io.BytesIO()
    with wave.open(out, 'wb') as file:
        file.setnchannels(1)
        file.setsampwidth(2)
        file.setframerate(8000)
        file.writeframes(bytes((frequency + i) % 256 for i in range(1600)))
    return out.getvalue()


def own_audio_wins(work):
    media = pathlib.Path(work, 'media')
    media.mkdir(parents=True)
    served = wav(1)
    (media / f'{SONG}.wav').write_bytes(served)
    app = App(work, '--media', str(media))
    try:
        assert app.get('/media/' + SONG, raw='bytes') == served
        own = wav(2)
        status, answer = app.post(f'/api/song/audio?id={SONG}', own, 'audio/wav')
        assert status == 200, answer
        assert app.get('/media/' + SONG, raw='bytes') == own
        listed = {song['id']: song for song in app.get('/api/songs')['songs']}
        assert listed[SONG]['hasAudio'], listed[SONG]
    finally:
        app.stop()
    # After a restart too, and the folder's file is left as it was.
    app = App(work, '--media', str(media))
    try:
        assert app.get('/media/' + SONG, raw='bytes') == own
    finally:
        app.stop()
    assert (media / f'{SONG}.wav').read_bytes() == served
    print('song audio: the learner\'s own file before --media')


def main(work):
    app = App(os.path.join(work, 'a'))
    try:
        live_channel_rules(app)
        live_channel_bounds(app)
        blanks_check(app)
        shadowing(app)
        compared_attempts(app)
    finally:
        app.stop()
    own_audio_wins(os.path.join(work, 'b'))


if __name__ == '__main__':
    started = time.monotonic()
    WORK = tempfile.mkdtemp(prefix='quivo-promises-')
    try:
        main(WORK)
    finally:
        shutil.rmtree(WORK, ignore_errors=True)
    print(f'serve promises test passed in {time.monotonic() - started:.1f} s')
