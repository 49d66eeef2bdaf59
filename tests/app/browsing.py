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
