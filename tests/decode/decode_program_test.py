#!/usr/bin/python3
"""The program's --decode judged by the decoder library's own command-line
program: one --one-record sweep of the simulated UART line is decoded by
--decode and also written as a sigrok session; that session, thresholded the
same way (the middle of the range +- 10 %) into a logic session, is decoded
by sigrok-cli -P uart. Both must give the same bytes at the same start times
(within one sample). Then the refusals: a bad decoder name, a bad option and
a missing decoding plugin each give one line and exit status 2.

Usage: decode_program_test.py PROGRAM"""

import csv
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
import zephtora_run  # noqa: E402

PERIOD_US = 3.0  # three bus cycles a conversion at one wait cycle
SAMPLES = 30000
TEXT = 'Hello, world'


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def read_session(path):
    """The analog samples (volts) and the sample rate of our session."""
    with zipfile.ZipFile(path) as archive:
        metadata = archive.read('metadata').decode()
        chunks = sorted((n for n in archive.namelist() if n.startswith('analog-1-1-')),
                        key=lambda n: int(n.rsplit('-', 1)[1]))
        data = b''.join(archive.read(n) for n in chunks)
    rate = int(re.search(r'^samplerate=(\d+)', metadata, re.M).group(1))
    return list(struct.unpack('<%df' % (len(data) // 4), data)), rate


def schmitt(volts):
    low, high = min(volts), max(volts)
    middle, hysteresis = (low + high) / 2, (high - low) * 0.10
    level = 1 if volts[0] > middle else 0
    levels = bytearray()
    for v in volts:
        if v > middle + hysteresis:
            level = 1
        elif v < middle - hysteresis:
            level = 0
        levels.append(level)
    return bytes(levels)


def write_logic_session(path, levels, rate):
    metadata = ('[global]\nsigrok version=0.5.1\n\n[device 1]\ncapturefile=logic-1\n'
                'total probes=1\nsamplerate=%d Hz\ntotal analog=0\nprobe1=rx\nunitsize=1\n'
                % rate)
    with zipfile.ZipFile(path, 'w') as archive:
        archive.writestr('version', '2')
        archive.writestr('metadata', metadata)
        archive.writestr('logic-1-1', levels)


def sigrok_bytes(session, period_s):
    result = subprocess.run(['sigrok-cli', '-i', session, '-P',
                             'uart:rx=rx:baudrate=9600:format=ascii', '-A', 'uart=rx-data',
                             '--protocol-decoder-samplenum'],
                            capture_output=True, text=True, timeout=120)
    check(result.returncode == 0, 'sigrok-cli failed (%d):\n%s' % (result.returncode,
                                                                  result.stderr))
    found = []
    for line in result.stdout.splitlines():
        match = re.match(r'^(\d+)-(\d+) uart-1: (.*)$', line)
        if match:
            found.append((int(match.group(1)) * period_s, match.group(3)))
    return found


def our_bytes(csv_text):
    rows = list(csv.reader(io.StringIO(csv_text)))
    check(rows and rows[0] == ['Start (s)', 'End (s)', 'Decoder', 'Row', 'Text'],
          'CSV header: %r' % rows[:1])
    # The data bytes: one character each, or [XX] where not printable, in
    # the RX row (the start and stop bits share that row with longer texts).
    return [(float(r[0]), r[4]) for r in rows[1:] if r[2] == 'uart' and r[3] == 'RX' and
            (len(r[4]) == 1 or re.fullmatch(r'\[[0-9A-F]{2}\]', r[4]))]


def compare_with_sigrok(program, folder):
    zephtora_run.write_config(folder, start_with_demo=1, measure_speed=0,
                              sample_period_us=PERIOD_US, trigger_mode=0, sample_count=SAMPLES)
    session = os.path.join(folder, 'sweep.sr')
    decoded = os.path.join(folder, 'decoded.csv')
    result = zephtora_run.run(program, folder, [
        '--signal', 'uart:text=%s,baud=9600' % TEXT, '--one-record', '--export-sr', session,
        '--decode', 'uart:baudrate=9600,format=ascii', '--decode-out', decoded])
    check(result.returncode == 0, 'decode run failed (%d):\n%s' % (result.returncode,
                                                                  result.stderr))
    with open(decoded, encoding='utf-8') as f:
        ours = our_bytes(f.read())
    check(TEXT in ''.join(t for _, t in ours), 'our bytes: %r' % ours)

    volts, rate = read_session(session)
    logic = os.path.join(folder, 'logic.sr')
    write_logic_session(logic, schmitt(volts), rate)
    theirs = sigrok_bytes(logic, 1.0 / rate)
    check([t for _, t in ours] == [t for _, t in theirs],
          'bytes differ:\nours   %r\ntheirs %r' % (ours, theirs))
    for (ours_at, text), (theirs_at, _) in zip(ours, theirs):
        check(abs(ours_at - theirs_at) <= 1.0 / rate + 1e-12,
              '%r starts at %.9f s here, %.9f s in sigrok-cli' % (text, ours_at, theirs_at))
    return len(ours)


def one_line_exit_2(program, folder, decoder, said):
    result = zephtora_run.run(program, folder, ['--signal', 'uart:text=x', '--one-record',
                                                '--decode', decoder])
    lines = [line for line in result.stderr.splitlines() if line.strip()]
    check(result.returncode == 2, '%s: exit %d:\n%s' % (decoder, result.returncode,
                                                       result.stderr))
    check(len(lines) == 1 and said in lines[0], '%s: not one line naming %r:\n%s'
          % (decoder, said, result.stderr))


def main():
    program = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as folder:
        count = compare_with_sigrok(program, folder)
        one_line_exit_2(program, folder, 'nosuchdecoder', 'nosuchdecoder')
        one_line_exit_2(program, folder, 'uart:bogus=1', 'bogus')
        one_line_exit_2(program, folder, 'uart:baudrate', 'baudrate')
        # The program alone, away from its plugin: the library is missing.
        alone = os.path.join(folder, 'alone')
        os.mkdir(alone)
        shutil.copy(program, alone)
        one_line_exit_2(os.path.join(alone, os.path.basename(program)), folder,
                        'uart:baudrate=9600', 'not installed')
    print('--decode agrees with sigrok-cli on %d bytes; refusals are one line each' % count)


if __name__ == '__main__':
    main()
