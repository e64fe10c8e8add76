/*
 * Tests FixturePort's setters, version switches, side swap, impedance conversion, reset and copy
 * construction by checking return values, the signals recorded by a SignalLog, and the read-outs
 * afterwards. The helpers build a synthetic fixture (a shunt capacitance, then a 60 ohm line),
 * turn it into two-port S-parameters on a harmonic grid, and make small impulse, gating and step
 * records. Most tests first call fill() and only then connect the log, so that only the signals of
 * the step under test are recorded. A table of SetterCase entries runs each setter, with good and
 * broken input, on its own freshly filled port.
 */
#include "algorithms/fixtureport.h"

#include "signallog.h"
#include "synthnet/synthnet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace Algorithms;
using DataState = FixturePort::DataState;

namespace {

// Non-finite values, written into single samples of otherwise valid records so the test can check
// that the setters refuse them.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// These texts are compared verbatim with what the port sends through its error signal, so any
// change to a message in FixturePort must be copied here.
const QString kZ0Text = "Invalid Z0 impedance. It is recommended using the latest VNA software version";
const QString kCustomText = "Invalid custom impedance value.";
const QString kImpulseText = "Invalid impulse response. NaN or Inf value found. Check measured data for validity";
const QString kDefaultImpulseText = "Invalid impulse response";
const QString kGatingText = "Invalid gating";
const QString kStepText = "Invalid step response. NaN or Inf value found. Check the measured data for validity";
const QString kCalculatedText = "Invalid calculated data. NaN or Inf value found. Check measured data for validity";
// kDefaultText and kConvertedText are the refusals of setDefaultSParameters and
// setConvertedSParameters. kConversionInputText is convertImpedance's refusal when an input is
// missing, and kConvertedDataText its refusal when the conversion yields invalid data.
const QString kDefaultText = "Invalid uncorrected fixture SParameters default";
const QString kConvertedText = "Invalid uncorrected fixture SParameters z conversion";
const QString kConversionInputText = "Invalid input data for impedance conversion";
const QString kConvertedDataText = "Invalid converted data. Check system and fixture impedances";

// A fixture: a 0.05 pF shunt at the analyser side, then a lossy 60 ohm line.
SynthNet::Network fixtureNetwork(const RealVector &f)
{
    // The shunt comes first in the cascade, so it sits at port 1. The line's 60 ohms matches the
    // default impedance of step(), so the model and the step response agree on the impedance of
    // the DUT side.
    return SynthNet::cascade(SynthNet::shuntGC(f, 0.0, 0.05e-12), SynthNet::line(f, {60.0, 150e-12, 0.4}));
}

RealVector grid()
{
    // The refusal case that zeroes S21 at index 17 needs this grid to have more than 17 points.
    // ReadOutsFollowConversionTypeAndGrid expects it to report LowPass.
    return SynthNet::harmonicGrid(100e6, 40);
}

SParametersTwoPort model(double z1 = 50.0, double z2 = 60.0)
{
    // The defaults refer port 1 (the analyser side) to 50 ohms and port 2 to 60 ohms. sameModel
    // compares results exactly, so tests rely on two calls with the same arguments giving equal
    // models, and on model(45, 45) and model(50, 50) differing from model().
    return SynthNet::toS(fixtureNetwork(grid()), z1, z2);
}

ImpulseResponse impulse(size_t n = 5, double delay = 3e-10)
{
    // Values run (0, 0.5), (1, 0.5), … with a 0.1 ns time step. Tests tell the stored impulse
    // apart by its point count: 5 by default, and 7 or 9 where a second one is needed.
    ImpulseResponse r;
    for (size_t i = 0; i < n; ++i) {
        r.values.push_back(Complex(double(i), 0.5));
        r.time.push_back(1e-10 * double(i));
    }
    // Both delay and coarsePeak take the delay. ReadOutsFollowConversionTypeAndGrid expects
    // length() to report this 3e-10.
    r.delay = delay;
    r.coarsePeak = delay;
    return r;
}

Gating gating(size_t n = 4)
{
    // With n = 4, values are 0, 0.1, 0.2, 0.3 at 10 ps steps. The setter accepts a single point
    // but refuses an empty record.
    Gating g;
    for (size_t i = 0; i < n; ++i) {
        g.values.push_back(Complex(0.1 * double(i), 0.0));
        g.time.push_back(1e-11 * double(i));
    }
    // Reported back by gatingValue().
    g.value = 0.2;
    return g;
}

ReflectData::StepResponse step(size_t n = 5, double impedance = 60.0)
{
    // A flat impedance profile at the given impedance. The setter table shows that 3 points are
    // accepted and 2 are refused.
    ReflectData::StepResponse s;
    for (size_t i = 0; i < n; ++i) {
        s.impedanceProfile.push_back(impedance);
        s.time.push_back(1e-11 * double(i));
    }
    // With Fixture conversion, referenceTime is reported by impedanceReferenceLength() and
    // impedance by impedance().
    s.referenceTime = 3e-11;
    s.impedance = impedance;
    return s;
}

void connectAll(SignalLog &log, const FixturePort &port)
{
    // The error signal is logged with its text so tests can compare log.texts(). The change
    // signals are logged by name only.
    log.connectText(&port, &FixturePort::error, "error");
    log.connect(&port, &FixturePort::impulseResponseChanged, "impulseResponseChanged");
    log.connect(&port, &FixturePort::uncorrectedSParametersChanged, "uncorrectedSParametersChanged");
    log.connect(&port, &FixturePort::stepResponseChanged, "stepResponseChanged");
    log.connect(&port, &FixturePort::impedanceTransformChanged, "impedanceTransformChanged");
    log.connect(&port, &FixturePort::gatingChanged, "gatingChanged");
}

void expectModelsNear(const SParametersTwoPort &a, const SParametersTwoPort &b, double tol)
{
    // ASSERTs in a void helper only leave the helper, so the calling test goes on after a failure.
    // The grids must match exactly before the points are compared.
    ASSERT_TRUE(a.isValid());
    ASSERT_TRUE(b.isValid());
    ASSERT_EQ(a.frequency(), b.frequency());
    for (size_t i = 0; i < a.frequency().size(); ++i) {
        // The tolerance bounds the magnitude of the complex difference at each point, for each of
        // the four parameters separately.
        EXPECT_LT(std::abs(a.s11()[i] - b.s11()[i]), tol) << "S11 point " << i;
        EXPECT_LT(std::abs(a.s12()[i] - b.s12()[i]), tol) << "S12 point " << i;
        EXPECT_LT(std::abs(a.s21()[i] - b.s21()[i]), tol) << "S21 point " << i;
        EXPECT_LT(std::abs(a.s22()[i] - b.s22()[i]), tol) << "S22 point " << i;
    }
}

bool sameModel(const std::optional<SParametersTwoPort> &a, const SParametersTwoPort &b)
{
    // Exact equality with no tolerance, for checking that the port holds the very model it was
    // given. An empty optional never matches.
    return a && a->frequency() == b.frequency() && a->s11() == b.s11() && a->s12() == b.s12() && a->s21() == b.s21()
           && a->s22() == b.s22();
}

// A port holding one valid value of everything a setter can store.
void fill(FixturePort &port)
{
    // Later checks treat these as the values held before each step: z0 50, custom 45 and fixture
    // 58. Calculated and default both get model(), so the current model equals the default one.
    ASSERT_TRUE(port.setZ0Impedance(50.0));
    ASSERT_TRUE(port.setCustomImpedance(45.0));
    ASSERT_TRUE(port.setFixtureImpedance(58.0));
    ASSERT_TRUE(port.setImpulseResponse(impulse()));
    ASSERT_TRUE(port.setDefaultImpulseResponse(impulse()));
    ASSERT_TRUE(port.setGating(gating()));
    ASSERT_TRUE(port.setStepResponse(step()));
    ASSERT_TRUE(port.setCalculatedSParameters(model()));
    ASSERT_TRUE(port.setDefaultSParameters(model()));
}

// Gives tests access to the versions only the offset operation writes.
class TestPort : public FixturePort
{
public:
    using FixturePort::FixturePort;
    // Writes the protected members directly, so useOffsetData and swapSides have an offset model
    // and an offset impulse to work on.
    void setOffsetVersions(const SParametersTwoPort &s, const ImpulseResponse &i)
    {
        m_offset = s;
        m_offsetImpulse = i;
    }
};

struct SetterCase
{
    // Shown through SCOPED_TRACE when a case fails.
    const char *name;
    // Calls one setter on a filled port and returns that setter's result.
    std::function<bool(FixturePort &)> apply;
    // The result apply is expected to return.
    bool accepted;
    QString text; // the refusal text, empty when none
    // Compared with the whole log when text is empty. An empty list means the setter must not
    // signal at all.
    std::vector<std::string> emitted; // change signals on success
    // For refusals, this also checks that the value stored by fill() is still there.
    std::function<bool(const FixturePort &)> holds; // the state afterwards
};

std::vector<SetterCase> setterCases()
{
    // Each variant breaks exactly one property of a valid record: a NaN or infinite sample, too
    // few points, or time and value vectors of different lengths.
    ImpulseResponse nanImpulse = impulse();
    nanImpulse.values[2] = Complex(kNaN, 0.0);
    ImpulseResponse shortImpulse = impulse(2);
    ImpulseResponse unevenImpulse = impulse();
    unevenImpulse.time.pop_back();
    ImpulseResponse infDelay = impulse();
    infDelay.delay = kInf;
    Gating emptyGating;
    Gating unevenGating = gating();
    unevenGating.values.pop_back();
    Gating nanGating = gating();
    nanGating.time[1] = kNaN;
    ReflectData::StepResponse shortStep = step(2);
    ReflectData::StepResponse unevenStep = step();
    unevenStep.time.pop_back();
    ReflectData::StepResponse infStep = step();
    infStep.impedanceProfile[0] = kInf;
    SParametersTwoPort nanS12 = model();
    nanS12.s12()[3] = Complex(0.0, kNaN);
    SParametersTwoPort shortS21 = model();
    shortS21.s21().pop_back();
    // Differs from model(), so storing it can be told apart from keeping the earlier model.
    SParametersTwoPort otherModel = model(50.0, 50.0);

    // Checks portZ0 and z0Transform together. After fill both are 50, and an accepted change moves
    // both.
    const auto z0Is = [](double portZ0, double transform) {
        return [=](const FixturePort &p) { return p.portZ0() == portZ0 && p.z0Transform() == transform; };
    };
    const auto customIs = [](double v) { return [=](const FixturePort &p) { return p.customImpedance() == v; }; };
    const auto fixtureIs = [](double v) { return [=](const FixturePort &p) { return p.fixtureImpedance() == v; }; };
    const auto impulseSize = [](size_t n) {
        return [=](const FixturePort &p) { return p.impulseResponse()->values.size() == n; };
    };
    const auto defaultImpulseSize = [](size_t n) {
        return [=](const FixturePort &p) { return p.defaultImpulseResponse()->values.size() == n; };
    };
    const auto gatingSize = [](size_t n) {
        return [=](const FixturePort &p) { return p.gating()->values.size() == n; };
    };
    const auto stepSize = [](size_t n) {
        return [=](const FixturePort &p) { return p.stepResponse()->time.size() == n; };
    };
    const auto current = [](const SParametersTwoPort &m) {
        return [=](const FixturePort &p) { return sameModel(p.uncorrectedSParameters(), m); };
    };
    // Also checks the data state, since storing a default or a converted model can change which
    // version the port reports as held.
    const auto defaults = [](const SParametersTwoPort &m, DataState state) {
        return [=](const FixturePort &p) { return sameModel(p.defaultSParameters(), m) && p.dataState() == state; };
    };
    const auto converted = [](bool present, DataState state) {
        return [=](const FixturePort &p) {
            return p.convertedSParameters().has_value() == present && p.dataState() == state;
        };
    };

    // The table shows several rules. An equal z0 is accepted without a signal. NaN or zero fixture
    // impedances return false but send no error, unlike the custom impedance. Only the impulse,
    // gating and step setters send their change signal. An accepted converted model sets the
    // Converted state, while a refused one leaves no converted model and the Default state.
    return {
        {"z0 changed", [](FixturePort &p) { return p.setZ0Impedance(75.0); }, true, {}, {}, z0Is(75, 75)},
        {"z0 same", [](FixturePort &p) { return p.setZ0Impedance(50.0); }, true, {}, {}, z0Is(50, 50)},
        {"z0 NaN", [](FixturePort &p) { return p.setZ0Impedance(kNaN); }, false, kZ0Text, {}, z0Is(50, 50)},
        {"z0 inf", [](FixturePort &p) { return p.setZ0Impedance(kInf); }, false, kZ0Text, {}, z0Is(50, 50)},
        {"z0 zero", [](FixturePort &p) { return p.setZ0Impedance(0.0); }, false, kZ0Text, {}, z0Is(50, 50)},
        {"z0 negative", [](FixturePort &p) { return p.setZ0Impedance(-50.0); }, false, kZ0Text, {}, z0Is(50, 50)},
        {"custom", [](FixturePort &p) { return p.setCustomImpedance(30.0); }, true, {}, {}, customIs(30)},
        {"custom NaN", [](FixturePort &p) { return p.setCustomImpedance(kNaN); }, false, kCustomText, {}, customIs(45)},
        {"custom zero", [](FixturePort &p) { return p.setCustomImpedance(0.0); }, false, kCustomText, {}, customIs(45)},
        {"custom negative",
         [](FixturePort &p) { return p.setCustomImpedance(-1.0); },
         false,
         kCustomText,
         {},
         customIs(45)},
        {"conversion type",
         [](FixturePort &p) { return p.setConversionType(Z0ConversionType::User); },
         true,
         {},
         {},
         [](const FixturePort &p) { return p.conversionType() == Z0ConversionType::User; }},
        {"fixture impedance", [](FixturePort &p) { return p.setFixtureImpedance(61.0); }, true, {}, {}, fixtureIs(61)},
        {"fixture impedance NaN ignored",
         [](FixturePort &p) { return p.setFixtureImpedance(kNaN); },
         false,
         {},
         {},
         fixtureIs(58)},
        {"fixture impedance zero ignored",
         [](FixturePort &p) { return p.setFixtureImpedance(0.0); },
         false,
         {},
         {},
         fixtureIs(58)},
        {"impulse",
         [](FixturePort &p) { return p.setImpulseResponse(impulse(7)); },
         true,
         {},
         {"impulseResponseChanged"},
         impulseSize(7)},
        {"impulse NaN",
         [=](FixturePort &p) { return p.setImpulseResponse(nanImpulse); },
         false,
         kImpulseText,
         {},
         impulseSize(5)},
        {"impulse 2 points",
         [=](FixturePort &p) { return p.setImpulseResponse(shortImpulse); },
         false,
         kImpulseText,
         {},
         impulseSize(5)},
        {"impulse uneven",
         [=](FixturePort &p) { return p.setImpulseResponse(unevenImpulse); },
         false,
         kImpulseText,
         {},
         impulseSize(5)},
        {"impulse infinite delay",
         [=](FixturePort &p) { return p.setImpulseResponse(infDelay); },
         false,
         kImpulseText,
         {},
         impulseSize(5)},
        {"default impulse",
         [](FixturePort &p) { return p.setDefaultImpulseResponse(impulse(6)); },
         true,
         {},
         {},
         defaultImpulseSize(6)},
        {"default impulse NaN",
         [=](FixturePort &p) { return p.setDefaultImpulseResponse(nanImpulse); },
         false,
         kDefaultImpulseText,
         {},
         defaultImpulseSize(5)},
        {"gating one point",
         [](FixturePort &p) { return p.setGating(gating(1)); },
         true,
         {},
         {"gatingChanged"},
         gatingSize(1)},
        {"gating empty",
         [=](FixturePort &p) { return p.setGating(emptyGating); },
         false,
         kGatingText,
         {},
         gatingSize(4)},
        {"gating uneven",
         [=](FixturePort &p) { return p.setGating(unevenGating); },
         false,
         kGatingText,
         {},
         gatingSize(4)},
        {"gating NaN time",
         [=](FixturePort &p) { return p.setGating(nanGating); },
         false,
         kGatingText,
         {},
         gatingSize(4)},
        {"step",
         [](FixturePort &p) { return p.setStepResponse(step(3)); },
         true,
         {},
         {"stepResponseChanged"},
         stepSize(3)},
        {"step 2 points",
         [=](FixturePort &p) { return p.setStepResponse(shortStep); },
         false,
         kStepText,
         {},
         stepSize(5)},
        {"step uneven",
         [=](FixturePort &p) { return p.setStepResponse(unevenStep); },
         false,
         kStepText,
         {},
         stepSize(5)},
        {"step infinite",
         [=](FixturePort &p) { return p.setStepResponse(infStep); },
         false,
         kStepText,
         {},
         stepSize(5)},
        {"calculated",
         [=](FixturePort &p) { return p.setCalculatedSParameters(otherModel); },
         true,
         {},
         {},
         current(otherModel)},
        {"calculated NaN in S12",
         [=](FixturePort &p) { return p.setCalculatedSParameters(nanS12); },
         false,
         kCalculatedText,
         {},
         current(model())},
        {"calculated short S21",
         [=](FixturePort &p) { return p.setCalculatedSParameters(shortS21); },
         false,
         kCalculatedText,
         {},
         current(model())},
        {"default",
         [=](FixturePort &p) { return p.setDefaultSParameters(otherModel); },
         true,
         {},
         {},
         defaults(otherModel, DataState::Default)},
        {"default short S21",
         [=](FixturePort &p) { return p.setDefaultSParameters(shortS21); },
         false,
         kDefaultText,
         {},
         defaults(model(), DataState::Default)},
        {"converted",
         [=](FixturePort &p) { return p.setConvertedSParameters(otherModel); },
         true,
         {},
         {},
         converted(true, DataState::Converted)},
        {"converted short S21",
         [=](FixturePort &p) { return p.setConvertedSParameters(shortS21); },
         false,
         kConvertedText,
         {},
         converted(false, DataState::Default)},
    };
}

} // namespace

