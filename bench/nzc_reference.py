#!/usr/bin/python3
"""The NZC 2x-thru de-embedding method in plain numpy: the yardstick the
time-gating 2x-thru is timed against (bench/timegating_process_bench.cpp)
and checked beside (tests/algorithms/nzcreference_test.cpp).

NZC ("no impedance correction") models each half of a 2x-thru from the
thru alone:
  1. a DC point is extrapolated, so the spectrum runs from 0 to fmax;
  2. the two-sided (Hermitian) spectrum of S21 gives its impulse response,
     whose peak is the thru's delay; the thru's midpoint is half of it;
  3. the impulse response of S11 is cut at the midpoint (its step response
     held from there on) and taken back to frequency: the fixture's S11,
     its DUT side referred to the impedance of the thru at the midpoint;
  4. with the thru taken as the fixture followed by its mirror, the thru's
     S11 and S21 give the fixture's S22 and its S21 (continuous root);
  5. the second fixture is the first de-embedded from the thru.
This is our own reading of the method's published description, written
as such a reference is usually written: vectorised numpy, no further
tuning.

Usage: nzc_reference.py THRU.s2p [--repeat R] [--write-models PREFIX]
Prints "min_ms <t>": the shortest of R runs of the method (the file's
reading is not timed). --write-models writes PREFIX_left.s2p (port 1 at the
analyser) and PREFIX_right.s2p (port 1 at the DUT).
"""

import argparse
import sys
import time

import numpy as np

_UNITS = {"HZ": 1.0, "KHZ": 1e3, "MHZ": 1e6, "GHZ": 1e9}


def read_s2p(path):
    """Frequencies (Hz) and S-parameters (N, 2, 2) of a 2-port Touchstone file."""
    unit, fmt = 1e9, "MA"
    numbers = []
    with open(path) as handle:
        for line in handle:
            line = line.split("!", 1)[0].strip()
            if not line:
                continue
            if line.startswith("#"):
                words = line[1:].upper().split()
                for i, word in enumerate(words):
                    if word in _UNITS:
                        unit = _UNITS[word]
                    elif word in ("RI", "MA", "DB"):
                        fmt = word
                    elif word == "R":
                        # The method works in the file's reference impedance.
                        if i + 1 >= len(words) or float(words[i + 1]) != 50.0:
                            raise ValueError("only 50 ohm data can be read")
                    elif word != "S" and not _is_number(word):
                        raise ValueError("only S-parameters can be read, not " + word)
                continue
            numbers.extend(float(x) for x in line.split())
    if not numbers or len(numbers) % 9:
        raise ValueError("a 2-port file holds 9 numbers per point")
    data = np.array(numbers).reshape(-1, 9)
    a, b = data[:, 1::2], data[:, 2::2]
    if fmt == "RI":
        values = a + 1j * b
    else:
        magnitude = a if fmt == "MA" else 10.0 ** (a / 20.0)
        values = magnitude * np.exp(1j * np.deg2rad(b))
    # The file's order is S11, S21, S12, S22.
    s = values[:, [0, 2, 1, 3]].reshape(-1, 2, 2)
    return data[:, 0] * unit, s


def write_s2p(path, f, s):
    with open(path, "w") as handle:
        handle.write("# Hz S RI R 50\n")
        for fi, m in zip(f, s):
            values = [fi]
            for v in (m[0, 0], m[1, 0], m[0, 1], m[1, 1]):
                values += [v.real, v.imag]
            handle.write(" ".join(repr(float(x)) for x in values) + "\n")


def _is_number(word):
    try:
        float(word)
        return True
    except ValueError:
        return False


def add_dc(f, x):
    """x with a DC point in front: the real part, which is even in f,
    extrapolated in f^2 from the two lowest points (at DC the imaginary part
    is 0)."""
    f1, f2 = f[0] ** 2, f[1] ** 2
    dc = (f2 * x[0].real - f1 * x[1].real) / (f2 - f1)
    return np.concatenate(([dc], x))


def impulse(x):
    """The real impulse response of x (DC to fmax) over its two-sided spectrum."""
    return np.fft.ifft(np.concatenate((x, np.conj(x[:0:-1])))).real


