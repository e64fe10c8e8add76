#include "algorithms/dutcorrection.h"
#include "algorithms/passivity.h"
#include "algorithms/reflectionprocess.h"
#include "algorithms/renormalization.h"
#include "algorithms/timegatingtransmission.h"

#include "signallog.h"
#include "synthnet/accuracy.h"
#include "synthnet/synthnet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Algorithms;
using DataState = FixturePort::DataState;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kTau = 200e-12;

const QString kCheckData = "Offset was not performed. Check measured data for validity";
const QString kCheckOffset = "Offset was not performed. Check offset value";
const QString kDutInput = "ProcessTimeGate::calculateDUT: error input parameters";
const QString kReflectDutInput = "Invalid input data of  DUT with fixture";

const RealVector kLowPass = SynthNet::harmonicGrid(100e6, 200);
const RealVector kBandPass = SynthNet::uniformGrid(1e9, 20e9, 191);

// A 60 ohm lossy line behind a shunt capacitance at the analyser end. The
// DUT is measured with another capacitance: the connection was remade.
SynthNet::Network fixtureOn(const RealVector &f, double shuntC = 0.05e-12)
{
    return SynthNet::cascade(SynthNet::shuntGC(f, 0.0, shuntC), SynthNet::line(f, {60.0, kTau, 0.3}));
}
constexpr double kRemadeShuntC = 0.1e-12;

// A short line between the fixtures, matched to their line: nothing
// reflects at the DUT plane, so the early part of the DUT reflection is the
// fixture's own input reflection.
SynthNet::Network dutOn(const RealVector &f)
{
    return SynthNet::line(f, {60.0, 50e-12, 0.0});
}

SParametersOnePort onePort(const RealVector &f, const ComplexVector &s)
{
    SParametersOnePort p;
    p.setFrequency(f);
    p.setS11(s);
    return p;
}

std::string firstText(const SignalLog &log)
{
    return log.texts().empty() ? std::string() : log.texts().front().toStdString();
}

// The remade connection is told: one notice for the corrected port, led by
// the launch that differs (a passivity finding may follow it).
void expectRemadeLaunchTold(const SignalLog &log, const QString &port, const char *modelFrom = "the 2x-thru's")
{
    const std::vector<QString> texts = withoutPassivityNotices(log.texts());
    ASSERT_EQ(texts.size(), 1u) << firstText(log);
    EXPECT_TRUE(texts[0].startsWith(QString("The DUT board has another launch at %1 from ").arg(port)))
        << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains(QString("\nThe DUT board's launch differs from %1").arg(modelFrom)))
        << texts[0].toStdString();
}

// Largest |a - b| over from <= f <= to.
double deviation(const RealVector &f, const ComplexVector &a, const ComplexVector &b, double from = 0.0,
                 double to = 1e300)
{
    double d = 0.0;
    for (size_t i = 0; i < f.size(); ++i)
        if (f[i] >= from && f[i] <= to)
            d = std::max(d, std::abs(a[i] - b[i]));
    return d;
}

// The current model of a port referred back to the impedances it was
// calculated in, (analyser port, line) on its own side, when it was
// converted after the DUT correction.
SParametersTwoPort asCalculated(const FixturePort &port)
{
    SParametersTwoPort m = *port.uncorrectedSParameters();
    const DataState state = *port.dataState();
    if (state != DataState::DutCorrectedConverted && state != DataState::DutCorrectedOffsetConverted)
        return m;
    const double z = *port.z0Transform();
    const double line = port.stepResponse()->impedance;
    const ImpedancePair from = port.side() ? ImpedancePair{line, *port.portZ0()} : ImpedancePair{*port.portZ0(), line};
    for (size_t i = 0; i < m.frequency().size(); ++i) {
        const TwoPortMatrix back = renormalizeTwoPort({m.s11()[i], m.s21()[i], m.s12()[i], m.s22()[i]}, {z, z}, from);
        m.s11()[i] = back[0];
        m.s21()[i] = back[1];
        m.s12()[i] = back[2];
        m.s22()[i] = back[3];
    }
    return m;
}

// The 2x-thru of the fixture through the time-gating process, and the DUT
// measured in the remade fixtures.
struct ThruRig
{
    ProcessInputParameters params;
    ProcessTimeGate process;
    FixturePort left, right;
    SignalLog log;
    RealVector grid;
    SParametersOnePort dutLeft, dutRight;

    ThruRig(const RealVector &f, Z0ConversionType leftType, Z0ConversionType rightType) : grid(f)
    {
        left.setZ0Impedance(50.0);
        right.setZ0Impedance(50.0);
        left.setConversionType(leftType);
        right.setConversionType(rightType);
        process.setParameters(&params);
        process.setFixturesForCalculate(&left, &right);
        process.setInputData(SynthNet::toS(SynthNet::twoXThru(fixtureOn(f))));
        ok = process.run();
        const SParametersTwoPort dut = SynthNet::toS(SynthNet::dutInFixture(fixtureOn(f, kRemadeShuntC), dutOn(f)));
        dutLeft = onePort(f, dut.s11());
        dutRight = onePort(f, dut.s22());
        log.connectText(&process, &IProcessMethod::error, "error");
        log.connectText(&process, &IProcessMethod::modelNotice, "error");
    }
    bool ok = false;
};

// A time-gating process on two 50 ohm ports that hold no models yet.
struct BareTimeGate
{
    explicit BareTimeGate(ProcessInputParameters *params)
    {
        a.setZ0Impedance(50.0);
        b.setZ0Impedance(50.0);
        process.setParameters(params);
        process.setFixturesForCalculate(&a, &b);
    }

    ProcessTimeGate process;
    FixturePort a, b;
};

// The analyser-side reflection of the remade fixture, DUT side in z2.
ComplexVector remadeS11(const RealVector &f, double z2)
{
    return SynthNet::toS(fixtureOn(f, kRemadeShuntC), 50.0, z2).s11();
}

} // namespace

// ---------------------------------------------------------------------------
// DUT correction of the 2x-thru models

