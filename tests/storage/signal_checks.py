#!/usr/bin/python3
"""The simulated converter's signals measured with NumPy: frequency,
amplitude, offset (and duty, noise, clipping) of sweeps exported as CSV; the
UART text read back by the short decoder below; a recording replayed with
wav:; bad signal strings refused.

Usage:
  signal_checks.py --core FOLDER     sweeps written by the storage tests on
                                     the virtual clock (exact time axis):
                                     FOLDER/<case>.csv, checked closely
  signal_checks.py --program PROGRAM one --one-record --export-csv sweep per
                                     signal from the program itself, paced to
                                     real time: a busy machine can make the
                                     clock skip ahead within a sweep, so the
                                     measures there are ones a skip cannot
                                     spoil (median periods, percentiles)
Prints what it measured; a mismatch raises with the reason."""

import os
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'support'))
import zephtora_run  # noqa: E402

LSB = 5.0 / 256.0
# The converter truncates: its codes read half a step low on average.
HALF_STEP = LSB / 2


def check(condition, message):
    if not condition:
        raise AssertionError(message)


def near(name, got, want, tolerance):
    check(abs(got - want) <= tolerance, '%s: %.6g, want %.6g within %.3g' % (name, got, want,
                                                                             tolerance))
    print('  %s %.6g (want %.6g)' % (name, got, want))


def read_csv(path):
    rows = [line for line in open(path, encoding='utf-8') if not line.startswith('#')]
    check(rows[0].strip() == 'Time (s),Voltage (V)', 'header ' + rows[0])
    data = np.loadtxt(rows[1:], delimiter=',', ndmin=2)
    return data[:, 0], data[:, 1]


# ---- measures on an exact time axis -------------------------------------

def sine_basis(t, f):
    return np.column_stack([np.sin(2 * np.pi * f * t), np.cos(2 * np.pi * f * t),
                            np.ones_like(t)])


def fitted_frequency(t, v):
    """The strongest frequency: a zero-padded FFT's peak, refined by the
    least-squares sine fit with the smallest residual on a fine grid."""
    dt = (t[-1] - t[0]) / (len(t) - 1)
    n = len(v) * 8
    spectrum = np.abs(np.fft.rfft((v - v.mean()) * np.hanning(len(v)), n))
    spectrum[0] = 0.0
    coarse = np.argmax(spectrum) / (n * dt)
    grid = np.linspace(coarse * 0.995, coarse * 1.005, 201)
    residuals = [np.linalg.lstsq(sine_basis(t, f), v, rcond=None)[1][0] for f in grid]
    return grid[int(np.argmin(residuals))]


def sine_fit(t, v, f):
    """Peak-to-peak, offset and residual RMS of the least-squares sine at f."""
    basis = sine_basis(t, f)
    (a, b, c), _, _, _ = np.linalg.lstsq(basis, v, rcond=None)
    residual = v - basis @ np.array([a, b, c])
    return 2.0 * np.hypot(a, b), c, np.sqrt(np.mean(residual ** 2))


def core_sine(t, v):
    f = fitted_frequency(t, v)
    near('frequency', f, 1000.0, 0.5)
    vpp, offset, _ = sine_fit(t, v, f)
    near('vpp', vpp, 3.0, 0.02)
    near('offset', offset + HALF_STEP, 2.0, 0.005)


def core_square(t, v):
    near('frequency', fitted_frequency(t, v), 2500.0, 1.25)
    near('low', np.percentile(v, 5) + HALF_STEP, 2.0, LSB)
    near('high', np.percentile(v, 95) + HALF_STEP, 4.0, LSB)
    near('duty %', 100.0 * np.mean(v > 3.0), 30.0, 0.5)


def core_triangle(t, v):
    near('frequency', fitted_frequency(t, v), 500.0, 0.25)
    near('min', v.min() + HALF_STEP, 0.5, LSB)
    near('max', v.max() + HALF_STEP, 4.5, LSB)
    near('mean (offset)', v.mean() + HALF_STEP, 2.5, 0.02)