// A fresh port has no side, impedances, models, impulse, grid mode, length or gating value. Its
// conversion type is None, which differs from the System type that reset() sets.
TEST(FixturePort, ConstructionStartsEmpty)
{
    FixturePort port;
    EXPECT_FALSE(port.side());
    EXPECT_EQ(port.dataState(), DataState::Default);
    EXPECT_EQ(port.conversionType(), Z0ConversionType::None);
    EXPECT_FALSE(port.portZ0());
    EXPECT_FALSE(port.z0Transform());
    EXPECT_FALSE(port.uncorrectedSParameters());
    EXPECT_FALSE(port.impulseResponse());
    EXPECT_FALSE(port.gridMode());
    EXPECT_FALSE(port.length());
    EXPECT_FALSE(port.gatingValue());
    EXPECT_FALSE(port.isMeasured());
}

// Each case gets its own filled port, so cases never see each other's changes. The log is
// connected after fill() so only the setter's own signals count.
TEST(FixturePort, EverySetterStoresOrRefusesWithItsTextAndSignal)
{
    for (const SetterCase &c : setterCases()) {
        SCOPED_TRACE(c.name);
        FixturePort port;
        fill(port);
        SignalLog log;
        connectAll(log, port);
        // Checks the return value before the log, so a wrong accept/refuse and a wrong signal are
        // reported separately.
        EXPECT_EQ(c.apply(port), c.accepted);
        if (c.text.isEmpty()) {
            EXPECT_EQ(log.names(), c.emitted);
        } else {
            // A refusal must send exactly one error and no change signal. ASSERT here stops the
            // whole loop, not just this case.
            ASSERT_EQ(log.names(), std::vector<std::string>{"error"});
            EXPECT_EQ(log.texts().front(), c.text);
        }
        EXPECT_TRUE(c.holds(port));
    }
}