TEST(TransmissionDutCorrection, EachSideTakesItsDutReflectionAndItsOwnState)
{
    struct Case
    {
        const char *name;
        RealVector grid;
        Z0ConversionType leftType, rightType;
        DataState leftBefore, rightBefore; // states after the 2x-thru
        DataState leftAfter, rightAfter; // after both DUT sides
    };
    const Case cases[] = {
        {"band-pass, converting types", kBandPass, Z0ConversionType::System, Z0ConversionType::System,
         DataState::Default, DataState::Default, DataState::DutCorrected, DataState::DutCorrected},
        {"low-pass, both converted", kLowPass, Z0ConversionType::System, Z0ConversionType::System, DataState::Converted,
         DataState::Converted, DataState::DutCorrectedConverted, DataState::DutCorrectedConverted},
        {"low-pass, neither converts", kLowPass, Z0ConversionType::None, Z0ConversionType::None, DataState::Default,
         DataState::Default, DataState::DutCorrected, DataState::DutCorrected},
        {"low-pass, only the left converted", kLowPass, Z0ConversionType::System, Z0ConversionType::None,
         DataState::Converted, DataState::Default, DataState::DutCorrectedConverted, DataState::DutCorrected},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ThruRig rig(c.grid, c.leftType, c.rightType);
        ASSERT_TRUE(rig.ok);
        ASSERT_EQ(rig.left.dataState(), c.leftBefore);
        ASSERT_EQ(rig.right.dataState(), c.rightBefore);
        const SParametersTwoPort rightBefore = *rig.right.uncorrectedSParameters();
        SignalLog changes;
        changes.connect(&rig.left, &FixturePort::uncorrectedSParametersChanged, "left");
        changes.connect(&rig.right, &FixturePort::uncorrectedSParametersChanged, "right");

        // The left DUT side (as the left DUT measurer calls it): only the
        // left port changes.
        ASSERT_TRUE(rig.process.calculateDUT(rig.dutLeft, SParametersOnePort()));
        expectRemadeLaunchTold(rig.log, "the left fixture port");
        EXPECT_EQ(rig.left.dataState(), c.leftAfter);
        EXPECT_EQ(rig.right.dataState(), c.rightBefore);
        EXPECT_EQ(rig.right.uncorrectedSParameters()->s22(), rightBefore.s22());
        EXPECT_GE(changes.count("left"), 1);
        EXPECT_EQ(changes.count("right"), 0);
        const SParametersTwoPort leftCorrected = *rig.left.uncorrectedSParameters();

        // Then the right side: the left correction stays.
        ASSERT_TRUE(rig.process.calculateDUT(SParametersOnePort(), rig.dutRight));
        EXPECT_EQ(rig.left.dataState(), c.leftAfter);
        EXPECT_EQ(rig.right.dataState(), c.rightAfter);
        EXPECT_EQ(rig.left.uncorrectedSParameters()->s11(), leftCorrected.s11());

        // The analyser-side reflections are those of the remade connection
        // (mid-band; the gating ripple of the 2x-thru tests), the rest is the
        // model as calculated.
        const RealVector &f = c.grid;
        const double from = c.grid == kLowPass ? 0.0 : 4.8e9, to = 10e9;
        for (FixturePort *port : {&rig.left, &rig.right}) {
            const bool isLeft = port == &rig.left;
            const SParametersTwoPort model = asCalculated(*port);
            const ComplexVector truth = remadeS11(f, 60.0);
            const ComplexVector &analyserSide = isLeft ? model.s11() : model.s22();
            EXPECT_LE(deviation(f, analyserSide, truth, from, to), 1e-2) << isLeft;
            // Before the correction it was the old connection, clearly apart.
            const SParametersTwoPort &before = *port->defaultSParameters();
            EXPECT_GE(deviation(f, isLeft ? before.s11() : before.s22(), truth, from, to), 3e-2);
            EXPECT_LE(deviation(f, model.s21(), before.s21()), 1e-12);
            EXPECT_LE(deviation(f, model.s12(), before.s12()), 1e-12);
            EXPECT_LE(deviation(f, isLeft ? model.s22() : model.s11(), isLeft ? before.s22() : before.s11()), 1e-12);
        }
    }
}

TEST(TransmissionDutCorrection, AConvertedPortIsRenormalisedOnceAndRepeatedRunsDoNotStack)
{
    ThruRig rig(kLowPass, Z0ConversionType::System, Z0ConversionType::None);
    ASSERT_TRUE(rig.ok);
    ASSERT_TRUE(rig.process.calculateDUT(rig.dutLeft, SParametersOnePort()));
    ASSERT_EQ(rig.left.dataState(), DataState::DutCorrectedConverted);
    const SParametersTwoPort once = *rig.left.uncorrectedSParameters();

    // Renormalised back to the calculated references, the corrected model
    // is the default model with the gated DUT reflection as its S11.
    const SParametersTwoPort &def = *rig.left.defaultSParameters();
    const double zLine = rig.left.stepResponse()->impedance;
    for (size_t i = 0; i < kLowPass.size(); ++i) {
        const TwoPortMatrix back = renormalizeTwoPort({once.s11()[i], once.s21()[i], once.s12()[i], once.s22()[i]},
                                                      {50.0, 50.0}, {50.0, zLine});
        ASSERT_LT(std::abs(back[1] - def.s21()[i]), 1e-12) << i;
        ASSERT_LT(std::abs(back[2] - def.s12()[i]), 1e-12) << i;
        ASSERT_LT(std::abs(back[3] - def.s22()[i]), 1e-12) << i;
    }

    ASSERT_TRUE(rig.process.calculateDUT(rig.dutLeft, SParametersOnePort()));
    EXPECT_EQ(rig.left.dataState(), DataState::DutCorrectedConverted);
    EXPECT_EQ(rig.left.uncorrectedSParameters()->s11(), once.s11());
    EXPECT_EQ(rig.left.uncorrectedSParameters()->s21(), once.s21());
}

TEST(TransmissionDutCorrection, OffsetModelsAreCorrectedFromTheOffsetVersion)
{
    struct Case
    {
        const char *name;
        RealVector grid;
        Z0ConversionType type;
        DataState offsetState, dutState;
    };
    const Case cases[] = {
        {"band-pass offset", kBandPass, Z0ConversionType::System, DataState::Offset, DataState::DutCorrectedOffset},
        {"low-pass offset and converted", kLowPass, Z0ConversionType::System, DataState::OffsetConverted,
         DataState::DutCorrectedOffsetConverted},
        {"low-pass offset, no conversion", kLowPass, Z0ConversionType::None, DataState::Offset,
         DataState::DutCorrectedOffset},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ThruRig rig(c.grid, c.type, c.type);
        ASSERT_TRUE(rig.ok);
        ASSERT_TRUE(rig.left.applyOffset(-20e-12));
        ASSERT_EQ(rig.left.dataState(), c.offsetState);
        const SParametersTwoPort offsetModel = *rig.left.offsetSParameters();
        ASSERT_TRUE(rig.process.calculateDUT(rig.dutLeft, SParametersOnePort()));
        EXPECT_EQ(rig.left.dataState(), c.dutState);
        // The transmission is the offset one (converted when the port converts).
        if (c.dutState == DataState::DutCorrectedOffset) {
            EXPECT_EQ(rig.left.uncorrectedSParameters()->s21(), offsetModel.s21());
        }
        // The impulse response keeps the offset delay.
        EXPECT_NEAR(*rig.left.length(), rig.left.defaultImpulseResponse()->delay - 20e-12, 1e-18);
        // Again: still based on the offset model.
        ASSERT_TRUE(rig.process.calculateDUT(rig.dutLeft, SParametersOnePort()));
        EXPECT_EQ(rig.left.dataState(), c.dutState);
    }
}

