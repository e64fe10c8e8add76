#include "algorithms/passivity.h"
#include "algorithms/processfactory.h"
#include "algorithms/reflectionprocess.h"

#include "synthnet/accuracy.h"
#include "transmissiontestsupport.h"

#include <gtest/gtest.h>

#include <Eigen/SVD>

#include <cmath>
#include <random>

using namespace Algorithms;
using TransmissionTest::FixtureSpec;
using TransmissionTest::ThruRun;

namespace {

const RealVector kBandPass = SynthNet::uniformGrid(1e9, 20e9, 191);
const FixtureSpec kFixture{"pad and lossy line", 55.0, 200e-12, 0.3, 0.05e-12};

// The thru with its transmissions multiplied by gain between from and to.
SParametersTwoPort withGain(SParametersTwoPort s, double gain, double from, double to)
{
    for (size_t i = 0; i < s.frequency().size(); ++i) {
        if (s.frequency()[i] < from || s.frequency()[i] > to)
            continue;
        s.s21()[i] *= gain;
        s.s12()[i] *= gain;
    }
    return s;
}

} // namespace

TEST(Passivity, LargestSingularValue)
{
    struct Case
    {
        const char *name;
        Complex s11, s12, s21, s22;
        double expected;
    };
    const Complex j(0.0, 1.0);
    const double h = std::sqrt(0.5);
    const Case cases[] = {
        {"ideal thru", 0.0, 1.0, 1.0, 0.0, 1.0},
        {"turned thru", 0.0, j, j, 0.0, 1.0},
        {"two reflections", 0.5, 0.0, 0.0, -0.2, 0.5},
        {"lossless 3 dB splitter arm", h, h, h, -h, 1.0},
        {"a pad of 6 dB", 0.0, 0.5, 0.5, 0.0, 0.5},
        {"one-way gain", 0.0, 0.0, 1.2, 0.0, 1.2},
        {"reflection adds to transmission", 0.6, 0.8, 0.8, 0.6, 1.4},
        {"nothing", 0.0, 0.0, 0.0, 0.0, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(largestSingularValue(c.s11, c.s12, c.s21, c.s22), c.expected, 1e-14);
    }

    // Every lossless network sits at 1, every lossy one below.
    const RealVector f = kBandPass;
    const SynthNet::Network lossless =
        SynthNet::cascade({SynthNet::shuntGC(f, 0.0, 0.2e-12), SynthNet::line(f, {63.0, 30e-12, 0.0}),
                           SynthNet::seriesRL(f, 0.0, 0.3e-9)});
    for (const double value : largestSingularValues(SynthNet::toS(lossless)))
        ASSERT_NEAR(value, 1.0, 1e-12);
    for (const double value : largestSingularValues(SynthNet::toS(SynthNet::line(f, {50.0, 100e-12, 0.5}))))
        ASSERT_LT(value, 1.0);
}

TEST(Passivity, AViolationIsLocatedAndMeasured)
{
    const SParametersTwoPort fixture = SynthNet::toS(TransmissionTest::fixtureOn(kFixture, kBandPass));
    EXPECT_FALSE(findPassivityViolation(fixture));

    // Gain between 12 and 15 GHz only.
    const SParametersTwoPort gaining = withGain(fixture, 1.25, 12e9, 15e9);
    const std::optional<PassivityViolation> v = findPassivityViolation(gaining);
    ASSERT_TRUE(v);
    EXPECT_DOUBLE_EQ(v->from, 12e9);
    EXPECT_DOUBLE_EQ(v->to, 15e9);
    EXPECT_EQ(v->points, 31u);
    const RealVector values = largestSingularValues(gaining);
    const double worst = *std::max_element(values.begin(), values.end());
    EXPECT_EQ(v->worst, worst);
    EXPECT_GT(v->worst, 1.0 + kPassivityTolerance);
    EXPECT_GE(v->worstFrequency, 12e9);
    EXPECT_LE(v->worstFrequency, 15e9);

    // Within the tolerance nothing is reported.
    EXPECT_FALSE(findPassivityViolation(withGain(fixture, 1.0 + kPassivityTolerance / 2, 0.0, 1e300)));
}

TEST(Passivity, ACalculationToldOnceWhichPortIsNotPassiveAndKeepsTheModels)
{
    // A lossy fixture on a harmonic grid: its loss keeps the models below 1
    // even at the band edges, where every method is least accurate.
    const RealVector f = SynthNet::harmonicGrid(100e6, 200);
    const FixtureSpec lossy{"pad and a line of 1 dB at 1 GHz", 55.0, 200e-12, 1.0, 0.05e-12};
    const SParametersTwoPort thru = SynthNet::toS(SynthNet::twoXThru(TransmissionTest::fixtureOn(lossy, f)));

    for (const ProcessFactory::ProcessIndex index :
         {ProcessFactory::ProcessIndex::TimeGate, ProcessFactory::ProcessIndex::Filtering,
          ProcessFactory::ProcessIndex::Bisect}) {
        SCOPED_TRACE(static_cast<int>(index));
        // A good thru: models passive, nothing said of passivity. (The
        // bisection split of this mismatched fixture is off the time-gated
        // one in its reflections, and that is said.)
        {
            ThruRun run(index, thru, Z0ConversionType::None);
            ASSERT_TRUE(run.ready());
            ASSERT_TRUE(run.process->run());
            for (const QString &t : run.errors()) {
                EXPECT_FALSE(t.contains("is not passive")) << t.toStdString();
                EXPECT_TRUE(index == ProcessFactory::ProcessIndex::Bisect && t.startsWith("Bisection model of the "))
                    << t.toStdString();
            }
        }

        // A thru that shows 12 dB of gain above 8 GHz (for example a
        // calibration that does not fit the set-up) gives models with gain:
        // kept, and the user is told once for each port, where and by how
        // much.
        ThruRun run(index, withGain(thru, 4.0, 8e9, 20e9), Z0ConversionType::None);
        ASSERT_TRUE(run.ready());
        run.process->setPortNames("analyser port 1", "analyser port 3");
        ASSERT_TRUE(run.process->run());
        ASSERT_EQ(run.errors().size(), 2u);
        const QString text = run.errors()[0], second = run.errors()[1];
        EXPECT_TRUE(text.contains("The fixture model of analyser port 1 is not passive")) << text.toStdString();
        EXPECT_TRUE(second.contains("The fixture model of analyser port 3 is not passive")) << second.toStdString();
        EXPECT_TRUE(text.contains("dB")) << text.toStdString();
        ASSERT_TRUE(run.left.uncorrectedSParameters());
        ASSERT_TRUE(run.right.uncorrectedSParameters());
        const std::optional<PassivityViolation> v = findPassivityViolation(*run.left.uncorrectedSParameters());
        ASSERT_TRUE(v);
        EXPECT_TRUE(text.contains(QString::number(v->worst, 'f', 4))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString("at %1 GHz").arg(v->worstFrequency / 1e9, 0, 'g', 6))) << text.toStdString();
    }
}

