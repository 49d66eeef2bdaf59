#!/usr/bin/python3
"""Speech made by the machine, in a real browser (Debian's Chromium through
chromedriver), which has no voice of its own here.

"▶ Nghe câu" on the study card plays the sentence's WAV to its end; every
word the page highlights on the way is the one espeak-ng reported at that
instant, split as `quivo speaking segments` splits it at that word's span.
The slow-speech setting makes slower audio; "▶ Nghe" on the word page and
on a phrase plays too; an over-long text is refused (413) and the address
needs the key. Any console error fails the test.

usage: speech_browser_test.py QUIVO OUTPUT_DIRECTORY --axe AXE_MIN_JS
"""
import argparse
import json
import os
import re
import subprocess
import tempfile
import urllib.error
import urllib.parse
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

PARSER = argparse.ArgumentParser()
PARSER.add_argument('quivo')
PARSER.add_argument('out')
PARSER.add_argument('--axe', required=True)
ARGS = PARSER.parse_args()
QUIVO, OUT = ARGS.quivo, ARGS.out
os.makedirs(OUT, exist_ok=True)
WORK = tempfile.mkdtemp(prefix='quivo-speech-')
STATE = os.path.join(WORK, 'data', 'learner-state.json')
ENV = dict(os.environ, ASAN_OPTIONS='detect_leaks=0')

# Records, while the page's speech audio plays, every highlight the element
# shows: the audio's time, the reported instant the page chose and the three
# parts; then waits for the audio's end.
LISTEN = '''
const [id, button, done] = arguments;
const element = document.getElementById(id);
const audio = document.getElementById('speech-audio');
const seen = [];
const observer = new MutationObserver(() => {
  const mark = element.querySelector('mark.spoken');
  if (!mark) return;
  const nodes = [...element.childNodes];
  const at = nodes.indexOf(mark);
  seen.push({ms: audio.currentTime * 1000, spokenAt: Number(element.dataset.spokenAt),
             before: nodes.slice(0, at).map(n => n.textContent).join(''),
             active: mark.textContent,
             after: nodes.slice(at + 1).map(n => n.textContent).join('')});
});
observer.observe(element, {childList: true, subtree: true, characterData: true});
const timer = setTimeout(() => done({seen, ended: false, src: audio.src}), 20000);
audio.addEventListener('ended', () => {
  clearTimeout(timer);
  observer.disconnect();
  setTimeout(() => done({seen, ended: true, src: audio.src, text: element.textContent,
                         marks: element.querySelectorAll('mark').length}), 50);
}, {once: true});
document.getElementById(button).click();
'''


def quivo(*arguments):
    result = subprocess.run([QUIVO, *arguments], env=ENV, capture_output=True, text=True,
                            timeout=60)
    assert result.returncode == 0, (arguments, result.stderr)
    return json.loads(result.stdout)


def main():
    process = subprocess.Popen(
        [QUIVO, 'serve', '--state', STATE, '--container', os.path.join(WORK, 'container'),
         '--port', '0'],
        env=ENV, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    driver = None
    try:
        line = process.stdout.readline()
        assert line, process.stderr.read()
        url = json.loads(line)['url']
        base = re.fullmatch(r'(http://127\.0\.0\.1:\d+/)\?key=[0-9a-f]{64}', url).group(1)
        options = webdriver.ChromeOptions()
        options.binary_location = '/usr/bin/chromium'
        for argument in ('--headless=new', '--no-sandbox', '--disable-gpu',
                         '--disable-background-networking', '--disable-component-update',
                         '--disable-sync', '--no-first-run', '--window-size=1000,900',
                         '--disable-dev-shm-usage', '--autoplay-policy=no-user-gesture-required',
                         '--user-data-dir=' + os.path.join(WORK, 'chromium')):
            options.add_argument(argument)
        options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
        driver = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)
        run(driver, url, base)
    finally:
        if driver is not None:
            driver.quit()
        process.terminate()
        process.wait(timeout=20)


