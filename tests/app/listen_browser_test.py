#!/usr/bin/python3
"""Listening in the app, in a real browser (Debian's Chromium through
chromedriver), which has no voice of its own here: speech made by the
machine, and a song's audio added by the learner.

"▶ Nghe câu" on the study card plays the sentence's WAV to its end; every
word the page highlights on the way is the one espeak-ng reported at that
instant, split as `quivo speaking segments` splits it at that word's span.
The slow-speech setting makes slower audio; "▶ Nghe" of the card's word,
of the word page and of a phrase plays too, and with automatic speaking on
the next card's word is spoken as it shows; an over-long text is refused (413) and the address
needs the key.

A song's audio file chosen on its page is stored under a name the app draws,
recorded in the state and served with byte ranges; a second one replaces it.
A body that is not audio (415), an oversized one (413) and one without the
token (403) store nothing. Any console error fails the test.

usage: listen_browser_test.py QUIVO OUTPUT_DIRECTORY --axe AXE_MIN_JS [--docs DIRECTORY]
"""
import argparse
import json
import os
import re
import socket
import subprocess
import tempfile
import urllib.error
import urllib.parse
import urllib.request

from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from browsing import chromium, returning_learner, start_app

PARSER = argparse.ArgumentParser()
PARSER.add_argument('quivo')
PARSER.add_argument('out')
PARSER.add_argument('--axe', required=True)
PARSER.add_argument('--docs', help='also write the README screenshot here')
ARGS = PARSER.parse_args()
QUIVO, OUT = ARGS.quivo, ARGS.out
os.makedirs(OUT, exist_ok=True)
WORK = tempfile.mkdtemp(prefix='quivo-speech-')
STATE = os.path.join(WORK, 'data', 'learner-state.json')
SONG_AUDIO = os.path.join(WORK, 'data', 'song-audio')
SONG = 'morning-river'
MAXIMUM_AUDIO_BYTES = 32 * 1024 * 1024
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
    returning_learner(QUIVO, STATE, ENV)
    process, url, base = start_app(
        [QUIVO, 'serve', '--offline', '--state', STATE, '--container', os.path.join(WORK, 'container'),
         '--port', '0'], ENV)
    driver = None
    try:
        driver = chromium(WORK, '--window-size=1000,900', '--autoplay-policy=no-user-gesture-required')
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

    def get(path, cookie=True, headers=None):
        request = urllib.request.Request(base + path.lstrip('/'), headers=headers or {})
        if cookie:
            request.add_header('Cookie', '; '.join(c['name'] + '=' + c['value']
                                                   for c in driver.get_cookies()))
        try:
            with urllib.request.urlopen(request, timeout=30) as answer:
                return answer.status, answer.read(), answer.headers
        except urllib.error.HTTPError as error:
            return error.code, error.read(), error.headers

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
    # A picture of a word being spoken (from the third on).
    driver.execute_async_script(
        'const [at, done] = arguments; const element = document.getElementById("card-example-en");'
        'const observer = new MutationObserver(() => {'
        '  if (Number(element.dataset.spokenAt) >= at) { observer.disconnect(); done(); } });'
        'observer.observe(element, {childList: true, subtree: true});'
        'document.getElementById("speak-example").click();', slow['marks'][2]['atMs'])
    driver.save_screenshot(os.path.join(OUT, 'listen-speaking.png'))
    if ARGS.docs:
        os.makedirs(ARGS.docs, exist_ok=True)
        driver.save_screenshot(os.path.join(ARGS.docs, 'app-speech.png'))
    wait.until(lambda d: script('return document.getElementById("speech-audio").ended'))
    headword = by_id('card-headword').text
    played = listen('card-headword', 'speak')
    assert [s['active'] for s in played['seen']] == headword.split(), played

    # ----- Automatic speaking: the next card's word is spoken as it shows.
    go('/settings')
    wait.until(lambda d: by_id('auto-speak').is_displayed())
    by_id('auto-speak').click()
    wait.until(lambda d: fetch_json('/api/view')['settings']['autoSpeak'])
    go('/study')
    wait.until(lambda d: by_id('card').is_displayed())
    if not by_id('ratings').is_displayed():
        by_id('reveal').click()
    spoken = driver.execute_async_script(
        'const done = arguments[0]; const audio = document.getElementById("speech-audio");'
        'audio.addEventListener("ended", () => done(decodeURIComponent(audio.src)), {once: true});'
        'document.querySelector("#ratings .rating-remembered").click();')
    following = fetch_json('/api/view')['card']['word']['headword']
    assert following != headword and 'text=' + following + '&' in spoken, (spoken, following)

    # ----- The word page and a phrase.
    word = fetch_json('/api/view')['card']['word']
    go('/words/' + word['id'])
    wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, '#word-detail button.ghost')) == 2)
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
    status, _, _ = get('/api/speech?text=' + 'word%20' * 100)
    assert status == 413, status
    status, body, _ = get('/api/speech?text=')
    assert status == 400 and 'error' in json.loads(body), (status, body)
    status, body, _ = get('/api/speech/audio?text=Hello&slow=0')
    assert status == 200 and body[:4] == b'RIFF' and body[8:12] == b'WAVE', (status, body[:12])
    status, _, _ = get('/api/speech/audio?text=Hello&slow=0', cookie=False)
    assert status == 401, status

    song_audio(driver, base, wait, go, get)

    errors = [entry for entry in driver.get_log('browser') if entry['level'] == 'SEVERE']
    assert not errors, errors
    print('listen browser test passed')