TEST(Passivity, AReflectionModelWithGainIsReportedOnceForItsPort)
{
    // An open measured with 20 % too much: the one-port solve gives a
    // fixture transmission above 1.
    const SynthNet::Network fixture = TransmissionTest::fixtureOn(kFixture, kBandPass);
    SParametersOnePort open = SynthNet::terminate(fixture, 1.0);
    for (Complex &s : open.s11())
        s *= 1.2;
    for (const ProcessFactory::ProcessIndex index :
         {ProcessFactory::ProcessIndex::TimeGateReflect, ProcessFactory::ProcessIndex::FilteringReflect}) {
        SCOPED_TRACE(static_cast<int>(index));
        ProcessInputParameters params;
        const std::unique_ptr<IProcessMethod> process = ProcessFactory::createProcess(index);
        auto *single = qobject_cast<ReflectProcessOpenOrShort *>(process.get());
        ASSERT_NE(single, nullptr);
        FixturePort port;
        port.setZ0Impedance(50.0);
        port.setConversionType(Z0ConversionType::None);
        single->setParameters(&params);
        ASSERT_TRUE(single->setFixturesForCalculate(&port));
        single->setInputData(open);
        single->setIsShort(false);
        single->setSignalType(MaxSignalEliminationType::TimeGate);
        SignalLog log;
        log.connectText(process.get(), &IProcessMethod::error, "error");
        log.connectText(process.get(), &IProcessMethod::modelNotice, "error");
        ASSERT_TRUE(process->run());
        // One notice for the port, and it is the passivity finding: the
        // gated model agrees with its spline estimate (both see the same
        // open), so no other doubt leads it.
        ASSERT_EQ(log.texts().size(), 1u);
        EXPECT_TRUE(log.texts()[0].startsWith("The fixture model of the fixture port is not passive from "))
            << log.texts()[0].toStdString();
        EXPECT_TRUE(port.uncorrectedSParameters());
    }
}