def core_noisy_sine(t, v):
    f = fitted_frequency(t, v)
    near('frequency', f, 1000.0, 0.5)
    vpp, offset, residual = sine_fit(t, v, f)
    near('vpp', vpp, 2.0, 0.02)
    near('offset', offset + HALF_STEP, 2.5, 0.01)
    # The noise's RMS with the converter's own step (LSB / sqrt(12)) beside it.
    near('noise RMS', residual, np.hypot(0.1, LSB / np.sqrt(12)), 0.004)


def core_clipped(t, v):
    near('lowest', v.min(), 0.0, 1e-9)
    near('highest', v.max(), 255 * LSB, 1e-5)  # six digits in the CSV
    # asin(2.5 / 4) / pi: how much of each period lies beyond each rail.
    share = 0.5 - np.arcsin(2.5 / 4.0) / np.pi
    near('share at 0 V', np.mean(v == 0.0), share, 0.005)
    near('share at the top', np.mean(v == v.max()), share, 0.005)


def core_wav(t, v):
    # A recording of sine:freq=200,vpp=2,offset=2 at 20 kHz, replayed.
    f = fitted_frequency(t, v)
    near('frequency', f, 200.0, 0.2)
    vpp, offset, _ = sine_fit(t, v, f)
    near('vpp', vpp, 2.0, 0.03)
    # Truncated twice: once when recorded, once when replayed.
    near('offset', offset + 2 * HALF_STEP, 2.0, 0.01)


def uart_decode(t, v):
    """Bytes of an 8N1 line at 9600 baud: a start bit is a fall after the
    line was high; each bit is read at its middle; a frame without its stop
    bit is dropped."""
    high = v > (v.min() + v.max()) / 2
    bit = 1.0 / 9600
    data = []
    i = 1
    while i < len(t):
        if high[i - 1] and not high[i]:
            start = t[i]
            centres = start + bit * (np.arange(10) + 0.5)
            if centres[-1] > t[-1]:
                break
            bits = [high[np.searchsorted(t, c)] for c in centres]
            if not bits[0] and bits[9]:
                data.append(sum(1 << k for k in range(8) if bits[k + 1]))
            i = int(np.searchsorted(t, start + 9.5 * bit))
        i += 1
    return bytes(data)


UART_TEXT = b'Zephtora, 8N1!'
UART_SIGNAL = 'uart:text=%s,baud=9600,vpp=3.3,offset=0.5' % UART_TEXT.decode()


def check_uart(t, v, repetitions):
    decoded = uart_decode(t, v)
    print('  decoded %r' % decoded)
    check(decoded.count(UART_TEXT) >= repetitions, 'the text is not read back: %r' % decoded)
    near('idle level', np.percentile(v, 95) + HALF_STEP, 3.8, LSB)
    near('low level', np.percentile(v, 2) + HALF_STEP, 0.5, LSB)
    return decoded


def core_uart(t, v):
    decoded = check_uart(t, v, 5)
    # Nothing on the line but the text, again and again; the first and last
    # pieces may be cut by the sweep's ends.
    pieces = decoded.split(UART_TEXT)
    check(all(piece == b'' for piece in pieces[1:-1]), 'stray bytes: %r' % decoded)


CORE_CASES = {
    'sine': core_sine,
    'square': core_square,
    'triangle': core_triangle,
    'noisy_sine': core_noisy_sine,
    'clipped': core_clipped,
    'uart': core_uart,
    'wav': core_wav,
}


def run_core(folder):
    for name, checker in CORE_CASES.items():
        print(name)
        checker(*read_csv(os.path.join(folder, name + '.csv')))
    print('core sweeps: all checks passed')


# ---- the program, paced to real time ------------------------------------

PERIOD_US = 3.0  # three bus cycles a conversion at one wait cycle


