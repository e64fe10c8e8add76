#pragma once
// The accuracy table: every correction method and measurement kind run on
// fixtures whose truth is known, each on a harmonic (low-pass) and a
// band-pass grid, scored against that truth, with what the user was told.
// The accuracy benchmark prints it, the accuracy test pins it: both run the
// very same rows.

#include "synthnet/accuracy.h"

#include "algorithms/fixtureport.h"
#include "algorithms/modelnotice.h"

#include <QStringList>

#include <functional>
#include <string>
#include <vector>

namespace SynthNet {

// A set-up with known truth. Fixtures are oriented alike: port 1 at the
// analyser, port 2 at the DUT. The 2x-thru is left, then right mirrored;
// the DUT is measured between the DUT board's fixtures (those of the thru
// unless the board's launch differs).
struct AccuracyFixture
{
    const char *name;
    std::function<Network(const RealVector &)> left;
    std::function<Network(const RealVector &)> right; // empty: the left one
    std::function<Network(const RealVector &)> dutBoard; // empty: the thru's fixtures
    // A plain matched line: every method must get it right and tell
    // nothing (the table's control for false alarms).
    bool plainLine = false;
    std::function<Network(const RealVector &)> dut; // empty: accuracyDut
    // Complex Gaussian noise added to every measured value, its RMS in dB
    // (0: none); the same seed on every row.
    double noiseDb = 0.0;
    // The grids of accuracyGrids() the fixture is measured on (bit i: grid
    // i); by default the harmonic and the band-pass one.
    unsigned grids = 0x3;
};

const std::vector<AccuracyFixture> &accuracyFixtures();

struct AccuracyGrid
{
    const char *name;
    RealVector frequency;
};

const std::vector<AccuracyGrid> &accuracyGrids();

enum class AccuracyMethod {
    TimeGate, // the 2x-thru
    Filtering,
    Bisection,
    DutCorrection, // the time-gating 2x-thru, then corrected with the DUT board
    OneStandard, // open or short alone
    OpenAndShort,
};

struct AccuracyRow
{
    std::string name; // for example "2xthru/bisection/longlossy/harmonic"
    AccuracyMethod method = AccuracyMethod::TimeGate;
    bool filtering = false; // reflection rows: the filtering process
    bool isShort = false; // one standard: a short, else an open
    bool compensation = false; // one standard: the spline model of the main reflection
    const AccuracyFixture *fixture = nullptr;
    const AccuracyGrid *grid = nullptr;
};

// Every row: each fixture on each of its grids with each method that
// applies (an asymmetric pair, another DUT and another DUT board only where
// the 2x-thru is measured).
std::vector<AccuracyRow> accuracyRows();

struct AccuracyResult
{
    bool ok = false; // the calculation (and the DUT correction) succeeded
    AccuracyFigures figures;
    std::vector<Algorithms::ModelNotice> notices; // what the user was told about the models
    QStringList errors; // failure texts
    // DUT-correction rows: the launch check's quantity (launchShare), the
    // larger of the two ports'; negative where it was not computed.
    double launchShare = -1.0;
};

// The names the rows give the fixture ports, as the measurers do.
extern const char *const kAccuracyPortNames[2];

AccuracyResult runAccuracyRow(const AccuracyRow &row);

// The time-gating 2x-thru of fixture and its mirror, with default
// parameters: the models in left and right (50 ohm ports, no impedance
// conversion). False when the calculation fails.
bool timeGatedThruModels(const Network &fixture, Algorithms::FixturePort &left, Algorithms::FixturePort &right);

} // namespace SynthNet