TEST(Passivity, FilteringModelsWithGainAtTheTopOfTheBandAreReported)
{
    // Pads at both ends of the fixture: the filtering models pass 1 + 0.01
    // from 7 GHz on and reach a singular value of about 3 at the top of the
    // band. The calculation succeeds, keeps them, and says so.
    const RealVector f = SynthNet::harmonicGrid(100e6, 200);
    ThruRun run(ProcessFactory::ProcessIndex::Filtering, SynthNet::toS(SynthNet::twoXThru(SynthNet::twoPadFixture(f))),
                Z0ConversionType::None);
    ASSERT_TRUE(run.ready());
    ASSERT_TRUE(run.process->run());
    // One notice for each port (the thru is symmetric), led by the band
    // where the model is off the time-gated one, well below the top.
    ASSERT_EQ(run.errors().size(), 2u);
    for (const char *side : {"left", "right"}) {
        const QString text = run.errors()[side[0] == 'l' ? 0 : 1];
        EXPECT_TRUE(
            text.startsWith(QString("Filtering model of the %1 fixture port differs from time gating from ").arg(side)))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QString("\nThe fixture model of the %1 fixture port is not passive from ").arg(side)))
            << text.toStdString();
    }
    const std::optional<PassivityViolation> v = findPassivityViolation(*run.left.uncorrectedSParameters());
    ASSERT_TRUE(v);
    EXPECT_GT(v->worst, 2.0);
    EXPECT_GE(v->worstFrequency, 0.9 * f.back());
}

TEST(Passivity, AnExcessIsAWarningBelowTheTopOfTheBandAndANoteAboveItOrWhenSmall)
{
    // The grade follows the largest singular value up to 0.8 of the highest
    // frequency (16 GHz here): above 1.08 a warning, up to it (or above
    // 16 GHz only) a note; a value that cannot be computed there cannot be
    // told harmless.
    const SParametersTwoPort fixture = SynthNet::toS(TransmissionTest::fixtureOn(kFixture, kBandPass));
    struct Case
    {
        const char *name;
        double gain, from, to;
        bool warning;
    };
    const Case cases[] = {
        {"large, mid-band", 1.25, 12e9, 15e9, true},
        {"large, above 0.8 fmax only", 1.5, 16.1e9, 20e9, false},
        {"small, mid-band", 1.09, 5e9, 10e9, false},
        {"large, reaching into the checked band", 1.5, 15e9, 20e9, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<PassivityViolation> v = findPassivityViolation(withGain(fixture, c.gain, c.from, c.to));
        ASSERT_TRUE(v);
        EXPECT_EQ(v->isWarning(), c.warning) << v->worstChecked;
        const std::optional<ModelNotice> notice =
            IProcessMethod::passivityNotice("port 1", withGain(fixture, c.gain, c.from, c.to));
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->grade, c.warning ? ModelNotice::Grade::Warning : ModelNotice::Grade::Note);
    }
    SParametersTwoPort broken = fixture;
    broken.s21()[50] = Complex(std::nan(""), 0.0);
    const std::optional<PassivityViolation> v = findPassivityViolation(broken);
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->isWarning());
}

