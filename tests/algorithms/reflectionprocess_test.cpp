#include "algorithms/processfactory.h"
#include "algorithms/reflectionprocess.h"
#include "algorithms/timegatingtransmission.h"

#include "signallog.h"
#include "synthnet/synthnet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <thread>

using namespace Algorithms;
using DataState = FixturePort::DataState;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 3.14159265358979323846;
const QString kCanceled = "The measurement was canceled";
const QString kInvalidInput = "Reflection. Invalid input data";
const QString kInvalidOpenShort = "Invalid open and short input data";
const QString kNotUniform = "The frequency grid is not uniformly spaced. Use a linear sweep";

const RealVector kLowPass = SynthNet::harmonicGrid(100e6, 200); // to 20 GHz
const RealVector kBandPass = SynthNet::uniformGrid(1e9, 20e9, 191);

struct FixtureSpec
{
    const char *name;
    double z0;
    double delay; // one way, s
    double lossDbAt1GHz;
    double shuntC = 0.0; // at the analyser end, F
};

SynthNet::Network fixtureOn(const FixtureSpec &spec, const RealVector &f)
{
    const SynthNet::Network line = SynthNet::line(f, {spec.z0, spec.delay, spec.lossDbAt1GHz});
    if (spec.shuntC == 0.0)
        return line;
    return SynthNet::cascade(SynthNet::shuntGC(f, 0.0, spec.shuntC), line);
}

// Largest |a - b| per parameter (S11, S21, S12, S22) over from <= f <= to.
std::array<double, 4> deviation(const SParametersTwoPort &a, const SParametersTwoPort &b, double from = 0.0,
                                double to = 1e300)
{
    std::array<double, 4> d{0, 0, 0, 0};
    const ComplexVector *pa[4] = {&a.s11(), &a.s21(), &a.s12(), &a.s22()};
    const ComplexVector *pb[4] = {&b.s11(), &b.s21(), &b.s12(), &b.s22()};
    for (size_t i = 0; i < a.frequency().size(); ++i) {
        if (a.frequency()[i] < from || a.frequency()[i] > to)
            continue;
        for (int k = 0; k < 4; ++k)
            d[k] = std::max(d[k], std::abs((*pa[k])[i] - (*pb[k])[i]));
    }
    return d;
}

double maxDeviation(const SParametersTwoPort &a, const SParametersTwoPort &b)
{
    const auto d = deviation(a, b);
    return *std::max_element(d.begin(), d.end());
}

// A port on a 50 ohm analyser port with a reflection process attached.
struct ReflectRig
{
    ProcessInputParameters params;
    std::unique_ptr<IProcessMethod> process;
    ReflectProcess *reflect = nullptr;
    FixturePort port;
    SignalLog log;

    ReflectRig(ProcessFactory::ProcessIndex factoryIndex, Z0ConversionType conversionType = Z0ConversionType::System)
        : process(ProcessFactory::createProcess(factoryIndex))
    {
        reflect = qobject_cast<ReflectProcess *>(process.get());
        port.setZ0Impedance(50.0);
        port.setConversionType(conversionType);
        if (!reflect)
            return;
        reflect->setParameters(&params);
        reflect->setFixturesForCalculate(&port);
        log.connectText(process.get(), &IProcessMethod::error, "error");
        log.connectText(process.get(), &IProcessMethod::modelNotice, "error");
    }

    ReflectProcessOpenOrShort *single() const { return qobject_cast<ReflectProcessOpenOrShort *>(reflect); }
    ReflectProcessOpenAndShort *pair() const { return qobject_cast<ReflectProcessOpenAndShort *>(reflect); }

    void feed(const SParametersOnePort &standard, bool isShort, MaxSignalEliminationType signalType)
    {
        single()->setInputData(standard);
        single()->setIsShort(isShort);
        single()->setSignalType(signalType);
    }
};

// Gives the test the fixture solve with chosen G and E.
class SolveProbe : public ProcessTimeGateReflect
{
public:
    bool solve(const ComplexVector &g, const ComplexVector &e)
    {
        m_gatedReflection = g;
        m_fixtureReflection = e;
        return solveFixture();
    }
};

ImpulseResponse impulseWithDelay(double delay)
{
    return ImpulseResponse{{Complex(0.1, 0), Complex(1, 0), Complex(0.1, 0)}, {0.0, delay, 2.0 * delay}, delay, delay};
}

} // namespace

// ---------------------------------------------------------------------------
// The one-port error model

TEST(ReflectionFixtureSolve, ExactMainAndInputReflectionGiveTheFixtureExactly)
{
    struct Case
    {
        const char *name;
        RealVector grid;
        FixtureSpec fixture;
    };
    // 400 ps at 1 GHz: the principal root of T^2 has the wrong sign at the
    // first point, the fixture delay decides it.
    const Case cases[] = {
        {"harmonic, 60 ohm line with shunt", kLowPass, {"", 60.0, 200e-12, 0.4, 0.05e-12}},
        {"band-pass from 1 GHz, long 45 ohm line", kBandPass, {"", 45.0, 400e-12, 0.3}},
    };
    for (const Case &c : cases) {
        for (const double gamma : {1.0, -1.0}) {
            SCOPED_TRACE(std::string(c.name) + (gamma > 0 ? " open" : " short"));
            const SynthNet::Network fixture = fixtureOn(c.fixture, c.grid);
            const SParametersTwoPort truth = SynthNet::toS(fixture);
            ComplexVector g(c.grid.size());
            for (size_t i = 0; i < g.size(); ++i)
                g[i] = truth.s21()[i] * truth.s21()[i] * gamma;

            ProcessInputParameters params;
            SolveProbe probe;
            probe.setParameters(&params);
            FixturePort port;
            port.setZ0Impedance(50.0);
            ASSERT_TRUE(probe.setFixturesForCalculate(&port));
            ASSERT_TRUE(port.setImpulseResponse(impulseWithDelay(2.0 * c.fixture.delay)));
            probe.setInputData(SynthNet::terminate(fixture, gamma));
            probe.setIsShort(gamma < 0);

            ASSERT_TRUE(probe.solve(g, truth.s11()));
            ASSERT_TRUE(port.uncorrectedSParameters());
            const SParametersTwoPort &model = *port.uncorrectedSParameters();
            EXPECT_EQ(model.frequency(), c.grid);
            // Exact where the fixture's span is resolved. Below that, on a
            // grid reaching down to DC, S22 is kept to the span: the gate's
            // own error on the true S22 is all that moves (the band-pass
            // grid from 1 GHz keeps the plain solution).
            const double resolved = 1.0 / (2.0 * c.fixture.delay + 2.0 * params.nRiseTime() * params.riseTime());
            const auto above = deviation(model, truth, resolved, 1e300);
            EXPECT_LE(*std::max_element(above.begin(), above.end()), 1e-12);
            EXPECT_LE(maxDeviation(model, truth), 0.005);
            // Either way the model gives the measured reflection back.
            const SParametersOnePort back = SynthNet::terminateS(model, gamma);
            const SParametersOnePort measured = SynthNet::terminate(fixture, gamma);
            for (size_t i = 0; i < back.s11().size(); ++i)
                ASSERT_LT(std::abs(back.s11()[i] - measured.s11()[i]), 1e-12) << c.grid[i] / 1e9 << " GHz";
        }
    }
}

