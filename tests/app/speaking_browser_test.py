#!/usr/bin/python3
"""The app's speaking screen in a real browser (Debian's Chromium through
chromedriver) with Chromium's fake microphone playing a sentence made by
`quivo speaking say`.

A shadowing drill goes through every phase (the phases the page shows are the
server session's answers, in the library's order), a late countdown tick of
an ended run and of a cancelled run changes nothing, "Hủy" while the model
sentence plays stops it and its late end does not finish the next listening
run, the recording is played
back and kept: its WAV file is 16 kHz mono 16-bit, mode 0600, about as long
as recorded, the attempt is in the state file and the daily activity counts
it. Reading aloud is recorded twice and assessed ("Chấm phát âm": progress,
scores, coloured words, the change against the previous attempt); a topic
drill (a course whose shortest topic is bounded to 2...4 s) refuses to stop
before 2 s and stops by itself at 4 s; delete removes file and record. Bad
uploads (not WAV, wrong format, too large, too long, not audio/wav) and an
unwritable recordings folder are refused with nothing stored. Axe-core in
both themes, phone widths. Any console error other than the refusals asked
for fails the test.

usage: speaking_browser_test.py QUIVO OUTPUT_DIRECTORY --axe AXE_MIN_JS [--docs DIR]
"""
import argparse
import json
import os
import re
import shutil
import stat
import subprocess
import tempfile
import time
import wave

from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from browsing import Page, chromium, returning_learner, start_app

PARSER = argparse.ArgumentParser()
PARSER.add_argument('quivo')
PARSER.add_argument('out')
PARSER.add_argument('--axe', required=True)
PARSER.add_argument('--docs', help='also write the README screenshot here')
ARGS = PARSER.parse_args()
QUIVO, OUT = ARGS.quivo, ARGS.out
os.makedirs(OUT, exist_ok=True)
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WORK = tempfile.mkdtemp(prefix='quivo-speaking-')
STATE = os.path.join(WORK, 'data', 'learner-state.json')
RECORDINGS = os.path.join(WORK, 'data', 'recordings')
CONTAINER = os.path.join(WORK, 'container')
CONTENT = os.path.join(WORK, 'content.json')
MICROPHONE = os.path.join(WORK, 'microphone.wav')
ZONE = 'Asia/Ho_Chi_Minh'
ENV = dict(os.environ, ASAN_OPTIONS='detect_leaks=0')
TOPIC = 't-intro'
TOPIC_BOUNDS = (2, 4)
with open(ARGS.axe, encoding='utf-8') as axe_file:
    AXE = axe_file.read()


def quivo(*arguments):
    result = subprocess.run([QUIVO, *arguments], env=ENV, capture_output=True, text=True,
                            timeout=60)
    assert result.returncode == 0, (arguments, result.stderr)
    return json.loads(result.stdout) if result.stdout.strip() else None


def main():
    with open(os.path.join(SOURCE, 'data', 'content-bundle.json'), encoding='utf-8') as file:
        course = json.load(file)
    # The shortest topic, bounded tighter so the topic drill takes seconds.
    topic = next(t for t in course['topics'] if t['id'] == TOPIC)
    topic['minSeconds'], topic['maxSeconds'] = TOPIC_BOUNDS
    with open(CONTENT, 'w', encoding='utf-8') as file:
        json.dump(course, file, ensure_ascii=False)
    sentence = course['sentences'][0]
    said = quivo('speaking', 'say', '--text', sentence['textEn'], '--out', MICROPHONE)
    assert said['seconds'] > 1, said
    returning_learner(QUIVO, STATE, ENV)
    process, url, base = start_app(
        [QUIVO, 'serve', '--offline', '--state', STATE, '--container', CONTAINER, '--port', '0',
         '--time-zone', ZONE, '--content', CONTENT], ENV)
    driver = None
    try:
        driver = chromium(WORK, '--window-size=1280,1000', '--autoplay-policy=no-user-gesture-required',
                          '--disable-renderer-backgrounding', '--disable-background-timer-throttling',
                          '--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream',
                          '--use-file-for-fake-audio-capture=' + MICROPHONE)
        run(driver, url, base, sentence)
    finally:
        if driver is not None:
            driver.quit()
        process.terminate()
        process.wait(timeout=20)
    shutil.rmtree(WORK, ignore_errors=True)


def read_state():
    with open(STATE, encoding='utf-8') as file:
        return json.load(file)


