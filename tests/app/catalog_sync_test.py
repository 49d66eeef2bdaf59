#!/usr/bin/env python3
"""quivo serve keeping its catalogs in sync with a static web server.

Debian's nginx (nginx-light) serves what `quivo catalog publish` wrote, on
loopback, with a configuration of its own in a temporary folder
(tests/support/nginx-catalogs.sh), stopped by its pid. The app is driven
through its own HTTP API, as the page drives it:

  publish; the first refresh gets 200 and the items; "Cập nhật" gets 304 and
  keeps the ETag; publishing unchanged files keeps the ETag; a published
  change shows the new phrase after "Cập nhật"; a 404 and a document that
  fails validation leave the cache as it was; with the server stopped the
  page keeps the cached catalog and says so; an invalid backend address is
  refused; the endpoint switch drops the other endpoint's snapshot; with
  --offline the network is never touched; a switch to a server with the same
  catalogs saves the caches for it, so that with the snapshots lost the app
  shows them (not the samples).

    catalog_sync_test.py QUIVO
"""

import json
import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

QUIVO = os.path.abspath(sys.argv[1])
SOURCE = pathlib.Path(__file__).resolve().parents[2]
NGINX = SOURCE / 'tests' / 'support' / 'nginx-catalogs.sh'
ENV = dict(os.environ, ASAN_OPTIONS='detect_leaks=0')


def quivo(*arguments):
    done = subprocess.run([QUIVO, *arguments], capture_output=True, text=True, env=ENV)
    assert done.returncode == 0, (arguments, done.stderr)
    return json.loads(done.stdout)


class Nginx:
    def __init__(self, served):
        self.state = tempfile.mkdtemp(prefix='quivo-nginx-')
        started = subprocess.run([str(NGINX), 'start', self.state, str(served)],
                                 capture_output=True, text=True)
        assert started.returncode == 0, 'nginx did not start: ' + started.stderr
        self.url = started.stdout.strip()

    def log(self):
        """(path, status) of every request so far."""
        lines = pathlib.Path(self.state, 'access.log').read_text().splitlines()
        return [(m.group(1), int(m.group(2))) for m in
                (re.search(r'"GET (\S+) HTTP/[\d.]+" (\d+)', line) for line in lines) if m]

    def etag(self, name):
        """The file's tag; weak, as nginx makes it for a gzipped answer."""
        request = urllib.request.Request(f'{self.url}/{name}', method='HEAD',
                                         headers={'Accept-Encoding': 'gzip'})
        with urllib.request.urlopen(request, timeout=5) as answer:
            return answer.headers['ETag']

    def stop(self):
        subprocess.run([str(NGINX), 'stop', self.state], check=True)
        shutil.rmtree(self.state, ignore_errors=True)