// setZ0Impedance decides "unchanged" against portZ0, not against z0Transform. Setting 50 after a
// conversion to 75 leaves the target at 75, and setting 75 still updates portZ0 even though the
// target is already 75.
TEST(FixturePort, Z0ComparesWithThePortImpedanceNotTheConversionTarget)
{
    FixturePort port;
    fill(port);
    port.setConversionType(Z0ConversionType::User);
    port.setCustomImpedance(75.0);
    // With the User type the conversion target is the custom impedance, here 75.
    ASSERT_TRUE(port.convertImpedance());
    ASSERT_EQ(port.z0Transform(), 75.0);

    // The analyser port did not change: the conversion target stays.
    EXPECT_TRUE(port.setZ0Impedance(50.0));
    EXPECT_EQ(port.portZ0(), 50.0);
    EXPECT_EQ(port.z0Transform(), 75.0);

    // A real change to the conversion target's value is not ignored.
    EXPECT_TRUE(port.setZ0Impedance(75.0));
    EXPECT_EQ(port.portZ0(), 75.0);
    EXPECT_EQ(port.z0Transform(), 75.0);
}

// The files name the impedance the model held now is referred to: the
// conversion target only while the converted model is the one held.
TEST(FixturePort, TheModelImpedanceIsTheTargetOnlyWhileTheConvertedModelIsHeld)
{
    FixturePort port;
    fill(port);
    ASSERT_EQ(port.portZ0(), 50.0);
    port.setConversionType(Z0ConversionType::User);
    port.setCustomImpedance(75.0);
    // Storing the current model as the default puts the port in the Default state. modelImpedance
    // then reports portZ0, which is 50.
    ASSERT_TRUE(port.setDefaultSParameters(*port.uncorrectedSParameters()));
    EXPECT_EQ(port.modelImpedance(), 50.0);

    ASSERT_TRUE(port.convertImpedance());
    // Storing the converted current model makes the converted version the one held, so
    // modelImpedance reports the target, 75.
    ASSERT_TRUE(port.setConvertedSParameters(*port.uncorrectedSParameters()));
    EXPECT_EQ(port.modelImpedance(), 75.0);

    // Back to the unconverted model (as a DUT correction does first): the
    // target of the earlier conversion stays, and describes nothing held.
    ASSERT_TRUE(port.useDefaultData());
    ASSERT_EQ(port.z0Transform(), 75.0);
    EXPECT_EQ(port.modelImpedance(), 50.0);
}