TEST(ReflectionFixtureSolve, ADivisorOfZeroRefusesTheModel)
{
    // E equal to M at one point: x = G / 0 is NaN, so nothing is stored.
    const SynthNet::Network fixture = fixtureOn({"", 50.0, 200e-12, 0.3}, kLowPass);
    const SParametersOnePort m = SynthNet::terminate(fixture, 1.0);
    ComplexVector e(kLowPass.size(), Complex(0.0, 0.0));
    e[17] = m.s11()[17];
    ProcessInputParameters params;
    SolveProbe probe;
    probe.setParameters(&params);
    FixturePort port;
    port.setZ0Impedance(50.0);
    ASSERT_TRUE(probe.setFixturesForCalculate(&port));
    ASSERT_TRUE(port.setImpulseResponse(impulseWithDelay(400e-12)));
    probe.setInputData(m);
    SignalLog log;
    log.connectText(&probe, &IProcessMethod::error, "error");
    log.connectText(&probe, &IProcessMethod::modelNotice, "error");
    EXPECT_FALSE(probe.solve(m.s11(), e));
    EXPECT_FALSE(port.uncorrectedSParameters());
    EXPECT_TRUE(log.texts().empty());
}

// ---------------------------------------------------------------------------
// Open and short as a 2x-thru

TEST(ReflectionOpenAndShort, SynthesisIsTheMirroredThruOfTheFixture)
{
    const SynthNet::Network fixture = fixtureOn({"", 60.0, 200e-12, 0.4, 0.05e-12}, kLowPass);
    const SParametersTwoPort thru = SynthNet::toS(SynthNet::twoXThru(fixture));
    ProcessTimeGateReflectOpenAndShort process;
    ASSERT_TRUE(process.setOpenAndShort(SynthNet::terminate(fixture, 1.0), SynthNet::terminate(fixture, -1.0)));
    const SParametersTwoPort &in = process.inputData();
    ASSERT_TRUE(in.isValid());
    EXPECT_EQ(in.frequency(), kLowPass);
    const Complex term(0.5e-12, 0.0);
    for (size_t i = 0; i < kLowPass.size(); ++i) {
        ASSERT_LT(std::abs(in.s11()[i] - (thru.s11()[i] + term)), 1e-14) << i;
        ASSERT_LT(std::abs(in.s22()[i] - (thru.s22()[i] + term)), 1e-14) << i;
        ASSERT_LT(std::abs(in.s21()[i] - (thru.s21()[i] + term)), 1e-14) << i;
        ASSERT_LT(std::abs(in.s12()[i] - (thru.s12()[i] + term)), 1e-14) << i;
    }
}

TEST(ReflectionOpenAndShort, GridsAndRefusals)
{
    const SynthNet::Network fixture = fixtureOn({"", 50.0, 200e-12, 0.3}, kLowPass);
    const SParametersOnePort open = SynthNet::terminate(fixture, 1.0);
    const SParametersOnePort shortStandard = SynthNet::terminate(fixture, -1.0);

    // A short grid one rounding step off at one point, or one point short:
    // the short is resampled onto the open's grid.
    SParametersOnePort nudged = shortStandard;
    nudged.frequency()[40] = std::nextafter(nudged.frequency()[40], 1e300);
    SParametersOnePort shorter = shortStandard;
    shorter.frequency().pop_back();
    shorter.s11().pop_back();
    for (const SParametersOnePort *b : {&nudged, &shorter}) {
        ProcessTimeGateReflectOpenAndShort process;
        ASSERT_TRUE(process.setOpenAndShort(open, *b));
        EXPECT_EQ(process.inputData().frequency(), open.frequency());
        const Complex expected = (open.s11()[40] - shortStandard.s11()[40] + 1e-12) / 2.0;
        EXPECT_LT(std::abs(process.inputData().s21()[40] - expected), 1e-9);
    }
    {
        // The open as both standards (on a grid one point longer): the odd
        // term is the 1e-12 term alone, on the first grid.
        SParametersOnePort openShorter = open;
        openShorter.frequency().pop_back();
        openShorter.s11().pop_back();
        ProcessTimeGateReflectOpenAndShort process;
        ASSERT_TRUE(process.setOpenAndShort(openShorter, open));
        EXPECT_EQ(process.inputData().frequency(), openShorter.frequency());
        for (size_t i = 0; i + 1 < kLowPass.size(); ++i)
            ASSERT_EQ(process.inputData().s21()[i], Complex(0.5e-12, 0.0)) << i;
    }

    // Refusals keep the earlier input.
    SParametersOnePort withNaN = open;
    withNaN.s11()[3] = Complex(kNaN, 0.0);
    SParametersOnePort mismatched = open;
    mismatched.s11().pop_back();
    for (const SParametersOnePort *bad : {&withNaN, &mismatched}) {
        for (const bool badFirst : {true, false}) {
            // The text once, then which standard and why.
            const QString because = QString("The measured S11 of the %1 ").arg(badFirst ? "open" : "short")
                                    + (bad == &withNaN ? "is not a number (NaN) at 0.4 GHz, point 4 of 200"
                                                       : "has 199 points, the frequency grid 200");
            ProcessTimeGateReflectOpenAndShort process;
            ASSERT_TRUE(process.setOpenAndShort(open, shortStandard));
            const SParametersTwoPort before = process.inputData();
            SignalLog log;
            log.connectText(&process, &IProcessMethod::error, "error");
            log.connectText(&process, &IProcessMethod::modelNotice, "error");
            EXPECT_FALSE(badFirst ? process.setOpenAndShort(*bad, shortStandard) : process.setOpenAndShort(open, *bad));
            EXPECT_EQ(log.texts(), (std::vector<QString>{kInvalidOpenShort, because}));
            EXPECT_EQ(process.inputData().s21(), before.s21());
            EXPECT_EQ(process.inputData().frequency(), before.frequency());
        }
    }
}

