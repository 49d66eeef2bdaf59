#!/usr/bin/python3
"""The learner's app in a real browser (Debian's Chromium through chromedriver).

Opens the printed address (the key becomes a cookie), studies with clicks and
the keyboard rules, times twenty widget taps from click to picture, follows
changes made by other processes (a review by `quivo study review` republishes
the widget's snapshot), keeps twenty tabs live, walks every address with back,
forward and the widget's deep links, runs axe-core on every screen, checks the
phone layout, restarts the server under open pages, holds the state's lock from
another process, and lets another account (uid 65534) try without the key. Any
console error fails the test. Screenshots go to the output directory.

usage: browser_test.py QUIVO OUTPUT_DIRECTORY --axe AXE_MIN_JS [--docs DIRECTORY]
"""
import argparse
import fcntl
import json
import os
import re
import signal
import statistics
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.request

from selenium.common.exceptions import StaleElementReferenceException, TimeoutException
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

from browsing import Page, chromium, returning_learner

PARSER = argparse.ArgumentParser()
PARSER.add_argument('quivo')
PARSER.add_argument('out')
PARSER.add_argument('--axe', required=True)
PARSER.add_argument('--docs', help='also write the README screenshots here')
ARGS = PARSER.parse_args()
QUIVO, OUT = ARGS.quivo, ARGS.out
os.makedirs(OUT, exist_ok=True)
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WORK = tempfile.mkdtemp(prefix='quivo-browser-')
os.chmod(WORK, 0o755)  # another account may look, and must still get nothing
STATE = os.path.join(WORK, 'data', 'learner-state.json')
CONTAINER = os.path.join(WORK, 'container')
SNAPSHOT = os.path.join(CONTAINER, 'widget-study.json')
ZONE = 'Asia/Ho_Chi_Minh'
ENV = dict(os.environ, ASAN_OPTIONS='detect_leaks=0')
# The page follows a change made elsewhere within a second.
FOLLOW_TIMEOUT = 1.0
TABS = 20
with open(ARGS.axe, encoding='utf-8') as axe_file:
    AXE = axe_file.read()


def quivo(*arguments):
    result = subprocess.run([QUIVO, *arguments], env=ENV, capture_output=True, text=True,
                            timeout=60)
    assert result.returncode == 0, (arguments, result.stderr)
    return json.loads(result.stdout) if result.stdout.strip() else None


def timed_change(*arguments):
    """Runs a quivo command that replaces the state file; answers the wall
    clock instant (ms) at which the new file was in place, seen by polling its
    inode (the tool's own start-up, fsync and exit are not the page's)."""
    before = os.stat(STATE).st_ino
    seen = []

    def poll():
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            try:
                if os.stat(STATE).st_ino != before:
                    seen.append(time.time() * 1000)
                    return
            except FileNotFoundError:
                pass
            time.sleep(0.002)

    watcher = threading.Thread(target=poll)
    watcher.start()
    quivo(*arguments)
    watcher.join()
    assert seen, 'the state file was not replaced'
    return seen[0]


def read_state():
    with open(STATE, encoding='utf-8') as file:
        return json.load(file)


def read_bytes(path):
    with open(path, 'rb') as file:
        return file.read()


class Server:
    """quivo serve as a process, on a fixed port so that it can restart."""

    def __init__(self, port=0):
        self.process = subprocess.Popen(
            [QUIVO, 'serve', '--offline', '--state', STATE, '--container', CONTAINER,
             '--port', str(port),
             '--time-zone', ZONE], env=ENV, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            text=True)
        line = self.process.stdout.readline()
        assert line, self.process.stderr.read()
        self.url = json.loads(line)['url']
        match = re.fullmatch(r'(http://127\.0\.0\.1:(\d+)/)\?key=([0-9a-f]{64})', self.url)
        assert match, self.url
        self.base, self.port, self.key = match.group(1), int(match.group(2)), match.group(3)

    def stop(self):
        """SIGTERM; answers the seconds it took to end."""
        started = time.monotonic()
        self.process.send_signal(signal.SIGTERM)
        code = self.process.wait(timeout=20)
        elapsed = time.monotonic() - started
        assert code == 0, (code, self.process.stderr.read())
        return elapsed

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def main():
    returning_learner(QUIVO, STATE, ENV)
    server = Server()
    driver = None
    print('serving at', server.url)
    try:
        driver = chromium(WORK, '--window-size=1280,1000', '--disable-renderer-backgrounding',
                          '--disable-background-timer-throttling',
                          '--disable-backgrounding-occluded-windows')
        server = run(driver, server)
    finally:
        if driver is not None:
            driver.quit()
        server.kill()


