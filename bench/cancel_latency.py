#!/usr/bin/env python3
"""How fast an add stops when it is interrupted.

For each category folder of the corpus (default /work/corpus/mixed), starts
`norvane-cli a -l 3 ARCHIVE FOLDER`, sends it SIGINT after 0.7, 1.5 and 2.5 s (norvane-cli stops
on SIGINT the way the window's Cancel does) and reports the worst time from the signal to the
end of the process. A run that had already ended before its signal is reported as such.

    nice -n 10 python3 bench/cancel_latency.py build/bin/norvane-cli bitmap exe jpeg office wav
    CORPUS=/other/corpus python3 bench/cancel_latency.py CLI CATEGORY...
"""
import os
import signal
import subprocess
import sys
import tempfile
import time

DELAYS = (0.7, 1.5, 2.5)


def stop_time(cli, folder, archive, delay):
    """Milliseconds from SIGINT to the end of the add, or None when it ended before the signal."""
    if os.path.exists(archive):
        os.remove(archive)
    proc = subprocess.Popen([cli, 'a', '-l', '3', archive, folder], stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(delay)
    if proc.poll() is not None:
        return None
    start = time.monotonic()
    proc.send_signal(signal.SIGINT)
    proc.wait()
    return (time.monotonic() - start) * 1000


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    cli, categories = sys.argv[1], sys.argv[2:]
    corpus = os.environ.get('CORPUS', '/work/corpus/mixed')
    with tempfile.TemporaryDirectory(prefix='cancel-latency-') as work:
        archive = os.path.join(work, 'add.vqz')
        for category in categories:
            times = [stop_time(cli, os.path.join(corpus, category), archive, d) for d in DELAYS]
            stopped = [t for t in times if t is not None]
            cells = ' '.join('ended-early' if t is None else '%.0f' % t for t in times)
            worst = '%.0f ms' % max(stopped) if stopped else 'n/a'
            print('%-12s worst stop %8s   (at %s s: %s)' % (
                category, worst, '/'.join(str(d) for d in DELAYS), cells), flush=True)


if __name__ == '__main__':
    main()
