#include "algorithms/filteringtransmission.h"

#include "tests/support/logcapture.h"
#include "transmissiontestsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <tuple>

using namespace Algorithms;
using DataState = FixturePort::DataState;
using namespace TransmissionTest;

namespace {

const QString kTooLong = "The filtering method error. Fixture delay is too long. Select a different correction method";
const QString kTooShort =
    "The filtering method error. Fixture delay is too short. Select a different correction method";
const QString kCanceled = "The measurement was canceled";

struct GridCase
{
    const char *name;
    RealVector grid;
    bool lowPass;
};

// A fixture with the accuracy the filtering method reaches on it. The
// tolerances come from a reviewed first run, with about 50 % headroom.
struct FilteringCase
{
    FixtureSpec fixture;
    double delayTolerance; // s, of the thru delay
    double reflectionTolerance; // S11 and S22 of both default models
    double transmissionTolerance;
    double convertedTolerance; // converted models against the 50 ohm truth
};

const FilteringCase kCases[] = {
    // Nothing to separate: the reflections vanish and T is the exact root.
    {{"Matched50Lossy", 50.0, 200e-12, 0.3}, 1e-12, 1e-12, 1e-12, 1e-12},
    // Up to 9.3e-4 of a 0.09 step reflection: the model's two envelopes
    // share the band, and the smooth component at 0 absorbs a little of the
    // echo at twice the thru delay; T inherits a tenth of that.
    {{"Line60Lossless", 60.0, 200e-12, 0.0}, 1e-12, 1.5e-3, 1.5e-4, 1.5e-3},
    // Converted: the step-response impedance is 0.3 % low for a lossy line
    // (59.83 ohm), which alone moves the converted reflections by ~1.5e-3.
    {{"Line60Lossy", 60.0, 200e-12, 0.3}, 1e-12, 1.5e-3, 1.5e-4, 2.5e-3},
    // A 1.2 ns fixture, near the long end of the window.
    {{"Line60Long", 60.0, 1.2e-9, 0.3}, 1e-12, 1.5e-3, 1.5e-4, 2.5e-3},
    // The shunt C makes the reflection at 0 frequency dependent (2.7e-3
    // observed) and adds about 1.3 ps of group delay per capacitor.
    {{"Line60ShuntAtAnalyser", 60.0, 200e-12, 0.3, 0.05e-12}, 5e-12, 4e-3, 5e-4, 5e-3},
};

const GridCase kGrids[] = {
    {"Harmonic100MHz", SynthNet::harmonicGrid(100e6, 200), true},
    {"BandPass1To20GHz", SynthNet::uniformGrid(1e9, 20e9, 191), false},
};

class FilteringThru : public ::testing::TestWithParam<std::tuple<FilteringCase, GridCase>>
{};

SParametersTwoPort thruOf(const FixtureSpec &spec, const RealVector &f)
{
    return SynthNet::toS(SynthNet::twoXThru(fixtureOn(spec, f)));
}

} // namespace