// A port counts as measured only with a current model, a default model and an impulse. A stored
// step response also needs both portZ0 and a fixture impedance. Each case starts from an empty
// port, not from fill().
TEST(FixturePort, IsMeasuredNeedsCurrentDefaultAndImpulseAndAConsistentStepResponse)
{
    struct Case
    {
        const char *name;
        std::function<void(FixturePort &)> prepare;
        bool measured;
    };
    // The smallest set of inputs that makes a port measured.
    const auto base = [](FixturePort &p) {
        p.setCalculatedSParameters(model());
        p.setDefaultSParameters(model());
        p.setImpulseResponse(impulse());
    };
    const std::vector<Case> cases = {
        {"empty", [](FixturePort &) {}, false},
        {"current, default and impulse", base, true},
        {"no impulse",
         [](FixturePort &p) {
             p.setCalculatedSParameters(model());
             p.setDefaultSParameters(model());
         },
         false},
        {"no default",
         [](FixturePort &p) {
             p.setCalculatedSParameters(model());
             p.setImpulseResponse(impulse());
         },
         false},
        {"no current",
         [](FixturePort &p) {
             p.setDefaultSParameters(model());
             p.setImpulseResponse(impulse());
         },
         false},
        {"step response without impedances",
         [=](FixturePort &p) {
             base(p);
             p.setStepResponse(step());
         },
         false},
        {"step response without fixture impedance",
         [=](FixturePort &p) {
             base(p);
             p.setStepResponse(step());
             // portZ0 alone is not enough once a step response is present.
             p.setZ0Impedance(50.0);
         },
         false},
        {"step response with both impedances",
         [=](FixturePort &p) {
             base(p);
             p.setStepResponse(step());
             p.setZ0Impedance(50.0);
             p.setFixtureImpedance(60.0);
         },
         true},
        {"after reset",
         [](FixturePort &p) {
             fill(p);
             // reset() has to clear everything fill() stored, so the port is no longer measured.
             p.reset();
         },
         false},
    };
    // A fresh port per case, so the inputs of one case never carry over to the next.
    for (const Case &c : cases) {
        FixturePort port;
        c.prepare(port);
        EXPECT_EQ(port.isMeasured(), c.measured) << c.name;
    }
}