TEST(ReflectionOpenAndShort, GivesTheModelsOfTheTransmissionProcessOnTheMirroredThru)
{
    struct Case
    {
        const char *name;
        ProcessFactory::ProcessIndex pairIndex, thruIndex;
        RealVector grid;
        Z0ConversionType conversionType;
    };
    const Case cases[] = {
        {"gating, low-pass converting", ProcessFactory::ProcessIndex::TimeGateReflectOpenAndShort,
         ProcessFactory::ProcessIndex::TimeGate, kLowPass, Z0ConversionType::System},
        {"gating, low-pass unconverted", ProcessFactory::ProcessIndex::TimeGateReflectOpenAndShort,
         ProcessFactory::ProcessIndex::TimeGate, kLowPass, Z0ConversionType::None},
        {"gating, band-pass", ProcessFactory::ProcessIndex::TimeGateReflectOpenAndShort,
         ProcessFactory::ProcessIndex::TimeGate, kBandPass, Z0ConversionType::System},
        {"filtering, low-pass converting", ProcessFactory::ProcessIndex::FilteringReflectOpenAndShort,
         ProcessFactory::ProcessIndex::Filtering, kLowPass, Z0ConversionType::System},
        {"filtering, band-pass", ProcessFactory::ProcessIndex::FilteringReflectOpenAndShort,
         ProcessFactory::ProcessIndex::Filtering, kBandPass, Z0ConversionType::System},
    };
    const FixtureSpec spec{"", 60.0, 200e-12, 0.3, 0.05e-12};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SynthNet::Network fixture = fixtureOn(spec, c.grid);

        ReflectRig rig(c.pairIndex, c.conversionType);
        ASSERT_TRUE(rig.pair());
        ASSERT_TRUE(rig.pair()->setOpenAndShort(SynthNet::terminate(fixture, 1.0), SynthNet::terminate(fixture, -1.0)));
        SignalLog changes;
        changes.connect(&rig.port, &FixturePort::uncorrectedSParametersChanged, "changed");
        ASSERT_TRUE(rig.process->run());
        EXPECT_TRUE(withoutPassivityNotices(rig.log.texts()).empty());
        EXPECT_LE(rig.log.texts().size(), 1u); // one notice at most
        EXPECT_EQ(changes.count("changed"), 1);
        // The inner 2x-thru applies the transmission rule.
        EXPECT_EQ(rig.params.nRiseTime(), c.grid == kLowPass ? 4 : 8);

        ProcessInputParameters params;
        const std::unique_ptr<IProcessMethod> process = ProcessFactory::createProcess(c.thruIndex);
        auto *thru = qobject_cast<TransmissionProcess *>(process.get());
        ASSERT_TRUE(thru);
        FixturePort left, right;
        left.setZ0Impedance(50.0);
        right.setZ0Impedance(50.0);
        left.setConversionType(c.conversionType);
        right.setConversionType(c.conversionType);
        thru->setParameters(&params);
        ASSERT_TRUE(thru->setFixturesForCalculate(&left, &right));
        thru->setInputData(SynthNet::toS(SynthNet::twoXThru(fixture)));
        ASSERT_TRUE(thru->run());

        // Same parameters, same stages: only the 1e-12 terms of the
        // synthesis differ.
        const FixturePort &port = rig.port;
        EXPECT_EQ(port.dataState(), left.dataState());
        EXPECT_FALSE(port.side());
        ASSERT_TRUE(port.length() && left.length());
        EXPECT_NEAR(*port.length(), *left.length(), 1e-15);
        ASSERT_TRUE(port.defaultSParameters() && left.defaultSParameters());
        EXPECT_LE(maxDeviation(*port.defaultSParameters(), *left.defaultSParameters()), 1e-9);
        EXPECT_LE(maxDeviation(*port.uncorrectedSParameters(), *left.uncorrectedSParameters()), 1e-9);
        EXPECT_EQ(port.stepResponse().has_value(), left.stepResponse().has_value());
        if (left.fixtureImpedance()) {
            ASSERT_TRUE(port.fixtureImpedance());
            EXPECT_NEAR(*port.fixtureImpedance(), *left.fixtureImpedance(), 1e-9);
        }
        EXPECT_TRUE(port.isMeasured());
    }
}

// ---------------------------------------------------------------------------
// One standard against the true fixture