def program_sweep(program, folder, signal, samples=30000):
    zephtora_run.write_config(folder, start_with_demo=1, measure_speed=0,
                              sample_period_us=PERIOD_US, trigger_mode=0, sample_count=samples)
    csv = os.path.join(folder, 'sweep.csv')
    result = zephtora_run.run(program, folder,
                              ['--signal', signal, '--one-record', '--export-csv', csv])
    check(result.returncode == 0, '%s: export failed (%d):\n%s' % (signal, result.returncode,
                                                                    result.stderr))
    return read_csv(csv)


def median_frequency(t, v, level):
    """1 / the median time between rising crossings of level: a skip of the
    clock spoils one period, not the median."""
    ups = np.where((v[:-1] < level) & (v[1:] >= level))[0]
    check(len(ups) >= 5, 'too few periods: %d' % len(ups))
    return 1.0 / np.median(np.diff(t[ups]))


def program_wave(program, folder, signal, freq, low, high, samples=30000):
    print(signal)
    t, v = program_sweep(program, folder, signal, samples)
    near('frequency', median_frequency(t, v, (low + high) / 2), freq, freq * 0.01)
    near('low', np.percentile(v, 0.5) + HALF_STEP, low, 2 * LSB)
    near('high', np.percentile(v, 99.5) + HALF_STEP, high, 2 * LSB)
    return t, v


def run_program(program):
    with tempfile.TemporaryDirectory() as folder:
        program_wave(program, folder, 'sine:freq=1000,vpp=3,offset=2', 1000, 0.5, 3.5)
        _, v = program_wave(program, folder, 'square:freq=2500,vpp=2,offset=3,duty=30', 2500,
                            2.0, 4.0)
        near('duty %', 100.0 * np.mean(v > 3.0), 30.0, 2.0)
        program_wave(program, folder, 'triangle:freq=500,vpp=4,offset=2.5', 500, 0.5, 4.5)

        print(UART_SIGNAL)
        check_uart(*program_sweep(program, folder, UART_SIGNAL, samples=60000), 2)

        # A slow rate: the recording is paced to real time too, and a busy
        # machine makes conversions late.
        print('wav: the program records sine:freq=50,vpp=2,offset=2, then replays it')
        recording = os.path.join(folder, 'sine.wav')
        result = zephtora_run.run(program, folder,
                                  ['--signal', 'sine:freq=50,vpp=2,offset=2', '--record',
                                   recording, '--rate', '2000', '--duration', '0.4'])
        check(result.returncode == 0, 'record failed (%d):\n%s' % (result.returncode,
                                                                    result.stderr))
        program_wave(program, folder, 'wav:' + recording, 50, 1.0, 3.0, samples=100000)

        print('bad signal strings')
        for signal, named in BAD_SIGNALS:
            result = zephtora_run.run(program, folder, ['--signal', signal, '--one-record'])
            lines = result.stderr.splitlines()
            check(result.returncode == 2, '%s: status %d' % (signal, result.returncode))
            check(len(lines) == 1 and named in lines[0] and
                  lines[0].startswith('zephtora: --signal: '), '%s: %r' % (signal, result.stderr))
            print('  %s -> %s' % (signal, lines[0]))
        both = zephtora_run.run(program, folder, ['--signal', 'sine', '--port', '0x378'])
        check(both.returncode == 2 and '--port and --signal' in both.stderr, both.stderr)
    print('program sweeps: all checks passed')


BAD_SIGNALS = [
    ('saw:freq=1', '"saw" is no signal'),
    ('sine:freq=fast', 'freq wants a number of hertz above 0 (at most 1e9), not "fast"'),
    ('square:duty=150', 'duty wants a percentage from 0 to 100, not "150"'),
    ('sine:colour=red', 'not "colour=red"'),
    ('uart:baud=9600', 'uart wants its text'),
    ('sine:noise=-1', 'noise wants volts RMS from 0, not "-1"'),
    ('sine:seed=x', 'seed wants a whole number from 0, not "x"'),
    ('wav:no-such-file.wav', 'no-such-file.wav'),
]


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ('--core', '--program'):
        sys.exit(__doc__)
    if sys.argv[1] == '--core':
        run_core(sys.argv[2])
    else:
        run_program(os.path.abspath(sys.argv[2]))


if __name__ == '__main__':
    main()