TEST(FixturePort, ReadOutsFollowConversionTypeAndGrid)
{
    FixturePort port;
    fill(port);
    // length() comes from the impulse delay, and gatingValue() from the gating value.
    EXPECT_EQ(port.length(), 3e-10);
    EXPECT_EQ(port.gatingValue(), 0.2);
    EXPECT_EQ(port.gridMode(), GridMode::LowPass);

    port.setConversionType(Z0ConversionType::None);
    EXPECT_FALSE(port.impedance());
    EXPECT_FALSE(port.impedanceReferenceLength());
    // With the Fixture type, impedance() gives the step response's 60 ohms, not the stored fixture
    // impedance of 58. The reference length is the step's referenceTime, 3e-11.
    port.setConversionType(Z0ConversionType::Fixture);
    EXPECT_EQ(port.impedance(), 60.0);
    EXPECT_EQ(port.impedanceReferenceLength(), 3e-11);

    // A uniform 1 to 2 GHz grid of 11 points, unlike the harmonic one, makes gridMode report
    // BandPass.
    port.setCalculatedSParameters(SynthNet::toS(fixtureNetwork(SynthNet::uniformGrid(1e9, 2e9, 11))));
    EXPECT_EQ(port.gridMode(), GridMode::BandPass);
}

TEST(FixturePort, ResetEmptiesEverythingAndReturnsToTheDefaultState)
{
    FixturePort port;
    fill(port);
    port.setConvertedSParameters(model());
    // The side is set first, so the test can show that reset clears it.
    port.setSide(true);
    ASSERT_EQ(port.dataState(), DataState::Converted);
    SignalLog log;
    connectAll(log, port);
    port.reset();
    // reset sends these five change signals in this order, and no error.
    EXPECT_EQ(log.names(),
              (std::vector<std::string>{"impulseResponseChanged", "uncorrectedSParametersChanged",
                                        "stepResponseChanged", "impedanceTransformChanged", "gatingChanged"}));
    EXPECT_EQ(port.dataState(), DataState::Default);
    // reset sets the System type, whereas construction leaves None.
    EXPECT_EQ(port.conversionType(), Z0ConversionType::System);
    EXPECT_FALSE(port.side());
    EXPECT_FALSE(port.portZ0() || port.z0Transform() || port.fixtureImpedance() || port.customImpedance());
    EXPECT_FALSE(port.uncorrectedSParameters() || port.defaultSParameters() || port.convertedSParameters()
                 || port.impulseResponse() || port.defaultImpulseResponse() || port.gating() || port.stepResponse());
    EXPECT_FALSE(port.isMeasured());
}

