#!/usr/bin/python3
"""The first-run flow and the progress screen in a real browser (Debian's
Chromium through chromedriver).

A new learner is sent to the first-run flow instead of the study card; the
choices made there land in the state file, and the flow never comes back
(after a reload too) until the settings link reopens it with the stored
choices. Another new learner skips it and keeps the defaults. Then a learner
with a year of history opens /progress: every table on the page holds the
numbers of `quivo study progress` for the same state, the charts are drawn,
axe-core passes, and screenshots are taken on a desktop and at 360 px in both
themes. Any console error fails the test.

usage: progress_browser_test.py QUIVO OUTPUT_DIRECTORY --axe AXE_MIN_JS
"""
import argparse
import json
import math
import os
import subprocess
import tempfile
import time

from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By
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
WORK = tempfile.mkdtemp(prefix='quivo-progress-')
ZONE = 'Asia/Ho_Chi_Minh'
ENV = dict(os.environ, ASAN_OPTIONS='detect_leaks=0')
UNIX_TO_LIBRARY = 978307200.0
DAY = 86400.0
with open(ARGS.axe, encoding='utf-8') as axe_file:
    AXE = axe_file.read()


def quivo(*arguments):
    result = subprocess.run([QUIVO, *arguments], env=ENV, capture_output=True, text=True,
                            timeout=60)
    assert result.returncode == 0, (arguments, result.stderr)
    return json.loads(result.stdout)


def read_json(path):
    with open(path, encoding='utf-8') as file:
        return json.load(file)


def year_of_history(path):
    """A learner who studied most days of the last year: reviews of every
    rating, new words, a missed day now and then, words due over the coming
    weeks (some overdue), song insight reviews and assessed speaking attempts
    of two kinds whose scores improve."""
    document = quivo('study', 'show', '--state', path)
    document['settings']['onboardingDone'] = True
    document['settings']['dailyGoal'] = 10
    now = time.time() - UNIX_TO_LIBRARY
    ratings = ['again', 'hard', 'remembered', 'remembered', 'remembered']
    reviews, attempts, insight_reviews = [], [], []
    for back in range(364, -1, -1):
        if back % 9 == 4 or (back % 31 == 7):
            continue  # a day off
        at = now - back * DAY - 3600
        count = 3 + (back * 7) % 17
        for i in range(count):
            word = f'w{(back * 5 + i) % 400}'
            reviews.append({'id': f'S{back}:{word}', 'wordID': word, 'at': at + i * 30,
                            'rating': ratings[(back + i) % 5], 'wasNew': i < (back % 12),
                            'wasDue': (back + i) % 4 != 0})
        if back % 3 == 0:
            insight_reviews.append({'id': f'R{back}:song:i{back % 5}', 'wordID': f'song:i{back % 5}',
                                    'at': at, 'rating': 'remembered', 'wasNew': False,
                                    'wasDue': True})
        if back % 5 == 0 and back < 120:
            mode = 'scripted' if back % 10 == 0 else 'unscripted'
            attempts.append({
                'id': f'A{back}', 'exerciseID': 'sentence-1', 'title': 'Sentence', 'mode': mode,
                'createdAt': at, 'duration': 3.5, 'status': 'completed',
                'result': {'requestId': f'r{back}', 'accuracy': 90 - back / 4, 'fluency': 80 - back / 5,
                           'completeness': 100 - back / 10, 'provider': 'local',
                           'rubricVersion': '1', 'status': 'ok'},
                'locale': 'en-US'})
    document['reviews'] = reviews
    document['attempts'] = attempts
    document['songLearning']['reviews'] = insight_reviews
    document['progress'] = {
        f'w{i}': {'dueAt': now + (i % 40 - 6) * DAY + 600, 'stage': i % 6, 'streak': i % 5}
        for i in range(400)}
    with open(path, 'w', encoding='utf-8') as file:
        json.dump(document, file)


def main():
    driver = None
    processes = []

    def serve(state):
        process, url, base = start_app(
            [QUIVO, 'serve', '--offline', '--state', state, '--container',
             os.path.join(WORK, 'container'), '--port', '0', '--time-zone', ZONE], ENV)
        processes.append(process)
        return url, base

    try:
        driver = chromium(WORK, '--window-size=1280,1000')
        run(driver, serve)
    finally:
        if driver is not None:
            driver.quit()
        for process in processes:
            process.terminate()
            process.wait(timeout=20)