TEST(TransmissionDutCorrection, TheGateFollowsTheModelsGridNotTheSharedParameters)
{
    // Band-pass models, then another calculation on a harmonic grid leaves
    // low-pass values in the shared parameters.
    ThruRig reference(kBandPass, Z0ConversionType::System, Z0ConversionType::System);
    ASSERT_TRUE(reference.ok);
    ASSERT_TRUE(reference.process.calculateDUT(reference.dutLeft, SParametersOnePort()));

    ThruRig rig(kBandPass, Z0ConversionType::System, Z0ConversionType::System);
    ASSERT_TRUE(rig.ok);
    BareTimeGate other(&rig.params);
    other.process.setInputData(SynthNet::toS(SynthNet::twoXThru(fixtureOn(kLowPass))));
    ASSERT_TRUE(other.process.run());
    ASSERT_EQ(rig.params.gatingMode(), GridMode::LowPass);

    ASSERT_TRUE(rig.process.calculateDUT(rig.dutLeft, SParametersOnePort()));
    expectRemadeLaunchTold(rig.log, "the left fixture port");
    EXPECT_EQ(rig.left.dataState(), DataState::DutCorrected); // no conversion on a band-pass model
    EXPECT_EQ(rig.left.uncorrectedSParameters()->s11(), reference.left.uncorrectedSParameters()->s11());
}

TEST(TransmissionDutCorrection, ADutOnAShorterGridIsResampledOntoTheModel)
{
    ThruRig rig(kBandPass, Z0ConversionType::None, Z0ConversionType::None);
    ASSERT_TRUE(rig.ok);
    SParametersOnePort shorter = rig.dutLeft;
    shorter.frequency().pop_back();
    shorter.s11().pop_back();
    ASSERT_TRUE(rig.process.calculateDUT(shorter, SParametersOnePort()));
    const SParametersTwoPort &model = *rig.left.uncorrectedSParameters();
    EXPECT_EQ(model.frequency(), kBandPass);
    ASSERT_EQ(model.s11().size(), kBandPass.size());
    EXPECT_LE(deviation(kBandPass, model.s11(), remadeS11(kBandPass, 60.0), 4.8e9, 10e9), 1e-2);
}

TEST(TransmissionDutCorrection, ADutOnTheThrusStepToAHigherStopIsTakenAtTheThrusPoints)
{
    // The DUT swept on the thru's 100 MHz step to 26 GHz: its points below
    // 20 GHz are the thru's, and the correction is that of the thru's own
    // grid, bit for bit (gated on its wider grid it had three times the
    // reflection error).
    ThruRig reference(kLowPass, Z0ConversionType::None, Z0ConversionType::None);
    ASSERT_TRUE(reference.ok);
    ASSERT_TRUE(reference.process.calculateDUT(reference.dutLeft, SParametersOnePort()));

    ThruRig rig(kLowPass, Z0ConversionType::None, Z0ConversionType::None);
    ASSERT_TRUE(rig.ok);
    const RealVector wider = SynthNet::harmonicGrid(100e6, 260);
    const SParametersOnePort dut =
        onePort(wider, SynthNet::toS(SynthNet::dutInFixture(fixtureOn(wider, kRemadeShuntC), dutOn(wider))).s11());
    ASSERT_TRUE(rig.process.calculateDUT(dut, SParametersOnePort()));
    EXPECT_EQ(rig.left.dataState(), DataState::DutCorrected);
    EXPECT_EQ(rig.left.uncorrectedSParameters()->frequency(), kLowPass);
    EXPECT_EQ(rig.left.uncorrectedSParameters()->s11(), reference.left.uncorrectedSParameters()->s11());
    EXPECT_EQ(rig.log.texts(), reference.log.texts());

    // A grid that misses one of the thru's points is not taken as it.
    RealVector missing = wider;
    missing.erase(missing.begin() + 37);
    EXPECT_FALSE(DutCorrection::pointsOn(onePort(missing, ComplexVector(missing.size())), kLowPass));
    EXPECT_TRUE(DutCorrection::pointsOn(onePort(wider, ComplexVector(wider.size())), kLowPass));
}