namespace {

// A calculation that only has doubts about its one port's model.
class DoubtingProcess : public IProcessMethod
{
public:
    std::vector<ModelNotice> doubts;
    FixturePort port;

    bool calculate() override
    {
        for (const ModelNotice &d : doubts)
            addModelNotice(&port, d);
        return true;
    }
    bool prepareParameters() override { return true; }

protected:
    std::vector<std::pair<QString, const FixturePort *>> computedPorts() const override
    {
        return {{QStringLiteral("port 1"), &port}};
    }
};

} // namespace

TEST(ModelNoticeGrade, APortsNoticeIsAWarningWhenAnyOfItsDoubtsIsOneAndAWarningLeads)
{
    const ModelNotice note{{}, "note A", "why A", ModelNotice::Grade::Note};
    const ModelNotice note2{{}, "note B", "why B", ModelNotice::Grade::Note};
    const ModelNotice warning{{}, "warning C", "why C", ModelNotice::Grade::Warning};
    struct Case
    {
        const char *name;
        std::vector<ModelNotice> doubts;
        ModelNotice::Grade grade;
        const char *summary, *detail;
    };
    const Case cases[] = {
        {"a note alone", {note}, ModelNotice::Grade::Note, "note A", "why A"},
        {"two notes", {note, note2}, ModelNotice::Grade::Note, "note A", "why A\nnote B\nwhy B"},
        {"a note, then a warning", {note, warning}, ModelNotice::Grade::Warning, "warning C", "why C\nnote A\nwhy A"},
        {"a warning, then a note", {warning, note}, ModelNotice::Grade::Warning, "warning C", "why C\nnote A\nwhy A"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProcessInputParameters params;
        DoubtingProcess process;
        process.setParameters(&params);
        process.doubts = c.doubts;
        std::vector<ModelNotice> told;
        QObject::connect(&process, &IProcessMethod::modelNotice, [&told](const ModelNotice &n) { told.push_back(n); });
        ASSERT_TRUE(process.run());
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].port, "port 1");
        EXPECT_EQ(told[0].grade, c.grade);
        EXPECT_EQ(told[0].summary, c.summary);
        EXPECT_EQ(told[0].detail, c.detail);
    }
}

TEST(Passivity, TheLargestSingularValueAgreesWithAnIterativeSvdAlsoWhereBothAreClose)
{
    // Random matrices, nearly unitary ones (both singular values within
    // 1e-9 of each other, where a closed form through the determinant loses
    // half its digits) and nearly singular ones, against Jacobi rotations:
    // within a few units of the last place, as both round.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    const auto complexAt = [&]() { return Complex(uniform(random), uniform(random)); };
    const auto expectAgreement = [](const Eigen::Matrix2cd &m) {
        const double svd = Eigen::JacobiSVD<Eigen::Matrix2cd>(m).singularValues()(0);
        EXPECT_NEAR(largestSingularValue(m(0, 0), m(0, 1), m(1, 0), m(1, 1)), svd, 2e-15 * std::max(svd, 1e-300)) << m;
    };
    for (int i = 0; i < 2000; ++i) {
        Eigen::Matrix2cd m;
        m << complexAt(), complexAt(), complexAt(), complexAt();
        expectAgreement(m);
        // A unitary matrix scaled below 1 and disturbed by 1e-9.
        const Eigen::Matrix2cd u = Eigen::JacobiSVD<Eigen::Matrix2cd>(m, Eigen::ComputeFullU).matrixU();
        Eigen::Matrix2cd disturbance;
        disturbance << complexAt(), complexAt(), complexAt(), complexAt();
        expectAgreement(0.97 * u + 1e-9 * disturbance);
        // Rank one plus a little.
        Eigen::Vector2cd a(complexAt(), complexAt()), b(complexAt(), complexAt());
        expectAgreement(a * b.adjoint() + 1e-12 * disturbance);
    }
    EXPECT_TRUE(std::isnan(largestSingularValue(Complex(NAN, 0.0), 0.0, 0.0, 0.0)));
    EXPECT_TRUE(std::isnan(largestSingularValue(0.0, Complex(0.0, INFINITY), 0.0, 0.0)));
}