def continuous_sqrt(x):
    """The square root of x whose phase runs on from 0 at DC."""
    return np.sqrt(np.abs(x)) * np.exp(0.5j * np.unwrap(np.angle(x)))


def s_to_t(s):
    s11, s12, s21, s22 = s[:, 0, 0], s[:, 0, 1], s[:, 1, 0], s[:, 1, 1]
    t = np.empty_like(s)
    t[:, 0, 0] = (s12 * s21 - s11 * s22) / s21
    t[:, 0, 1] = s11 / s21
    t[:, 1, 0] = -s22 / s21
    t[:, 1, 1] = 1.0 / s21
    return t


def t_to_s(t):
    t11, t12, t21, t22 = t[:, 0, 0], t[:, 0, 1], t[:, 1, 0], t[:, 1, 1]
    s = np.empty_like(t)
    s[:, 0, 0] = t12 / t22
    s[:, 0, 1] = (t11 * t22 - t12 * t21) / t22
    s[:, 1, 0] = 1.0 / t22
    s[:, 1, 1] = -t21 / t22
    return s


def nzc(f, thru):
    """The two fixture models of a 2x-thru measured on the harmonic grid f:
    (left, right), each (N, 2, 2); left has port 1 at the analyser, right
    port 1 at the DUT."""
    t11 = add_dc(f, thru[:, 0, 0])
    t21 = add_dc(f, thru[:, 1, 0])
    k = 2 * len(t11) - 1

    # The thru's delay in samples; the S11 impulse response reaches the
    # midpoint after a round trip over half the thru, the same time.
    h21 = impulse(t21)
    midpoint = int(np.argmax(h21[: k // 2 + 1]))

    # Cut at the midpoint: everything the thru reflects from beyond it
    # belongs to the other half. The negative times (the band limit's
    # ringing of the first reflections) stay.
    h11 = impulse(t11)
    h11[midpoint + 1 : k // 2 + 1] = 0.0
    a11 = np.fft.fft(h11)[: len(t11)]

    # thru = A then mirror(A): T11 = A11 + A21^2 A22 / (1 - A22^2) and
    # T21 = A21^2 / (1 - A22^2), so A22 = (T11 - A11) / T21.
    a22 = (t11 - a11) / t21
    a21 = continuous_sqrt(t21 * (1.0 - a22 * a22))

    left = np.empty((len(f), 2, 2), dtype=complex)
    left[:, 0, 0] = a11[1:]
    left[:, 0, 1] = left[:, 1, 0] = a21[1:]
    left[:, 1, 1] = a22[1:]
    right = t_to_s(np.linalg.solve(s_to_t(left), s_to_t(thru)))
    return left, right


def main():
    parser = argparse.ArgumentParser(description="NZC 2x-thru de-embedding, timed")
    parser.add_argument("thru", help="the 2x-thru, a 2-port Touchstone file on a harmonic grid")
    parser.add_argument("--repeat", type=int, default=20,
                        help="runs timed (the shortest is printed)")
    parser.add_argument("--write-models", metavar="PREFIX",
                        help="write PREFIX_left.s2p and PREFIX_right.s2p")
    args = parser.parse_args()

    try:
        f, thru = read_s2p(args.thru)
    except (OSError, ValueError) as e:
        sys.exit("%s: %s" % (args.thru, e))
    if len(f) < 2 or not np.allclose(f, f[0] * np.arange(1, len(f) + 1), rtol=1e-9, atol=0.0):
        sys.exit("the thru's frequencies are not a harmonic grid (f, 2f, 3f, ...)")

    best = float("inf")
    for _ in range(max(1, args.repeat)):
        start = time.perf_counter()
        left, right = nzc(f, thru)
        best = min(best, time.perf_counter() - start)
    if args.write_models:
        write_s2p(args.write_models + "_left.s2p", f, left)
        write_s2p(args.write_models + "_right.s2p", f, right)
    print("min_ms %.6f" % (best * 1e3))


if __name__ == "__main__":
    main()