TEST(FixturePort, CopyKeepsModelsButNotGatingOrDataState)
{
    FixturePort source;
    fill(source);
    source.setConversionType(Z0ConversionType::User);
    source.setConvertedSParameters(model(45, 45));
    source.setSide(true);
    ASSERT_EQ(source.dataState(), DataState::Converted);

    FixturePort copy(source, nullptr);
    // The copy starts in the Default state without gating, although the source was Converted.
    // Side, conversion type, impedances, the three models and the other records are kept.
    EXPECT_EQ(copy.dataState(), DataState::Default);
    EXPECT_FALSE(copy.gating());
    EXPECT_TRUE(copy.side());
    EXPECT_EQ(copy.conversionType(), Z0ConversionType::User);
    EXPECT_EQ(copy.portZ0(), 50.0);
    EXPECT_EQ(copy.z0Transform(), 50.0);
    EXPECT_EQ(copy.fixtureImpedance(), 58.0);
    EXPECT_EQ(copy.customImpedance(), 45.0);
    // The copy's current model is the default model() and not the converted one, which matches its
    // Default state.
    EXPECT_TRUE(sameModel(copy.uncorrectedSParameters(), model()));
    EXPECT_TRUE(sameModel(copy.defaultSParameters(), model()));
    EXPECT_TRUE(sameModel(copy.convertedSParameters(), model(45, 45)));
    EXPECT_TRUE(copy.impulseResponse() && copy.defaultImpulseResponse() && copy.stepResponse());
}

