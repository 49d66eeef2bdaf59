#!/usr/bin/python3
"""The learner's app in a real browser (Debian's Chromium through chromedriver).

Studies a session with clicks and keys, watches the widget follow, taps the
widget's buttons, changes the learner state and the container from other
processes and waits for the page to follow, switches the scheme, searches
and bookmarks, breaks the state file under the running server, and fails on
any console error. Screenshots go to the output directory.

usage: browser_test.py QUIVO OUTPUT_DIRECTORY
"""
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException, TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

QUIVO, OUT = sys.argv[1], sys.argv[2]
os.makedirs(OUT, exist_ok=True)
WORK = tempfile.mkdtemp(prefix='quivo-browser-')
STATE = os.path.join(WORK, 'data', 'learner-state.json')
CONTAINER = os.path.join(WORK, 'container')
ZONE = 'Asia/Ho_Chi_Minh'
ENV = dict(os.environ, ASAN_OPTIONS='detect_leaks=0')
# How long the page may take to follow a change made elsewhere. The promise
# is a second; sanitizer builds on a busy machine get some room.
FOLLOW_TIMEOUT = 5


def quivo(*arguments):
    result = subprocess.run([QUIVO, *arguments], env=ENV, capture_output=True, text=True,
                            timeout=60)
    assert result.returncode == 0, (arguments, result.stderr)
    return json.loads(result.stdout) if result.stdout.strip() else None


def read_state():
    with open(STATE, encoding='utf-8') as file:
        return json.load(file)


def main():
    server = subprocess.Popen(
        [QUIVO, 'serve', '--state', STATE, '--container', CONTAINER, '--port', '0',
         '--time-zone', ZONE], env=ENV, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    driver = None
    try:
        line = server.stdout.readline()
        url = json.loads(line)['url']
        print('serving at', url)

        options = webdriver.ChromeOptions()
        options.binary_location = '/usr/bin/chromium'
        for argument in ('--headless=new', '--no-sandbox', '--disable-gpu',
                         '--window-size=1360,1000', '--disable-dev-shm-usage',
                         '--user-data-dir=' + os.path.join(WORK, 'chromium')):
            options.add_argument(argument)
        options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
        driver = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)
        run(driver, url)

        server.send_signal(signal.SIGTERM)
        assert server.wait(timeout=20) == 0, server.stderr.read()
        print('server stopped with exit code 0')
    finally:
        if driver is not None:
            driver.quit()
        if server.poll() is None:
            server.kill()
            server.wait()