TEST(TransmissionDutCorrection, ADutOnAnotherGridIsGatedOnItsOwnGridOrRefused)
{
    RealVector logSweep(200);
    for (size_t i = 0; i < logSweep.size(); ++i)
        logSweep[i] = 100e6 * std::pow(200.0, double(i) / double(logSweep.size() - 1));
    struct Case
    {
        const char *name;
        const RealVector &thruGrid;
        RealVector dutGrid;
        const char *refusal; // a word of the reason; null when accepted
        double from; // the accuracy is checked from here up to 10 GHz
    };
    const Case cases[] = {
        {"harmonic thru, finer harmonic DUT", kLowPass, SynthNet::harmonicGrid(50e6, 400), nullptr, 0.0},
        {"band-pass thru, finer band-pass DUT", kBandPass, SynthNet::uniformGrid(1e9, 20e9, 381), nullptr, 4.8e9},
        {"harmonic thru, DUT from 1 GHz", kLowPass, SynthNet::uniformGrid(1e9, 20e9, 191), "span", 0.0},
        {"harmonic thru, DUT on a log sweep", kLowPass, logSweep, "uniformly", 0.0},
        {"band-pass thru, DUT to 15 GHz only", kBandPass, SynthNet::uniformGrid(1e9, 15e9, 141), "span", 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ThruRig rig(c.thruGrid, Z0ConversionType::None, Z0ConversionType::None);
        ASSERT_TRUE(rig.ok);
        const SParametersOnePort dut =
            onePort(c.dutGrid,
                    SynthNet::toS(SynthNet::dutInFixture(fixtureOn(c.dutGrid, kRemadeShuntC), dutOn(c.dutGrid))).s11());
        const SParametersTwoPort before = *rig.left.uncorrectedSParameters();
        const bool ok = rig.process.calculateDUT(dut, SParametersOnePort());
        const SParametersTwoPort &model = *rig.left.uncorrectedSParameters();
        if (c.refusal) {
            EXPECT_FALSE(ok);
            ASSERT_EQ(rig.log.texts().size(), 2u);
            EXPECT_EQ(rig.log.texts()[0], kDutInput);
            EXPECT_TRUE(rig.log.texts()[1].contains(c.refusal)) << rig.log.texts()[1].toStdString();
            EXPECT_EQ(rig.left.dataState(), DataState::Default);
            EXPECT_EQ(model.s11(), before.s11());
            continue;
        }
        ASSERT_TRUE(ok);
        expectRemadeLaunchTold(rig.log, "the left fixture port");
        EXPECT_EQ(rig.left.dataState(), DataState::DutCorrected);
        EXPECT_EQ(model.frequency(), c.thruGrid);
        EXPECT_LE(deviation(c.thruGrid, model.s11(), remadeS11(c.thruGrid, 60.0), c.from, 10e9), 1e-2);
    }
}

TEST(TransmissionDutCorrection, RefusalsLeaveThePortsAlone)
{
    ThruRig rig(kBandPass, Z0ConversionType::None, Z0ConversionType::None);
    ASSERT_TRUE(rig.ok);
    SParametersOnePort withNaN = rig.dutLeft;
    withNaN.s11()[5] = Complex(kNaN, 0.0);
    SParametersOnePort mismatched = rig.dutLeft;
    mismatched.s11().pop_back();
    // Each refusal names its cause after the method's text: which side,
    // which point and frequency.
    struct Case
    {
        const char *name;
        SParametersOnePort left, right;
        QString because; // empty: the method's text alone
    };
    const Case cases[] = {
        {"both empty", {}, {}, QString()},
        {"left not finite",
         withNaN,
         {},
         "The measured S11 of the DUT at the left fixture port is not a number (NaN) at 1.5 GHz, point 6 of 191"},
        {"right sizes differ",
         {},
         mismatched,
         "The measured S11 of the DUT at the right fixture port has 190 points, the frequency grid 191"},
        {"one usable, one not", rig.dutLeft, withNaN,
         "The measured S11 of the DUT at the right fixture port is not a number (NaN) at 1.5 GHz, point 6 of 191"},
    };
    const SParametersTwoPort before = *rig.left.uncorrectedSParameters();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rig.log.clear();
        EXPECT_FALSE(rig.process.calculateDUT(c.left, c.right));
        std::vector<QString> expected;
        expected.push_back(kDutInput);
        if (!c.because.isEmpty())
            expected.push_back(c.because);
        EXPECT_EQ(rig.log.texts(), expected);
        EXPECT_EQ(rig.left.dataState(), DataState::Default);
        EXPECT_EQ(rig.left.uncorrectedSParameters()->s11(), before.s11());
    }

    // No gate centre: the side's gating text, nothing changed.
    rig.log.clear();
    rig.params.setTestMode(true);
    rig.params.setLowSignalCenterMode(static_cast<GateCentreMode>(2)); // no such mode
    EXPECT_FALSE(rig.process.calculateDUT(SParametersOnePort(), rig.dutRight));
    EXPECT_EQ(rig.log.texts(), std::vector<QString>{"ProcessTimeGate::calculateDUT: Error gating S22"});
    EXPECT_EQ(rig.right.dataState(), DataState::Default);

    // Ports without models.
    ProcessInputParameters params;
    BareTimeGate fresh(&params);
    SignalLog log;
    log.connectText(&fresh.process, &IProcessMethod::error, "error");
    log.connectText(&fresh.process, &IProcessMethod::modelNotice, "error");
    EXPECT_FALSE(fresh.process.calculateDUT(rig.dutLeft, rig.dutRight));
    EXPECT_EQ(log.texts(), std::vector<QString>{kDutInput});
}

// ---------------------------------------------------------------------------
// DUT correction of the reflection models

namespace {

// The one-standard process of a method, or its open-and-short one.
template<typename Single, typename Pair>
std::unique_ptr<ReflectProcess> reflectProcess(bool pair)
{
    if (pair)
        return std::make_unique<Pair>();
    return std::make_unique<Single>();
}

struct ReflectRig
{
    ProcessInputParameters params;
    std::unique_ptr<ReflectProcess> process;
    FixturePort port;
    SignalLog log;
    bool ok = false;

    ReflectRig(std::unique_ptr<ReflectProcess> p, const RealVector &f, Z0ConversionType type) : process(std::move(p))
    {
        port.setZ0Impedance(50.0);
        port.setConversionType(type);
        process->setParameters(&params);
        process->setFixturesForCalculate(&port);
        const SynthNet::Network fixture = fixtureOn(f);
        if (auto *single = qobject_cast<ReflectProcessOpenOrShort *>(process.get())) {
            single->setInputData(SynthNet::terminate(fixture, 1.0));
            single->setSignalType(MaxSignalEliminationType::TimeGate);
        } else if (auto *pair = qobject_cast<ReflectProcessOpenAndShort *>(process.get())) {
            pair->setOpenAndShort(SynthNet::terminate(fixture, 1.0), SynthNet::terminate(fixture, -1.0));
        }
        ok = process->run();
        log.connectText(process.get(), &IProcessMethod::error, "error");
        log.connectText(process.get(), &IProcessMethod::modelNotice, "error");
    }

    // The DUT on the remade fixture, its far end matched.
    static SParametersOnePort dut(const RealVector &f)
    {
        return SynthNet::terminate(SynthNet::cascade(fixtureOn(f, kRemadeShuntC), dutOn(f)), 0.0, 50.0, 60.0);
    }
};

} // namespace