TEST_P(FilteringThru, ModelsMatchTheTrueFixtures)
{
    const FilteringCase &fc = std::get<0>(GetParam());
    const FixtureSpec &fs = fc.fixture;
    const GridCase &gc = std::get<1>(GetParam());
    const RealVector &f = gc.grid;
    const SynthNet::Network fixture = fixtureOn(fs, f);
    const SParametersTwoPort thru = SynthNet::toS(SynthNet::twoXThru(fixture));

    ThruRun r(ProcessFactory::ProcessIndex::Filtering, thru);
    ASSERT_TRUE(r.ready());
    ASSERT_TRUE(r.transmission->run()) << r.firstError().toStdString();
    EXPECT_TRUE(r.errors().empty()) << r.firstError().toStdString();
    EXPECT_EQ(r.log.names(), (std::vector<std::string>{"left changed", "right changed"}));
    EXPECT_EQ(r.params.gatingMode(), gc.lowPass ? GridMode::LowPass : GridMode::BandPass);
    ASSERT_TRUE(r.left.length() && r.right.length());
    EXPECT_NEAR(*r.left.length(), 2 * fs.delay, fc.delayTolerance);
    EXPECT_TRUE(r.left.gating() && r.right.gating());
    EXPECT_TRUE(r.left.isMeasured() && r.right.isMeasured());
    EXPECT_FALSE(r.left.side());
    EXPECT_TRUE(r.right.side());

    ASSERT_TRUE(r.left.defaultSParameters() && r.right.defaultSParameters());
    const SParametersTwoPort &leftModel = *r.left.defaultSParameters();
    const SParametersTwoPort &rightModel = *r.right.defaultSParameters();
    // The halves are reciprocal, share one transmission and, whatever the
    // accuracy of the separated reflections, cascade to the thru exactly.
    EXPECT_EQ(leftModel.s21(), leftModel.s12());
    EXPECT_EQ(leftModel.s21(), rightModel.s21());
    EXPECT_LE(deviation(SynthNet::cascadeS(leftModel, rightModel), thru).max(), 1e-12);

    // Against the true fixtures, referred to the analyser port and the line.
    const SynthNet::Network mirrored = SynthNet::mirror(fixture);
    const Deviation left = deviation(leftModel, SynthNet::toS(fixture, 50.0, fs.z0));
    const Deviation right = deviation(rightModel, SynthNet::toS(mirrored, fs.z0, 50.0));
    std::printf("  default left %.2e %.2e %.2e %.2e right %.2e %.2e %.2e %.2e\n", left.s[0], left.s[1], left.s[2],
                left.s[3], right.s[0], right.s[1], right.s[2], right.s[3]);
    for (const Deviation &d : {left, right}) {
        EXPECT_LE(d.s[0], fc.reflectionTolerance);
        EXPECT_LE(d.s[1], fc.transmissionTolerance);
        EXPECT_LE(d.s[2], fc.transmissionTolerance);
        EXPECT_LE(d.s[3], fc.reflectionTolerance);
    }

    if (gc.lowPass) {
        ASSERT_TRUE(r.left.fixtureImpedance());
        EXPECT_NEAR(*r.left.fixtureImpedance(), fs.z0, 0.005 * fs.z0);
        EXPECT_EQ(r.left.dataState(), DataState::Converted);
        EXPECT_EQ(r.right.dataState(), DataState::Converted);
        ASSERT_TRUE(r.left.convertedSParameters() && r.right.convertedSParameters());
        const double leftConverted = deviation(*r.left.convertedSParameters(), SynthNet::toS(fixture)).max();
        const double rightConverted = deviation(*r.right.convertedSParameters(), SynthNet::toS(mirrored)).max();
        std::printf("  converted left %.2e right %.2e\n", leftConverted, rightConverted);
        EXPECT_LE(leftConverted, fc.convertedTolerance);
        EXPECT_LE(rightConverted, fc.convertedTolerance);
    } else {
        EXPECT_EQ(r.left.dataState(), DataState::Default);
        EXPECT_EQ(r.right.dataState(), DataState::Default);
        EXPECT_FALSE(r.left.stepResponse() || r.left.convertedSParameters());
    }
}

INSTANTIATE_TEST_SUITE_P(FixturesAndGrids, FilteringThru,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::ValuesIn(kGrids)),
                         [](const ::testing::TestParamInfo<FilteringThru::ParamType> &info) {
                             return std::string(std::get<0>(info.param).fixture.name) + "_"
                                    + std::get<1>(info.param).name;
                         });

// The model needs the delay nodes 0 and 2 d (d the thru delay) at least
// 3 / span apart and within about 1 / step: on a harmonic grid 0.75 / fmax
// <= d <= about 0.25 / step. Outside, the method says why and stores no
// model; inside it succeeds.
TEST(FilteringThru, AcceptanceWindowOfTheThruDelay)
{
    struct Case
    {
        const char *name;
        RealVector grid;
        double fixtureDelay; // one fixture: the thru delay is twice this
        QString error; // empty: the run succeeds
        // A success whose models are told that they cannot be checked: a
        // thru shorter than two rise times (89 ps up to 20 GHz) is too short
        // for the time gate they are checked against.
        bool unchecked = false;
    };
    const RealVector harmonic = SynthNet::harmonicGrid(100e6, 200); // 37.5 ps .. 2.494 ns
    const RealVector bandPass = SynthNet::uniformGrid(1e9, 20e9, 191); // 79 ps .. 2.487 ns
    const std::vector<Case> cases = {
        {"harmonic, thru 30 ps", harmonic, 15e-12, kTooShort},   {"harmonic, thru 36 ps", harmonic, 18e-12, kTooShort},
        {"harmonic, thru 40 ps", harmonic, 20e-12, {}, true},    {"harmonic, thru 2.48 ns", harmonic, 1.24e-9, {}},
        {"harmonic, thru 2.52 ns", harmonic, 1.26e-9, kTooLong}, {"band-pass, thru 60 ps", bandPass, 30e-12, kTooShort},
        {"band-pass, thru 100 ps", bandPass, 50e-12, {}},        {"band-pass, thru 2.44 ns", bandPass, 1.22e-9, {}},
        {"band-pass, thru 2.6 ns", bandPass, 1.3e-9, kTooLong},
    };
    for (const Case &c : cases) {
        for (double z0 : {50.0, 60.0}) {
            SCOPED_TRACE(std::string(c.name) + (z0 == 50.0 ? ", matched" : ", 60 ohm"));
            const SParametersTwoPort thru = thruOf({"", z0, c.fixtureDelay, 0.3}, c.grid);
            ThruRun r(ProcessFactory::ProcessIndex::Filtering, thru);
            ASSERT_TRUE(r.ready());
            const bool ok = r.transmission->run();
            if (c.error.isEmpty()) {
                EXPECT_TRUE(ok);
                if (c.unchecked) {
                    ASSERT_EQ(r.errors().size(), 2u);
                    for (const QString &text : r.errors())
                        EXPECT_TRUE(text.contains(" cannot be checked against time gating ")) << text.toStdString();
                } else {
                    EXPECT_TRUE(r.errors().empty()) << r.firstError().toStdString();
                }
                ASSERT_TRUE(r.left.defaultSParameters() && r.right.defaultSParameters());
                EXPECT_LE(
                    deviation(SynthNet::cascadeS(*r.left.defaultSParameters(), *r.right.defaultSParameters()), thru)
                        .max(),
                    1e-12);
            } else {
                EXPECT_FALSE(ok);
                EXPECT_EQ(r.errors(), std::vector<QString>{c.error});
                // The impulse stage ran; no model was stored.
                EXPECT_TRUE(r.left.impulseResponse() && r.right.gating());
                EXPECT_FALSE(r.left.uncorrectedSParameters() || r.right.uncorrectedSParameters());
                EXPECT_TRUE(r.log.names() == std::vector<std::string>{"error"});
            }
        }
    }
}