def read_state():
    with open(STATE, encoding='utf-8') as file:
        return json.load(file)


def stored():
    return sorted(os.listdir(SONG_AUDIO)) if os.path.isdir(SONG_AUDIO) else []


def song_audio(driver, base, wait, go, get):
    by_id = lambda name: driver.find_element(By.ID, name)
    script = driver.execute_script
    first = os.path.join(WORK, 'first.wav')
    second = os.path.join(WORK, 'second.wav')
    quivo('speaking', 'say', '--text', 'The river wakes the morning.', '--out', first)
    quivo('speaking', 'say', '--text', 'A second take.', '--out', second)

    # ----- Chosen on the song's page: stored, recorded, played with ranges.
    go('/songs/' + SONG)
    wait.until(lambda d: by_id('no-audio').is_displayed())
    by_id('song-audio-file').send_keys(first)
    wait.until(lambda d: by_id('song-audio-note').text == 'Đã thêm âm thanh cho bài này.')
    wait.until(lambda d: by_id('player').is_displayed() and not by_id('no-audio').is_displayed())
    names = stored()
    assert len(names) == 1 and re.fullmatch(r'[0-9a-f]{32}\.wav', names[0]), names
    assert read_state()['songLearning']['localMediaFiles'] == {SONG: names[0]}
    with open(first, 'rb') as file:
        first_bytes = file.read()
    with open(os.path.join(SONG_AUDIO, names[0]), 'rb') as file:
        assert file.read() == first_bytes
    script('return document.getElementById("player").play()')
    wait.until(lambda d: script('return document.getElementById("player").currentTime > 0.2'))
    script('document.getElementById("player").pause()')
    status, body, headers = get('/media/' + SONG, headers={'Range': 'bytes=100-199'})
    assert status == 206 and body == first_bytes[100:200], (status, len(body))
    assert headers['Content-Range'] == 'bytes 100-199/%d' % len(first_bytes), headers

    # A second file replaces the first, which is removed.
    by_id('song-audio-file').send_keys(second)
    wait.until(lambda d: stored() != names)
    wait.until(lambda d: by_id('song-audio-note').text == 'Đã thêm âm thanh cho bài này.')
    names = stored()
    assert len(names) == 1, names
    assert read_state()['songLearning']['localMediaFiles'] == {SONG: names[0]}
    driver.save_screenshot(os.path.join(OUT, 'listen-song-audio.png'))

    # ----- Refused uploads store nothing.
    token = script('return document.querySelector("meta[name=quivo-token]").content')
    before = (stored(), read_state())
    cookie = '; '.join(c['name'] + '=' + c['value'] for c in driver.get_cookies())
    port = int(re.search(r':(\d+)/', base).group(1))

    def upload(body, declared=None, with_token=True, song=SONG):
        """POSTs `body` as a song's audio over a socket of its own; a
        declared length is announced, and only `body` sent."""
        head = ('POST /api/song/audio?id=%s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n'
                'Origin: http://127.0.0.1:%d\r\nCookie: %s\r\n'
                'Content-Type: application/octet-stream\r\nContent-Length: %d\r\n'
                '%sConnection: close\r\n\r\n' % (
                    song, port, port, cookie, len(body) if declared is None else declared,
                    'X-Quivo-Token: %s\r\n' % token if with_token else ''))
        with socket.create_connection(('127.0.0.1', port), timeout=30) as connection:
            connection.sendall(head.encode() + body)
            answer = b''
            while chunk := connection.recv(65536):
                answer += chunk
        return int(answer.split(b' ', 2)[1])

    not_audio = [b'<html><body>not a song</body></html>', b'\x00' * 64,
                 b'RIFF\x10\x00\x00\x00AVI LIST', b'\xff\xf1\x50\x80 ADTS, not MP3', b'']
    for body in not_audio:
        assert upload(body) == 415, body
    # Refused on its declared length, before any of it is read.
    assert upload(b'', declared=MAXIMUM_AUDIO_BYTES + 1) == 413
    assert upload(first_bytes, with_token=False) == 403
    assert upload(first_bytes, song='no-such-song') == 404
    assert (stored(), read_state()) == before


if __name__ == '__main__':
    main()