namespace {

struct ProcessCase
{
    const char *name;
    ProcessFactory::ProcessIndex index;
    MaxSignalEliminationType signalType;
};
const ProcessCase kSingleProcesses[] = {
    {"gating, model", ProcessFactory::ProcessIndex::TimeGateReflect, MaxSignalEliminationType::Model},
    {"gating, gate", ProcessFactory::ProcessIndex::TimeGateReflect, MaxSignalEliminationType::TimeGate},
    {"filtering, model", ProcessFactory::ProcessIndex::FilteringReflect, MaxSignalEliminationType::Model},
    {"filtering, gate", ProcessFactory::ProcessIndex::FilteringReflect, MaxSignalEliminationType::TimeGate},
};

// Largest deviations allowed from the true fixture, as calculated (DUT side
// in the line impedance): in the core band 4..12 GHz and over the whole
// band, for reflections (E, R) and the transmission T.
struct Tolerance
{
    double coreReflection, coreTransmission;
    double wholeReflection, wholeTransmission;
};

// Runs one standard of the fixture through the process and compares the
// model with the truth.
void expectRecovered(const ProcessCase &pc, const FixtureSpec &spec, const RealVector &grid, bool isShort,
                     const Tolerance &tol)
{
    const bool lowPass = grid == kLowPass;
    SCOPED_TRACE(std::string(pc.name) + (isShort ? " short " : " open ") + (lowPass ? "low-pass" : "band-pass"));
    const SynthNet::Network fixture = fixtureOn(spec, grid);
    ReflectRig rig(pc.index);
    ASSERT_TRUE(rig.single());
    rig.feed(SynthNet::terminate(fixture, isShort ? -1.0 : 1.0), isShort, pc.signalType);
    ASSERT_TRUE(rig.process->run()) << (rig.log.texts().empty() ? "" : rig.log.texts()[0].toStdString());
    // A plain line, recovered on either grid: the two estimates of the
    // standard's main reflection agree (the band-pass gate keeps the band's
    // edges), and the user is told nothing.
    for (const QString &t : withoutPassivityNotices(rig.log.texts()))
        ADD_FAILURE() << t.toStdString();
    const FixturePort &port = rig.port;
    ASSERT_TRUE(port.defaultSParameters() && port.length());
    // Through the fixture to the standard and back.
    EXPECT_NEAR(*port.length(), 2.0 * spec.delay, 2e-12);
    EXPECT_TRUE(port.gating());
    EXPECT_TRUE(port.isMeasured());
    EXPECT_FALSE(port.side());

    const SParametersTwoPort truth = SynthNet::toS(fixture, 50.0, spec.z0);
    const auto core = deviation(*port.defaultSParameters(), truth, 4e9, 12e9);
    const auto whole = deviation(*port.defaultSParameters(), truth);
    EXPECT_LE(std::max(core[0], core[3]), tol.coreReflection);
    EXPECT_LE(std::max(core[1], core[2]), tol.coreTransmission);
    EXPECT_LE(std::max(whole[0], whole[3]), tol.wholeReflection);
    EXPECT_LE(std::max(whole[1], whole[2]), tol.wholeTransmission);
    EXPECT_EQ(port.defaultSParameters()->s21(), port.defaultSParameters()->s12());

    if (lowPass) {
        // The impedance is sampled 2 rise times before the standard, where
        // the standard's own (Kaiser 3) step already shows: an open reads
        // about 4.7 % high, a short as much low. The conversion to 50 ohm
        // carries that error.
        ASSERT_TRUE(port.stepResponse() && port.fixtureImpedance());
        EXPECT_NEAR(*port.fixtureImpedance(), spec.z0, 0.06 * spec.z0);
        EXPECT_EQ(isShort, *port.fixtureImpedance() < spec.z0);
        EXPECT_EQ(port.dataState(), DataState::Converted);
        EXPECT_EQ(port.z0Transform(), 50.0);
        ASSERT_TRUE(port.convertedSParameters());
        const auto converted = deviation(*port.convertedSParameters(), SynthNet::toS(fixture), 4e9, 12e9);
        EXPECT_LE(std::max(converted[0], converted[3]), 4.5e-2);
        EXPECT_LE(std::max(converted[1], converted[2]), 1.5e-2);
    } else {
        // Band-pass: no step response and no conversion.
        EXPECT_FALSE(port.stepResponse() || port.convertedSParameters());
        EXPECT_EQ(port.dataState(), DataState::Default);
    }
}

// Tolerances from a reviewed first run (largest deviation seen x 1.5):
// - model elimination: the smoothed main reflection cannot follow the
//   sqrt(f) loss near DC (low-pass, below 2 GHz) or the band edges;
// - time gate: the gate of +-2 (low-pass) or +-4 (band-pass) rise times
//   truncates the main reflection, worst at the band edges;
// - a mismatched line adds the re-reflections between the two line ends
//   that the residual gating cuts at the fixture delay.
const Tolerance kMatchedModel{4e-3, 3e-3, 2.5e-2, 1.5e-2};
const Tolerance kMatchedGate{1.5e-2, 1.2e-2, 0.12, 0.09};
const Tolerance kMismatchedModel{1.3e-2, 4e-3, 9e-2, 1.2e-2};
const Tolerance kMismatchedGate{3e-2, 1.2e-2, 0.19, 0.09};

} // namespace

TEST(ReflectionOneStandard, RecoversAMatchedLossyLine)
{
    const FixtureSpec matched{"matched", 50.0, 200e-12, 0.3};
    for (const ProcessCase &pc : kSingleProcesses)
        for (const RealVector *grid : {&kLowPass, &kBandPass})
            for (const bool isShort : {false, true})
                expectRecovered(pc, matched, *grid, isShort,
                                pc.signalType == MaxSignalEliminationType::Model ? kMatchedModel : kMatchedGate);
}

TEST(ReflectionOneStandard, TheDefaultImpulseResponseIsInPlaceWhenTheCurrentOneIsAnnounced)
{
    // A reader woken by the change of the current response (the delay
    // without offset on the characterization page) reads the default one too.
    const SynthNet::Network fixture = fixtureOn({"matched", 50.0, 200e-12, 0.3}, kLowPass);
    for (const ProcessCase &pc : kSingleProcesses) {
        SCOPED_TRACE(pc.name);
        ReflectRig rig(pc.index);
        ASSERT_TRUE(rig.single());
        rig.feed(SynthNet::terminate(fixture, 1.0), false, pc.signalType);
        std::vector<bool> defaultSeen;
        QObject::connect(&rig.port, &FixturePort::impulseResponseChanged, [&] {
            const auto &current = rig.port.impulseResponse();
            const auto &announced = rig.port.defaultImpulseResponse();
            defaultSeen.push_back(current && announced && announced->delay == current->delay);
        });
        ASSERT_TRUE(rig.process->run());
        EXPECT_EQ(defaultSeen, std::vector<bool>{true});
    }
}

TEST(ReflectionOneStandard, RecoversAMismatchedLineWithinTheReviewedTolerances)
{
    const FixtureSpec line60{"line60", 60.0, 200e-12, 0.3};
    for (const ProcessCase &pc : kSingleProcesses)
        for (const RealVector *grid : {&kLowPass, &kBandPass})
            for (const bool isShort : {false, true})
                expectRecovered(pc, line60, *grid, isShort,
                                pc.signalType == MaxSignalEliminationType::Model ? kMismatchedModel : kMismatchedGate);
}

// ---------------------------------------------------------------------------
// Failures, cancel and the factory

