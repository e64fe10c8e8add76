#pragma once
// The checks a calculation makes of its own models: where two estimates of
// one quantity disagree by more than a tolerance, and the band of the grid
// they disagree in. The tolerances come from the accuracy table
// (bench/accuracy_bench.cpp, tests/algorithms/accuracy_test.cpp): each is
// set between what the right rows of the table reach and what the wrong
// ones do.

#include "algorithms/gridmode.h"
#include "algorithms/sparameters.h"

#include <QString>

#include <functional>
#include <optional>

namespace Algorithms {

// The checks compare up to this fraction of the highest frequency: above
// it every gate loses the band edge, and the passivity check speaks for the
// top of the band.
constexpr double kCheckedBandTop = 0.8;

// Where a time gate is the yardstick, the lowest tenth of a band-pass band
// is left out: there the gate is least sure (no DC value to rest on, each
// point resting on points further in). The gated 2x-thru model of a 0.1 pF
// pad is 0.008 off at 1 GHz and 0.001 at 1.8 GHz on a 1 to 20 GHz grid, but
// the tenth checked too warns of a right DUT board whose DUT is a band-pass
// filter.
constexpr double kGateYardstickLowEdge = 0.1;

// The time-gated split of a 2x-thru is a yardstick only for a thru whose
// delay is at least this many rise times: the gate ends at the thru's
// middle with an edge about a rise time wide, and a shorter thru has the
// fixture's reflections inside that edge. In the accuracy table the 3 mm
// fixture's thru is 0.92 rise times long, and its gated split is 0.045 off
// the truth, most of the tolerance below (bisection there is 0.51 dB wrong
// and within 0.06 of the gate); every other thru is 6.8 rise times or more.
// The model of a shorter thru is told that it cannot be checked.
constexpr double kGateYardstickShortestDelay = 2.0;

// A filtering or bisection 2x-thru model against the time-gated model of
// the same thru: the largest difference of their reflections (S11, S22),
// which carries the ambiguity of every split of a thru (the DUT-side
// reflection; the other terms follow from it). In the accuracy table the
// wrong rows reach 0.090 and more (bisection on the lossy line, 0.71 dB and
// 3.4 degrees; on the pad 0.22, 0.83 dB and 4.5 degrees); right rows reach
// 0.065 (the 120 mm line) but 0.11 where the split is near the limit
// (bisection of the simulator's fixture, 0.42 dB) and 0.21 for the
// filtering of two pads on a harmonic grid (0.42 dB): those are warned, the
// price of catching the lossy line.
constexpr double kThruModelTolerance = 0.07;

// The DUT board's reflection against the 2x-thru's (or the standard's),
// both gated over the first half of the fixture, its launch: the largest
// difference, where it marks the band of a launch that launchShare finds
// different (a gate leaks 0.03 to 0.06 of a mismatched DUT's reflections
// into the launch half, as much as a slightly larger pad gives). A DUT board measured in the fixtures of the thru
// reaches 0.015 (two pads, band-pass; the DUT's own reflections come after the gate even where the halves of the thru
// differ by 30 %), a launch pad 20 % larger (0.12 pF for 0.1 pF) 0.045, which turns the de-embedded DUT's phase by 6.5
// degrees at 16 GHz, and the table's other launch (0.25 pF) 0.31.
constexpr double kLaunchTolerance = 0.03;

// The launch check's second condition: the share of the difference between
// the DUT board's reflection and the reference's that lies in the launch
// (launchShare). A board made of the reference's own fixtures differs only
// behind the DUT plane, and its early difference is the window's leakage of
// that. In the accuracy table the boards made of the thru's own halves
// (40 ohm, 25 ohm and band-pass-filter DUTs, halves that differ, noise at
// -50 dB) reach 0.007, those with another launch (a 0.25 pF pad for
// 0.1 pF, a 45 ohm launch line) 0.39 and more.
constexpr double kLaunchShare = 0.1;
// launchShare looks up to this many fixture delays: past the DUT plane's
// echo.
constexpr double kLaunchWindowEnd = 3.0;
// The Kaiser window of launchShare's responses: sidelobes some 45 dB down.
constexpr double kLaunchWindowBeta = 6.0;

// A band of the grid and where in it a difference is largest.
struct DisagreementBand
{
    double from = 0.0, to = 0.0; // Hz, first and last point beyond the tolerance
    double worst = 0.0; // largest excess over the tolerance (1: at the tolerance)
    double worstFrequency = 0.0; // Hz
};

// The compared points of grid f: up to kCheckedBandTop of the highest
// frequency, and, when the yardstick is a gate and the grid is a band-pass
// one, above its lowest tenth.
struct CheckedBand
{
    double low = 0.0, high = 0.0; // Hz, inclusive
    bool contains(double frequency) const { return frequency >= low && frequency <= high; }
};
CheckedBand checkedBand(const RealVector &f, bool gateIsYardstick);

// The band where excess(i) (a difference over its tolerance) passes 1,
// over the points of f inside band; empty when it never does.
std::optional<DisagreementBand> disagreementBand(const RealVector &f, const CheckedBand &band,
                                                 const std::function<double(size_t)> &excess);

// The largest magnitude of the impulse response of dut - reference over
// [start, delay / 2] (the launch, delay the fixture's) against its largest
// over (delay / 2, kLaunchWindowEnd delay] (the DUT plane and beyond), each
// response on its own grid and in its own mode (Kaiser window
// kLaunchWindowBeta). The late part counts at least 1e-3 of the reference's
// largest value, so that two equal boards share nothing. Empty when a response
// cannot be computed, or when the fixture is too short for the window: the
// launch half must end a main lobe and a half before the DUT plane.
std::optional<double> launchShare(const ComplexVector &reference, const RealVector &referenceGrid,
                                  GridMode referenceMode, const ComplexVector &dut, const RealVector &dutGrid,
                                  GridMode dutMode, double start, double delay);

// "from 2.3 to 15.9 GHz", or "at 7.2 GHz" for a single point.
QString bandText(double from, double to);

} // namespace Algorithms