TEST(ReflectionDutCorrection, TimeGatingProcessesTakeTheDutReflection)
{
    struct Case
    {
        const char *name;
        bool pair;
        RealVector grid;
        Z0ConversionType type;
        DataState before, after;
    };
    const Case cases[] = {
        {"one standard, band-pass", false, kBandPass, Z0ConversionType::System, DataState::Default,
         DataState::DutCorrected},
        {"one standard, low-pass converted", false, kLowPass, Z0ConversionType::System, DataState::Converted,
         DataState::DutCorrectedConverted},
        {"one standard, low-pass unconverted", false, kLowPass, Z0ConversionType::None, DataState::Default,
         DataState::DutCorrected},
        {"open and short, low-pass converted", true, kLowPass, Z0ConversionType::System, DataState::Converted,
         DataState::DutCorrectedConverted},
        {"open and short, band-pass", true, kBandPass, Z0ConversionType::System, DataState::Default,
         DataState::DutCorrected},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReflectRig rig(reflectProcess<ProcessTimeGateReflect, ProcessTimeGateReflectOpenAndShort>(c.pair), c.grid,
                       c.type);
        ASSERT_TRUE(rig.ok);
        ASSERT_EQ(rig.port.dataState(), c.before);
        SignalLog changes;
        changes.connect(&rig.port, &FixturePort::uncorrectedSParametersChanged, "changed");
        ASSERT_TRUE(rig.process->calculateDUT(ReflectRig::dut(c.grid)));
        expectRemadeLaunchTold(rig.log, "the fixture port", "that of the fixture the standards were measured in");
        EXPECT_EQ(rig.port.dataState(), c.after);
        EXPECT_GE(changes.count("changed"), 1);
        const SParametersTwoPort once = *rig.port.uncorrectedSParameters();
        const double from = c.grid == kLowPass ? 0.0 : 4.8e9;
        EXPECT_LE(deviation(c.grid, asCalculated(rig.port).s11(), remadeS11(c.grid, 60.0), from, 10e9), 1e-2);

        // Repeated: the same model, not a correction of the correction.
        ASSERT_TRUE(rig.process->calculateDUT(ReflectRig::dut(c.grid)));
        EXPECT_EQ(rig.port.dataState(), c.after);
        EXPECT_EQ(rig.port.uncorrectedSParameters()->s11(), once.s11());
        EXPECT_EQ(rig.port.uncorrectedSParameters()->s21(), once.s21());
    }
}

TEST(ReflectionDutCorrection, RefusalsAndMethodsWithoutDutCorrection)
{
    ReflectRig rig(std::make_unique<ProcessTimeGateReflect>(), kBandPass, Z0ConversionType::None);
    ASSERT_TRUE(rig.ok);
    SParametersOnePort withInf = ReflectRig::dut(kBandPass);
    withInf.s11()[7] = Complex(kInf, 0.0);
    rig.log.clear();
    EXPECT_FALSE(rig.process->calculateDUT(SParametersOnePort()));
    EXPECT_EQ(rig.log.texts(), std::vector<QString>{kReflectDutInput});
    rig.log.clear();
    EXPECT_FALSE(rig.process->calculateDUT(withInf));
    EXPECT_EQ(rig.log.texts(),
              (std::vector<QString>{kReflectDutInput, "The measured S11 of the DUT at the fixture port is infinite at "
                                                      "1.7 GHz, point 8 of 191"}));
    EXPECT_EQ(rig.port.dataState(), DataState::Default);
    // A port without a model.
    rig.port.reset();
    rig.port.setZ0Impedance(50.0);
    rig.log.clear();
    EXPECT_FALSE(rig.process->calculateDUT(ReflectRig::dut(kBandPass)));
    EXPECT_EQ(rig.log.texts(), std::vector<QString>{kReflectDutInput});

    for (bool pair : {false, true}) {
        ReflectRig filtering(reflectProcess<ProcessFilteringReflect, ProcessFilteringReflectOpenAndShort>(pair),
                             kBandPass, Z0ConversionType::None);
        ASSERT_TRUE(filtering.ok);
        EXPECT_FALSE(filtering.process->calculateDUT(ReflectRig::dut(kBandPass)));
        EXPECT_EQ(filtering.log.texts(),
                  std::vector<QString>{"The correction method does not support this measurement"});
        EXPECT_EQ(filtering.port.dataState(), DataState::Default);
    }
}

// ---------------------------------------------------------------------------
// Offsets

namespace {

// A port holding a line fixture as a 2x-thru leaves it: the impulse delay is
// the thru delay, twice the one-way delay of one fixture.
struct OffsetPort
{
    FixturePort port;
    SignalLog log;
    SParametersTwoPort model;
    double length;

    OffsetPort(const SynthNet::LineSpec &line, const RealVector &f, bool side = false, double impulseDelay = -1.0)
        : model(SynthNet::toS(SynthNet::line(f, line), 50.0, line.z0))
    {
        length = impulseDelay >= 0.0 ? impulseDelay : 2.0 * line.delay;
        if (side)
            model.swapPorts();
        port.setSide(side);
        port.setZ0Impedance(50.0);
        ImpulseResponse impulse{
            {Complex(0.1, 0), Complex(1, 0), Complex(0.2, 0)}, {0.0, length, 2.0 * length}, length, length};
        port.setImpulseResponse(impulse);
        port.setDefaultImpulseResponse(impulse);
        port.setCalculatedSParameters(model);
        port.setDefaultSParameters(model);
        log.connectText(&port, &FixturePort::error, "error");
        log.connect(&port, &FixturePort::uncorrectedSParametersChanged, "model");
        log.connect(&port, &FixturePort::impulseResponseChanged, "impulse");
    }
};

// The port keeps its model and impulse response but loses the default impulse.
void withoutDefaultImpulse(FixturePort &p)
{
    const SParametersTwoPort m = *p.uncorrectedSParameters();
    const ImpulseResponse i = *p.impulseResponse();
    p.reset();
    p.setImpulseResponse(i);
    p.setCalculatedSParameters(m);
    p.setDefaultSParameters(m);
}

double maxDeviation(const SParametersTwoPort &a, const SParametersTwoPort &b)
{
    const RealVector &f = a.frequency();
    return std::max({deviation(f, a.s11(), b.s11()), deviation(f, a.s21(), b.s21()), deviation(f, a.s12(), b.s12()),
                     deviation(f, a.s22(), b.s22())});
}

} // namespace

TEST(FixtureOffset, AMatchedLineOffsetByAIsTheLineOfDelayTauPlusHalfA)
{
    // Band-pass grids that start high: the transmission phase at the first
    // point has turned by several periods, which the offset must keep.
    const RealVector startAt3GHz = SynthNet::uniformGrid(3e9, 13e9, 201);
    const RealVector startAt6GHz = SynthNet::uniformGrid(6e9, 16e9, 201);
    const SynthNet::LineSpec line{50.0, kTau, 0.3};
    for (const RealVector *f : {&kLowPass, &kBandPass, &startAt3GHz, &startAt6GHz}) {
        for (const double a : {30e-12, -50e-12, 1e-12, -2.0 * kTau}) {
            SCOPED_TRACE(testing::Message() << "start " << f->front() << " Hz, offset " << a);
            OffsetPort p(line, *f);
            ASSERT_TRUE(p.port.applyOffset(a));
            EXPECT_TRUE(p.log.texts().empty());
            EXPECT_EQ(p.log.names(), (std::vector<std::string>{"model", "impulse"}));
            EXPECT_EQ(p.port.dataState(), DataState::Offset);
            // p = (L + a) / L: the loss in dB scales with the length as well.
            const double scale = (p.length + a) / p.length;
            const SParametersTwoPort truth = SynthNet::toS(SynthNet::line(*f, {50.0, kTau + a / 2.0, 0.3 * scale}));
            EXPECT_LE(maxDeviation(*p.port.uncorrectedSParameters(), truth), 1e-12);
            EXPECT_EQ(*p.port.length(), p.length + a);
            ASSERT_TRUE(p.port.offsetSParameters() && p.port.offsetImpulseResponse());
            EXPECT_EQ(p.port.offsetImpulseResponse()->delay, p.length + a);
            EXPECT_EQ(p.port.offsetSParameters()->s21(), p.port.uncorrectedSParameters()->s21());
        }
    }
}

