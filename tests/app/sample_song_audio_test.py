#!/usr/bin/python3
"""scripts/sample-song-audio on a small catalog: one WAV per song with lyrics,
as long as the song; each line's speech starts at its startMs (silence just
before it, sound just after); a song
without lyrics gets no file, and a file newer than the catalog is kept.

usage: sample_song_audio_test.py QUIVO
"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import wave

QUIVO = sys.argv[1]
SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts',
                      'sample-song-audio')
ENV = dict(os.environ, ASAN_OPTIONS='detect_leaks=0')


def cue(identifier, text, start, end):
    return {'id': identifier, 'startMs': start, 'endMs': end, 'textEn': text, 'meaningVi': 'x'}


def loudness(samples, rate, from_ms, to_ms):
    part = samples[rate * from_ms // 1000:rate * to_ms // 1000]
    return max((abs(value) for value in part), default=0)


def main():
    work = tempfile.mkdtemp(prefix='quivo-sample-audio-')
    catalog = os.path.join(work, 'songs.json')
    song = {'id': 'two-lines', 'title': 'Two Lines', 'artist': 'Test', 'durationMs': 6000,
            'lyrics': [cue('l1', 'Good morning, river.', 1000, 2600),
                       cue('l2', 'Ring the bells and walk along the quiet water.', 3000, 4200)],
            'insights': []}
    silent = dict(song, id='no-lines', lyrics=[])
    with open(catalog, 'w', encoding='utf-8') as file:
        json.dump({'songs': [song, silent]}, file)
    media = os.path.join(work, 'media')
    subprocess.run([SCRIPT, QUIVO, catalog, media], check=True, env=ENV)
    assert sorted(os.listdir(media)) == ['two-lines.wav'], os.listdir(media)
    path = os.path.join(media, 'two-lines.wav')
    with wave.open(path, 'rb') as audio:
        assert (audio.getnchannels(), audio.getsampwidth()) == (1, 2)
        rate = audio.getframerate()
        frames = audio.readframes(audio.getnframes())
        assert audio.getnframes() == rate * 6000 // 1000, audio.getnframes()
    samples = struct.unpack('<%dh' % (len(frames) // 2), frames)
    assert loudness(samples, rate, 0, 1000) == 0
    assert loudness(samples, rate, 1000, 1600) > 1000
    assert loudness(samples, rate, 2900, 3000) == 0
    assert loudness(samples, rate, 3000, 3600) > 1000

    before = os.path.getmtime(path)
    subprocess.run([SCRIPT, QUIVO, catalog, media], check=True, env=ENV)
    assert os.path.getmtime(path) == before
    print('sample song audio test passed')


if __name__ == '__main__':
    main()