TEST(FixturePort, SwapSidesSwapsEveryStoredVersionAndTwiceRestores)
{
    TestPort port;
    // Refused while no current model is held.
    EXPECT_FALSE(port.swapSides()); // no current model
    fill(port);
    // Storing a converted version sets the Converted state but leaves the current model as
    // model(), as the checks after the swap show.
    port.setConvertedSParameters(model(45, 45));
    port.setOffsetVersions(model(50, 50), impulse());

    const SParametersTwoPort net = model();
    ASSERT_TRUE(port.swapSides());
    EXPECT_TRUE(port.side());
    const SParametersTwoPort mirrored = SynthNet::mirrorS(net);
    // The near-zero tolerance allows only rounding-level differences from mirrorS. Each stored
    // version (current, default, converted, offset) is mirrored.
    expectModelsNear(*port.uncorrectedSParameters(), mirrored, 1e-15);
    expectModelsNear(*port.defaultSParameters(), mirrored, 1e-15);
    expectModelsNear(*port.convertedSParameters(), SynthNet::mirrorS(model(45, 45)), 1e-15);
    expectModelsNear(*port.offsetSParameters(), SynthNet::mirrorS(model(50, 50)), 1e-15);

    // Switching back to the default model keeps the right orientation.
    ASSERT_TRUE(port.useDefaultData());
    expectModelsNear(*port.uncorrectedSParameters(), mirrored, 1e-15);

    ASSERT_TRUE(port.swapSides());
    EXPECT_FALSE(port.side());
    // A second swap restores every version exactly, so sameModel with no tolerance is enough.
    EXPECT_TRUE(sameModel(port.uncorrectedSParameters(), net));
    EXPECT_TRUE(sameModel(port.convertedSParameters(), model(45, 45)));
    EXPECT_TRUE(sameModel(port.offsetSParameters(), model(50, 50)));
}

TEST(FixturePort, UseDefaultAndOffsetDataSwitchVersionsWithTheirSignals)
{
    TestPort port;
    // Both switches refuse on an empty port.
    EXPECT_FALSE(port.useDefaultData());
    EXPECT_FALSE(port.useOffsetData());
    fill(port);
    port.setConvertedSParameters(model(45, 45));
    // The current and converted models and the impulse are changed, so each switch can be told
    // apart from the version it loads.
    port.setCalculatedSParameters(model(45, 45));
    port.setImpulseResponse(impulse(7));
    port.setOffsetVersions(model(50, 50), impulse(9));

    SignalLog log;
    connectAll(log, port);
    // Loads the offset model and its 9-point impulse and sets the Offset state.
    ASSERT_TRUE(port.useOffsetData());
    EXPECT_EQ(port.dataState(), DataState::Offset);
    EXPECT_TRUE(sameModel(port.uncorrectedSParameters(), model(50, 50)));
    EXPECT_EQ(port.impulseResponse()->values.size(), 9u);
    // Loads fill()'s default model and its 5-point default impulse, not the 7-point impulse set
    // just before.
    ASSERT_TRUE(port.useDefaultData());
    EXPECT_EQ(port.dataState(), DataState::Default);
    EXPECT_TRUE(sameModel(port.uncorrectedSParameters(), model()));
    EXPECT_EQ(port.impulseResponse()->values.size(), 5u);
    // Each switch sends the model change first, then the impulse change.
    EXPECT_EQ(log.names(), (std::vector<std::string>{"uncorrectedSParametersChanged", "impulseResponseChanged",
                                                     "uncorrectedSParametersChanged", "impulseResponseChanged"}));
}