TEST(FixtureOffset, ALongFixtureOnAWideBandPassGridKeepsItsPhase)
{
    // 600 ps fixture, 1-20 GHz: 216 degrees at the first point already.
    const SynthNet::LineSpec line{50.0, 600e-12, 0.2};
    const RealVector f = SynthNet::uniformGrid(1e9, 20e9, 381);
    for (const double a : {20e-12, -20e-12}) {
        SCOPED_TRACE(a);
        OffsetPort p(line, f);
        ASSERT_TRUE(p.port.applyOffset(a));
        const double scale = (p.length + a) / p.length;
        const SParametersTwoPort truth =
            SynthNet::toS(SynthNet::line(f, {50.0, line.delay + a / 2.0, line.lossDbAt1GHz * scale}));
        EXPECT_LE(maxDeviation(*p.port.uncorrectedSParameters(), truth), 1e-11);
    }
}

TEST(FixtureOffset, AComputedModelOnGridsThatStartHighIsOffsetAsALine)
{
    // The whole chain: a matched 200 ps line through the time-gating 2x-thru
    // (its delay measured, not given), then +30 ps. Anchored to the principal
    // phase at the first point, grids from 3 and 6 GHz were off by 0.44; the
    // measured delay's error leaves 0.006 today.
    const RealVector grids[] = {SynthNet::uniformGrid(1e9, 11e9, 201), SynthNet::uniformGrid(3e9, 13e9, 201),
                                SynthNet::uniformGrid(6e9, 16e9, 201), kLowPass};
    for (const RealVector &f : grids) {
        SCOPED_TRACE(testing::Message() << "start " << f.front() << " Hz");
        ProcessInputParameters params;
        ProcessTimeGate process;
        FixturePort left, right;
        for (FixturePort *p : {&left, &right}) {
            p->setZ0Impedance(50.0);
            p->setConversionType(Z0ConversionType::None);
        }
        process.setParameters(&params);
        ASSERT_TRUE(process.setFixturesForCalculate(&left, &right));
        process.setInputData(SynthNet::toS(SynthNet::twoXThru(SynthNet::line(f, {50.0, kTau, 0.0}))));
        ASSERT_TRUE(process.run());
        const double a = 30e-12;
        ASSERT_TRUE(left.applyOffset(a));
        const SParametersTwoPort truth = SynthNet::toS(SynthNet::line(f, {50.0, kTau + a / 2.0, 0.0}));
        const SParametersTwoPort &moved = *left.uncorrectedSParameters();
        const double top = 0.8 * f.back();
        EXPECT_LE(deviation(f, moved.s21(), truth.s21(), 0.0, top), 0.01);
        EXPECT_LE(deviation(f, moved.s22(), truth.s22(), 0.0, top), 0.01);
    }
}

TEST(FixtureOffset, TheOffsetTable)
{
    // A mismatched line, so the DUT-side reflection is not 0.
    const SynthNet::LineSpec line{60.0, kTau, 0.3};
    const RealVector &f = kBandPass;
    const double L = 2.0 * kTau;

    // p = 1.001: loss in dB and the unwrapped transmission phase grow by 0.1 %.
    {
        OffsetPort p(line, f);
        ASSERT_TRUE(p.port.applyOffset(1e-3 * L));
        const ComplexVector &s = p.model.s21();
        const ComplexVector &moved = p.port.uncorrectedSParameters()->s21();
        RealVector phase(f.size()), movedPhase(f.size());
        for (size_t i = 0; i < f.size(); ++i) {
            phase[i] = std::arg(s[i]);
            movedPhase[i] = std::arg(moved[i]);
        }
        phase = unwrapPhase(phase);
        movedPhase = unwrapPhase(movedPhase);
        for (size_t i = 0; i < f.size(); ++i) {
            ASSERT_NEAR(std::log(std::abs(moved[i])), 1.001 * std::log(std::abs(s[i])), 1e-14) << i;
            ASSERT_NEAR(movedPhase[i], 1.001 * phase[i], 1e-12) << i;
            // The DUT-side reflection turns by the doubled change.
            const Complex q = moved[i] / s[i];
            ASSERT_LT(std::abs(p.port.uncorrectedSParameters()->s22()[i] - p.model.s22()[i] * q * q), 1e-14);
        }
        EXPECT_EQ(p.port.uncorrectedSParameters()->s11(), p.model.s11());
    }

    // a = -L: a fixture of no length: S' = 1, R' = R / S^2.
    for (const bool side : {false, true}) {
        SCOPED_TRACE(side);
        OffsetPort p(line, f, side);
        ASSERT_TRUE(p.port.applyOffset(-L));
        EXPECT_EQ(p.port.dataState(), DataState::Offset);
        const SParametersTwoPort &m = *p.port.uncorrectedSParameters();
        const ComplexVector &r = side ? p.model.s11() : p.model.s22();
        const ComplexVector &rMoved = side ? m.s11() : m.s22();
        for (size_t i = 0; i < f.size(); ++i) {
            ASSERT_LT(std::abs(m.s21()[i] - 1.0), 1e-15);
            ASSERT_LT(std::abs(m.s12()[i] - 1.0), 1e-15);
            const Complex s = p.model.s21()[i];
            ASSERT_LT(std::abs(rMoved[i] - r[i] / (s * s)), 1e-13);
        }
        EXPECT_EQ(side ? m.s22() : m.s11(), side ? p.model.s22() : p.model.s11());
        EXPECT_EQ(*p.port.length(), 0.0);
    }

    // Offsets do not accumulate, and 0 returns to the model it started from.
    {
        OffsetPort once(line, f);
        ASSERT_TRUE(once.port.applyOffset(40e-12));
        OffsetPort p(line, f);
        ASSERT_TRUE(p.port.applyOffset(-30e-12));
        ASSERT_TRUE(p.port.applyOffset(40e-12));
        EXPECT_EQ(p.port.uncorrectedSParameters()->s21(), once.port.uncorrectedSParameters()->s21());
        EXPECT_EQ(p.port.length(), once.port.length());
        ASSERT_TRUE(p.port.applyOffset(0.0));
        EXPECT_EQ(p.port.dataState(), DataState::Default);
        EXPECT_EQ(p.port.uncorrectedSParameters()->s21(), p.model.s21());
        EXPECT_EQ(p.port.uncorrectedSParameters()->s22(), p.model.s22());
        EXPECT_EQ(*p.port.length(), p.length);
    }
}