def run(driver, serve):
    wait = WebDriverWait(driver, 15, ignored_exceptions=[StaleElementReferenceException])
    by_id = lambda name: driver.find_element(By.ID, name)
    script = driver.execute_script
    page = Page(driver, OUT, 'progress-', ARGS.docs, AXE)
    path_is = lambda path: lambda d: script('return location.pathname') == path

    # --- A new learner chooses ---------------------------------------------
    chooser = os.path.join(WORK, 'chooser', 'state.json')
    url, base = serve(chooser)
    driver.get(url)
    wait.until(path_is('/welcome'))
    wait.until(lambda d: by_id('welcome').is_displayed()
               and len(d.find_elements(By.NAME, 'welcome-level')) > 1)
    assert not by_id('study').is_displayed()
    page.shoot('welcome-light', docs='app-welcome.png')
    page.axe_check('first run')
    levels = driver.find_elements(By.NAME, 'welcome-level')
    assert [l.get_attribute('value') for l in levels if l.is_selected()] == ['A1']
    # By keyboard: the second level with an arrow key, the goal of 10 by click.
    levels[0].send_keys(' ')
    levels[0].send_keys('\ue015')  # arrow down moves the choice
    level = next(l.get_attribute('value') for l in driver.find_elements(By.NAME, 'welcome-level')
                 if l.is_selected())
    assert level != 'A1', level
    page.press(driver.find_element(By.CSS_SELECTOR, 'input[name="welcome-goal"][value="10"]'))
    page.press(by_id('welcome-reminder'))
    script('const t = document.getElementById("welcome-reminder-time"); t.value = "07:30";')
    page.press(driver.find_element(By.CSS_SELECTOR, 'input[name="welcome-theme"][value="dark"]'))
    page.press(by_id('welcome-done'))
    wait.until(path_is('/study'))
    wait.until(lambda d: os.path.exists(chooser)
               and read_json(chooser)['settings']['onboardingDone'])
    settings = read_json(chooser)['settings']
    assert (settings['level'], settings['dailyGoal'], settings['reminderEnabled'],
            settings['reminderHour'], settings['reminderMinute'], settings['theme']) == \
        (level, 10, True, 7, 30, 'dark'), settings
    driver.get(base + 'study')
    wait.until(lambda d: by_id('study').is_displayed())
    time.sleep(1)  # a view that would send the learner back has had its time
    assert script('return location.pathname') == '/study'
    # The settings link opens the flow again, with the stored choices.
    page.go('/settings')
    page.press(driver.find_element(By.CSS_SELECTOR, '#settings a[href="/welcome"]'))
    wait.until(path_is('/welcome'))
    checked = script('return [...document.querySelectorAll("#welcome-form input:checked")]'
                     '.map(i => (i.name || i.id) + "=" + i.value)')
    assert sorted(checked) == sorted([f'welcome-level={level}', 'welcome-goal=10',
                                      'welcome-theme=dark', 'welcome-reminder=on']), checked
    page.shoot('welcome-dark')
    page.axe_check('first run, dark')

    # --- A new learner skips -------------------------------------------------
    skipper = os.path.join(WORK, 'skipper', 'state.json')
    url, base = serve(skipper)
    driver.get('about:blank')  # the last server's page asks nothing more
    driver.delete_all_cookies()
    driver.get(url)
    wait.until(path_is('/welcome'))
    wait.until(lambda d: by_id('welcome-skip').is_displayed())
    page.press(by_id('welcome-skip'))
    wait.until(path_is('/study'))
    wait.until(lambda d: os.path.exists(skipper))
    fresh = quivo('study', 'show', '--state', os.path.join(WORK, 'none.json'))['settings']
    assert read_json(skipper)['settings'] == dict(fresh, onboardingDone=True)
    driver.get(base)
    wait.until(lambda d: by_id('study').is_displayed())
    time.sleep(1)
    assert script('return location.pathname') == '/'

    # --- A year of history -------------------------------------------------
    learner = os.path.join(WORK, 'learner', 'state.json')
    os.makedirs(os.path.dirname(learner))
    year_of_history(learner)
    url, base = serve(learner)
    driver.get('about:blank')  # the last server's page asks nothing more
    driver.delete_all_cookies()
    driver.get(url)
    page.press(driver.find_element(By.CSS_SELECTOR, '#study .progress-link a'))
    wait.until(path_is('/progress'))
    wait.until(lambda d: script('return window.quivo.progressCharts') == 5)
    report = quivo('study', 'progress', '--state', learner, '--time-zone', ZONE)
    assert script('return window.quivo.progress') == report, 'the page shows the library\'s report'
    compare_tables(script, report)
    page.shoot('desktop-light', docs='app-progress-light.png')
    page.axe_check('progress, light')

    token = script('return document.querySelector("meta[name=quivo-token]").content')

    def theme(name):
        script('fetch("/api/settings", {method: "POST", headers: {"Content-Type": '
               '"application/json", "X-Quivo-Token": arguments[0]}, body: JSON.stringify('
               '{theme: arguments[1]})})', token, name)
        wait.until(lambda d: script('return document.documentElement.dataset.scheme') == name)
        time.sleep(0.5)  # the charts redraw in the new colours

    theme('dark')
    page.shoot('desktop-dark', docs='app-progress-dark.png')
    page.axe_check('progress, dark')
    driver.set_window_size(360, 800)
    time.sleep(0.5)
    width = script('return document.documentElement.scrollWidth')
    wide = script('return [...document.querySelectorAll("body *")].filter(e => '
                  'e.getBoundingClientRect().right > 361 && !e.closest("nav, .heatmap-scroll"))'
                  '.slice(0, 8).map(e => e.tagName + "#" + e.id + "." + e.className + " " + '
                  'Math.round(e.getBoundingClientRect().right))')
    assert width <= 360, f'the page is {width} px wide at 360 px: {wide}'
    page.shoot('phone-dark')
    theme('light')
    page.shoot('phone-light', docs='app-progress-phone.png')
    script('document.querySelector(".heatmap-scroll").scrollIntoView()')
    page.axe_check('progress, phone')
    page.check_console()