def run(driver, server):
    wait = WebDriverWait(driver, 10, ignored_exceptions=[StaleElementReferenceException])
    driver.set_script_timeout(60)
    by_id = lambda name: driver.find_element(By.ID, name)
    visible = lambda name: by_id(name).is_displayed()
    script = driver.execute_script
    page = Page(driver, OUT, 'app-', ARGS.docs, AXE)
    shoot, check_console, go, axe_check = page.shoot, page.check_console, page.go, page.axe_check
    # Console errors that a server restart rightly causes (the channel and
    # requests that found no server); any other error fails the test.
    expected_errors = page.expected_errors

    def picture_src(name):
        return script(f'return document.querySelector(\'figure[data-name="{name}"] img\')'
                      '.getAttribute("src")')

    def follow(description, condition, timeout=FOLLOW_TIMEOUT):
        started = time.monotonic()
        try:
            WebDriverWait(driver, timeout, poll_frequency=0.02,
                          ignored_exceptions=[StaleElementReferenceException]).until(
                lambda d: condition())
        except TimeoutException:
            raise AssertionError(f'the page did not follow within {timeout} s: {description}')
        elapsed = time.monotonic() - started
        print(f'page followed {description} in {elapsed * 1000:.0f} ms')
        return elapsed

    def screen():
        return script('return window.quivo && window.quivo.screen')

    def live():
        return by_id('live').text.startswith('●')

    # The printed address sets the key's cookie and drops the key.
    driver.get(server.url)
    wait.until(lambda d: d.current_url == server.base)
    cookies = {c['name']: c for c in driver.get_cookies()}
    cookie = cookies['quivo-key-%d' % server.port]
    assert cookie['value'] == server.key and cookie['httpOnly'] and cookie['sameSite'] == 'Strict', \
        cookie
    wait.until(lambda d: live())
    wait.until(lambda d: visible('no-card'))
    assert screen() == 'study'
    assert by_id('next-action').text.startswith('Học 5 từ mới'), by_id('next-action').text
    check_console()

    # ----- Study with the keyboard rules.
    by_id('start-session').click()
    wait.until(lambda d: visible('card'))
    wait.until(lambda d: d.switch_to.active_element == by_id('card'))
    first = by_id('card-headword').text
    assert by_id('card-progress').text == 'Từ 1/5'
    # 1-3 do nothing while the card is hidden.
    by_id('card').send_keys('3')
    time.sleep(0.2)
    assert by_id('card-progress').text == 'Từ 1/5' and not read_state()['reviews']
    # Space on a focused button presses that button, not the card.
    by_id('speak').send_keys(Keys.SPACE)
    time.sleep(0.1)
    assert not visible('answer'), 'Space on another button revealed the card'
    # Space on the card reveals; a second Space never rates.
    by_id('card').send_keys(Keys.SPACE)
    wait.until(lambda d: visible('answer'))
    assert driver.switch_to.active_element == by_id('card')
    driver.switch_to.active_element.send_keys(Keys.SPACE)
    time.sleep(0.3)
    assert not read_state()['reviews'], 'a second Space rated the word'
    labels = [button.find_element(By.TAG_NAME, 'span').text for button in
              driver.find_elements(By.CSS_SELECTOR, '#ratings button')]
    assert labels == ['Chưa nhớ', 'Hơi khó', 'Đã nhớ'], labels
    shoot('study-light', 'app-desktop-light.png')
    driver.switch_to.active_element.send_keys('3')
    wait.until(lambda d: by_id('card-progress').text == 'Từ 2/5')
    assert by_id('card-headword').text != first
    assert not visible('answer')
    wait.until(lambda d: d.switch_to.active_element == by_id('card'))  # focus back on the card
    # Enter on the reveal button presses it; a click rates.
    by_id('reveal').send_keys(Keys.ENTER)
    wait.until(lambda d: visible('answer'))
    driver.find_element(By.CSS_SELECTOR, '#ratings .rating-again').click()
    wait.until(lambda d: by_id('card-progress').text == 'Từ 3/5')
    state = read_state()
    assert [review['rating'] for review in state['reviews']] == ['remembered', 'again']
    assert by_id('activity').text.startswith('Hôm nay: 2 lượt ôn'), by_id('activity').text
    check_console()

    # ----- The widget: entry date and reload time shown; twenty taps timed
    # from click to picture.
    go('/widget')
    wait.until(lambda d: screen() == 'widget' and d.current_url == server.base + 'widget')
    wait.until(lambda d: script('return [...document.querySelectorAll("figure img")]'
                                '.every(i => i.complete && i.naturalWidth > 0)'))
    meta = by_id('widget-meta')
    assert re.fullmatch(r'Mục hiện tại từ \d\d:\d\d · tải lại sau \d\d:\d\d', meta.text), meta.text
    entry_date = meta.get_attribute('data-entry-date')
    reload_after = meta.get_attribute('data-reload-after')
    assert entry_date and reload_after and reload_after > entry_date, (entry_date, reload_after)
    # Nothing changes: nothing is drawn again, and the entry stays.
    renders = script('return window.quivo.widgetRenders')
    time.sleep(2)
    assert script('return window.quivo.widgetRenders') == renders
    assert meta.get_attribute('data-reload-after') == reload_after

    def tap(action):
        count = script('return window.quivo.tapTimes.length')
        button = driver.find_element(
            By.CSS_SELECTOR, f'figure[data-name="medium-light"] button[data-action="{action}"]')
        assert button.get_attribute('aria-label'), 'a widget button without an accessible name'
        button.click()
        wait.until(lambda d: script('return window.quivo.tapTimes.length') > count)
        return script('return window.quivo.tapTimes[window.quivo.tapTimes.length - 1]')

    tap_times = []
    while len(tap_times) < 20:
        actions = script('return [...document.querySelectorAll(\'figure[data-name="medium-light"]'
                         ' button[data-action]:not(:disabled)\')].map(b => b.dataset.action)')
        action = next((a for a in ('reveal', 'hide', 'next') if a in actions), None)
        assert action, actions
        tap_times.append(tap(action))
    shoot('widget-tapped')
    ordered = sorted(tap_times)
    median = statistics.median(ordered)
    p95 = ordered[min(len(ordered) - 1, int(round(0.95 * len(ordered))) - 1)]
    print('click-to-picture times (ms):', ' '.join(f'{t:.0f}' for t in tap_times))
    print(f'click-to-picture: median {median:.0f} ms, 95th percentile {p95:.0f} ms')
    with open(os.path.join(OUT, 'app-click-to-picture.json'), 'w') as file:
        json.dump({'milliseconds': tap_times, 'median': median, 'p95': p95}, file)
    check_console()

    # ----- Another process reviews the current word: the snapshot is
    # republished and the page (study and widget) follows within a second.
    go('/study')
    wait.until(lambda d: screen() == 'study')
    snapshot_before = read_bytes(SNAPSHOT)
    medium_before = picture_src('medium-light')
    session = read_state()['session']
    word = session['wordIDs'][session['cursor']]
    progress = by_id('card-progress').text
    changed_at = timed_change('study', 'review', '--state', STATE, '--word', word, '--rating',
                              'hard', '--session', session['id'], '--time-zone', ZONE)
    follow('a review from quivo study review', lambda: by_id('card-progress').text != progress)
    lag = script('return window.quivo.viewAt') - changed_at
    print(f'the page had the review {lag:.0f} ms after the state file changed')
    assert lag <= FOLLOW_TIMEOUT * 1000, lag
    follow('the widget after that review', lambda: picture_src('medium-light') != medium_before)
    assert read_bytes(SNAPSHOT) != snapshot_before, 'the snapshot was not republished'
    check_console()

    # ----- Settings other than the theme, and the theme, through the app.
    go('/settings')
    wait.until(lambda d: screen() == 'settings' and visible('daily-goal'))
    goal = by_id('daily-goal')
    goal.find_element(By.CSS_SELECTOR, 'option[value="15"]').click()
    wait.until(lambda d: read_state()['settings']['dailyGoal'] == 15)
    by_id('slow-speech').click()
    wait.until(lambda d: read_state()['settings']['slowSpeech'] is True)
    # The light theme (the one so far) passes axe-core on the busiest screens;
    # every screen is checked again in the dark theme below.
    for path in ('/settings', '/study', '/widget', '/library/words'):
        go(path)
        time.sleep(0.1)
        axe_check(path + ' (light)')
    go('/settings')
    wait.until(lambda d: screen() == 'settings')
    by_id('theme-dark').click()
    wait.until(lambda d: script('return document.documentElement.dataset.scheme') == 'dark')
    assert read_state()['settings']['theme'] == 'dark'
    go('/study')
    wait.until(lambda d: screen() == 'study')
    shoot('study-dark', 'app-desktop-dark.png')
    check_console()

    # ----- The library: this page's own window, bookmarks that keep it.
    go('/library/words')
    wait.until(lambda d: screen() == 'library' and by_id('search-count').text.startswith('20 / '))
    by_id('more').click()
    wait.until(lambda d: by_id('search-count').text.startswith('40 / '))
    mark = driver.find_elements(By.CSS_SELECTOR, '#results li button.bookmark')[25]
    script('arguments[0].scrollIntoView({block: "center"})', mark)
    scrolled = script('return window.scrollY')
    assert scrolled > 0
    mark.click()
    wait.until(lambda d: len(read_state()['bookmarks']) == 1)
    wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, '#results li button.bookmark')[25]
               .get_attribute('aria-pressed') == 'true')
    assert by_id('search-count').text.startswith('40 / '), 'a bookmark reset the list'
    assert abs(script('return window.scrollY') - scrolled) < 2, 'the bookmark moved the scroll'
    go('/library/phrases')
    wait.until(lambda d: by_id('kind-phrases').get_attribute('aria-current') == 'page')
    wait.until(lambda d: by_id('search-count').text.startswith('20 / '))
    check_console()

    # ----- Phrases by topic, and a phrase's page: its reel opens on Facebook
    # in a new tab, never in a frame.
    phrases_file = os.path.join(SOURCE, 'data', 'phrases.json')
    cafe = quivo('phrases', 'search', phrases_file, '--topic', 'cafe')
    by_id('phrase-topic').find_element(By.CSS_SELECTOR, 'option[value="cafe"]').click()
    wait.until(lambda d: by_id('search-count').text == f'{len(cafe)} / {len(cafe)} kết quả')
    shown = [link.get_attribute('href').rsplit('/', 1)[1]
             for link in driver.find_elements(By.CSS_SELECTOR, '#results li a')]
    assert shown == cafe, (shown, cafe)
    by_id('phrase-topic').find_element(By.CSS_SELECTOR, 'option[value=""]').click()
    wait.until(lambda d: by_id('search-count').text.startswith('20 / '))
    with_reel = quivo('phrases', 'show', phrases_file, '--id', 'phrase-how-s-it-going')
    go('/library/phrases/phrase-how-s-it-going')
    wait.until(lambda d: screen() == 'library' and d.find_elements(By.ID, 'phrase-reel'))
    reel = by_id('phrase-reel')
    assert (reel.get_attribute('href'), reel.get_attribute('target'), reel.get_attribute('rel')) == (
        with_reel['reelURL'], '_blank', 'noopener noreferrer'), reel.get_attribute('outerHTML')
    assert by_id('phrase-title').text == with_reel['textEn']
    assert not driver.find_elements(By.TAG_NAME, 'iframe')
    axe_check('/library/phrases/phrase-how-s-it-going')
    check_console()

    # ----- Every address: back, forward, reload, and the widget's deep links.
    addresses = [('/study', 'study'), ('/library/words', 'library'), ('/library/phrases', 'library'),
                 ('/library/phrases/phrase-how-s-it-going', 'library'),
                 ('/words/' + word, 'word'), ('/insights', 'insights'), ('/speaking', 'speaking'),
                 ('/songs', 'songs'), ('/songs/morning-river', 'songs'), ('/settings', 'settings'),
                 ('/widget', 'widget')]
    for path, name in addresses:
        go(path)
        wait.until(lambda d: screen() == name and d.current_url == server.base + path[1:])
    for path, name in reversed(addresses[:-1]):
        driver.back()
        wait.until(lambda d: screen() == name and d.current_url == server.base + path[1:])
    driver.forward()
    wait.until(lambda d: screen() == 'library' and d.current_url.endswith('/library/words'))
    for path, name in addresses:
        driver.get(server.base + path[1:])  # a reload stays on the screen
        wait.until(lambda d: screen() == name)
        if name == 'speaking':
            wait.until(lambda d: by_id('speaking-exercise').find_elements(By.TAG_NAME, 'option'))
        if name == 'word':
            wait.until(lambda d: by_id('word-detail').find_element(By.TAG_NAME, 'h2').text)
        # The screen's heading lies below the sticky header.
        header = script('return document.querySelector(".bar").getBoundingClientRect().bottom')
        heading = script('return [...document.querySelectorAll(".screen")].find(s => !s.hidden)'
                         '.querySelector("h1").getBoundingClientRect().top')
        assert heading >= header, (path, heading, header)
        axe_check(path)
    deep_links = [('quivo://practice/study', '/study', 'study'),
                  ('quivo://practice/insights', '/insights', 'insights'),
                  ('quivo://practice/speaking', '/speaking', 'speaking'),
                  ('quivo://practice/word?id=' + word, '/words/' + word, 'word')]
    for link, path, name in deep_links:
        assert script('return window.quivo.openDeepLink(arguments[0])', link) == path, link
        wait.until(lambda d: screen() == name and d.current_url == server.base + path[1:])
    # The widget's own links carry the same addresses.
    go('/widget')
    wait.until(lambda d: screen() == 'widget')
    hrefs = script('return [...document.querySelectorAll("figure a.widget-area")]'
                   '.map(a => new URL(a.href).pathname)')
    assert hrefs and all(re.fullmatch(r'/(study|insights|speaking|words/[^/]+)', h) for h in hrefs), \
        hrefs
    link = driver.find_element(By.CSS_SELECTOR, 'figure[data-name="medium-light"] a.widget-area')
    target = link.get_attribute('href')
    link.click()
    wait.until(lambda d: d.current_url == target and screen() != 'widget')
    check_console()

    # ----- Phone widths: no sideways scroll, the widgets fit, the menu on one line.
    for width in (360, 390, 430):
        driver.set_window_size(width, 860)
        for path in ('/study', '/widget', '/library/words', '/settings'):
            go(path)
            time.sleep(0.15)
            overflow = script('return document.documentElement.scrollWidth - '
                              'document.documentElement.clientWidth')
            assert overflow <= 0, (width, path, overflow)
            wide = script('return [...document.querySelectorAll("figure:not([hidden])")].some('
                          'f => f.getBoundingClientRect().right > document.documentElement.clientWidth)')
            assert not wide, (width, path, 'a widget is cut off')
            lines = script('return [...document.querySelectorAll("nav a")].map('
                           'a => a.getClientRects().length)')
            assert all(count == 1 for count in lines), (width, lines)
        if width == 390:
            go('/study')
            time.sleep(0.2)
            shoot('phone-study', 'app-phone.png')
            go('/widget')
            time.sleep(0.2)
            shoot('phone-widget')
    driver.set_window_size(1280, 1000)
    check_console()

    # ----- Twenty tabs, all live, all following one change within a second.
    first_tab = driver.current_window_handle
    for _ in range(TABS - 1):
        driver.switch_to.new_window('tab')
        driver.get(server.base + 'study')
    handles = driver.window_handles
    assert len(handles) == TABS
    for handle in handles:
        driver.switch_to.window(handle)
        if screen() != 'study':
            go('/study')
        WebDriverWait(driver, 10).until(lambda d: live() and visible('card'))
        script('window.quivo.followed = null; window.quivo.seenViews = window.quivo.views;')
        script('const seen = window.quivo.views; const t = setInterval(() => {'
               ' if (window.quivo.views > seen) { window.quivo.followed = Date.now();'
               ' clearInterval(t); } }, 5);')
    session = read_state()['session']
    word = session['wordIDs'][session['cursor']]
    changed_at = timed_change('study', 'review', '--state', STATE, '--word', word, '--rating',
                              'remembered', '--session', session['id'], '--time-zone', ZONE)
    time.sleep(max(0, changed_at / 1000 + FOLLOW_TIMEOUT - time.time()) + 0.05)
    lags = []
    for handle in handles:
        driver.switch_to.window(handle)
        followed = script('return window.quivo.followed')
        assert followed is not None, 'a tab did not follow within a second'
        lags.append(followed - changed_at)
    print(f'{TABS} tabs followed in {min(lags):.0f} to {max(lags):.0f} ms')
    assert max(lags) <= FOLLOW_TIMEOUT * 1000, lags
    for handle in handles:
        if handle != first_tab:
            driver.switch_to.window(handle)
            driver.close()
    driver.switch_to.window(first_tab)
    check_console()

    # ----- A failure is visible, with a retry: the server is gone.
    go('/study')
    wait.until(lambda d: screen() == 'study' and visible('card'))
    port = server.port
    server.stop()
    expected_errors.extend(['/api/live', 'ERR_CONNECTION_REFUSED', 'Failed to load resource'])
    wait.until(lambda d: not live())
    by_id('card').send_keys(Keys.SPACE)
    wait.until(lambda d: visible('answer'))
    driver.find_element(By.CSS_SELECTOR, '#ratings .rating-hard').click()
    wait.until(lambda d: visible('problem') and visible('retry'))
    assert 'Không kết nối được' in by_id('problem-text').text, by_id('problem-text').text
    shoot('unreachable')

    # ----- A restart on the same port: the open page is live again within
    # two seconds and keeps working (the key and its token outlive the run).
    server = Server(port)
    assert server.port == port
    restarted = time.monotonic()
    wait.until(lambda d: live())
    print(f'live again {1000 * (time.monotonic() - restarted):.0f} ms after the restart')
    assert time.monotonic() - restarted <= 2
    reviews = len(read_state()['reviews'])
    by_id('retry').click()
    wait.until(lambda d: len(read_state()['reviews']) == reviews + 1)
    wait.until(lambda d: not visible('problem'))
    check_console()

    # ----- Another account gets nothing, not even an answer: its
    # connections are closed before a byte is read.
    probe = ('import urllib.request, urllib.error, sys, http.client\n'
             'for path in ("", "study", "api/view", "main.js", "favicon.svg"):\n'
             '    try:\n'
             '        r = urllib.request.urlopen(sys.argv[1] + path, timeout=10)\n'
             '        print(path, r.status)\n'
             '    except urllib.error.HTTPError as e:\n'
             '        print(path, e.code)\n'
             '    except (ConnectionError, http.client.RemoteDisconnected, urllib.error.URLError):\n'
             '        print(path, "closed")\n'
             'try:\n'
             '    open(sys.argv[2]).read(); print("key readable")\n'
             'except OSError:\n'
             '    print("key unreadable")\n')
    result = subprocess.run(['runuser', '-u', 'nobody', '--', '/usr/bin/python3', '-c', probe,
                             server.base, os.path.join(WORK, 'data', 'learner-state.app-key')],
                            capture_output=True, text=True, timeout=60)
    print('as uid 65534:', result.stdout.replace('\n', '; '))
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert lines[:-1] == [f'{p} closed' for p in ('', 'study', 'api/view', 'main.js',
                                                   'favicon.svg')], lines
    assert lines[-1] == 'key unreadable', lines

    # ----- Another process holds the state's lock: pages, assets and the
    # channel answer at once, and SIGTERM ends the server within a second.
    lock = open(STATE + '.lock', 'a')
    fcntl.flock(lock, fcntl.LOCK_EX)
    try:
        opener = urllib.request.build_opener()
        opener.addheaders = [('Cookie', f'quivo-key-{server.port}={server.key}')]
        for path in ('favicon.svg', 'study', 'api/view'):
            asked = time.monotonic()
            assert opener.open(server.base + path, timeout=5).status == 200
            assert time.monotonic() - asked < 1, path
        driver.get(server.base + 'settings')
        wait.until(lambda d: live() and visible('daily-goal'))
        by_id('daily-goal').find_element(By.CSS_SELECTOR, 'option[value="10"]').click()
        time.sleep(0.5)  # the change waits for the lock on the change thread
        assert live(), 'the channel stopped while a change waited'
        took = server.stop()
        print(f'SIGTERM with the lock held elsewhere: ended in {took * 1000:.0f} ms')
        assert took < 1, took
    finally:
        fcntl.flock(lock, fcntl.LOCK_UN)
        lock.close()
    json.loads(read_bytes(STATE))  # whole
    json.loads(read_bytes(SNAPSHOT))
    return server


if __name__ == '__main__':
    started = time.monotonic()
    main()
    print(f'browser test passed in {time.monotonic() - started:.0f} s')
