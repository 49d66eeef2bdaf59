#!/usr/bin/python3
"""The app's songs screens in a real browser (Debian's Chromium through
chromedriver).

Serves the sample songs with a tone of one song's length as its audio (written
here with the wave module into a --media directory), plays it, sets the
player's position to several instants and sees the highlighted line equal
`quivo songs cue` there within 100 ms (timed in the page, from setting the
position to the line marked), seeks by clicking each line (the song's lines
start here at odd milliseconds that a player keeping whole microseconds cuts
short) and steps line by line and out of the gaps between lines, reads byte
ranges,
fills in a lyrics mask all right and partly wrong, saves an insight (state
file, /insights, the widget's published snapshot) and rates it once with a
repeated submission, opens an unknown song (Vietnamese 404), steps through a
song without audio by hand, runs axe-core in both themes and looks at phone
widths. Any console error fails the test. Screenshots go to the output
directory.

usage: songs_browser_test.py QUIVO OUTPUT_DIRECTORY --axe AXE_MIN_JS
"""
import argparse
import json
import math
import os
import re
import struct
import subprocess
import tempfile
import time
import urllib.error
import urllib.request
import wave

from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from browsing import Page, chromium, returning_learner, start_app

PARSER = argparse.ArgumentParser()
PARSER.add_argument('quivo')
PARSER.add_argument('out')
PARSER.add_argument('--axe', required=True)
PARSER.add_argument('--docs', help='also write the README screenshots here')
ARGS = PARSER.parse_args()
QUIVO, OUT = ARGS.quivo, ARGS.out
os.makedirs(OUT, exist_ok=True)
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SAMPLE_SONGS = os.path.join(SOURCE, 'data', 'songs.json')
WORK = tempfile.mkdtemp(prefix='quivo-songs-')
SONGS = os.path.join(WORK, 'songs.json')
STATE = os.path.join(WORK, 'data', 'learner-state.json')
CONTAINER = os.path.join(WORK, 'container')
SNAPSHOT = os.path.join(CONTAINER, 'widget-study.json')
MEDIA = os.path.join(WORK, 'media')
ZONE = 'Asia/Ho_Chi_Minh'
ENV = dict(os.environ, ASAN_OPTIONS='detect_leaks=0')
SONG = 'paper-lanterns'       # has audio here
SILENT = 'morning-river'      # has none
HIGHLIGHT_BOUND_MS = 100
with open(ARGS.axe, encoding='utf-8') as axe_file:
    AXE = axe_file.read()


def quivo(*arguments):
    result = subprocess.run([QUIVO, *arguments], env=ENV, capture_output=True, text=True,
                            timeout=60)
    assert result.returncode == 0, (arguments, result.stderr)
    return json.loads(result.stdout) if result.stdout.strip() else None


def write_tone(path, milliseconds, rate=16000):
    """A quiet 440 Hz tone, mono 16-bit, `milliseconds` long (over a megabyte
    for the sample song, so an open range is answered in part)."""
    frames = rate * milliseconds // 1000
    with wave.open(path, 'wb') as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        step = 2 * math.pi * 440 / rate
        out.writeframes(b''.join(struct.pack('<h', int(2000 * math.sin(i * step)))
                                 for i in range(frames)))


def cut_short(ms):
    """Whether a player that keeps its position in whole microseconds, cut
    (as Chromium does), keeps `ms` / 1000 seconds as less than `ms`: 1001 ms
    is kept as 1 000 999 µs."""
    return math.floor(ms / 1000 * 1e6) < ms * 1000


def write_songs():
    """The sample catalog, with SONG's lines moved to start at values that
    are cut short (they come in bands: just past 1, 2, 4, 8, 16 and 32 s),
    each at the first one at or after its own start and 300 ms past the
    line before, and ending 150 ms before the next line."""
    with open(SAMPLE_SONGS, encoding='utf-8') as file:
        document = json.load(file)
    song = next(song for song in document['songs'] if song['id'] == SONG)
    lines = song['lyrics']
    previous = -300
    for line in lines:
        start = max(line['startMs'], previous + 300)
        while not cut_short(start):
            start += 1
        line['startMs'] = previous = start
    for line, after in zip(lines, lines[1:] + [None]):
        line['endMs'] = after['startMs'] - 150 if after else line['startMs'] + 2000
        assert line['startMs'] < line['endMs'] <= song['durationMs'], line
    with open(SONGS, 'w', encoding='utf-8') as file:
        json.dump(document, file, ensure_ascii=False)
    return {song['id']: song for song in document['songs']}


