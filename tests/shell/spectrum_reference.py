"""Checks zephtora's spectrum CSV against NumPy's FFT of the same sweep.

Usage: spectrum_reference.py SWEEP.csv SPECTRUM.csv WINDOW [--square-wave]

SWEEP.csv is the program's sweep export ("Time (s),Voltage (V)"), SPECTRUM.csv
its spectrum export of the same sweep ("Frequency (Hz),Magnitude (dBV)").
NumPy computes the windowed one-sided spectrum in V RMS (a sine of amplitude A
reads A/sqrt(2) in its bin, bin 0 the mean) and this compares: the bin count
and frequencies, the highest bin past the main lobe around DC and its frequency, and the levels at
the fundamental and at the 3rd and 5th harmonics within 0.05 dB. With
--square-wave it also checks that the 3rd harmonic lies about 9.5 dB and the
5th about 14 dB below the fundamental, as they do for a square wave.
Prints what it compared; exits 1 with the reason on the first mismatch.
"""

import sys

import numpy as np

# Periodic cosine-sum windows: a0 - a1 cos x + a2 cos 2x - a3 cos 3x + a4 cos 4x.
COSINE_TERMS = {
    "rectangular": [1.0],
    "hann": [0.5, 0.5],
    "blackman-harris": [0.35875, 0.48829, 0.14128, 0.01168],
    "flat-top": [0.21557895, 0.41663158, 0.277263158, 0.083578947, 0.006947368],
}


def window(name, n):
    if name == "hann":
        return np.hanning(n + 1)[:-1]  # NumPy's own, made periodic
    x = 2.0 * np.pi * np.arange(n) / n
    w = np.zeros(n)
    for k, a in enumerate(COSINE_TERMS[name]):
        w += (-1) ** k * a * np.cos(k * x)
    return w


def read_csv(path):
    rows = [line for line in open(path, encoding="utf-8") if not line.startswith("#")]
    return rows[0].strip(), np.loadtxt(rows[1:], delimiter=",", ndmin=2)


def fail(text):
    print("MISMATCH: " + text)
    sys.exit(1)


def main():
    sweep_path, spectrum_path, window_name = sys.argv[1:4]
    square_wave = "--square-wave" in sys.argv[4:]

    header, sweep = read_csv(sweep_path)
    if header != "Time (s),Voltage (V)":
        fail("sweep header " + header)
    t, v = sweep[:, 0], sweep[:, 1]
    n = len(v)
    dt = (t[-1] - t[0]) / (n - 1)

    w = window(window_name, n)
    spectrum = np.abs(np.fft.rfft(v * w)) / np.sum(w)
    mirrored = np.ones(len(spectrum), dtype=bool)
    mirrored[0] = False
    if n % 2 == 0:
        mirrored[-1] = False
    spectrum[mirrored] *= np.sqrt(2.0)
    ref_db = 20.0 * np.log10(np.maximum(spectrum, 1e-12))
    ref_f = np.fft.rfftfreq(n, dt)

    header, ours = read_csv(spectrum_path)
    if header != "Frequency (Hz),Magnitude (dBV)":
        fail("spectrum header " + header)
    our_f, our_db = ours[:, 0], ours[:, 1]
    if len(our_f) != len(ref_f):
        fail("%d bins, NumPy has %d" % (len(our_f), len(ref_f)))
    if not np.allclose(our_f, ref_f, rtol=1e-6, atol=1e-6):
        fail("frequencies differ, most by %g Hz" % np.max(np.abs(our_f - ref_f)))

    # The mean spreads over the window's main lobe around DC, as many bins as
    # the window has cosine terms: the signal's peak is looked for past it.
    first = len(COSINE_TERMS[window_name])
    ref_peak = first + int(np.argmax(ref_db[first:]))
    our_peak = first + int(np.argmax(our_db[first:]))
    print("peak bin %d at %.3f Hz (NumPy: bin %d at %.3f Hz)"
          % (our_peak, our_f[our_peak], ref_peak, ref_f[ref_peak]))
    if our_peak != ref_peak or abs(our_f[our_peak] - ref_f[ref_peak]) > 1e-6 * ref_f[ref_peak]:
        fail("peak bins differ")

    def harmonic_bin(order):
        # The highest NumPy bin within two bins of the harmonic's frequency.
        centre = int(round(order * ref_peak))
        lo, hi = max(1, centre - 2), min(len(ref_db) - 1, centre + 2)
        return lo + int(np.argmax(ref_db[lo:hi + 1]))

    levels = {}
    for order in (1, 3, 5):
        k = harmonic_bin(order)
        if k >= len(ref_db) - 1:
            fail("harmonic %d lies beyond the Nyquist frequency" % order)
        difference = our_db[k] - ref_db[k]
        print("harmonic %d: bin %d, %.3f Hz, %.4f dBV (NumPy %.4f dBV, %+.4f dB)"
              % (order, k, our_f[k], our_db[k], ref_db[k], difference))
        if abs(difference) > 0.05:
            fail("harmonic %d differs by %.4f dB" % (order, difference))
        levels[order] = our_db[k]

    if square_wave:
        third = levels[1] - levels[3]
        fifth = levels[1] - levels[5]
        print("3rd %.2f dB, 5th %.2f dB below the fundamental" % (third, fifth))
        if not 8.5 <= third <= 10.5:
            fail("3rd harmonic %.2f dB below the fundamental, not about 9.5" % third)
        if not 13.0 <= fifth <= 15.0:
            fail("5th harmonic %.2f dB below the fundamental, not about 14" % fifth)


if __name__ == "__main__":
    main()