TEST(ReflectionProcess, InvalidInputAndUnpreparedGridsFailWithOneText)
{
    const SynthNet::Network fixture = fixtureOn({"", 50.0, 200e-12, 0.3}, kLowPass);
    const SParametersOnePort good = SynthNet::terminate(fixture, 1.0);
    SParametersOnePort withNaN = good;
    withNaN.s11()[9] = Complex(kNaN, 0.0);
    SParametersOnePort mismatched = good;
    mismatched.s11().pop_back();
    // Sizes agree but the grid is not uniform: the parameters cannot be
    // prepared for it.
    SParametersOnePort uneven = good;
    uneven.frequency()[50] += 20e6;

    struct Case
    {
        const char *name;
        SParametersOnePort input;
        MaxSignalEliminationType signalType;
        QString because; // what follows the method's text about the data
    };
    const Case cases[] = {
        {"empty", SParametersOnePort(), MaxSignalEliminationType::Model, QString()},
        {"NaN", withNaN, MaxSignalEliminationType::Model,
         "The measured S11 is not a number (NaN) at 1 GHz, point 10 of 200"},
        {"sizes differ", mismatched, MaxSignalEliminationType::Model,
         "The measured S11 has 199 points, the frequency grid 200"},
        {"unknown signal type", good, static_cast<MaxSignalEliminationType>(2), QString()},
        {"uneven grid", uneven, MaxSignalEliminationType::Model, QString()},
    };
    for (const ProcessFactory::ProcessIndex index :
         {ProcessFactory::ProcessIndex::TimeGateReflect, ProcessFactory::ProcessIndex::FilteringReflect}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(static_cast<int>(index)));
            ReflectRig rig(index);
            // Parameters left from a good calculation must not be used.
            rig.feed(good, false, MaxSignalEliminationType::Model);
            ASSERT_TRUE(rig.process->run());
            rig.port.reset();
            rig.port.setZ0Impedance(50.0);
            rig.log.clear();
            rig.feed(c.input, false, c.signalType);
            EXPECT_FALSE(rig.process->run());
            // A grid the transforms cannot use is also said to be one.
            std::vector<QString> expected;
            expected.push_back(kInvalidInput);
            if (c.input.frequency() == uneven.frequency())
                expected.push_back(kNotUniform);
            if (!c.because.isEmpty())
                expected.push_back(c.because);
            EXPECT_EQ(rig.log.texts(), expected);
            EXPECT_FALSE(rig.port.impulseResponse() || rig.port.uncorrectedSParameters());
        }
    }

    // The pair: an uneven grid, and no input at all.
    for (const bool feedPair : {true, false}) {
        ReflectRig rig(ProcessFactory::ProcessIndex::TimeGateReflectOpenAndShort);
        if (feedPair) {
            SParametersOnePort unevenShort = SynthNet::terminate(fixture, -1.0);
            unevenShort.setFrequency(uneven.frequency());
            ASSERT_TRUE(rig.pair()->setOpenAndShort(uneven, unevenShort));
        }
        EXPECT_FALSE(rig.process->run());
        EXPECT_EQ(rig.log.texts(),
                  feedPair ? (std::vector<QString>{kInvalidInput, kNotUniform}) : std::vector<QString>{kInvalidInput});
        EXPECT_FALSE(rig.port.impulseResponse());
    }

    // Without a port nothing runs and nothing is said.
    ProcessInputParameters params;
    ProcessTimeGateReflect lone;
    lone.setParameters(&params);
    lone.setInputData(good);
    SignalLog log;
    log.connectText(&lone, &IProcessMethod::error, "error");
    log.connectText(&lone, &IProcessMethod::modelNotice, "error");
    EXPECT_FALSE(lone.run());
    EXPECT_TRUE(log.texts().empty());
}

TEST(ReflectionProcess, FailingStagesSayWhyOnceAndKeepEarlierResults)
{
    // A reflection step of 1.2 from 100 ps on, then a strong standard at
    // 400 ps: before the standard the profile reads z0 (1 + rho) / (1 - rho) < 0.
    SParametersOnePort beyondOne;
    beyondOne.setFrequency(kLowPass);
    for (double f : kLowPass)
        beyondOne.s11().push_back(1.2 * std::polar(1.0, -2.0 * kPi * f * 100e-12)
                                  + 2.0 * std::polar(1.0, -2.0 * kPi * f * 400e-12));
    const SParametersOnePort open = SynthNet::terminate(fixtureOn({"", 50.0, 200e-12, 0.3}, kLowPass), 1.0);

    struct Case
    {
        const char *name;
        SParametersOnePort input;
        MaxSignalEliminationType signalType;
        std::function<void(ProcessInputParameters &)> tune;
        QString text; // empty: refused without a message
        bool gatingStored;
    };
    const GateCentreMode noSuchMode = static_cast<GateCentreMode>(2);
    const auto centreMode = [](GateCentreMode low, GateCentreMode high) {
        return [low, high](ProcessInputParameters &p) {
            p.setTestMode(true);
            p.setLowSignalCenterMode(low);
            p.setHighSignalCenterMode(high);
        };
    };
    const Case cases[] = {
        {"negative fixture impedance",
         beyondOne,
         MaxSignalEliminationType::Model,
         {},
         "Invalid fixture impedance. NaN, Inf or 0 value found",
         false},
        {"no centre for the standard's gate", open, MaxSignalEliminationType::TimeGate,
         centreMode(GateCentreMode::HighestPoint, noSuchMode),
         "The signal is too noisy. Check fixture connections and repeat the measurement.", false},
        {"no centre for the residual gate",
         open,
         MaxSignalEliminationType::Model,
         centreMode(noSuchMode, GateCentreMode::LeastResponseInGate),
         {},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReflectRig rig(ProcessFactory::ProcessIndex::TimeGateReflect);
        if (c.tune)
            c.tune(rig.params);
        rig.feed(c.input, false, c.signalType);
        EXPECT_FALSE(rig.process->run());
        EXPECT_EQ(rig.log.texts(), c.text.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.text});
        EXPECT_TRUE(rig.port.impulseResponse() && rig.port.defaultImpulseResponse());
        EXPECT_EQ(rig.port.gating().has_value(), c.gatingStored);
        EXPECT_FALSE(rig.port.uncorrectedSParameters() || rig.port.defaultSParameters());
    }
}