def compare_tables(script, report):
    """Each table of the page against the numbers of the report."""
    def rows(table):
        return script('return [...document.querySelectorAll(arguments[0] + " tbody tr")]'
                      '.map(r => [...r.cells].map(c => c.textContent))', '#' + table)

    def day(date):
        y, m, d = date.split('-')
        return f'{d}/{m}/{y}'

    def js_round(value):  # Math.round: halves up, where Python's round goes to even
        return math.floor(value + 0.5)

    def percent(rate):
        return '–' if rate is None else f'{js_round(rate * 100)}%'

    def score(value):
        return '–' if value is None else str(js_round(value))

    months = {}
    for d in report['days']:
        given = d['again'] + d['hard'] + d['remembered']
        month = months.setdefault(d['date'][:7], [0, 0])
        month[0] += 1 if given else 0
        month[1] += given
    assert rows('heatmap-table') == [[f'{k[5:]}/{k[:4]}', str(a), str(b)]
                                     for k, (a, b) in months.items()]
    assert rows('reviews-table') == [[day(d['date']), str(d['again']), str(d['hard']),
                                      str(d['remembered']), str(d['newWords'])]
                                     for d in report['days'][-30:]]
    forecast = rows('forecast-table')
    assert [r[1] for r in forecast] == [str(d['due']) for d in report['forecast']]
    assert forecast[1][0] == day(report['forecast'][1]['date'])
    assert report['forecast'][0]['due'] > 0, 'the fixture has overdue words'
    assert rows('stages-table') == [[f'Bậc {s["stage"]}', str(s['words'])]
                                    for s in report['stages']]
    retention = report['retention']
    assert [r[1:] for r in rows('retention-table')] == \
        [[str(b['due']), str(b['remembered']), percent(b.get('rate'))]
         for b in retention['buckets']] + \
        [[str(retention['due']), str(retention['remembered']), percent(retention.get('rate'))]]
    expected = [[day(w['weekStart']), str(w['assessed']), score(w.get('accuracy')),
                 score(w.get('fluency')), score(w.get('completeness'))]
                for t in report['speaking']['trends'] for w in t['weeks']]
    assert [r[1:] for r in rows('speaking-table')] == expected
    assert len(expected) > 10, 'the fixture has speaking trends'
    streaks = script('return [...document.querySelectorAll(".streak-current, .streak-longest")]'
                     '.map(e => e.textContent)')
    s = report['streaks']
    assert streaks == [f'{s["reviewDays"]["current"]} ngày', f'Dài nhất: {s["reviewDays"]["longest"]} ngày',
                       f'{s["goalDays"]["current"]} ngày', f'Dài nhất: {s["goalDays"]["longest"]} ngày'], streaks
    assert s['reviewDays']['longest'] > 1


if __name__ == '__main__':
    main()
