#!/usr/bin/python3
"""The app as a learner uses it every day, in Debian's Chromium.

Walks a day: the study card keeps still while a sentence plays, the ratings say
when each word comes back, a reload lands on the card, the words forgotten in
a session come back in a practice round that records nothing, the session
ends with a summary, and free practice leads on from "done for today". Then
the phone's menu shows every screen, touch screens get no key hints, the
theme paints from the first frame, an insight is recalled before its meaning
shows, a recording keeps playing while other views arrive, and a page whose
key was replaced says what to do. Screenshots at 1280 and 360 px in both
themes go to the output directory (and the docs' to --docs); axe-core runs on
each screen shown.

usage: daily_browser_test.py QUIVO OUTPUT_DIRECTORY --axe AXE_MIN_JS [--docs DIRECTORY]
"""
import argparse
import base64
import json
import math
import os
import re
import struct
import subprocess
import tempfile
import time
import urllib.request

from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

from browsing import Page, chromium, returning_learner, start_app

PARSER = argparse.ArgumentParser()
PARSER.add_argument('quivo')
PARSER.add_argument('out')
PARSER.add_argument('--axe', required=True)
PARSER.add_argument('--docs', help='also write the manual\'s screenshots here')
ARGS = PARSER.parse_args()
QUIVO, OUT = ARGS.quivo, ARGS.out
os.makedirs(OUT, exist_ok=True)
WORK = tempfile.mkdtemp(prefix='quivo-daily-')
STATE = os.path.join(WORK, 'data', 'learner-state.json')
ZONE = 'Asia/Ho_Chi_Minh'
ENV = dict(os.environ, ASAN_OPTIONS='detect_leaks=0')
SONG, INSIGHT = 'morning-river', 'savor-light'
MEDIA = os.path.join(WORK, 'media')
MICROPHONE = os.path.join(WORK, 'microphone.wav')
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
with open(os.path.join(SOURCE, 'data', 'songs.json'), encoding='utf-8') as songs_file:
    LINES = {line['id']: line for song in json.load(songs_file)['songs'] if song['id'] == SONG
             for line in song['lyrics']}
with open(ARGS.axe, encoding='utf-8') as axe_file:
    AXE = axe_file.read()
# The course's parts of speech as the page says them.
PARTS_OF_SPEECH = {'danh từ', 'động từ', 'tính từ', 'trạng từ', 'cụm động từ', 'thành ngữ'}


def serve(*extra, port=0):
    return start_app([QUIVO, 'serve', '--offline', '--state', STATE, '--container',
                      os.path.join(WORK, 'container'), '--time-zone', ZONE, '--port', str(port),
                      '--media', MEDIA, *extra], ENV)


def state_bytes():
    with open(STATE, 'rb') as file:
        return file.read()


def wav(seconds, rate=16000):
    """A WAV file of a quiet 220 Hz tone, as the page would send."""
    samples = b''.join(struct.pack('<h', int(3000 * math.sin(2 * math.pi * 220 * i / rate)))
                       for i in range(int(seconds * rate)))
    return (b'RIFF' + struct.pack('<I', 36 + len(samples)) + b'WAVEfmt ' +
            struct.pack('<IHHIIHH', 16, 1, 1, rate, rate * 2, 2, 16) + b'data' +
            struct.pack('<I', len(samples)) + samples)


def main():
    os.makedirs(MEDIA)
    with open(os.path.join(MEDIA, SONG + '.wav'), 'wb') as file:
        file.write(wav(max(line['endMs'] for line in LINES.values()) / 1000 + 2))
    with open(MICROPHONE, 'wb') as file:
        file.write(wav(4))
    returning_learner(QUIVO, STATE, ENV)
    process, url, base = serve()
    driver = None
    try:
        driver = chromium(WORK, '--window-size=1280,800', '--autoplay-policy=no-user-gesture-required',
                          '--disable-renderer-backgrounding', '--disable-background-timer-throttling',
                          '--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream',
                          '--use-file-for-fake-audio-capture=' + MICROPHONE)
        process = run(driver, process, url, base)
    finally:
        if driver is not None:
            driver.quit()
        process.terminate()
        process.wait(timeout=20)