TEST(ReflectionProcess, CancelDuringTheRunStopsBothKindsWithOneText)
{
    const SynthNet::Network fixture = fixtureOn({"", 50.0, 200e-12, 0.3}, kLowPass);
    for (const ProcessFactory::ProcessIndex index :
         {ProcessFactory::ProcessIndex::TimeGateReflect, ProcessFactory::ProcessIndex::TimeGateReflectOpenAndShort}) {
        SCOPED_TRACE(static_cast<int>(index));
        ReflectRig rig(index);
        if (rig.single())
            rig.feed(SynthNet::terminate(fixture, 1.0), false, MaxSignalEliminationType::Model);
        else
            rig.pair()->setOpenAndShort(SynthNet::terminate(fixture, 1.0), SynthNet::terminate(fixture, -1.0));
        // The cancel arrives from another thread once the impulse response
        // is stored; for the pair that happens inside the inner 2x-thru.
        IProcessMethod *process = rig.process.get();
        QObject::connect(&rig.port, &FixturePort::impulseResponseChanged,
                         [process] { std::thread([process] { process->interrupt(); }).join(); });
        EXPECT_FALSE(rig.process->run());
        EXPECT_EQ(rig.log.texts(), std::vector<QString>{kCanceled});
        EXPECT_TRUE(rig.port.impulseResponse());
        EXPECT_FALSE(rig.port.uncorrectedSParameters());
        EXPECT_FALSE(rig.process->isInterrupted());
    }

    // Cancelled before the run: the pair does not start its inner process.
    ReflectRig rig(ProcessFactory::ProcessIndex::TimeGateReflectOpenAndShort);
    rig.pair()->setOpenAndShort(SynthNet::terminate(fixture, 1.0), SynthNet::terminate(fixture, -1.0));
    rig.process->interrupt();
    EXPECT_FALSE(rig.process->run());
    EXPECT_FALSE(rig.port.impulseResponse());
    EXPECT_EQ(rig.log.texts(), std::vector<QString>{kCanceled});
}

TEST(ReflectionProcess, APortRefusalDuringTheInnerThruIsShownOnce)
{
    const SynthNet::Network fixture = fixtureOn({"", 50.0, 200e-12, 0.3}, kLowPass);
    ReflectRig rig(ProcessFactory::ProcessIndex::TimeGateReflectOpenAndShort);
    rig.pair()->setOpenAndShort(SynthNet::terminate(fixture, 1.0), SynthNet::terminate(fixture, -1.0));
    FixturePort &port = rig.port;
    bool once = false;
    QObject::connect(&port, &FixturePort::gatingChanged, [&port, &once] {
        if (!std::exchange(once, true))
            port.setCustomImpedance(kNaN);
    });
    EXPECT_TRUE(rig.process->run());
    EXPECT_EQ(rig.log.texts(), std::vector<QString>{"Invalid custom impedance value."});
}

TEST(ReflectionProcess, AModelBothHalvesOfTheInnerThruRefuseIsToldOnce)
{
    // An open and a short that differ by exactly -1e-12 at one point make
    // the synthetic thru's transmission 0 there: the split is not finite,
    // and the port and its mirror both refuse it. The user has one port.
    const SynthNet::Network fixture = fixtureOn({"", 50.0, 200e-12, 0.3}, kLowPass);
    SParametersOnePort open = SynthNet::terminate(fixture, 1.0);
    SParametersOnePort shortStandard = SynthNet::terminate(fixture, -1.0);
    shortStandard.s11()[50] = Complex(0.0, 0.3);
    open.s11()[50] = Complex(-1e-12, 0.3);
    ReflectRig rig(ProcessFactory::ProcessIndex::TimeGateReflectOpenAndShort);
    ASSERT_TRUE(rig.pair()->setOpenAndShort(open, shortStandard));
    EXPECT_FALSE(rig.process->run());
    EXPECT_EQ(
        rig.log.texts(),
        std::vector<QString>{"Invalid calculated data. NaN or Inf value found. Check measured data for validity"});
}

TEST(ReflectionProcess, AnOpenAndShortThatAreAlikeSayThatAndNotThatTheSignalIsMissing)
{
    const SynthNet::Network fixture = fixtureOn({"", 50.0, 200e-12, 0.3}, kLowPass);
    const SParametersOnePort open = SynthNet::terminate(fixture, 1.0);
    for (const ProcessFactory::ProcessIndex index : {ProcessFactory::ProcessIndex::TimeGateReflectOpenAndShort,
                                                     ProcessFactory::ProcessIndex::FilteringReflectOpenAndShort}) {
        SCOPED_TRACE(static_cast<int>(index));
        ReflectRig rig(index);
        ASSERT_TRUE(rig.pair()->setOpenAndShort(open, open));
        EXPECT_FALSE(rig.process->run());
        ASSERT_EQ(rig.log.texts().size(), 1u);
        EXPECT_TRUE(rig.log.texts()[0].startsWith("The open and the short give the same reflection"))
            << rig.log.texts()[0].toStdString();
        EXPECT_FALSE(rig.port.impulseResponse());
    }
}

TEST(ReflectionProcess, FactoryIndicesCreateWorkingProcesses)
{
    const FixtureSpec spec{"", 50.0, 200e-12, 0.3};
    const SynthNet::Network fixture = fixtureOn(spec, kLowPass);
    const SParametersOnePort open = SynthNet::terminate(fixture, 1.0);
    const SParametersOnePort shortStandard = SynthNet::terminate(fixture, -1.0);
    using Index = ProcessFactory::ProcessIndex;
    const struct
    {
        Index index;
        const char *className;
    } kinds[] = {
        {Index::TimeGateReflect, "Algorithms::ProcessTimeGateReflect"},
        {Index::TimeGateReflectOpenAndShort, "Algorithms::ProcessTimeGateReflectOpenAndShort"},
        {Index::FilteringReflect, "Algorithms::ProcessFilteringReflect"},
        {Index::FilteringReflectOpenAndShort, "Algorithms::ProcessFilteringReflectOpenAndShort"},
    };
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.className);
        ReflectRig rig(kind.index);
        ASSERT_TRUE(rig.reflect);
        EXPECT_STREQ(rig.process->metaObject()->className(), kind.className);
        if (rig.single())
            rig.feed(open, false, MaxSignalEliminationType::Model);
        else
            ASSERT_TRUE(rig.pair()->setOpenAndShort(open, shortStandard));
        EXPECT_TRUE(rig.process->run());
        EXPECT_TRUE(rig.log.texts().empty());
        ASSERT_TRUE(rig.port.defaultSParameters());
        EXPECT_LE(deviation(*rig.port.defaultSParameters(), SynthNet::toS(fixture), 4e9, 12e9)[1], 3e-3);
    }
    // The 2x-thru indices too: every index has its process.
    for (Index index :
         {Index::TimeGate, Index::Filtering, Index::Bisect, Index::TimeGateReflect, Index::TimeGateReflectOpenAndShort,
          Index::FilteringReflect, Index::FilteringReflectOpenAndShort})
        EXPECT_TRUE(ProcessFactory::createProcess(index)) << static_cast<int>(index);
}