def run(driver, url, base):
    wait = WebDriverWait(driver, 10, ignored_exceptions=[StaleElementReferenceException])
    driver.set_script_timeout(30)
    by_id = lambda name: driver.find_element(By.ID, name)
    script = driver.execute_script

    def go(path):
        script('const a = document.createElement("a"); a.href = arguments[0]; '
               'document.body.append(a); a.click(); a.remove();', path)

    def fetch_json(path):
        return driver.execute_async_script(
            'const done = arguments[1]; fetch(arguments[0]).then(r => r.json()).then(done);', path)

    def get(path, cookie=True):
        request = urllib.request.Request(base + path.lstrip('/'))
        if cookie:
            request.add_header('Cookie', '; '.join(c['name'] + '=' + c['value']
                                                   for c in driver.get_cookies()))
        try:
            with urllib.request.urlopen(request, timeout=30) as answer:
                return answer.status, answer.read()
        except urllib.error.HTTPError as error:
            return error.code, error.read()

    def listen(element, button):
        played = driver.execute_async_script(LISTEN, element, button)
        assert played['ended'], played
        return played

    driver.get(url)
    wait.until(lambda d: d.current_url == base)
    # No voice in this browser: only the machine can speak.
    assert script('return speechSynthesis.getVoices().length') == 0

    # ----- The study card's example: the audio plays to its end, and every
    # highlight is the library's split at the word reported for that instant.
    wait.until(lambda d: not by_id('start-session').get_attribute('disabled'))
    by_id('start-session').click()
    wait.until(lambda d: by_id('card').is_displayed())
    by_id('reveal').click()
    sentence = by_id('card-example-en').text
    played = listen('card-example-en', 'speak-example')
    assert 'slow=0' in played['src'], played['src']
    assert played['text'] == sentence and played['marks'] == 0, played  # restored at the end
    answer = fetch_json('/api/speech?text=' + urllib.parse.quote(sentence) + '&slow=0')
    marks = answer['marks']
    assert len(marks) >= 3 and answer['text'] == sentence, answer
    by_instant = {mark['atMs']: mark for mark in marks}
    seen = played['seen']
    assert len({s['spokenAt'] for s in seen}) >= len(marks) - 1, (seen, marks)
    for shown in seen:
        mark = by_instant[shown['spokenAt']]
        later = [m['atMs'] for m in marks if m['atMs'] > mark['atMs']]
        # Shown once its instant has come, and not after the next word's.
        assert mark['atMs'] <= shown['ms'] + 1, (shown, mark)
        assert not later or shown['ms'] < later[0] + 100, (shown, later)
        expected = quivo('speaking', 'segments', '--text', sentence,
                         '--start', str(mark['start']), '--length', str(mark['length']))
        assert {k: shown[k] for k in ('before', 'active', 'after')} == expected, (shown, expected)
    driver.save_screenshot(os.path.join(OUT, 'speech-study.png'))

    # ----- Slow speech: the setting makes slower audio of the same sentence.
    go('/settings')
    wait.until(lambda d: by_id('slow-speech').is_displayed())
    by_id('slow-speech').click()
    wait.until(lambda d: fetch_json('/api/view')['settings']['slowSpeech'])
    go('/study')
    wait.until(lambda d: by_id('card').is_displayed())
    if not by_id('speak-example').is_displayed():
        by_id('reveal').click()
    played = listen('card-example-en', 'speak-example')
    assert 'slow=1' in played['src'], played['src']
    slow = fetch_json('/api/speech?text=' + urllib.parse.quote(sentence) + '&slow=1')
    assert slow['durationMs'] > answer['durationMs'] * 1.15, (slow['durationMs'],
                                                              answer['durationMs'])

    # ----- The word page and a phrase.
    word = fetch_json('/api/view')['card']['word']
    go('/words/' + word['id'])
    wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, '#word-detail button')) == 2)
    script('document.querySelector("#word-detail button").id = "word-listen";'
           'document.querySelector("#word-detail h2").id = "word-headword";')
    played = listen('word-headword', 'word-listen')
    assert [s['active'] for s in played['seen']] == word['headword'].split(), played
    go('/library/phrases')
    wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, '#results .listen'))
    script('const item = document.querySelector("#results li");'
           'item.querySelector(".listen").id = "phrase-listen";'
           'item.querySelector("strong").id = "phrase-title";')
    played = listen('phrase-title', 'phrase-listen')
    assert played['seen'], played

    # ----- Bounds: an over-long text, no text, no key.
    status, _ = get('/api/speech?text=' + 'word%20' * 100)
    assert status == 413, status
    status, body = get('/api/speech?text=')
    assert status == 400 and 'error' in json.loads(body), (status, body)
    status, body = get('/api/speech/audio?text=Hello&slow=0')
    assert status == 200 and body[:4] == b'RIFF' and body[8:12] == b'WAVE', (status, body[:12])
    status, _ = get('/api/speech/audio?text=Hello&slow=0', cookie=False)
    assert status == 401, status

    errors = [entry for entry in driver.get_log('browser') if entry['level'] == 'SEVERE']
    assert not errors, errors
    print('speech browser test passed')


if __name__ == '__main__':
    main()