def wav_facts(path):
    with wave.open(path, 'rb') as audio:
        return (audio.getnchannels(), audio.getframerate(), audio.getsampwidth(),
                audio.getnframes() / audio.getframerate())


def recordings():
    return sorted(os.listdir(RECORDINGS)) if os.path.isdir(RECORDINGS) else []


def run(driver, url, base, sentence):
    wait = WebDriverWait(driver, 15, ignored_exceptions=[StaleElementReferenceException])
    driver.set_script_timeout(60)
    by_id = lambda name: driver.find_element(By.ID, name)
    script = driver.execute_script
    page = Page(driver, OUT, 'speaking-', ARGS.docs, AXE)
    shoot, check_console, press = page.shoot, page.check_console, page.press
    go, axe_check = page.go, page.axe_check
    expected_errors = page.expected_errors

    def phase():
        return by_id('speaking-phase').get_attribute('data-phase')

    def until(condition):
        """Waits, and on a timeout says what the page said."""
        try:
            wait.until(condition)
        except Exception:
            print('phase', phase(), 'note', by_id('speaking-note').text, 'problem',
                  by_id('problem-text').text, 'console', driver.get_log('browser'))
            raise

    def debug(name):
        return script(f'return window.quivo.speaking.{name}')

    def attempts_shown():
        return driver.find_elements(By.CSS_SELECTOR, '#attempt-list .attempt')

    def late_tick(token):
        return driver.execute_async_script(
            'const [token, done] = arguments; window.quivo.speaking.tick(token).then(done);', token)

    def upload(body_js, content_type='audio/wav', query='exercise=' + sentence['id'] +
               '&mode=scripted'):
        """Posts a body the page builds (JS expression) as the page would."""
        return driver.execute_async_script(
            'const [type, query, done] = arguments;'
            'const token = document.querySelector(\'meta[name="quivo-token"]\').content;'
            'const body = (' + body_js + ');'
            'fetch("/api/speaking/record?" + query, {method: "POST", body,'
            ' headers: {"Content-Type": type, "X-Quivo-Token": token}})'
            '.then(async r => done([r.status, await r.text()]));', content_type, query)

    def wav_js(rate, channels, seconds):
        return ('(() => { const rate = %d, channels = %d, frames = Math.round(%f * rate);'
                'const b = new ArrayBuffer(44 + frames * channels * 2); const v = new DataView(b);'
                'const s = (o, t) => [...t].forEach((c, i) => v.setUint8(o + i, c.charCodeAt(0)));'
                's(0, "RIFF"); v.setUint32(4, 36 + frames * channels * 2, true); s(8, "WAVE");'
                's(12, "fmt "); v.setUint32(16, 16, true); v.setUint16(20, 1, true);'
                'v.setUint16(22, channels, true); v.setUint32(24, rate, true);'
                'v.setUint32(28, rate * channels * 2, true); v.setUint16(32, channels * 2, true);'
                'v.setUint16(34, 16, true); s(36, "data"); v.setUint32(40, frames * channels * 2, true);'
                'return new Blob([b]); })()' % (rate, channels, seconds))

    driver.get(url)
    wait.until(lambda d: d.current_url == base)
    go('/speaking')
    wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, '#speaking-exercise option'))
    assert by_id('speaking-exercise').get_attribute('value') == sentence['id']
    assert sentence['textEn'] in by_id('speaking-prompt').text
    assert by_id('speaking-summary').text == 'Hôm nay: 0 bản ghi âm.'

    # ----- Shadowing: listen, prepare, countdown, shadowing, review.
    press(by_id('speak-listen'))
    wait.until(lambda d: debug('phases') == ['listening', 'ready'])
    assert script('return window.quivo.speaking.model.ended'), 'the model did not play to its end'
    # The words were marked as spoken, in order, and the sentence is whole again.
    marked = debug('highlights')
    words = re.findall(r"[A-Za-z']+", sentence['textEn'])
    assert len(marked) >= len(words) // 2 and all(m.strip(' ,.') in words for m in marked), marked
    assert [words.index(m.strip(' ,.')) for m in marked] == sorted(
        words.index(m.strip(' ,.')) for m in marked), marked
    assert not driver.find_elements(By.CSS_SELECTOR, '#speaking-prompt mark')
    press(by_id('speak-record'))
    wait.until(lambda d: phase() == 'countdown')
    assert by_id('speak-cancel').is_displayed()
    wait.until(lambda d: phase() == 'shadowing')
    started = time.monotonic()
    first_run = debug('runToken')
    assert debug('phases') == ['listening', 'ready', 'preparing', 'countdown', 'countdown',
                               'countdown', 'shadowing'], debug('phases')
    time.sleep(2.5)
    press(by_id('speak-stop'))
    recorded = time.monotonic() - started
    wait.until(lambda d: phase() == 'review')
    take = debug('take')['seconds']
    assert abs(take - recorded) < 0.6, (take, recorded)
    # A tick of the ended run, as a late timer would send it: nothing moves.
    tick = late_tick(first_run)
    assert tick['accepted'] is False and tick['phase'] == 'review', tick
    assert phase() == 'review'
    # A cancelled run's late tick changes nothing either.
    press(by_id('speak-retry'))
    wait.until(lambda d: phase() == 'countdown')
    cancelled_run = debug('runToken')
    assert cancelled_run != first_run
    press(by_id('speak-cancel'))
    wait.until(lambda d: phase() == 'ready')
    tick = late_tick(cancelled_run)
    assert tick['accepted'] is False and tick['phase'] == 'ready', tick
    assert phase() == 'ready'
    # "Hủy" while the model sentence plays stops it; listening again, the
    # cancelled model's end (as a late event brings it) finishes nothing:
    # the new model plays on to its own end.
    press(by_id('speak-listen'))
    wait.until(lambda d: phase() == 'listening' and script(
        'const m = window.quivo.speaking.model; return m && !m.paused && m.currentTime > 0.2'))
    script('window.quivo.cancelledModel = window.quivo.speaking.model')
    press(by_id('speak-cancel'))
    wait.until(lambda d: phase() == 'ready')
    assert script('return window.quivo.cancelledModel.paused'), 'the cancelled model plays on'
    press(by_id('speak-listen'))
    wait.until(lambda d: phase() == 'listening' and script(
        'const m = window.quivo.speaking.model;'
        'return m !== window.quivo.cancelledModel && !m.paused && m.currentTime > 0'))
    script('window.quivo.cancelledModel.dispatchEvent(new Event("ended"))')
    time.sleep(0.5)
    assert phase() == 'listening', phase()
    assert not by_id('speak-record').is_enabled()
    wait.until(lambda d: phase() == 'ready')
    assert script('return window.quivo.speaking.model.ended'), 'the model did not play to its end'
    # Again, to the review, then play back and keep.
    press(by_id('speak-record'))
    wait.until(lambda d: phase() == 'shadowing')
    started = time.monotonic()
    time.sleep(2.0)
    press(by_id('speak-stop'))
    recorded = time.monotonic() - started
    wait.until(lambda d: phase() == 'review')
    take = debug('take')['seconds']
    assert abs(take - recorded) < 0.6, (take, recorded)
    press(by_id('speak-play'))
    shoot('review')
    press(by_id('speak-keep'))
    until(lambda d: len(attempts_shown()) == 1)
    state = read_state()
    assert len(state['attempts']) == 1, state['attempts']
    attempt = state['attempts'][0]
    assert attempt['mode'] == 'shadowing' and attempt['exerciseID'] == sentence['id'], attempt
    assert attempt['reference'] == sentence['textEn'] and attempt['status'] == 'recorded'
    assert abs(attempt['duration'] - take) < 0.01, (attempt['duration'], take)
    assert recordings() == [attempt['id'] + '.wav'], recordings()
    path = os.path.join(RECORDINGS, attempt['id'] + '.wav')
    assert stat.S_IMODE(os.stat(path).st_mode) == 0o600, oct(os.stat(path).st_mode)
    channels, rate, width, seconds = wav_facts(path)
    assert (channels, rate, width) == (1, 16000, 2), (channels, rate, width)
    assert abs(seconds - recorded) < 0.6, (seconds, recorded)
    print(f'shadowing: recorded {recorded:.2f} s by the clock, WAV {seconds:.3f} s, '
          f'{os.path.getsize(path)} bytes')
    # Shadowing is not assessed; the recording plays from the app.
    item = attempts_shown()[0]
    assert not item.find_elements(By.CSS_SELECTOR, 'button.assess')
    audio = item.find_element(By.TAG_NAME, 'audio')
    script('arguments[0].preload = "auto"; arguments[0].load()', audio)
    wait.until(lambda d: script('return arguments[0].readyState', audio) >= 1)
    assert abs(script('return arguments[0].duration', audio) - seconds) < 0.05
    # The daily activity counts it, here and on the study screen.
    wait.until(lambda d: by_id('speaking-summary').text == 'Hôm nay: 1 bản ghi âm.')
    go('/study')
    wait.until(lambda d: '1 bản ghi âm' in by_id('activity').text)
    go('/speaking')
    wait.until(lambda d: len(attempts_shown()) == 1)
    check_console()

    # ----- Reading aloud, twice, each assessed.
    press(driver.find_element(By.CSS_SELECTOR, '#speaking-drills [data-drill="scripted"]'))
    wait.until(lambda d: not attempts_shown() and not by_id('speak-listen').is_displayed())
    for round_number in (1, 2):
        press(by_id('speak-record'))
        wait.until(lambda d: phase() == 'recording')
        time.sleep(3.0)
        press(by_id('speak-stop'))
        wait.until(lambda d: phase() == 'review')
        press(by_id('speak-keep'))
        wait.until(lambda d: len(attempts_shown()) == round_number)
        newest = attempts_shown()[0]
        press(newest.find_element(By.CSS_SELECTOR, 'button.assess'))
        asked = time.monotonic()
        # Progress while the server assesses; the page stays usable.
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, '#attempt-list progress') or
                   d.find_elements(By.CSS_SELECTOR, '#attempt-list .assessment'))
        assert by_id('speaking-exercise').is_enabled()
        wait = WebDriverWait(driver, 60, ignored_exceptions=[StaleElementReferenceException])
        wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, '#attempt-list .assessment'))
                   == round_number)
        print(f'assessment {round_number}: scores shown {time.monotonic() - asked:.2f} s after '
              '"Chấm phát âm"')
        wait = WebDriverWait(driver, 15, ignored_exceptions=[StaleElementReferenceException])
    scripted = [a for a in read_state()['attempts'] if a['mode'] == 'scripted']
    assert len(scripted) == 2
    for one in scripted:
        assert one['status'] in ('completed', 'partial') and one['result']['status'] == one['status']
        assert one['result']['provider'] and one['result']['words'], one['result']
    newest = attempts_shown()[0]
    scores = newest.find_element(By.CSS_SELECTOR, '.scores').text
    assert 'Chính xác' in scores and 'so với lần trước' in scores, scores
    words = newest.find_elements(By.CSS_SELECTOR, '.assessed-word')
    assert len(words) == len(scripted[1]['result']['words'])
    # Each word's colour is its verdict, and the feedback says the same.
    levels = {'None': 'good', 'Mispronunciation': 'fair', 'Omission': 'bad'}
    for shown, stored in zip(words, scripted[1]['result']['words']):
        level = levels[stored['errorType']] if 'accuracy' in stored else 'unscored'
        assert f'word-{level}' in shown.get_attribute('class').split(), (stored, shown.get_attribute('class'))
    feedback = newest.find_element(By.CSS_SELECTOR, '.assessment').text
    clear = 'Các từ đều được nhận ra rõ ràng' in feedback
    assert clear == all(w['errorType'] == 'None' for w in scripted[1]['result']['words']), feedback
    assert 'Máy nghe được' not in feedback, feedback
    shoot('assessed', docs='app-speaking.png')
    axe_check('/speaking (light)')
    check_console()

    # ----- Speaking on a topic: no stop before minSeconds, a stop at maxSeconds.
    press(driver.find_element(By.CSS_SELECTOR, '#speaking-drills [data-drill="unscripted"]'))
    script('const s = document.getElementById("speaking-exercise"); s.value = arguments[0];'
           's.dispatchEvent(new Event("change"));', TOPIC)
    wait.until(lambda d: 'Nói từ 2 đến 4 giây.' in by_id('speaking-prompt').text)
    press(by_id('speak-record'))
    wait.until(lambda d: phase() == 'recording')
    started = time.monotonic()
    time.sleep(0.5)
    press(by_id('speak-stop'))
    assert 'ít nhất 2 giây' in by_id('speaking-note').text, by_id('speaking-note').text
    assert phase() == 'recording' and debug('refusedStop') == 1
    wait.until(lambda d: phase() == 'review')
    stopped_after = time.monotonic() - started
    assert 'Đã đủ 4 giây' in by_id('speaking-note').text, by_id('speaking-note').text
    take = debug('take')['seconds']
    assert 3.9 <= take <= 4.0, take
    assert 3.6 <= stopped_after <= 5.5, stopped_after
    print(f'topic: stopped by itself {stopped_after:.2f} s after starting, take {take:.3f} s')
    press(by_id('speak-keep'))
    wait.until(lambda d: len(attempts_shown()) == 1)
    topic_attempt = next(a for a in read_state()['attempts'] if a['mode'] == 'unscripted')
    topic_file = os.path.join(RECORDINGS, topic_attempt['id'] + '.wav')
    assert abs(wav_facts(topic_file)[3] - take) < 0.01

    # ----- Delete: file and record together.
    remove = attempts_shown()[0].find_element(By.CSS_SELECTOR, 'button.delete')
    press(remove)
    assert remove.text == 'Bấm lần nữa để xóa'
    press(remove)
    wait.until(lambda d: not attempts_shown())
    assert not os.path.exists(topic_file)
    assert all(a['id'] != topic_attempt['id'] for a in read_state()['attempts'])
    check_console()

    # ----- Bad uploads: refused, nothing stored.
    expected_errors.append('api/speaking/record')
    before_files, before_attempts = recordings(), len(read_state()['attempts'])
    cases = [
        ('not a WAV', 'new Blob(["hello, this is not audio at all........................"])',
         'audio/wav', 400),
        ('44.1 kHz stereo', wav_js(44100, 2, 1.0), 'audio/wav', 400),
        ('8 kHz mono', wav_js(8000, 1, 1.0), 'audio/wav', 400),
        ('too long for a sentence', wav_js(16000, 1, 40.0), 'audio/wav', 413),
        ('larger than the bound', 'new Blob([new Uint8Array(2 * 1024 * 1024 + 10)])', 'audio/wav',
         413),
        ('sent as JSON', wav_js(16000, 1, 1.0), 'application/json', 415),
    ]
    for name, body, content_type, status in cases:
        answer = upload(body, content_type)
        assert answer[0] == status, (name, answer)
    # Too long for the topic (4 s and the stop's grace), too short for it.
    for seconds, status in ((6.5, 413), (0.4, 400)):
        answer = upload(wav_js(16000, 1, seconds), query=f'exercise={TOPIC}&mode=unscripted')
        assert answer[0] == status, (seconds, answer)
    answer = upload(wav_js(16000, 1, 1.0), query='exercise=../../etc/passwd&mode=scripted')
    assert answer[0] == 400, answer
    assert recordings() == before_files and len(read_state()['attempts']) == before_attempts
    # An unwritable folder: a Vietnamese sentence, no attempt, no file.
    shutil.move(RECORDINGS, RECORDINGS + '.away')
    with open(RECORDINGS, 'w', encoding='utf-8') as blocker:
        blocker.write('not a folder')
    answer = upload(wav_js(16000, 1, 1.0))
    assert answer[0] == 507 and 'Không lưu được bản ghi âm' in json.loads(answer[1])['error'], \
        answer
    os.remove(RECORDINGS)
    shutil.move(RECORDINGS + '.away', RECORDINGS)
    assert recordings() == before_files and len(read_state()['attempts']) == before_attempts
    # A valid one through the same path is kept.
    answer = upload(wav_js(16000, 1, 1.0))
    assert answer[0] == 200, answer
    assert len(recordings()) == len(before_files) + 1
    check_console()

    # ----- Dark theme and phone widths.
    go('/settings')
    wait.until(lambda d: by_id('theme-dark').is_displayed())
    press(by_id('theme-dark'))
    wait.until(lambda d: script('return document.documentElement.dataset.scheme') == 'dark')
    go('/speaking')
    press(driver.find_element(By.CSS_SELECTOR, '#speaking-drills [data-drill="scripted"]'))
    wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, '#attempt-list .assessment'))
    # Coming from a topic, the first sentence is chosen and can be recorded.
    assert by_id('speaking-exercise').get_attribute('value') == sentence['id']
    assert by_id('speak-record').is_enabled()
    axe_check('/speaking (dark)')
    shoot('dark')
    for width in (360, 430):
        driver.set_window_size(width, 860)
        time.sleep(0.3)
        overflow = script('return document.documentElement.scrollWidth - '
                          'document.documentElement.clientWidth')
        assert overflow <= 0, (width, overflow)
        shoot(f'{width}')
    check_console()
    print('speaking browser test passed')


main()
