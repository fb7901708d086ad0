#!/usr/bin/env python3
"""How fast an add or an extraction stops when it is interrupted.

Add (default): for each category folder of the corpus (default /work/corpus/mixed), starts
`norvane-cli a -l 3 ARCHIVE FOLDER`, sends it SIGINT after 0.7, 1.5 and 2.5 s (norvane-cli stops
on SIGINT the way the window's Cancel does) and reports the worst time from the signal to the
end of the process. A run that had already ended before its signal is reported as such.

Extraction (--extract CLI EXTRACTOR): packs each category folder once with `norvane-cli a -l 3`,
times one whole extraction of it by EXTRACTOR (bench/vqz_extract_cancel.cpp, which stops on
SIGINT as the window's Cancel does; norvane-cli x simply ends), then runs it again interrupted
at 10 %, 25 %, 40 %, 55 %, 70 % and 85 % of that time and reports the worst time from the signal
to the end of the process.

    nice -n 10 python3 bench/cancel_latency.py build/bin/norvane-cli bitmap exe jpeg office wav
    nice -n 10 python3 bench/cancel_latency.py --extract build/bin/norvane-cli \
        build/bin/vqz_extract_cancel bitmap
    CORPUS=/other/corpus python3 bench/cancel_latency.py CLI CATEGORY...
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

DELAYS = (0.7, 1.5, 2.5)
EXTRACT_FRACTIONS = (0.1, 0.25, 0.4, 0.55, 0.7, 0.85)


def quiet(args):
    return subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)


def stop_time(args, delay):
    """Milliseconds from SIGINT to the end of the run, or None when it ended before the signal."""
    proc = quiet(args)
    time.sleep(delay)
    if proc.poll() is not None:
        return None
    start = time.monotonic()
    proc.send_signal(signal.SIGINT)
    proc.wait()
    return (time.monotonic() - start) * 1000


def fresh(path):
    """Removes what a run before left at path."""
    if os.path.isdir(path):
        shutil.rmtree(path)
    elif os.path.exists(path):
        os.remove(path)
    return path


def add_times(cli, folder, work):
    archive = os.path.join(work, 'add.vqz')
    return DELAYS, [stop_time([cli, 'a', '-l', '3', fresh(archive), folder], d) for d in DELAYS]


def extract_times(cli, extractor, folder, work):
    archive = fresh(os.path.join(work, 'extract.vqz'))
    if subprocess.run([cli, 'a', '-l', '3', archive, folder], stdin=subprocess.DEVNULL,
                      stdout=subprocess.DEVNULL).returncode != 0:
        sys.exit('cannot pack ' + folder)
    out = os.path.join(work, 'out')
    extract = [extractor, archive, out]
    fresh(out)
    start = time.monotonic()
    subprocess.run(extract, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
    whole = time.monotonic() - start
    delays = tuple(round(whole * f, 2) for f in EXTRACT_FRACTIONS)
    times = []
    for d in delays:
        fresh(out)
        times.append(stop_time(extract, d))
    return delays, times


def main():
    args = sys.argv[1:]
    if args[:1] == ['--extract'] and len(args) >= 4:
        cli, extractor, categories = args[1], args[2], args[3:]
        measure = lambda folder, work: extract_times(cli, extractor, folder, work)
    elif len(args) >= 2 and args[0] != '--extract':
        cli, categories = args[0], args[1:]
        measure = lambda folder, work: add_times(cli, folder, work)
    else:
        sys.exit(__doc__)
    corpus = os.environ.get('CORPUS', '/work/corpus/mixed')
    with tempfile.TemporaryDirectory(prefix='cancel-latency-') as work:
        for category in categories:
            delays, times = measure(os.path.join(corpus, category), work)
            stopped = [t for t in times if t is not None]
            cells = ' '.join('ended-early' if t is None else '%.0f' % t for t in times)
            worst = '%.0f ms' % max(stopped) if stopped else 'n/a'
            print('%-12s worst stop %8s   (at %s s: %s)' % (
                category, worst, '/'.join(str(d) for d in delays), cells), flush=True)


if __name__ == '__main__':
    main()