def run(driver, url):
    # The page re-renders lists as events arrive: an element read mid-render
    # is looked up again on the next poll.
    wait = WebDriverWait(driver, 10, ignored_exceptions=[StaleElementReferenceException])
    by_id = lambda name: driver.find_element(By.ID, name)
    visible = lambda name: by_id(name).is_displayed()
    script = driver.execute_script

    def shoot(name):
        path = os.path.join(OUT, 'serve-' + name + '.png')
        driver.save_screenshot(path)
        print('screenshot', path)

    def check_console():
        errors = [entry for entry in driver.get_log('browser') if entry['level'] == 'SEVERE']
        assert not errors, errors

    def picture_src(name):
        return script(f'return document.querySelector(\'figure[data-name="{name}"] img\')'
                      '.getAttribute("src")')

    def follow(description, condition):
        started = time.monotonic()
        try:
            WebDriverWait(driver, FOLLOW_TIMEOUT, poll_frequency=0.02,
                          ignored_exceptions=[StaleElementReferenceException]).until(
                lambda d: condition())
        except TimeoutException:
            raise AssertionError('the page did not follow: ' + description)
        elapsed = time.monotonic() - started
        print(f'page followed {description} in {elapsed * 1000:.0f} ms')
        return elapsed

    driver.get(url)
    wait.until(lambda d: by_id('live').text.startswith('●'))
    wait.until(lambda d: visible('no-card'))
    wait.until(lambda d: script('return document.querySelectorAll("figure img").length') == 4)
    wait.until(lambda d: script('return [...document.querySelectorAll("figure img")]'
                                '.every(i => i.complete && i.naturalWidth > 0)'))
    assert by_id('next-action').text.startswith('Học 5 từ mới'), by_id('next-action').text
    check_console()

    # Study: start a session, reveal with space, rate with keys and clicks.
    widget_before = picture_src('medium-light')
    by_id('start-session').click()
    wait.until(lambda d: visible('card'))
    first = by_id('card-headword').text
    assert by_id('card-progress').text == 'Từ 1/5'
    assert not visible('answer') and not visible('ratings')
    by_id('study').click()
    driver.switch_to.active_element.send_keys(' ')
    wait.until(lambda d: visible('answer'))
    labels = [button.find_element(By.TAG_NAME, 'span').text for button in
              driver.find_elements(By.CSS_SELECTOR, '#ratings button')]
    assert labels == ['Chưa nhớ', 'Hơi khó', 'Đã nhớ'], labels
    shoot('study-light')
    driver.switch_to.active_element.send_keys('3')
    wait.until(lambda d: by_id('card-progress').text == 'Từ 2/5')
    assert by_id('card-headword').text != first
    assert not visible('answer')
    by_id('reveal').click()
    driver.find_element(By.CSS_SELECTOR, '#ratings .rating-again').click()
    wait.until(lambda d: by_id('card-progress').text == 'Từ 3/5')
    state = read_state()
    assert [review['rating'] for review in state['reviews']] == ['remembered', 'again']
    assert by_id('activity').text.startswith('Hôm nay: 2 lượt ôn'), by_id('activity').text
    # The ratings were published to the widget, which drew anew.
    wait.until(lambda d: picture_src('medium-light') != widget_before)
    check_console()

    # The widget's buttons run the card change intent; time each tap from
    # the click to the new picture.
    def tap(action):
        count = script('return window.quivo.tapTimes.length')
        button = driver.find_element(
            By.CSS_SELECTOR, f'figure[data-name="medium-light"] button[data-action="{action}"]')
        assert button.get_attribute('aria-label'), 'a widget button without an accessible name'
        button.click()
        wait.until(lambda d: script('return window.quivo.tapTimes.length') > count)
        return script('return window.quivo.tapTimes[window.quivo.tapTimes.length - 1]')

    tap_times = [tap('reveal'), tap('next')]
    with open(os.path.join(CONTAINER, 'widget-interaction.json'), encoding='utf-8') as file:
        interaction = json.load(file)
    print('interaction after the taps:', interaction)
    tap_times += [tap('reveal'), tap('hide'), tap('next')]
    shoot('widget-tapped')
    print('click-to-picture times (ms):', ' '.join(f'{t:.0f}' for t in tap_times))
    tap_times.sort()
    with open(os.path.join(OUT, 'serve-click-to-picture.json'), 'w') as file:
        json.dump({'milliseconds': tap_times, 'median': tap_times[len(tap_times) // 2]}, file)
    check_console()

    # Another process taps the widget: the page follows.
    view = json.loads(urllib.request.urlopen(url + 'api/view', timeout=10).read())
    medium = next(p for p in view['widget']['pictures'] if p['name'] == 'medium-light')
    intent = next(c['intent'] for c in medium['controls']
                  if c['kind'] == 'button' and c['intent'] and not c['disabled'])
    before = picture_src('medium-light')
    quivo('widget', 'tap', '--container', CONTAINER, '--time-zone', ZONE,
          '--revision', intent['revision'], '--card-id', intent['cardID'],
          '--action', intent['action'])
    follow('a tap from quivo widget tap', lambda: picture_src('medium-light') != before)

    # Another process reviews the page's current word: the page moves on.
    session = read_state()['session']
    word = session['wordIDs'][session['cursor']]
    quivo('study', 'review', '--state', STATE, '--word', word, '--rating', 'hard',
          '--session', session['id'], '--time-zone', ZONE)
    follow('a review from quivo study review', lambda: by_id('card-progress').text == 'Từ 4/5')
    check_console()

    # Another tab changes the settings: this page follows, scheme included.
    by_id('theme-dark').click()
    wait.until(lambda d: script('return document.documentElement.dataset.scheme') == 'dark')
    assert read_state()['settings']['theme'] == 'dark'
    driver.execute_script('window.scrollTo(0, 0)')
    shoot('study-dark')
    second = driver.current_window_handle
    driver.switch_to.new_window('tab')
    driver.get(url + '#settings')
    wait.until(lambda d: by_id('live').text.startswith('●'))
    by_id('theme-light').click()
    wait.until(lambda d: script('return document.documentElement.dataset.scheme') == 'light')
    driver.close()
    driver.switch_to.window(second)
    follow('a theme chosen in another tab',
           lambda: script('return document.documentElement.dataset.scheme') == 'light')

    # The library: search words, bookmark one, find it among the saved.
    search = by_id('search')
    wait.until(lambda d: by_id('search-count').text.startswith('20 / '))
    everything = by_id('search-count').text
    search.send_keys('air')
    wait.until(lambda d: by_id('search-count').text != everything)
    assert len(driver.find_elements(By.CSS_SELECTOR, '#results li')) > 0
    result = driver.find_element(By.CSS_SELECTOR, '#results li')
    title = result.find_element(By.TAG_NAME, 'strong').text
    result.find_element(By.CSS_SELECTOR, 'button.bookmark').click()
    wait.until(lambda d: len(read_state()['bookmarks']) == 1)
    by_id('saved-only').click()
    wait.until(lambda d: [e.text for e in d.find_elements(By.CSS_SELECTOR, '#results li strong')]
               == [title])
    by_id('saved-only').click()
    search.clear()
    by_id('kind-phrases').click()
    wait.until(lambda d: by_id('kind-phrases').get_attribute('aria-checked') == 'true')
    wait.until(lambda d: by_id('search-count').text.startswith('20 / '))
    check_console()

    # A deep link of the widget opens the matching place.
    link = driver.find_elements(By.CSS_SELECTOR, 'figure[data-name="medium-light"] a.link')
    if link:
        link[0].click()
        wait.until(lambda d: '#' in d.current_url)
        print('deep link opened', driver.current_url)
    driver.get(url + '#word/' + word)
    wait.until(lambda d: visible('word-detail'))
    driver.execute_script('window.scrollTo(0, 0)')
    shoot('overview')
    check_console()

    # Another process leaves the state undecodable: the page says so, the
    # server keeps running and writes nothing.
    broken = b'{"schemaVersion": 1, "settings": '
    temporary = STATE + '.broken'
    with open(temporary, 'wb') as file:
        file.write(broken)
    os.replace(temporary, STATE)
    follow('an undecodable state file', lambda: visible('problem'))
    shoot('state-error')
    with open(STATE, 'rb') as file:
        assert file.read() == broken
    quivo('study', 'start', '--state', os.path.join(WORK, 'fresh.json'), '--content',
          os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(
              __file__)))), 'data', 'content-bundle.json'), '--time-zone', ZONE)
    os.replace(os.path.join(WORK, 'fresh.json'), STATE)
    follow('a readable state again', lambda: not visible('problem'))
    check_console()


if __name__ == '__main__':
    main()