TEST(FixtureOffset, AnOffsetThatGivesGainIsKeptWithANoticeOfThatPort)
{
    // A lossy line (6 dB at 20 GHz) ending in a large capacitance at the
    // DUT: passive as measured. Taking the whole line out removes its loss
    // but divides the DUT-side reflection by S21^2: the moved model has gain.
    const RealVector &f = kBandPass;
    SParametersTwoPort model =
        SynthNet::toS(SynthNet::cascade(SynthNet::line(f, {50.0, kTau, 1.35}), SynthNet::shuntGC(f, 0.0, 0.5e-12)));
    ASSERT_FALSE(findPassivityViolation(model));
    FixturePort port;
    port.setNoticeName("the fixture at analyser port 3");
    SignalLog log;
    log.connectText(&port, &FixturePort::error, "error");
    const double L = 2.0 * kTau;
    const ImpulseResponse impulse{{Complex(0.1, 0), Complex(1, 0), Complex(0.2, 0)}, {0.0, L, 2.0 * L}, L, L};
    port.setZ0Impedance(50.0);
    port.setImpulseResponse(impulse);
    port.setDefaultImpulseResponse(impulse);
    port.setCalculatedSParameters(model);
    port.setDefaultSParameters(model);

    ASSERT_TRUE(port.applyOffset(20e-12)); // a longer fixture stays passive
    EXPECT_FALSE(port.offsetNotice());
    ASSERT_TRUE(port.applyOffset(-L));
    // A doubt, not a failure: no error text, the model is kept.
    EXPECT_TRUE(log.texts().empty()) << firstText(log);
    EXPECT_EQ(port.dataState(), DataState::Offset);
    const std::optional<PassivityViolation> v = findPassivityViolation(*port.uncorrectedSParameters());
    ASSERT_TRUE(v);
    ASSERT_TRUE(port.offsetNotice());
    const ModelNotice &notice = *port.offsetNotice();
    EXPECT_EQ(notice.port, "the fixture at analyser port 3");
    // One short line that says what and where, the figures after it.
    const QString band = QString("from %1 to %2 GHz").arg(v->from / 1e9, 0, 'g', 4).arg(v->to / 1e9, 0, 'g', 4);
    EXPECT_EQ(notice.summary, "The offset model of the fixture at analyser port 3 is not passive " + band);
    EXPECT_LE(notice.summary.size(), 100);
    EXPECT_TRUE(notice.detail.startsWith(QString("Its largest singular value reaches %1").arg(v->worst, 0, 'f', 4)))
        << notice.detail.toStdString();

    // The notice goes with the offset model: a passive offset, the plane
    // back at 0 and an emptied port drop it.
    ASSERT_TRUE(port.applyOffset(20e-12));
    EXPECT_FALSE(port.offsetNotice());
    ASSERT_TRUE(port.applyOffset(-L));
    ASSERT_TRUE(port.offsetNotice());
    ASSERT_TRUE(port.applyOffset(0.0));
    EXPECT_FALSE(port.offsetNotice());
    ASSERT_TRUE(port.applyOffset(-L));
    ASSERT_TRUE(port.offsetNotice());
    // A refused offset leaves the model, and its doubt, as they were.
    EXPECT_FALSE(port.applyOffset(-2.0 * L));
    EXPECT_TRUE(port.offsetNotice());
    port.reset();
    EXPECT_FALSE(port.offsetNotice());
}

TEST(FixtureOffset, RefusalsLeaveThePortUnchanged)
{
    const SynthNet::LineSpec line{60.0, kTau, 0.3};
    struct Case
    {
        const char *name;
        double offset;
        std::function<void(FixturePort &)> prepare;
        QString text;
    };
    const Case cases[] = {
        {"longer negative than the fixture: gain", -2.0 * kTau - 1e-12, {}, kCheckOffset},
        {"NaN", kNaN, {}, kCheckOffset},
        {"infinite", kInf, {}, kCheckOffset},
        {"no default impulse", 10e-12, withoutDefaultImpulse, kCheckData},
        {"no default impulse, offset 0", 0.0, withoutDefaultImpulse, kCheckData},
        {"no model", 10e-12, [](FixturePort &p) { p.reset(); }, kCheckData},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OffsetPort p(line, kBandPass);
        if (c.prepare)
            c.prepare(p.port);
        const std::optional<SParametersTwoPort> before = p.port.uncorrectedSParameters();
        const std::optional<double> length = p.port.length();
        p.log.clear();
        EXPECT_FALSE(p.port.applyOffset(c.offset));
        EXPECT_EQ(p.log.texts(), std::vector<QString>{c.text});
        EXPECT_EQ(p.log.count("model"), 0);
        EXPECT_EQ(p.port.dataState(), DataState::Default);
        EXPECT_EQ(p.port.length(), length);
        EXPECT_EQ(p.port.uncorrectedSParameters().has_value(), before.has_value());
        if (before) {
            EXPECT_EQ(p.port.uncorrectedSParameters()->s21(), before->s21());
        }
        EXPECT_FALSE(p.port.offsetSParameters());
    }

    // A fixture of zero length cannot be scaled.
    OffsetPort zero(line, kBandPass, false, 0.0);
    EXPECT_FALSE(zero.port.applyOffset(10e-12));
    EXPECT_EQ(zero.log.texts(), std::vector<QString>{kCheckData});
    EXPECT_TRUE(zero.port.applyOffset(0.0)); // returning to the default still works
}