def run(driver, process, url, base):
    wait = WebDriverWait(driver, 10, ignored_exceptions=[StaleElementReferenceException])
    driver.set_script_timeout(30)
    page = Page(driver, OUT, 'daily-', ARGS.docs, AXE)
    by_id = lambda name: driver.find_element(By.ID, name)
    script = driver.execute_script
    visible = lambda name: by_id(name).is_displayed()
    rect = lambda element: script('const r = arguments[0].getBoundingClientRect(); '
                                  'return [r.x, r.y, r.width, r.height];', element)

    def post(path, body):
        return driver.execute_async_script(
            'const done = arguments[arguments.length - 1];'
            'const token = document.querySelector(\'meta[name="quivo-token"]\').content;'
            'fetch(arguments[0], {method: "POST", headers: {"Content-Type": "application/json",'
            ' "X-Quivo-Token": token}, body: JSON.stringify(arguments[1])})'
            '.then(r => r.json().then(j => done([r.status, j])));', path, body)

    def theme(name):
        assert post('/api/settings', {'theme': name})[0] == 200
        wait.until(lambda d: script('return document.documentElement.dataset.scheme') == name)

    def rate(rating):
        progress = by_id('card-progress').text
        by_id('card').send_keys(Keys.SPACE)
        wait.until(lambda d: visible('ratings'))
        page.press(driver.find_element(By.CSS_SELECTOR, f'#ratings .rating-{rating}'))
        wait.until(lambda d: not visible('card') or by_id('card-progress').text != progress)

    driver.get(url)
    wait.until(lambda d: d.current_url == base)
    wait.until(lambda d: visible('no-card') and by_id('live').text.startswith('●'))

    # ----- A reload lands on the card: Space reveals at once.
    page.press(by_id('start-session'))
    wait.until(lambda d: visible('card'))
    driver.refresh()
    wait.until(lambda d: visible('card') and d.switch_to.active_element == by_id('card'))
    driver.switch_to.active_element.send_keys(Keys.SPACE)
    wait.until(lambda d: visible('answer'))
    # The panel behind it shows no focus frame.
    assert script('return getComputedStyle(document.getElementById("study")).outlineStyle') \
        == 'none'
    assert by_id('card-pos').text in PARTS_OF_SPEECH, by_id('card-pos').text

    # ----- Each rating says when the word comes back (the scheduler's times).
    whens = [element.text for element in
             driver.find_elements(By.CSS_SELECTOR, '#ratings .rating-when')]
    assert whens == ['sau 10 phút', 'sau 1 ngày', 'sau 1 ngày'], whens

    # ----- Listening keeps the card still: the sentence stays one block and
    # the ratings stay where the learner aims.
    example = by_id('card-example-en')
    remembered = driver.find_element(By.CSS_SELECTOR, '#ratings .rating-remembered')
    script('arguments[0].scrollIntoView({block: "center"})', by_id('card'))
    before = rect(example), rect(remembered)
    by_id('speak-example').click()
    wait.until(lambda d: example.get_attribute('data-spoken-at') is not None)
    during = rect(example), rect(remembered)
    assert script('return getComputedStyle(arguments[0]).display', example) == 'block'
    assert all(abs(a - b) < 1 for a, b in zip(before[1], during[1])), (before, during)
    assert abs(before[0][3] - during[0][3]) < 1, (before, during)
    page.shoot('study-listening-1280-light', 'study-listening.png')

    # ----- A session with a lapse: its words come back in a practice round
    # that records nothing, then the summary.
    wait.until(lambda d: example.get_attribute('data-spoken-at') is None)  # played out
    page.press(driver.find_element(By.CSS_SELECTOR, '#ratings .rating-again'))
    wait.until(lambda d: by_id('card-progress').text.startswith('Từ 2/'))
    forgotten = json.loads(state_bytes())['reviews'][0]['wordID']
    while visible('card'):
        rate('remembered')
    wait.until(lambda d: visible('practice'))
    recorded = state_bytes()
    assert script('return window.quivo.practice.words') == [forgotten]
    assert 'không đổi lịch ôn' in by_id('practice-note').text
    by_id('practice').send_keys(Keys.SPACE)
    wait.until(lambda d: visible('practice-ratings'))
    page.shoot('practice-1280-light', 'practice-round.png')
    page.axe_check('practice round')
    by_id('practice').send_keys('1')  # forgotten again: once more at the end of the round
    wait.until(lambda d: by_id('practice-progress').text == 'Từ 2/2')
    by_id('practice').send_keys(Keys.SPACE)
    by_id('practice').send_keys('3')
    wait.until(lambda d: visible('session-summary'))
    assert state_bytes() == recorded, 'a practice round changed the learner state'
    counts = [by_id(name).text for name in ('summary-remembered', 'summary-hard', 'summary-again')]
    assert counts == ['4', '0', '1'], counts
    assert re.match(r'Lần ôn tới: sau (9|10) phút', by_id('summary-next').text), \
        by_id('summary-next').text
    assert '🎉' not in by_id('no-card').text
    page.shoot('summary-1280-light', 'session-summary.png')
    page.axe_check('session summary')

    # ----- Done for today: "Luyện tập tự do" starts a round, today's lapse
    # first, and the state stays as it was.
    assert by_id('next-action').text.startswith('Hôm nay đã xong')
    start = by_id('start-session')
    assert start.is_enabled() and start.text == 'Luyện tập tự do', start.text
    page.press(start)
    wait.until(lambda d: visible('practice'))
    words = script('return window.quivo.practice.words')
    assert words[0] == forgotten and len(words) == 5, words
    for _ in words:
        by_id('practice').send_keys(Keys.SPACE)
        by_id('practice').send_keys('3')
    wait.until(lambda d: visible('no-card'))
    assert 'Lịch ôn của bạn không đổi' in by_id('no-card-text').text
    assert state_bytes() == recorded, 'free practice changed the learner state'
    page.check_console()

    # ----- Links and controls in the app's colour; key hints as legible as
    # their text, and none on a touch screen.
    page.go('/library/words')
    wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, '#results li a'))
    accent = script('return getComputedStyle(document.documentElement)'
                    '.getPropertyValue("--accent").trim()')
    colours = script('const c = (e, p) => getComputedStyle(e)[p]; return ['
                     'c(document.querySelector("#results li a"), "color"),'
                     'c(document.getElementById("saved-only"), "accentColor")];')
    probe = script('const e = document.createElement("i"); e.style.color = arguments[0];'
                   'document.body.append(e); const c = getComputedStyle(e).color; e.remove();'
                   'return c;', accent)
    assert colours == [probe, probe], (colours, probe)
    page.go('/study')
    driver.execute_cdp_cmd('Emulation.setEmulatedMedia', {'features': [
        {'name': 'hover', 'value': 'none'}, {'name': 'pointer', 'value': 'coarse'}]})
    hints = script('return [...document.querySelectorAll("kbd, .key-hint")]'
                   '.filter(e => e.getClientRects().length).length')
    assert hints == 0, hints
    driver.execute_cdp_cmd('Emulation.setEmulatedMedia', {'features': []})
    assert script('return [...document.querySelectorAll("kbd")].every('
                  'k => getComputedStyle(k).opacity === "1")')

    # ----- The theme is the learner's from the first paint.
    theme('dark')
    cookie = '; '.join(c['name'] + '=' + c['value'] for c in driver.get_cookies())
    with urllib.request.urlopen(urllib.request.Request(base + 'study', headers={
            'Cookie': cookie}), timeout=30) as answer:
        assert b'<html lang="vi" data-scheme="dark">' in answer.read()
    page.shoot('summary-1280-dark')
    page.axe_check('session summary (dark)')

    # ----- On a phone every screen is in the menu, in both themes.
    driver.set_window_size(360, 780)
    wait.until(lambda d: script('return innerWidth') <= 380)
    for name in ('dark', 'light'):
        theme(name)
        links = script('return [...document.querySelectorAll("nav a")].map(a => {'
                       'const r = a.getBoundingClientRect(); return [a.textContent, r.left, r.right,'
                       ' r.top, r.bottom]; })')
        width = script('return document.documentElement.clientWidth')
        hidden = [link for link in links if link[1] < 0 or link[2] > width or link[3] < 0]
        assert len(links) >= 7 and not hidden, (hidden, width)
        page.shoot(f'menu-360-{name}', f'menu-360-{name}.png' if name == 'light' else None)
        page.axe_check(f'/study at 360 px ({name})')

    # ----- An insight is recalled: the term, then the meaning, then ratings.
    assert post('/api/insights/save', {'songId': SONG, 'insightId': INSIGHT})[0] == 200
    page.go('/insights')
    selector = '#insight-list .insight-card'
    wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, selector))
    assert not driver.find_elements(By.CSS_SELECTOR, f'{selector} .meaning, {selector} .rating')
    page.shoot('insight-360-light', 'insight-before.png')
    page.axe_check('/insights before the meaning')
    page.press(driver.find_element(By.CSS_SELECTOR, f'{selector} .reveal-insight'))
    wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, f'{selector} .rating'))
    assert driver.find_element(By.CSS_SELECTOR, f'{selector} .meaning').text
    assert driver.switch_to.active_element.get_attribute('data-rating') == 'again'
    page.shoot('insight-revealed-360-light', 'insight-after.png')
    page.axe_check('/insights with the meaning')
    driver.set_window_size(1280, 800)

    # ----- A word's page: the learner's standing, a bookmark, and back to
    # the list with its search and scroll as they were.
    page.go('/library/words')
    by_id('search').send_keys('e')
    wait.until(lambda d: script('return window.quivo.searched') == 'e')
    script('window.scrollTo(0, document.body.scrollHeight)')
    scrolled = script('return scrollY')
    assert scrolled > 200, scrolled
    chosen = script('const a = [...document.querySelectorAll("#results li a")].pop(); a.click();'
                    'return a.getAttribute("href");').rsplit('/', 1)[1]
    wait.until(lambda d: d.find_elements(By.ID, 'word-bookmark'))
    assert by_id('word-standing').text, 'no standing on the word page'
    page.press(by_id('word-bookmark'))
    wait.until(lambda d: by_id('word-bookmark').get_attribute('aria-pressed') == 'true')
    assert chosen in json.loads(state_bytes())['bookmarks']
    page.press(by_id('word-back'))
    wait.until(lambda d: visible('library'))
    assert by_id('search').get_attribute('value') == 'e'
    assert abs(script('return scrollY') - scrolled) < 2, (script('return scrollY'), scrolled)
    page.go('/words/' + forgotten)
    wait.until(lambda d: d.find_elements(By.ID, 'word-standing'))
    assert re.match(r'Mức nhớ 0/4\. Lần ôn tới: sau \d+ phút', by_id('word-standing').text), \
        by_id('word-standing').text
    page.axe_check('/words/ID')
    # A phrase's page speaks the phrase.
    page.go('/library/phrases/phrase-how-s-it-going')
    wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, '#phrase-detail .listen'))
    page.press(driver.find_element(By.CSS_SELECTOR, '#phrase-detail .listen'))
    wait.until(lambda d: by_id('phrase-title').get_attribute('data-spoken-at') is not None)
    page.axe_check('/library/phrases/ID')

    # ----- A recording plays on while other views arrive.
    exercise = driver.execute_async_script(
        'const done = arguments[0]; fetch("/api/speaking").then(r => r.json())'
        '.then(a => done(a.sentences[0].id));')
    sent = driver.execute_async_script(
        'const [exercise, bytes, done] = arguments;'
        'const token = document.querySelector(\'meta[name="quivo-token"]\').content;'
        'const body = Uint8Array.from(atob(bytes), c => c.charCodeAt(0));'
        'fetch(`/api/speaking/record?exercise=${encodeURIComponent(exercise)}&mode=shadowing`,'
        ' {method: "POST", headers: {"Content-Type": "audio/wav", "X-Quivo-Token": token}, body})'
        '.then(r => done(r.status));', exercise, base64.b64encode(wav(8)).decode())
    assert sent == 200, sent
    page.go('/speaking')
    wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, '#attempt-list audio'))
    audio = driver.find_element(By.CSS_SELECTOR, '#attempt-list audio')
    script('arguments[0].play()', audio)
    wait.until(lambda d: script('return arguments[0].currentTime', audio) > 0.5)
    views = script('return window.quivo.views')
    for other in ('elsewhere-1', 'elsewhere-2'):  # another process changes the state twice
        subprocess.run([QUIVO, 'study', 'review', '--state', STATE, '--word', forgotten,
                        '--rating', 'hard', '--session', other, '--time-zone', ZONE],
                       env=ENV, check=True, capture_output=True, timeout=60)
        wait.until(lambda d, seen=views: script('return window.quivo.views') > seen)
        views = script('return window.quivo.views')
    played = script('return [arguments[0].isConnected, arguments[0].paused, '
                    'arguments[0].currentTime]', audio)
    assert played[0] and not played[1] and played[2] > 1, played
    page.shoot('attempt-playing-1280-light')
    page.check_console()

    # ----- Recording: the time runs and the meter hears the microphone.
    page.press(driver.find_element(By.CSS_SELECTOR, '#speaking-drills [data-drill="scripted"]'))
    page.press(by_id('speak-record'))
    wait.until(lambda d: visible('recording-meter'))
    wait.until(lambda d: by_id('recording-time').text.startswith('0:02 /'))
    assert script('return window.quivo.speaking.level') > 0.05
    page.shoot('recording-1280-light', 'recording.png')
    page.axe_check('/speaking while recording')
    page.press(by_id('speak-cancel'))
    wait.until(lambda d: not visible('recording-meter'))

    # ----- A song: the playing line stays in view below the player, which
    # stays in reach; "Lặp lại câu" plays one line again and again.
    page.go('/songs/' + SONG)
    wait.until(lambda d: visible('player') and script(
        'return document.getElementById("player").readyState') >= 1)
    last = max(LINES.values(), key=lambda line: line['startMs'])
    script('const p = document.getElementById("player"); p.currentTime = arguments[0]; p.play();',
           last['startMs'] / 1000 - 6)
    wait.until(lambda d: script('return window.quivo.songCue') == last['id'])

    def in_view():
        return script('const bar = document.getElementById("player-bar").getBoundingClientRect();'
                      'const line = document.querySelector("#lyrics [aria-current]")'
                      '.getBoundingClientRect();'
                      'return bar.top >= 0 && line.top >= bar.bottom - 1 && '
                      'line.bottom <= innerHeight;')
    wait.until(lambda d: in_view())
    page.shoot('song-1280-light', 'song-playing.png')
    page.press(by_id('repeat-line'))
    line = LINES[script('return window.quivo.repeatedCue')]
    positions = []
    deadline = time.monotonic() + (line['endMs'] - line['startMs']) / 1000 + 2.5
    while time.monotonic() < deadline:
        positions.append(script('return document.getElementById("player").currentTime') * 1000)
        time.sleep(0.1)
    assert all(line['startMs'] - 300 <= at <= line['endMs'] + 300 for at in positions), \
        (line, positions)
    assert any(b < a - 1000 for a, b in zip(positions, positions[1:])), positions
    assert by_id('repeat-line').get_attribute('aria-pressed') == 'true'
    page.axe_check('/songs/ID playing, one line repeated')
    page.press(by_id('repeat-line'))
    script('document.getElementById("player").pause()')
    driver.set_window_size(360, 780)
    theme('dark')
    script('const p = document.getElementById("player"); p.currentTime = arguments[0]; p.play();',
           last['startMs'] / 1000 - 6)
    wait.until(lambda d: script('return window.quivo.songCue') == last['id'] and in_view())
    page.shoot('song-360-dark')
    script('document.getElementById("player").pause()')
    theme('light')
    driver.set_window_size(1280, 800)
    page.check_console()

    # ----- A new key: the open page stops trying and says what to do.
    port = int(re.search(r':(\d+)/', base).group(1))
    process.terminate()
    process.wait(timeout=20)
    process, _, _ = serve('--new-key', port=port)
    wait.until(lambda d: visible('problem'))
    assert 'đổi khóa' in by_id('problem-text').text and '?key=' in by_id('problem-text').text
    assert by_id('live').text == 'Cần mở lại trang'
    # While the server was away and when it refused the old key.
    page.expected_errors.extend(['ERR_CONNECTION_REFUSED', '401', 'HTTP Authentication failed'])
    page.check_console()
    return process


if __name__ == '__main__':
    main()