def main():
    catalog = write_songs()
    os.makedirs(MEDIA)
    audio_file = os.path.join(MEDIA, SONG + '.wav')
    write_tone(audio_file, catalog[SONG]['durationMs'])
    returning_learner(QUIVO, STATE, ENV)
    process, url, base = start_app(
        [QUIVO, 'serve', '--offline', '--state', STATE, '--container', CONTAINER, '--port', '0',
         '--time-zone', ZONE, '--songs', SONGS, '--media', MEDIA], ENV)
    driver = None
    try:
        driver = chromium(WORK, '--window-size=1280,1000', '--autoplay-policy=no-user-gesture-required',
                          '--disable-renderer-backgrounding', '--disable-background-timer-throttling')
        run(driver, url, base, catalog, audio_file)
    finally:
        if driver is not None:
            driver.quit()
        process.terminate()
        process.wait(timeout=20)


def run(driver, url, base, catalog, audio_file):
    wait = WebDriverWait(driver, 10, ignored_exceptions=[StaleElementReferenceException])
    driver.set_script_timeout(30)
    by_id = lambda name: driver.find_element(By.ID, name)
    script = driver.execute_script
    page = Page(driver, OUT, 'songs-', ARGS.docs, AXE)
    shoot, check_console, press = page.shoot, page.check_console, page.press
    go, axe_check = page.go, page.axe_check
    # The 404s of the unknown song (its address and its data) are the console
    # errors expected.
    expected_errors = page.expected_errors
    expected_errors.append('no-such-song')

    def current_lines():
        return script('return [...document.querySelectorAll("#lyrics [aria-current]")]'
                      '.map(li => [li.dataset.cue, li.getAttribute("aria-current")]);')

    def read_state():
        with open(STATE, encoding='utf-8') as file:
            return json.load(file)

    driver.get(url)
    wait.until(lambda d: d.current_url == base)

    # ----- /songs: the catalog with its facts.
    go('/songs')
    wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, '#song-list .song-item')) == 2)
    listing = by_id('song-list').text
    assert 'Paper Lanterns' in listing and 'Morning on the River' in listing, listing
    assert 'Có âm thanh' in listing and 'Chưa có âm thanh' in listing, listing
    assert '0/5 insight đã lưu' in listing, listing
    shoot('list')
    axe_check('/songs (light)')

    # ----- A song with audio: play, positions, the library's line.
    driver.find_element(By.LINK_TEXT, 'Paper Lanterns').click()
    wait.until(lambda d: d.current_url == base + 'songs/' + SONG)
    wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, '#lyrics .lyric')) ==
               len(catalog[SONG]['lyrics']))
    wait.until(lambda d: script('return document.getElementById("player").readyState') >= 1)
    script('return document.getElementById("player").play()')
    wait.until(lambda d: script('const p = document.getElementById("player");'
                                'return !p.paused && p.currentTime > 0.2'))
    lyrics = catalog[SONG]['lyrics']
    instants = [0, lyrics[0]['startMs'], lyrics[0]['startMs'] + 500, lyrics[0]['endMs'],
                lyrics[0]['endMs'] + 100, lyrics[2]['startMs'] + 10, lyrics[5]['endMs'] - 150,
                lyrics[-1]['startMs'] + 200, catalog[SONG]['durationMs'] - 300]
    slowest = 0.0
    for at in instants:
        expected = quivo('songs', 'cue', SONGS, '--song', SONG, '--at', str(at))
        expected_id = expected['id'] if expected else None
        # Set the position, then wait frame by frame in the page for the line
        # the library names; the page's own clock times it. The position is
        # set to the middle of the millisecond, which no player cuts short.
        elapsed = driver.execute_async_script(
            'const [at, want, done] = arguments; const p = document.getElementById("player");'
            'const shown = () => { const li = document.querySelector("#lyrics [aria-current]");'
            '  return li ? li.dataset.cue : null; };'
            'const started = performance.now(); p.currentTime = (at + 0.5) / 1000;'
            'const check = () => { if (shown() === want) {'
            '  const marked = [...document.querySelectorAll("#lyrics [aria-current]")]'
            '    .map(li => [li.dataset.cue, li.getAttribute("aria-current")]);'
            '  return done([performance.now() - started, marked]); }'
            '  if (performance.now() - started > 2000) return done([-1, null]);'
            '  requestAnimationFrame(check); }; check();', at, expected_id)
        elapsed, marked = elapsed
        assert elapsed >= 0, ('no highlight', at, expected_id, current_lines())
        # The line the library names, and it alone.
        assert marked == ([[expected_id, 'true']] if expected_id else []), (at, marked)
        slowest = max(slowest, elapsed)
        print(f'at {at} ms: line {expected_id} marked in {elapsed:.1f} ms')
    assert slowest <= HIGHLIGHT_BOUND_MS, slowest
    # Playing on its own, the marked line follows: after a stretch of
    # playback, the line marked is the library's at the player's position.
    script('document.getElementById("player").currentTime = arguments[0] / 1000;',
           lyrics[3]['startMs'] - 300)
    time.sleep(0.8)
    position, marked = script('const p = document.getElementById("player");'
                              'const li = document.querySelector("#lyrics [aria-current]");'
                              'return [Math.floor(p.currentTime * 1000), li && li.dataset.cue];')
    expected = quivo('songs', 'cue', SONGS, '--song', SONG, '--at', str(position))
    assert not script('return document.getElementById("player").paused')
    assert marked == (expected['id'] if expected else None), (position, marked, expected)

    # Clicking a line seeks to it.
    script('document.getElementById("player").pause()')
    line = driver.find_elements(By.CSS_SELECTOR, '#lyrics .line-text')[6]
    script('arguments[0].scrollIntoView({block: "center"})', line)
    line.click()
    position = script('return document.getElementById("player").currentTime * 1000')
    assert abs(position - lyrics[6]['startMs']) < 5, position
    wait.until(lambda d: current_lines() == [[lyrics[6]['id'], 'true']])

    # Every line's start, sought by a click on the line, reads back as that
    # line (the library's there too); "next line" walks on from the first to
    # the last, one line at a time.
    buttons = driver.find_elements(By.CSS_SELECTOR, '#lyrics .line-text')
    for index, cue in enumerate(lyrics):
        expected = quivo('songs', 'cue', SONGS, '--song', SONG, '--at', str(cue['startMs']))
        assert expected and expected['id'] == cue['id'], (cue, expected)
        script('arguments[0].click()', buttons[index])
        wait.until(lambda d, cue=cue: current_lines() == [[cue['id'], 'true']])
        assert script('return window.quivo.songPosition') == cue['startMs'], cue
    script('arguments[0].click()', buttons[0])
    for cue in lyrics[1:]:
        script('document.getElementById("next-line").click()')
        wait.until(lambda d, cue=cue: current_lines() == [[cue['id'], 'true']])
        assert script('return window.quivo.songPosition') == cue['startMs'], cue
    # From the gap between two lines, "next line" goes to the one after it
    # and "previous line" to the one before.
    gap = len(lyrics) // 2
    assert lyrics[gap + 1]['startMs'] - lyrics[gap]['endMs'] > 100
    middle = (lyrics[gap]['endMs'] + lyrics[gap + 1]['startMs']) // 2
    for button, wanted in (('next-line', lyrics[gap + 1]['id']), ('prev-line', lyrics[gap]['id'])):
        script('document.getElementById("player").currentTime = arguments[0] / 1000;', middle)
        wait.until(lambda d: current_lines() == [])
        script('document.getElementById(arguments[0]).click()', button)
        wait.until(lambda d, wanted=wanted: current_lines() == [[wanted, 'true']])

    # Meanings hide and show.
    meaning = driver.find_elements(By.CSS_SELECTOR, '#lyrics .line-meaning')[0]
    assert meaning.is_displayed()
    press(by_id('show-meanings'))
    assert not meaning.is_displayed()
    press(by_id('show-meanings'))
    assert meaning.is_displayed()

    # ----- Byte ranges, behind the key like every request.
    with open(audio_file, 'rb') as file:
        whole = file.read()
    assert len(whole) > 1 << 20, len(whole)
    cookies = '; '.join(f'{c["name"]}={c["value"]}' for c in driver.get_cookies())
    media = base + 'media/' + SONG
    for header, status, first, last in (('bytes=100-199', 206, 100, 199),
                                        ('bytes=-50', 206, len(whole) - 50, len(whole) - 1),
                                        (f'bytes={len(whole) - 10}-', 206, len(whole) - 10,
                                         len(whole) - 1),
                                        # an open range is answered a megabyte at a time
                                        ('bytes=0-', 206, 0, min(len(whole), 1 << 20) - 1),
                                        (f'bytes={len(whole)}-', 416, None, None)):
        request = urllib.request.Request(media, headers={'Range': header, 'Cookie': cookies})
        try:
            with urllib.request.urlopen(request, timeout=10) as response:
                code, body, headers = response.status, response.read(), response.headers
        except urllib.error.HTTPError as error:
            code, body, headers = error.code, error.read(), error.headers
        assert code == status, (header, code)
        if status == 206:
            assert body == whole[first:last + 1], header
            assert headers['Accept-Ranges'] == 'bytes'
            assert headers['Content-Range'] == f'bytes {first}-{last}/{len(whole)}', headers
        else:
            assert headers['Content-Range'] == f'bytes */{len(whole)}', headers
    try:
        urllib.request.urlopen(urllib.request.Request(media, headers={'Range': 'bytes=0-9'}),
                               timeout=10)
        raise AssertionError('audio served without the key')
    except urllib.error.HTTPError as error:
        assert error.code == 401, error.code

    # ----- Fill in the blanks: all right (typed in capitals, with a curly
    # apostrophe where the lyric has a straight one), then some wrong.
    script('const input = document.getElementById("mask-percent"); input.value = "40";'
           'input.dispatchEvent(new Event("change"));')
    press(by_id('mask-new'))
    wait.until(lambda d: script('return document.querySelectorAll("#mask-lines .blank").length')
               > 3)
    # The answers: the words of the library's mask for the page's seed, found
    # by walking each line as sung beside the line as masked.
    wait.until(lambda d: script('return window.quivo.songMask.percent') == 40)
    seed = script('return window.quivo.songMask.seed')
    library = quivo('songs', 'mask', SONGS, '--song', SONG, '--percent', '40', '--seed', str(seed))
    wait.until(lambda d: by_id('mask-score').text.endswith('chỗ trống.'))
    blanks = driver.find_elements(By.CSS_SELECTOR, '#mask-lines .blank')
    words = []
    for cue in lyrics:
        masked, shift = library[cue['id']], 0
        for match in re.finditer(r"[^\W_]+(?:['’][^\W_]+)*", cue['textEn']):
            if masked.startswith(match.group(), match.start() + shift):
                continue
            assert masked.startswith('____', match.start() + shift), (masked, match.group())
            words.append(match.group())
            shift += 4 - len(match.group())
    assert len(words) == len(blanks), (words, len(blanks))
    for field, word in zip(blanks, words):
        field.send_keys(' ' + word.upper().replace("'", '’') + ' ')
    press(by_id('mask-check'))
    wait.until(lambda d: by_id('mask-score').text == f'Đúng {len(words)}/{len(words)}.')
    assert len(driver.find_elements(By.CSS_SELECTOR, '#mask-lines .blank.right')) == len(words)
    shoot('mask-right')
    blanks[0].clear()
    blanks[0].send_keys('xyz')
    blanks[1].clear()
    press(by_id('mask-check'))
    wait.until(lambda d: by_id('mask-score').text == f'Đúng {len(words) - 2}/{len(words)}.')
    marks = driver.find_elements(By.CSS_SELECTOR, '#mask-lines .blank-mark.wrong')
    assert [mark.text for mark in marks] == ['✗ ' + words[0], '✗ ' + words[1]], \
        [mark.text for mark in marks]
    shoot('mask-wrong')

    # ----- Save an insight: state file, the song, /insights, the snapshot.
    insight = catalog[SONG]['insights'][0]
    saved_id = f'{SONG}:{insight["id"]}'
    button = driver.find_element(
        By.CSS_SELECTOR, f'#lyrics .insight[data-insight="{insight["id"]}"] .save-insight')
    assert button.text == 'Lưu'
    script('arguments[0].scrollIntoView({block: "center"})', button)
    button.click()
    wait.until(lambda d: 'Đã lưu' in button.text)
    state = read_state()
    assert [s['id'] for s in state['songLearning']['savedInsights']] == [saved_id], state
    with open(SNAPSHOT, encoding='utf-8') as file:
        snapshot = json.load(file)
    cards = [card for card in snapshot['cards'] if card['id'] == 'insight:' + saved_id]
    assert cards and cards[0]['term'] == insight['term'], snapshot
    script('window.scrollTo(0, 0)')
    shoot('song', 'app-song.png')
    axe_check('/songs/ID (light)')

    # The widget's "Insight" link leads to /insights.
    go('/widget')
    links = driver.find_elements(By.CSS_SELECTOR, '#widgets a.widget-area[href="/insights"]')
    assert links, script('return [...document.querySelectorAll("#widgets a")].map(a => a.href)')
    press(links[0])
    wait.until(lambda d: d.current_url == base + 'insights')
    wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, '#insight-list .insight-card')) == 1)
    card = driver.find_element(By.CSS_SELECTOR, '#insight-list .insight-card')
    assert insight['term'] in card.text and 'due' in card.get_attribute('class')
    shoot('insights', 'app-insights.png')
    axe_check('/insights (light)')
    # A rating sent twice (the same review id) counts once.
    review = driver.execute_async_script(
        'const done = arguments[arguments.length - 1];'
        'const token = document.querySelector(\'meta[name="quivo-token"]\').content;'
        'const send = () => fetch("/api/insights/rate", {method: "POST", headers: {'
        '"Content-Type": "application/json", "X-Quivo-Token": token}, body: JSON.stringify('
        '{id: arguments[0], rating: "remembered", reviewId: "review-twice"})}).then(r => r.status);'
        'send().then(a => send().then(b => done([a, b])));', saved_id)
    assert review == [200, 200], review
    reviews = read_state()['songLearning']['reviews']
    assert [r['id'] for r in reviews] == ['review-twice:' + saved_id], reviews
    wait.until(lambda d: 'due' not in d.find_element(
        By.CSS_SELECTOR, '#insight-list .insight-card').get_attribute('class'))
    assert 'Ôn lại' in driver.find_element(By.CSS_SELECTOR, '#insight-list .insight-card').text

    # ----- Requests the app refuses, in Vietnamese, changing nothing.
    before = read_state()
    for path, body in (('/api/insights/save', {'songId': SONG, 'insightId': 'no-such'}),
                       ('/api/insights/save', {'songId': 'no-such-song', 'insightId': 'i1'}),
                       ('/api/insights/rate', {'id': saved_id, 'rating': 'great',
                                               'reviewId': 'r'}),
                       ('/api/song/check', {'songId': SONG, 'percent': 40, 'seed': seed,
                                            'answers': ['one']}),
                       ('/api/song/check', {'songId': SONG, 'percent': 5, 'seed': seed,
                                            'answers': []})):
        status, error = driver.execute_async_script(
            'const [path, body, done] = arguments;'
            'const token = document.querySelector(\'meta[name="quivo-token"]\').content;'
            'fetch(path, {method: "POST", headers: {"Content-Type": "application/json",'
            '"X-Quivo-Token": token}, body: JSON.stringify(body)})'
            '.then(r => r.json().then(j => done([r.status, j.error])));', path, body)
        assert status == 400 and error and not error.isascii(), (path, body, status, error)
    assert read_state() == before
    expected_errors.append('the server responded with a status of 400')

    # ----- A song without audio: said so, stepped through by hand.
    go('/songs/' + SILENT)
    wait.until(lambda d: by_id('song-title').text == catalog[SILENT]['title'])
    assert by_id('no-audio').is_displayed() and not by_id('player').is_displayed()
    press(by_id('next-line'))
    wait.until(lambda d: current_lines() == [[catalog[SILENT]['lyrics'][0]['id'], 'true']])
    press(by_id('next-line'))
    wait.until(lambda d: current_lines() == [[catalog[SILENT]['lyrics'][1]['id'], 'true']])
    press(by_id('prev-line'))
    wait.until(lambda d: current_lines() == [[catalog[SILENT]['lyrics'][0]['id'], 'true']])
    shoot('no-audio')

    # ----- An unknown song: a 404 page in Vietnamese.
    cookie_request = urllib.request.Request(base + 'songs/no-such-song',
                                            headers={'Cookie': cookies})
    try:
        urllib.request.urlopen(cookie_request, timeout=10)
        raise AssertionError('an unknown song answered 200')
    except urllib.error.HTTPError as error:
        assert error.code == 404
    driver.get(base + 'songs/no-such-song')
    wait.until(lambda d: by_id('song-missing').is_displayed())
    assert 'không có trong danh sách' in by_id('song-missing').text
    assert by_id('song-title').text == 'Không có bài hát này'
    shoot('missing')

    # ----- The dark theme, then phone widths.
    go('/settings')
    wait.until(lambda d: by_id('theme-dark').is_displayed())
    press(by_id('theme-dark'))
    wait.until(lambda d: script('return document.documentElement.dataset.scheme') == 'dark')
    for path in ('/songs', '/songs/' + SONG, '/insights'):
        go(path)
        time.sleep(0.3)
        axe_check(path + ' (dark)')
        shoot('dark-' + (path.strip('/').replace('/', '-')))
    for width in (360, 430):
        driver.set_window_size(width, 860)
        for path in ('/songs', '/songs/' + SONG, '/insights'):
            go(path)
            time.sleep(0.3)
            overflow = script('return document.documentElement.scrollWidth - '
                              'document.documentElement.clientWidth')
            assert overflow <= 0, (width, path, overflow)
            shoot(f'{width}-' + path.strip('/').replace('/', '-'))
    check_console()
    print('songs browser test passed')


main()