TEST(ReflectionOneStandard, TwoEstimatesOfTheMainReflectionAreComparedByTheirTransmissionBelowTheTopFifth)
{
    // 1 to 10 GHz: the comparison stops at 8 GHz. A difference of x dB in G
    // is x / 2 dB in the transmission, y degrees in G are y / 2 degrees.
    const RealVector f = SynthNet::uniformGrid(1e9, 10e9, 10);
    const ComplexVector used(f.size(), Complex(0.5, 0.1));
    const auto scaled = [&](size_t at, double db, double degrees) {
        ComplexVector other = used;
        other[at] *= std::polar(std::pow(10.0, db / 20.0), degrees * kPi / 180.0);
        return other;
    };
    struct Case
    {
        const char *name;
        ComplexVector other;
        bool reported;
        double db, degrees, at;
    };
    const Case cases[] = {
        {"equal", used, false, 0.0, 0.0, 0.0},
        {"0.38 dB in G: 0.19 dB", scaled(3, 0.38, 0.0), false, 0.0, 0.0, 0.0},
        {"0.42 dB in G: 0.21 dB", scaled(3, 0.42, 0.0), true, 0.21, 0.0, 4e9},
        {"3.8 degrees in G: 1.9 degrees", scaled(0, 0.0, 3.8), false, 0.0, 0.0, 0.0},
        {"4.2 degrees in G: 2.1 degrees", scaled(0, 0.0, -4.2), true, 0.0, 2.1, 1e9},
        {"at 9 GHz, above 0.8 fmax: not compared", scaled(8, 6.0, 40.0), false, 0.0, 0.0, 0.0},
        {"at 7 GHz, compared", scaled(6, 1.0, 0.0), true, 0.5, 0.0, 7e9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<MainReflectionDisagreement> d = findMainReflectionDisagreement(f, used, c.other);
        ASSERT_EQ(d.has_value(), c.reported);
        if (!d)
            continue;
        EXPECT_NEAR(d->db, c.db, 1e-9);
        EXPECT_NEAR(d->degrees, c.degrees, 1e-9);
        EXPECT_DOUBLE_EQ(d->worstFrequency, c.at);
        EXPECT_DOUBLE_EQ(d->limit, 8e9);
    }
    EXPECT_FALSE(findMainReflectionDisagreement(f, used, ComplexVector(3, Complex(1.0, 0.0))));
    EXPECT_FALSE(findMainReflectionDisagreement({}, {}, {}));
}

// ---------------------------------------------------------------------------
// Short fixtures: a model where the data allow one, else the true limit

namespace {

struct ShortRun
{
    bool ok = false;
    QStringList errors;
    std::vector<ModelNotice> notices;
    double transmissionDb = -1.0; // largest |S21| error against the truth up to 0.8 fmax
};

ShortRun runShortFixture(const ProcessCase &pc, const RealVector &grid, double oneWayDelay, bool isShort,
                         Z0ConversionType conversion)
{
    const SynthNet::Network fixture = SynthNet::line(grid, {50.0, oneWayDelay, 0.0});
    ReflectRig rig(pc.index, conversion);
    ShortRun run;
    QObject::connect(rig.process.get(), &IProcessMethod::error, [&](const QString &t) { run.errors << t; });
    QObject::connect(rig.process.get(), &IProcessMethod::modelNotice,
                     [&](const ModelNotice &n) { run.notices.push_back(n); });
    rig.feed(SynthNet::terminate(fixture, isShort ? -1.0 : 1.0), isShort, pc.signalType);
    run.ok = rig.process->run();
    if (!run.ok || !rig.port.defaultSParameters())
        return run;
    const SParametersTwoPort truth = SynthNet::toS(fixture);
    const SParametersTwoPort &model = *rig.port.defaultSParameters();
    run.transmissionDb = 0.0;
    for (size_t i = 0; grid[i] <= 0.8 * grid.back(); ++i)
        run.transmissionDb =
            std::max(run.transmissionDb, std::abs(20.0 * std::log10(std::abs(model.s21()[i] / truth.s21()[i]))));
    return run;
}

} // namespace

TEST(ReflectionOneStandard, AShortCleanLineGivesAModelWithANoteWhereTheCompensationCannotResolveIt)
{
    // A clean 50 ohm line of 60 ps (12 mm on a common substrate): its
    // standard is 120 ps away there and back, closer than the 150 ps the
    // spline model resolves on a 20 GHz band. The time gate stands in (the
    // user is told so in a note), nothing says the signal is noisy, and
    // since no second estimate can be made the model is marked as one that
    // cannot be checked.
    const RealVector lowPass201 = SynthNet::harmonicGrid(20e9 / 201, 201);
    for (const ProcessCase &pc : kSingleProcesses)
        for (const RealVector *grid : {&kLowPass, &lowPass201, &kBandPass})
            for (const bool isShort : {false, true}) {
                SCOPED_TRACE(std::string(pc.name) + (isShort ? " short " : " open ") + std::to_string(grid->size())
                             + (grid == &kBandPass ? " band-pass" : " low-pass"));
                const ShortRun run = runShortFixture(pc, *grid, 60e-12, isShort, Z0ConversionType::System);
                ASSERT_TRUE(run.ok) << run.errors.join('\n').toStdString();
                EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join('\n').toStdString();
                EXPECT_LE(run.transmissionDb, 0.05);
                ASSERT_EQ(run.notices.size(), 1u);
                EXPECT_EQ(run.notices[0].grade, ModelNotice::Grade::Warning);
                EXPECT_TRUE(run.notices[0].summary.contains("cannot be checked"))
                    << run.notices[0].text().toStdString();
                const QString &detail = run.notices[0].detail;
                if (pc.signalType == MaxSignalEliminationType::Model) {
                    EXPECT_TRUE(detail.contains("Compensation of the max signal not used")) << detail.toStdString();
                    // 3 / span of the band apart; 3 / 120 ps = 25 GHz of band.
                    const QString least =
                        QString::number(3.0 / (grid->back() - grid->front()) * 1e12, 'f', 0) + " ps away";
                    EXPECT_TRUE(detail.contains("needs the standard at least " + least)) << detail.toStdString();
                    EXPECT_TRUE(detail.contains("it is 120 ps away")) << detail.toStdString();
                    EXPECT_TRUE(detail.contains("A band of at least 25.")) << detail.toStdString();
                } else {
                    EXPECT_FALSE(detail.contains("Compensation of the max signal not used")) << detail.toStdString();
                }
            }
}

TEST(ReflectionOneStandard, AFixtureTooShortForTheBandIsRefusedWithItsLimitAndTheBandwidthThatWouldDo)
{
    // A 15 ps line (3 mm): 30 ps there and back.
    constexpr double kDelay = 15e-12;
    for (const ProcessCase &pc : kSingleProcesses)
        for (const bool isShort : {false, true}) {
            SCOPED_TRACE(std::string(pc.name) + (isShort ? " short" : " open"));
            const bool filtering = pc.index == ProcessFactory::ProcessIndex::FilteringReflect;
            const auto noFalseCause = [](const ShortRun &run) {
                for (const QString &t : run.errors)
                    EXPECT_FALSE(t.contains("noisy") || t.contains("NaN")) << t.toStdString();
            };

            // Converted on a harmonic grid: the standard's step (2 rise times
            // of a 20 GHz sweep, 89 ps) covers the whole fixture.
            const ShortRun converted = runShortFixture(pc, kLowPass, kDelay, isShort, Z0ConversionType::System);
            EXPECT_FALSE(converted.ok);
            noFalseCause(converted);
            ASSERT_EQ(converted.errors.size(), 1) << converted.errors.join('\n').toStdString();
            EXPECT_EQ(converted.errors[0],
                      "The fixture is too short to read its impedance at this bandwidth: the standard is 30 ps away "
                      "(there and back), and its step reaches 89 ps back from it at 20 GHz. Sweep up to at least "
                      "59.7 GHz, or choose \"Ignore low pass\" to do without the impedance conversion.");

            // (the measured round trip is 29.8 ps)
            // Without the conversion, and on a band-pass grid, the time gate
            // gives the model; the filtering model cannot tell the fixture's
            // reflection from the standard's and says by how much.
            for (const RealVector *grid : {&kLowPass, &kBandPass}) {
                const ShortRun run = runShortFixture(pc, *grid, kDelay, isShort, Z0ConversionType::None);
                noFalseCause(run);
                if (!filtering) {
                    ASSERT_TRUE(run.ok) << run.errors.join('\n').toStdString();
                    EXPECT_LE(run.transmissionDb, 0.05);
                    continue;
                }
                EXPECT_FALSE(run.ok);
                ASSERT_EQ(run.errors.size(), 1) << run.errors.join('\n').toStdString();
                EXPECT_TRUE(run.errors[0].startsWith("The fixture is too short for the filtering method at this "
                                                     "bandwidth"))
                    << run.errors[0].toStdString();
                EXPECT_TRUE(run.errors[0].contains(grid == &kLowPass ? "sweep up to at least 25.2 GHz"
                                                                     : "sweep a band at least 50.3 GHz wide"))
                    << run.errors[0].toStdString();
            }
        }
}

TEST(ReflectionOneStandard, ALossyLinesTailStaysOutOfTheDutSideReflection)
{
    // A 150 ps 48 ohm line with 0.5 dB of skin-effect loss at 1 GHz, on the
    // 201-point grid from 100 kHz: the echo's tail outlasts every gate. Given
    // whole to S22, it took 0.27 dB (open) and 0.22 dB (short) of the
    // transmission at 100 kHz, 0.57 dB in a DUT between two such fixtures,
    // and left S22 at 0.056 where the truth is 0. The part of the tail inside
    // the fixture's own span stays (0.11 dB).
    const RealVector grid = SynthNet::uniformGrid(100e3, 20e9, 201);
    const FixtureSpec spec{"", 48.0, 150e-12, 0.5, 0.05e-12};
    const SynthNet::Network fixture = fixtureOn(spec, grid);
    const SParametersTwoPort truth = SynthNet::toS(fixture);
    for (const bool isShort : {false, true}) {
        SCOPED_TRACE(isShort ? "short" : "open");
        ReflectRig rig(ProcessFactory::ProcessIndex::TimeGateReflect, Z0ConversionType::None);
        ASSERT_TRUE(rig.single());
        rig.feed(SynthNet::terminate(fixture, isShort ? -1.0 : 1.0), isShort, MaxSignalEliminationType::TimeGate);
        ASSERT_TRUE(rig.process->run()) << (rig.log.texts().empty() ? "" : rig.log.texts()[0].toStdString());
        const SParametersTwoPort &model = *rig.port.uncorrectedSParameters();
        EXPECT_LT(std::abs(20.0 * std::log10(std::abs(model.s21()[0]) / std::abs(truth.s21()[0]))), 0.15);
        EXPECT_LT(std::abs(model.s22()[0] - truth.s22()[0]), 0.03);
        // The model still gives the measurement back.
        const SParametersOnePort back = SynthNet::terminateS(model, isShort ? -1.0 : 1.0);
        const SParametersOnePort measured = SynthNet::terminate(fixture, isShort ? -1.0 : 1.0);
        for (size_t i = 0; i < grid.size(); ++i)
            ASSERT_LT(std::abs(back.s11()[i] - measured.s11()[i]), 1e-12) << grid[i] / 1e9 << " GHz";
    }
}