class App:
    def __init__(self, *options):
        self.process = subprocess.Popen(
            [QUIVO, 'serve', '--state', STATE, '--container', CONTAINER, '--port', '0',
             '--content', str(SOURCE / 'data' / 'content-bundle.json'),
             '--phrases', str(SOURCE / 'data' / 'phrases.json'),
             '--songs', str(SOURCE / 'data' / 'songs.json'), '--time-zone', 'Asia/Ho_Chi_Minh',
             *options], env=ENV, stdout=subprocess.PIPE, text=True)
        url = json.loads(self.process.stdout.readline())['url']
        match = re.fullmatch(r'(http://(127\.0\.0\.1:(\d+)))/\?key=([0-9a-f]{64})', url)
        self.base, self.host, port, key = match.group(1), match.group(2), match.group(3), match.group(4)
        self.cookie = f'quivo-key-{port}={key}'
        page = self.get('/library/phrases', raw=True)
        self.token = re.search(r'name="quivo-token" content="([0-9a-f]+)"', page).group(1)

    def get(self, path, raw=False):
        request = urllib.request.Request(self.base + path, headers={'Cookie': self.cookie})
        with urllib.request.urlopen(request, timeout=30) as answer:
            body = answer.read().decode()
        return body if raw else json.loads(body)

    def post(self, path, body):
        """(status, answer)."""
        request = urllib.request.Request(
            self.base + path, data=json.dumps(body).encode(), method='POST',
            headers={'Cookie': self.cookie, 'X-Quivo-Token': self.token,
                     'Content-Type': 'application/json', 'Origin': 'http://' + self.host})
        try:
            with urllib.request.urlopen(request, timeout=60) as answer:
                return answer.status, json.loads(answer.read())
        except urllib.error.HTTPError as error:
            return error.code, json.loads(error.read())

    def refresh(self):
        """The learner's "Cập nhật": the view once the refresh is done."""
        status, view = self.post('/api/catalogs/refresh', {})
        assert status == 200, view
        assert not view['catalogs']['refreshing'], view['catalogs']
        return view

    def settled(self):
        """The view once no refresh is pending."""
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            view = self.get('/api/view')
            if not view['catalogs']['refreshing']:
                return view
            time.sleep(0.05)
        raise AssertionError('the catalogs are still refreshing')

    def find(self, query):
        status, answer = self.post('/api/search', {'kind': 'phrases', 'query': query,
                                                   'savedOnly': False, 'more': None,
                                                   'page': 'sync-test', 'keep': False})
        assert status == 200, answer
        return [result['id'] for result in answer['results']]

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        assert self.process.wait(timeout=10) == 0


def snapshot(kind):
    return json.loads(pathlib.Path(DATA, f'catalog-{kind}.snapshot.json').read_text())


def read(path):
    return pathlib.Path(path).read_bytes()


