"""What the app's browser tests share: `quivo serve` started on a port of its
own, and Debian's Chromium driven through chromedriver with the options a root
account on a machine without a display needs (console messages kept, so a
test can fail on any error)."""
import json
import os
import re
import subprocess

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

CHROMIUM_ARGUMENTS = ('--headless=new', '--no-sandbox', '--disable-gpu',
                      '--disable-background-networking', '--disable-component-update',
                      '--disable-sync', '--no-first-run', '--disable-dev-shm-usage')


def returning_learner(quivo, state, env):
    """Writes a new learner's state to `state` with the first-run flow done, so
    that a test of other screens starts where a returning learner does."""
    shown = subprocess.run([quivo, 'study', 'show', '--state', state], env=env,
                           capture_output=True, text=True, timeout=60, check=True)
    document = json.loads(shown.stdout)
    document['settings']['onboardingDone'] = True
    os.makedirs(os.path.dirname(state), exist_ok=True)
    with open(state, 'w', encoding='utf-8') as file:
        json.dump(document, file)


def start_app(command, env):
    """Runs `command` (a `quivo serve` with --port 0) and waits for the address
    it prints; returns the process, the address with its key and the served
    base without it."""
    process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               text=True)
    line = process.stdout.readline()
    if not line:
        process.kill()
        raise AssertionError(process.stderr.read())
    url = json.loads(line)['url']
    base = re.fullmatch(r'(http://127\.0\.0\.1:\d+/)\?key=[0-9a-f]{64}', url).group(1)
    return process, url, base


def chromium(work, *arguments):
    """Chromium with its profile under `work` and `arguments` added."""
    options = webdriver.ChromeOptions()
    options.binary_location = '/usr/bin/chromium'
    for argument in (*CHROMIUM_ARGUMENTS, *arguments,
                     '--user-data-dir=' + os.path.join(work, 'chromium')):
        options.add_argument(argument)
    options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
    return webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)


class Page:
    """The helpers every page test uses: screenshots named `prefix` + name in
    `out` (and in `docs` for the README's), the console checked for errors
    other than `expected_errors` (a list the test may extend), clicks clear of
    the sticky header, moves within the app as a link would, and axe-core."""

    def __init__(self, driver, out, prefix, docs, axe):
        self.driver, self.out, self.prefix, self.docs, self.axe = driver, out, prefix, docs, axe
        self.expected_errors = []

    def shoot(self, name, docs=None):
        path = os.path.join(self.out, self.prefix + name + '.png')
        self.driver.save_screenshot(path)
        print('screenshot', path)
        if docs and self.docs:
            os.makedirs(self.docs, exist_ok=True)
            self.driver.save_screenshot(os.path.join(self.docs, docs))

    def check_console(self):
        errors = [entry for entry in self.driver.get_log('browser') if entry['level'] == 'SEVERE'
                  and not any(pattern in entry['message'] for pattern in self.expected_errors)]
        assert not errors, errors

    def press(self, element):
        """Clicks an element once it is scrolled clear of the sticky header."""
        self.driver.execute_script('arguments[0].scrollIntoView({block: "center"})', element)
        element.click()

    def go(self, path):
        """Moves within the app as a link would (History API)."""
        self.driver.execute_script('const a = document.createElement("a"); a.href = arguments[0]; '
                                   'document.body.append(a); a.click(); a.remove();', path)

    def axe_check(self, where):
        """axe-core on the page as it stands: no serious or critical violation."""
        violations = self.driver.execute_async_script(
            self.axe + '\nconst done = arguments[arguments.length - 1];'
            'axe.run(document, {resultTypes: ["violations"]}).then(r => done(r.violations.filter('
            'v => v.impact === "serious" || v.impact === "critical").map(v => v.id + ": " + '
            'v.nodes.map(n => n.target.join(" ")).join(", "))));')
        assert not violations, (where, violations)