TEST(FixturePort, ConvertImpedanceReproducesTheNetworkInTheTargetImpedance)
{
    struct Case
    {
        const char *name;
        Z0ConversionType type;
        bool side;
        double target;
    };
    // The step response says the DUT side is 60 ohm, the analyser port is 50.
    const std::vector<Case> cases = {
        {"system, left", Z0ConversionType::System, false, 50.0},
        {"system, right", Z0ConversionType::System, true, 50.0},
        {"fixture, left", Z0ConversionType::Fixture, false, 58.0},
        {"user, right", Z0ConversionType::User, true, 45.0},
    };
    const SynthNet::Network net = fixtureNetwork(grid());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // On the right side the network is mirrored, so the analyser's 50 ohms is at port 2, which
        // is why the reference order flips below.
        const SynthNet::Network oriented = c.side ? SynthNet::mirror(net) : net;
        FixturePort port;
        fill(port);
        port.setSide(c.side);
        port.setConversionType(c.type);
        port.setCalculatedSParameters(c.side ? SynthNet::toS(oriented, 60.0, 50.0)
                                             : SynthNet::toS(oriented, 50.0, 60.0));
        SignalLog log;
        connectAll(log, port);
        ASSERT_TRUE(port.convertImpedance());
        // Only the transform signal fires, even though the current model is replaced.
        EXPECT_EQ(log.names(), std::vector<std::string>{"impedanceTransformChanged"});
        EXPECT_EQ(port.z0Transform(), c.target);
        // After conversion both ports must refer to the target, within 1e-12 of the network
        // computed directly in that impedance.
        expectModelsNear(*port.uncorrectedSParameters(), SynthNet::toS(oriented, c.target, c.target), 1e-12);
    }
}

TEST(FixturePort, ConvertImpedanceRefusalsLeaveModelAndTarget)
{
    struct Case
    {
        const char *name;
        std::function<void(FixturePort &)> prepare;
        QString text; // empty: refused without a message
    };
    // Each case starts from a filled port with the System type and changes only what it needs to
    // cause one refusal.
    const std::vector<Case> cases = {
        {"no step response",
         [](FixturePort &p) {
             // reset also sets the System type, so the conversion still fails only for lack of a
             // step response.
             p.reset();
             p.setZ0Impedance(50);
             p.setFixtureImpedance(58);
             p.setCalculatedSParameters(model());
         },
         kConversionInputText},
        {"no current model",
         [](FixturePort &p) {
             p.reset();
             p.setZ0Impedance(50);
             p.setFixtureImpedance(58);
             p.setStepResponse(step());
         },
         kConversionInputText},
        {"type none", [](FixturePort &p) { p.setConversionType(Z0ConversionType::None); }, {}},
        {"fixture type without fixture impedance",
         [](FixturePort &p) {
             // portZ0 is read before reset, because reset clears it.
             const double z0 = *p.portZ0();
             p.reset();
             p.setZ0Impedance(z0);
             p.setCalculatedSParameters(model());
             p.setStepResponse(step());
             p.setConversionType(Z0ConversionType::Fixture);
         },
         kConversionInputText},
        {"one point with S21 = 0",
         [](FixturePort &p) {
             SParametersTwoPort broken = model();
             // A single zero transmission point is enough for the converted data to be refused.
             broken.s21()[17] = 0.0;
             p.setCalculatedSParameters(broken);
             p.setConversionType(Z0ConversionType::User);
         },
         kConvertedDataText},
        {"step impedance 0",
         [](FixturePort &p) {
             // A 0 ohm step impedance cannot serve as a reference, so the converted data are
             // refused.
             p.setStepResponse(step(5, 0.0));
             p.setConversionType(Z0ConversionType::User);
         },
         kConvertedDataText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FixturePort port;
        fill(port);
        port.setConversionType(Z0ConversionType::System);
        c.prepare(port);
        // Saved before the call, so the test can show that a refusal changes neither the model nor
        // the target.
        const auto modelBefore = port.uncorrectedSParameters();
        const auto targetBefore = port.z0Transform();
        SignalLog log;
        connectAll(log, port);
        EXPECT_FALSE(port.convertImpedance());
        if (c.text.isEmpty()) {
            EXPECT_TRUE(log.names().empty());
        } else {
            ASSERT_EQ(log.names(), std::vector<std::string>{"error"});
            EXPECT_EQ(log.texts().front(), c.text);
        }
        EXPECT_EQ(port.z0Transform(), targetBefore);
        // When there was no model before, the refusal must not create one.
        if (modelBefore)
            EXPECT_TRUE(sameModel(port.uncorrectedSParameters(), *modelBefore));
        else
            EXPECT_FALSE(port.uncorrectedSParameters());
    }
}