TEST(FilteringThru, DelayLimitIs25NanosecondsAndRefusesBeforeGating)
{
    ProcessFiltering process;
    SignalLog log;
    log.connectText(&process, &IProcessMethod::error, "error");
    log.connectText(&process, &IProcessMethod::modelNotice, "error");
    EXPECT_TRUE(process.checkFixtureDelay(0.0));
    EXPECT_TRUE(process.checkFixtureDelay(2.5e-8));
    EXPECT_TRUE(log.texts().empty());
    EXPECT_FALSE(process.checkFixtureDelay(std::nextafter(2.5e-8, 1.0)));
    EXPECT_FALSE(process.checkFixtureDelay(2.6e-8));
    EXPECT_EQ(log.texts(), (std::vector<QString>{kTooLong, kTooLong}));

    // A 26 ns thru on a grid whose time range (+-50 ns) shows it.
    const RealVector fine = SynthNet::harmonicGrid(10e6, 1000);
    ThruRun r(ProcessFactory::ProcessIndex::Filtering, thruOf({"", 50.0, 13e-9, 0.0}, fine));
    ASSERT_TRUE(r.ready());
    EXPECT_FALSE(r.transmission->run());
    EXPECT_EQ(r.errors(), std::vector<QString>{kTooLong});
    EXPECT_FALSE(r.left.impulseResponse() || r.left.gating() || r.right.gating());

    // The time-gating method has no such limit.
    ThruRun gated(ProcessFactory::ProcessIndex::TimeGate, thruOf({"", 50.0, 13e-9, 0.0}, fine));
    ASSERT_TRUE(gated.ready());
    gated.transmission->run();
    EXPECT_TRUE(gated.left.impulseResponse());
}

TEST(FilteringThru, TimeMinFollowsTheLeftDelayAndUnequalDelaysAreLogged)
{
    ProcessInputParameters params;
    params.setTestMode(true); // the current timeMin is read back only in test mode
    ProcessFiltering process;
    process.setParameters(&params);
    FixturePort left, right;
    left.setZ0Impedance(50.0);
    right.setZ0Impedance(50.0);

    // Without ports, or without impulse responses, nothing is written.
    process.determineTimeMin();
    EXPECT_EQ(params.timeMin(), -2e-10);
    ASSERT_TRUE(process.setFixturesForCalculate(&left, &right));
    process.determineTimeMin();
    EXPECT_EQ(params.timeMin(), -2e-10);

    ImpulseResponse impulse{ComplexVector(3, 1.0), {0.0, 1e-12, 2e-12}, 4e-10, 4e-10};
    ASSERT_TRUE(left.setImpulseResponse(impulse));
    impulse.delay += 1e-15;
    ASSERT_TRUE(right.setImpulseResponse(impulse));
    {
        LogCapture logs;
        process.determineTimeMin();
        EXPECT_TRUE(logs.contains("ProcessBisect::determineTimeMin(): different lengths of the fixtures. ???"));
    }
    EXPECT_EQ(params.timeMin(), -4e-10);

    ASSERT_TRUE(right.setImpulseResponse(*left.impulseResponse()));
    LogCapture logs;
    process.determineTimeMin();
    EXPECT_FALSE(logs.contains("different lengths"));

    // In a run, after the impulse stage: minus the thru delay.
    ThruRun r(ProcessFactory::ProcessIndex::Filtering,
              thruOf({"", 60.0, 200e-12, 0.3}, SynthNet::harmonicGrid(100e6, 200)));
    r.params.setTestMode(true);
    ASSERT_TRUE(r.transmission->run()) << r.firstError().toStdString();
    EXPECT_EQ(r.params.timeMin(), -*r.left.length());
}

