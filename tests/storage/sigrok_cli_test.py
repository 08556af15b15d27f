#!/usr/bin/python3
"""The sigrok session the program writes, read by sigrok's own reader:
sigrok-cli lists every sample of one --one-record sweep of the simulated
1 kHz calibrator (0.25 V / 4.0 V) in volts, and --show gives the sample rate.

Usage: sigrok_cli_test.py PROGRAM"""

import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
import zephtora_run  # noqa: E402

SAMPLES = 30000


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def sigrok(*arguments):
    result = subprocess.run(['sigrok-cli'] + list(arguments), capture_output=True, text=True,
                            timeout=120)
    # Debian's sigrok-cli 0.7.2 ends every analog listing, of any input
    # format, with a GLib reference-count assertion and status 1 after the
    # whole output: that alone is not a failure to read the file.
    complaints = [line for line in result.stderr.splitlines()
                  if line.strip() and 'g_atomic_ref_count_dec' not in line]
    check(result.returncode == 0 or (result.returncode == 1 and not complaints),
          'sigrok-cli %s failed (%d):\n%s' % (arguments, result.returncode, result.stderr))
    return result.stdout


def main():
    program = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as folder:
        # A sample period of 2 us from the file (no measurement): 500 kHz.
        zephtora_run.write_config(folder, start_with_demo=1, measure_speed=0,
                                  sample_period_us=2.0, trigger_mode=0, sample_count=SAMPLES)
        session = os.path.join(folder, 'sweep.sr')
        result = zephtora_run.run(program, folder,
                                  ['--simulate', '--one-record', '--export-sr', session])
        check(result.returncode == 0, 'export failed (%d):\n%s' % (result.returncode,
                                                                  result.stderr))

        shown = sigrok('--show', '-i', session)
        rate = re.search(r'^Samplerate: (\d+)$', shown, re.M)
        check(rate and int(rate.group(1)) == 500000,
              'sample rate not shown as 500 kHz:\n%s' % shown)
        check('Analog sample count: %d' % SAMPLES in shown, 'sample count:\n%s' % shown)
        check('CH1' in shown, 'channel name missing:\n%s' % shown)

        listing = sigrok('-i', session, '-O', 'analog')
        values = [float(v) for v in re.findall(r'^CH1: (-?[0-9.eE+-]+) V', listing, re.M)]
        check(len(values) == SAMPLES, '%d samples listed, %d written' % (len(values), SAMPLES))
        ordered = sorted(values)
        low, high = ordered[len(ordered) // 10], ordered[len(ordered) * 9 // 10]
        check(abs(low - 0.25) < 0.06 and abs(high - 4.0) < 0.06,
              'calibrator levels %.3f V and %.3f V' % (low, high))
    print('sigrok-cli reads the session: all checks passed')


if __name__ == '__main__':
    main()