TEST(FixtureOffset, ConversionOnAHarmonicGrid)
{
    const SynthNet::LineSpec line{50.0, kTau, 0.3};
    const auto withStepResponse = [](OffsetPort &p, Z0ConversionType type) {
        p.port.setStepResponse(ReflectData::StepResponse{{50.0, 50.0, 50.0}, {0.0, 1e-10, 2e-10}, 1e-10, 50.0});
        p.port.setFixtureImpedance(50.0);
        p.port.setConversionType(type);
    };

    // Converted after the offset (50 to 50 ohm: the model stays), state 3;
    // offset 0 then returns to the converted model.
    OffsetPort p(line, kLowPass);
    withStepResponse(p, Z0ConversionType::System);
    ASSERT_TRUE(p.port.convertImpedance());
    ASSERT_TRUE(p.port.setConvertedSParameters(*p.port.uncorrectedSParameters()));
    ASSERT_TRUE(p.port.applyOffset(25e-12));
    EXPECT_EQ(p.port.dataState(), DataState::OffsetConverted);
    EXPECT_LE(maxDeviation(*p.port.uncorrectedSParameters(), *p.port.offsetSParameters()), 1e-12);
    ASSERT_TRUE(p.port.applyOffset(0.0));
    EXPECT_EQ(p.port.dataState(), DataState::Converted);
    EXPECT_EQ(p.port.uncorrectedSParameters()->s21(), p.port.convertedSParameters()->s21());

    // A conversion that cannot run (user impedance missing): the offset
    // model stays current in state 2 and the answer is false.
    OffsetPort q(line, kLowPass);
    withStepResponse(q, Z0ConversionType::User);
    q.log.clear();
    EXPECT_FALSE(q.port.applyOffset(25e-12));
    EXPECT_EQ(q.port.dataState(), DataState::Offset);
    EXPECT_EQ(q.port.uncorrectedSParameters()->s21(), q.port.offsetSParameters()->s21());
    EXPECT_EQ(q.log.names(), (std::vector<std::string>{"model", "impulse"}));

    // Band-pass grids are never converted.
    OffsetPort r(line, kBandPass);
    withStepResponse(r, Z0ConversionType::System);
    ASSERT_TRUE(r.port.applyOffset(25e-12));
    EXPECT_EQ(r.port.dataState(), DataState::Offset);
}

TEST(FixtureOffset, ResetReturnsToStateZero)
{
    OffsetPort p({50.0, kTau, 0.3}, kBandPass);
    ASSERT_TRUE(p.port.applyOffset(10e-12));
    ASSERT_EQ(p.port.dataState(), DataState::Offset);
    p.port.reset();
    EXPECT_EQ(p.port.dataState(), DataState::Default);
}

TEST(FixtureOffset, SolveThruOffsets)
{
    const auto solved = solveThruOffsets(1.0, 3.0, 4.0);
    ASSERT_TRUE(solved);
    EXPECT_EQ(solved->first, 3.0);
    EXPECT_EQ(solved->second, 2.0);
    const auto picoseconds = solveThruOffsets(100e-12, 130e-12, 90e-12);
    ASSERT_TRUE(picoseconds);
    EXPECT_DOUBLE_EQ(picoseconds->first, -10e-12);
    EXPECT_DOUBLE_EQ(picoseconds->second, 30e-12);
    EXPECT_FALSE(solveThruOffsets(kNaN, 3.0, 4.0));
    EXPECT_FALSE(solveThruOffsets(1.0, kInf, 4.0));
    EXPECT_FALSE(solveThruOffsets(1.0, 3.0, -kInf));
}

// ---------------------------------------------------------------------------
// A DUT board made of the thru's own halves: nothing to correct

TEST(TransmissionDutCorrection, ADutBoardOfTheThrusHalvesIsNeverDeEmbeddedWorseThanWithoutTheCorrection)
{
    // The gated change of such a board is only the DUT's reflections ringing
    // into the gate (at the low edge of a band-pass band most of all): the
    // correction must not turn it into an error of the de-embedded DUT.
    struct Named
    {
        const char *name;
        SynthNet::Network (*make)(const RealVector &);
    };
    const Named fixtures[] = {{"lossy", SynthNet::lossyFixture},
                              {"pad", SynthNet::padFixture},
                              {"long lossy", SynthNet::longLossyFixture},
                              {"neck", SynthNet::neckFixture}};
    const Named duts[] = {
        {"matched lossy line",
         [](const RealVector &f) {
             return SynthNet::line(f, {50.0, 100e-12, 0.5});
         }},
        {"matched line",
         [](const RealVector &f) {
             return SynthNet::line(f, {50.0, 150e-12, 0.0});
         }},
        {"40 ohm line behind an inductance", SynthNet::accuracyDut},
    };
    const auto dutError = [](const SParametersTwoPort &left, const SParametersTwoPort &right,
                             const SParametersTwoPort &measured, const SParametersTwoPort &truth) {
        const SParametersTwoPort d = SynthNet::deembed(left, right, measured);
        const RealVector &f = measured.frequency();
        double worst = 0.0;
        for (size_t i = 0; f[i] <= 0.8 * f.back(); ++i)
            worst = std::max(worst, std::abs(20.0 * std::log10(std::abs(d.s21()[i] / truth.s21()[i]))));
        return worst;
    };
    for (const RealVector *grid : {&kBandPass, &kLowPass})
        for (const Named &fixture : fixtures)
            for (const Named &dut : duts) {
                SCOPED_TRACE(std::string(fixture.name) + ", " + dut.name
                             + (grid == &kBandPass ? ", band-pass" : ", low-pass"));
                const RealVector &f = *grid;
                const SynthNet::Network half = fixture.make(f);
                ProcessInputParameters params;
                FixturePort left, right;
                for (FixturePort *port : {&left, &right}) {
                    port->setZ0Impedance(50.0);
                    port->setConversionType(Z0ConversionType::None);
                }
                ProcessTimeGate process;
                process.setParameters(&params);
                process.setFixturesForCalculate(&left, &right);
                process.setInputData(SynthNet::toS(SynthNet::twoXThru(half)));
                ASSERT_TRUE(process.run());
                const SParametersTwoPort measured = SynthNet::toS(SynthNet::dutInFixture(half, dut.make(f)));
                const SParametersTwoPort truth = SynthNet::toS(dut.make(f));
                const double before =
                    dutError(*left.uncorrectedSParameters(), *right.uncorrectedSParameters(), measured, truth);
                SParametersOnePort l, r;
                l.setFrequency(f);
                l.setS11(measured.s11());
                r.setFrequency(f);
                r.setS11(measured.s22());
                ASSERT_TRUE(process.calculateDUT(l, r));
                const double after =
                    dutError(*left.uncorrectedSParameters(), *right.uncorrectedSParameters(), measured, truth);
                // On a harmonic grid the gate cuts the DUT's ringing off
                // less cleanly next to a large launch reflection; a few
                // thousandths of a dB are the gate's resolution.
                EXPECT_LE(after, before + (grid == &kBandPass ? 0.002 : 0.01)) << "before " << before;
            }
}