def main():
    author = pathlib.Path(WORK, 'author')
    served = pathlib.Path(WORK, 'served')
    served_b = pathlib.Path(WORK, 'served-b')
    for folder in (author, served, served_b):
        folder.mkdir()
    phrases = json.loads((SOURCE / 'data' / 'phrases.json').read_text())
    (author / 'phrases.json').write_text(json.dumps(phrases, ensure_ascii=False, indent=2))
    shutil.copy(SOURCE / 'data' / 'songs.json', author / 'songs.json')
    publish = ['catalog', 'publish', '--phrases', str(author / 'phrases.json'),
               '--songs', str(author / 'songs.json')]
    assert len(quivo(*publish, '--out', str(served))['written']) == 2

    # Endpoint B serves a catalog of its own: one phrase that only it has.
    only_b = dict(phrases['phrases'][0], id='phrase-only-at-b', textEn='Only the second server')
    (author / 'phrases-b.json').write_text(json.dumps(
        dict(phrases, phrases=phrases['phrases'] + [only_b]), ensure_ascii=False))
    quivo('catalog', 'publish', '--phrases', str(author / 'phrases-b.json'),
          '--songs', str(author / 'songs.json'), '--out', str(served_b))

    a = Nginx(served)
    b = Nginx(served_b)
    # Endpoint C serves the very files B serves.
    served_c = pathlib.Path(WORK, 'served-c')
    shutil.copytree(served_b, served_c)
    c = Nginx(served_c)
    try:
        # A learner whose backend is A.
        state = quivo('study', 'show', '--state', STATE)
        state['settings']['backendURL'] = a.url
        pathlib.Path(STATE).write_text(json.dumps(state))

        app = App()
        try:
            # ----- First refresh, in the background from the start: 200.
            view = app.settled()
            sync = view['catalogs']
            assert sync['endpoint'] == a.url, sync
            assert sync['phrases']['source'] == 'server', sync
            assert sync['phrases']['items'] == len(phrases['phrases']), sync
            assert sync['phrases']['syncedAt'] and 'Đồng bộ lần cuối' in sync['phrases']['status'], sync
            assert sync['songs']['source'] == 'server', sync
            assert ('/phrases.json', 200) in a.log() and ('/songs.json', 200) in a.log(), a.log()
            assert 'libquivo-http.so' in pathlib.Path(f'/proc/{app.process.pid}/maps').read_text()
            etag = snapshot('phrases')['etag']
            assert etag == a.etag('phrases.json'), (etag, a.etag('phrases.json'))
            assert pathlib.Path(DATA, 'catalog-phrases.cache.json').exists()
            assert pathlib.Path(DATA, 'catalog-songs.cache.json').exists()
            print('first refresh: 200,', sync['phrases']['items'], 'phrases')

            # ----- "Cập nhật": 304, same ETag, a new sync time.
            synced = snapshot('phrases')['syncedAt']
            time.sleep(0.01)
            app.refresh()
            assert a.log()[-2:] == [('/phrases.json', 304), ('/songs.json', 304)], a.log()
            assert snapshot('phrases')['etag'] == etag
            assert snapshot('phrases')['syncedAt'] > synced

            # ----- Publishing unchanged files keeps them, and their ETag.
            before = read(served / 'phrases.json')
            assert quivo(*publish, '--out', str(served))['written'] == []
            assert a.etag('phrases.json') == etag and read(served / 'phrases.json') == before
            app.refresh()
            assert a.log()[-2][1] == 304, a.log()

            # ----- A published change shows after "Cập nhật".
            assert app.find('Sync is working') == []
            added = dict(phrases['phrases'][0], id='phrase-sync-new', textEn='Sync is working')
            (author / 'phrases.json').write_text(json.dumps(
                dict(phrases, phrases=phrases['phrases'] + [added]), ensure_ascii=False))
            assert quivo(*publish, '--out', str(served))['written'] == [str(served / 'phrases.json')]
            view = app.refresh()
            assert a.log()[-2] == ('/phrases.json', 200), a.log()
            assert view['catalogs']['phrases']['items'] == len(phrases['phrases']) + 1
            assert app.find('Sync is working') == ['phrase-sync-new']
            assert app.get('/api/phrase?id=phrase-sync-new')['phrase']['textEn'] == 'Sync is working'
            assert snapshot('phrases')['etag'] != etag

            # ----- A 404, then a document that fails validation: the
            # snapshot and the cache stay as they were, and the page says so.
            kept = [read(pathlib.Path(DATA, name)) for name in
                    ('catalog-phrases.snapshot.json', 'catalog-phrases.cache.json')]
            good = read(served / 'phrases.json')
            (served / 'phrases.json').unlink()
            view = app.refresh()
            assert a.log()[-2] == ('/phrases.json', 404), a.log()
            problem = view['catalogs']['phrases'].get('problem')
            assert problem and 'bản đã lưu' in problem, view['catalogs']
            assert view['catalogs']['songs'].get('problem') is None, view['catalogs']
            assert app.find('Sync is working') == ['phrase-sync-new']
            (served / 'phrases.json').write_text(json.dumps(dict(phrases, schemaVersion=2)))
            view = app.refresh()
            assert a.log()[-2] == ('/phrases.json', 200), a.log()
            assert view['catalogs']['phrases'].get('problem'), view['catalogs']
            assert [read(pathlib.Path(DATA, name)) for name in
                    ('catalog-phrases.snapshot.json', 'catalog-phrases.cache.json')] == kept
            assert app.find('Sync is working') == ['phrase-sync-new']
            (served / 'phrases.json').write_bytes(good)

            # ----- The server stopped: the cached catalog stays, and says so.
            a.stop()
            view = app.refresh()
            for kind in ('phrases', 'songs'):
                status = view['catalogs'][kind]
                assert status.get('problem') and 'bản đã lưu' in status['problem'], status
                assert status['items'] > 0, status
            assert view['catalogs']['phrases']['items'] == len(phrases['phrases']) + 1
            assert app.find('Sync is working') == ['phrase-sync-new']
            assert len(app.get('/api/songs')['songs']) == view['catalogs']['songs']['items']
            print('404, invalid document, server stopped: the cached catalog stays')

            # ----- An invalid address is refused; nothing changes.
            for typed in ('ftp://example.org', 'example.org', '', '   ', 'http://',
                          'https://cdn.example/quivo?v=2', 'http://user@cdn.example',
                          'javascript:alert(1)', 'http://cdn.example/a b'):
                status, answer = app.post('/api/settings', {'backendURL': typed})
                assert status == 400 and 'không hợp lệ' in answer['error'], (typed, answer)
            assert app.get('/api/view')['settings']['backendURL'] == a.url

            # ----- The endpoint switch: B's catalog, A's snapshot gone.
            status, view = app.post('/api/settings', {'backendURL': ' ' + b.url + '/ '})
            assert status == 200, view
            assert view['settings']['backendURL'] == b.url, view['settings']
            view = app.settled()
            assert view['catalogs']['endpoint'] == b.url, view['catalogs']
            assert view['catalogs']['phrases']['source'] == 'server', view['catalogs']
            assert view['catalogs']['phrases'].get('problem') is None, view['catalogs']
            assert app.find('Only the second server') == ['phrase-only-at-b']
            assert app.find('Sync is working') == []
            assert snapshot('phrases')['endpoint'] == b.url
            snapshot_file = str(pathlib.Path(DATA, 'catalog-phrases.snapshot.json'))
            assert quivo('catalog', 'local', '--kind', 'phrases', '--endpoint', a.url,
                         '--snapshot', snapshot_file) is None
        finally:
            app.stop()

        # ----- Offline: B is never asked, "Cập nhật" says why.
        asked = len(b.log())
        app = App('--offline')
        try:
            view = app.refresh()
            assert 'ngoại tuyến' in view.get('notice', ''), view
            assert view['catalogs']['offline'] and view['catalogs']['phrases']['source'] == 'server'
            assert app.find('Only the second server') == ['phrase-only-at-b']
            time.sleep(0.3)
            assert len(b.log()) == asked, b.log()[asked:]
            # Not even the HTTP module is loaded.
            maps = pathlib.Path(f'/proc/{app.process.pid}/maps').read_text()
            assert 'libquivo-http.so' not in maps
        finally:
            app.stop()

        # ----- A switch to C, whose catalogs are B's byte for byte: the
        # caches now belong to C, and stand in for lost snapshots.
        app = App()
        try:
            status, view = app.post('/api/settings', {'backendURL': c.url})
            assert status == 200, view
            view = app.settled()
            assert view['catalogs']['endpoint'] == c.url, view['catalogs']
            assert view['catalogs']['phrases']['source'] == 'server', view['catalogs']
            assert ('/phrases.json', 200) in c.log() and ('/songs.json', 200) in c.log(), c.log()
        finally:
            app.stop()
        for kind in ('phrases', 'songs'):
            pathlib.Path(DATA, f'catalog-{kind}.snapshot.json').unlink()
        app = App('--offline')
        try:
            view = app.get('/api/view')
            for kind in ('phrases', 'songs'):
                assert view['catalogs'][kind]['source'] == 'cache', view['catalogs']
            assert app.find('Only the second server') == ['phrase-only-at-b']
        finally:
            app.stop()
        print('endpoint switch to the same catalogs: the caches follow it')
    finally:
        c.stop()
        b.stop()
        if pathlib.Path(a.state).exists():
            a.stop()


if __name__ == '__main__':
    started = time.monotonic()
    WORK = tempfile.mkdtemp(prefix='quivo-sync-')
    DATA = os.path.join(WORK, 'data')
    STATE = os.path.join(DATA, 'learner-state.json')
    CONTAINER = os.path.join(WORK, 'container')
    os.makedirs(DATA)
    try:
        main()
    finally:
        shutil.rmtree(WORK, ignore_errors=True)
    print(f'catalog sync test passed in {time.monotonic() - started:.1f} s')