// The low-pass model is fitted over the two-sided spectrum and cut back: on
// a reflection that is exactly two delayed constants it gives each back on
// the measurement grid.
TEST(FilteringThru, LowPassReflectionModelSeparatesDelayedComponents)
{
    const RealVector f = SynthNet::harmonicGrid(100e6, 200);
    const double d = 400e-12;
    // Real amplitudes: the spectrum of a real response, so that its two-sided
    // extension is exactly the same two components.
    const double early = 0.09, late = -0.05;
    ComplexVector s(f.size());
    for (size_t i = 0; i < f.size(); ++i)
        s[i] = early + late * std::polar(1.0, -2.0 * M_PI * f[i] * 2.0 * d);

    const TwoSidedLowPassSpectrum twoSided = makeTwoSidedLowPassSpectrum(f, s, 0.04);
    ASSERT_EQ(twoSided.frequency.size(), 2 * f.size() + 1);
    EXPECT_EQ(twoSided.frequency[f.size()], 0.0);
    EXPECT_EQ(twoSided.spectrum[f.size()], Complex(0.04, 0.0));
    EXPECT_TRUE(makeTwoSidedLowPassSpectrum(f, ComplexVector(3), 0.0).frequency.empty());
    for (size_t k = 1; k <= f.size(); ++k) {
        EXPECT_EQ(twoSided.frequency[f.size() - k], -twoSided.frequency[f.size() + k]);
        EXPECT_EQ(twoSided.spectrum[f.size() - k], std::conj(twoSided.spectrum[f.size() + k]));
    }

    for (bool lowPass : {true, false}) {
        SCOPED_TRACE(lowPass ? "low-pass" : "band-pass");
        const std::optional<NumExpComponents> model = reflectionModel(f, s, {0.0, 2.0 * d}, lowPass);
        ASSERT_TRUE(model);
        ASSERT_EQ(model->size(), 2u);
        double e0 = 0.0, e1 = 0.0;
        for (size_t i = 0; i < f.size(); ++i) {
            ASSERT_EQ((*model)[0].size(), f.size());
            e0 = std::max(e0, std::abs((*model)[0][i] - early));
            e1 = std::max(e1, std::abs((*model)[1][i] - (s[i] - early)));
        }
        // The extrapolated DC point of the low-pass fit is the one sample
        // that is not exactly the model (3.3e-6 observed on the positive
        // side); the band-pass fit is exact.
        EXPECT_LE(e0, lowPass ? 1e-5 : 1e-12);
        EXPECT_LE(e1, lowPass ? 1e-5 : 1e-12);
    }
    EXPECT_FALSE(reflectionModel(f, s, {0.0, 1e-12}, true));
    EXPECT_FALSE(reflectionModel(f, ComplexVector(3), {0.0, 2.0 * d}, true));
}

TEST(FilteringThru, CancelDuringTheFixtureStageLeavesImpulsesWithoutModels)
{
    // Polls before the fixture stage: after the impulse stage and before
    // calculateFixtures; the fourth pass falls inside it.
    ThruRun r(ProcessFactory::ProcessIndex::Filtering,
              thruOf({"", 60.0, 200e-12, 0.3}, SynthNet::harmonicGrid(100e6, 200)));
    ASSERT_TRUE(r.ready());
    AtEventPass cancel(4, [&] { r.process->interrupt(); });
    EXPECT_FALSE(r.transmission->run());
    EXPECT_TRUE(cancel.fired());
    EXPECT_EQ(r.errors(), std::vector<QString>{kCanceled});
    EXPECT_TRUE(r.left.impulseResponse() && r.left.gating() && r.right.gating());
    EXPECT_FALSE(r.left.uncorrectedSParameters() || r.right.uncorrectedSParameters());
    EXPECT_FALSE(r.left.defaultSParameters());

    // The next run is not affected.
    r.log.clear();
    EXPECT_TRUE(r.transmission->run());
    EXPECT_TRUE(r.errors().empty());
}

TEST(FilteringThru, FactoryCreatesTheMethodByIndexAndByCorrectionMethod)
{
    const auto byIndex = ProcessFactory::createProcess(ProcessFactory::ProcessIndex::Filtering);
    const auto byMethod = ProcessFactory::createByMethod(false, CalcMethod::Filtering);
    ASSERT_TRUE(byIndex && byMethod);
    EXPECT_TRUE(qobject_cast<ProcessFiltering *>(byIndex.get()));
    EXPECT_TRUE(qobject_cast<ProcessFiltering *>(byMethod.get()));
    EXPECT_EQ(byIndex->parent(), nullptr);
}
