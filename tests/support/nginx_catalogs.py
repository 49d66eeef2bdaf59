"""nginx serving a catalog directory on loopback, for tests written in Python.

    with nginx_catalogs.serve(served_dir) as base_url:
        ...  # base_url/phrases.json, base_url/songs.json

The server, its configuration and its logs are those of nginx-catalogs.sh
beside this file (the site of examples/nginx/catalogs.conf); it is stopped by
its pid when the block ends. A missing nginx raises, so a test fails rather
than skips.
"""

import contextlib
import pathlib
import subprocess
import tempfile

SCRIPT = pathlib.Path(__file__).resolve().parent / "nginx-catalogs.sh"


@contextlib.contextmanager
def serve(served_dir):
    with tempfile.TemporaryDirectory(prefix="quivo-nginx-") as state:
        started = subprocess.run([str(SCRIPT), "start", state, str(served_dir)],
                                 capture_output=True, text=True, check=False)
        if started.returncode != 0:
            raise RuntimeError("nginx did not start: " + started.stderr.strip())
        try:
            yield started.stdout.strip()
        finally:
            subprocess.run([str(SCRIPT), "stop", state], check=True)
