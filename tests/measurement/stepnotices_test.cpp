// Where a model's notices go above the measurers: the step keeps those of
// its last calculation and of its applied offsets and tells each once; the
// set-up and the set-up list mark that a step carries some and pass each on
// to the window; and the method rules that say which arrangement a method
// can calculate.

#include "steptestsupport.h"

#include "measurement/dutmeasurer.h"
#include "measurement/dutstep.h"
#include "measurement/fixturesetups.h"
#include "measurement/reflectionstep.h"
#include "measurement/transmissionstep.h"
#include "measurement/vukalgorithmssetup.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using namespace StepTest;
using MeasureStatus = MeasureEnums::MeasureStatus;
using Method = Algorithms::CalcMethod;

// A 2x-thru of two lossy lines on a 1-20 GHz band-pass grid; with gain
// (its transmission 2.3 dB too high, as from a calibration that does not
// fit the set-up) its gated models are not passive, without it they are.
QString writeBandPassThru(const QString &path, bool gain)
{
    const auto f = SynthNet::uniformGrid(1e9, 20e9, 191);
    Algorithms::SParametersTwoPort thru = SynthNet::toS(SynthNet::twoXThru(SynthNet::line(f, {50.0, 2e-10, 0.3})));
    if (gain) {
        for (Algorithms::Complex &s : thru.s21())
            s *= 1.3;
        for (Algorithms::Complex &s : thru.s12())
            s *= 1.3;
    }
    return MeasurementTest::writeTwoPort(path, thru);
}

class StepNotices : public ::testing::Test
{
protected:
    // Measures the first step of the list's first set-up from a file and
    // waits until this thread has heard of it.
    void measureThru(bool gain)
    {
        auto *thru = qobject_cast<TransmissionStep *>(setups.setup(0)->steps().at(0).get());
        ASSERT_NE(thru, nullptr);
        thru->measureFromTouchstoneFile(writeBandPassThru(dir.filePath(QStringLiteral("thru%1").arg(files++)), gain));
        drain(services.worker);
        TestSupport::flush();
        ASSERT_EQ(thru->thruMeasured(), MeasureStatus::MEASURED);
    }
    Step &firstStep() { return *setups.setup(0)->steps().at(0); }

    QTemporaryDir dir;
    int files = 0;
    Services services;
    Algorithms::ProcessInputParameters parameters;
    FixtureSetups setups{&parameters, nullptr, &services.worker, &services.progress};

    void SetUp() override { setups.setup(0)->rightFixtureConn()->setAttachedVnaPort(0, 1); }
};

TEST_F(StepNotices, AThruTellsOneNoticePerPortAndItsStepAndSetUpsCarryThem)
{
    QSignalSpy toldByStep(&firstStep(), &Step::modelNotice);
    QSignalSpy changed(&firstStep(), &Step::noticesChanged);
    QSignalSpy toldByList(&setups, &FixtureSetups::modelNotice);
    QSignalSpy marks(&setups, &FixtureSetups::stepsStatusChanged);
    EXPECT_FALSE(setups.anyStepHasWarnings());

    measureThru(true);
    const QList<Algorithms::ModelNotice> notices = firstStep().notices();
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[0].port, "the fixture at analyser port 1");
    EXPECT_EQ(notices[1].port, "the fixture at analyser port 2");
    EXPECT_EQ(toldByStep.count(), 2);
    EXPECT_EQ(toldByList.count(), 2);
    EXPECT_EQ(toldByList.at(1).at(0).value<Algorithms::ModelNotice>(), notices[1]);
    EXPECT_GT(changed.count(), 0);
    EXPECT_GT(marks.count(), 0);
    EXPECT_TRUE(setups.setup(0)->anyStepHasWarnings());
    EXPECT_TRUE(setups.anyStepHasWarnings());
    // QML sees the same, as maps.
    const QVariantList shown = firstStep().noticesVariant();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].toMap().value("summary").toString(), notices[0].summary);
    EXPECT_EQ(shown[0].toMap().value("detail").toString(), notices[0].detail);

    // Passive models on the next run: the marks go.
    toldByList.clear();
    measureThru(false);
    EXPECT_TRUE(firstStep().notices().isEmpty());
    EXPECT_EQ(toldByList.count(), 0);
    EXPECT_FALSE(setups.anyStepHasWarnings());

    // Doubtful again, then deleted with the data.
    measureThru(true);
    ASSERT_TRUE(setups.anyStepHasWarnings());
    changed.clear();
    firstStep().deleteData();
    TestSupport::flush();
    EXPECT_TRUE(firstStep().notices().isEmpty());
    EXPECT_GT(changed.count(), 0);
    EXPECT_FALSE(setups.anyStepHasWarnings());
}

// An offset that moves a model out of passivity: the step tells it and
// keeps it while the offset is applied, beside its calculation's notices.
TEST_F(StepNotices, AnOffsetThatGivesGainIsTheStepsNoticeWhileItIsApplied)
{
    // A lossy line ending in a large capacitance at the DUT: passive as
    // measured, with gain once the plane moves almost to the analyser.
    const auto f = SynthNet::uniformGrid(1e9, 20e9, 191);
    const auto fixture = SynthNet::cascade(SynthNet::line(f, {50.0, 60e-12, 1.35}), SynthNet::shuntGC(f, 0.0, 0.5e-12));
    auto *thru = qobject_cast<TransmissionStep *>(&firstStep());
    ASSERT_NE(thru, nullptr);
    thru->measureFromTouchstoneFile(
        MeasurementTest::writeTwoPort(dir.filePath("lossy.s2p"), SynthNet::toS(SynthNet::twoXThru(fixture))));
    drain(services.worker);
    ASSERT_EQ(thru->thruMeasured(), MeasureStatus::MEASURED);
    const int calculated = thru->notices().size();

    QSignalSpy told(thru, &Step::modelNotice);
    QmlFixturePort *left = setups.setup(0)->leftFixtureConn()->getFixturePort(0)->measureData();
    const double plane = left->defaultImpulseResponse()->delay;
    thru->setLeftOffset(-0.95 * plane * 1e12);
    thru->applyThruOffset(true);
    drain(services.worker);
    TestSupport::flush();
    ASSERT_TRUE(thru->appliedFixtureOffset());
    ASSERT_EQ(told.count(), 1);
    const auto notice = told.at(0).at(0).value<Algorithms::ModelNotice>();
    EXPECT_TRUE(notice.summary.startsWith("The offset model of the fixture at analyser port 1 is not passive from "))
        << notice.summary.toStdString();
    EXPECT_EQ(thru->notices().size(), calculated + 1);
    EXPECT_EQ(thru->notices().last(), notice);

    // The offset taken back: the moved model, and its doubt, are gone.
    thru->applyThruOffset(false);
    drain(services.worker);
    EXPECT_FALSE(thru->appliedFixtureOffset());
    EXPECT_EQ(thru->notices().size(), calculated);
    EXPECT_EQ(told.count(), 1);
}

// A thru whose second port pair cannot be read fails, and keeps the models
// of the first pair: their doubts mark the step as they show on the ports.
TEST_F(StepNotices, AFailedThruStillCarriesTheNoticesOfTheModelsItKept)
{
    const auto f = SynthNet::uniformGrid(1e9, 20e9, 191);
    const auto pad = SynthNet::cascade(SynthNet::shuntGC(f, -0.005, 0.1e-12), SynthNet::line(f, {50.0, 2e-10, 0.3}));
    const QString padFile =
        MeasurementTest::writeTwoPort(dir.filePath("pad.s2p"), SynthNet::toS(SynthNet::twoXThru(pad)));
    VNAFixtureConnection *leftSide = setups.setup(0)->leftFixtureConn();
    VNAFixtureConnection *rightSide = setups.setup(0)->rightFixtureConn();
    leftSide->fixture()->setPortsCount(2);
    rightSide->fixture()->setPortsCount(2);
    // The second pair asks the two-port file for a third analyser port.
    leftSide->setAttachedVnaPort(0, 0);
    leftSide->setAttachedVnaPort(1, 0);
    rightSide->setAttachedVnaPort(0, 1);
    rightSide->setAttachedVnaPort(1, 2);
    auto *thru = qobject_cast<TransmissionStep *>(&firstStep());
    ASSERT_NE(thru, nullptr);
    QSignalSpy told(thru, &Step::modelNotice);
    thru->measureFromTouchstoneFile(padFile);
    drain(services.worker);
    TestSupport::flush();
    ASSERT_EQ(thru->thruMeasured(), MeasureStatus::Error);
    MeasuredFixturePort *left = leftSide->getFixturePort(0);
    MeasuredFixturePort *right = rightSide->getFixturePort(0);
    ASSERT_TRUE(left->measureData()->isMeasured());
    ASSERT_EQ(left->notices().size(), 1);
    ASSERT_EQ(right->notices().size(), 1);
    EXPECT_TRUE(leftSide->getFixturePort(1)->notices().isEmpty());
    EXPECT_EQ(thru->notices(), (QList<Algorithms::ModelNotice>{left->notices()[0], right->notices()[0]}));
    EXPECT_TRUE(setups.anyStepHasWarnings());
    // The notification list hears of them as well.
    ASSERT_EQ(told.count(), 2);
    EXPECT_EQ(told.at(0).at(0).value<Algorithms::ModelNotice>(), left->notices()[0]);

    // Deleted with the data, the models and their marks go.
    thru->deleteData();
    drain(services.worker);
    TestSupport::flush();
    EXPECT_TRUE(left->notices().isEmpty());
    EXPECT_TRUE(thru->notices().isEmpty());
    EXPECT_FALSE(setups.anyStepHasWarnings());
}

// A port taken off a one-side fixture goes with its model: its doubts leave
// the step, and the marks are told again.
TEST_F(StepNotices, APortTakenOffTheFixtureTakesItsNoticesFromTheStep)
{
    const auto f = SynthNet::uniformGrid(1e9, 20e9, 191);
    const auto pad = SynthNet::cascade(SynthNet::shuntGC(f, -0.005, 0.1e-12), SynthNet::line(f, {50.0, 2e-10, 0.3}));
    const QString openFile = MeasurementTest::writeOnePort(dir.filePath("open.s1p"), SynthNet::terminate(pad, 1.0));
    VukAlgorithmsSetup *setup = setups.setup(0);
    setup->setRightFixtureEnabled(false);
    auto *reflect = qobject_cast<ReflectionStep *>(setup->steps().at(0).get());
    ASSERT_NE(reflect, nullptr);
    VNAFixtureConnection *side = setup->leftFixtureConn();
    side->fixture()->setPortsCount(2);
    // Both ports read the same one-port file.
    side->setAttachedVnaPort(0, 0);
    side->setAttachedVnaPort(1, 0);
    reflect->measureOpenFromTouchstone(openFile);
    drain(services.worker);
    TestSupport::flush();
    ASSERT_EQ(reflect->calculated(), MeasureStatus::MEASURED);
    ASSERT_EQ(reflect->notices().size(), 2);

    QSignalSpy marks(&setups, &FixtureSetups::stepsStatusChanged);
    side->fixture()->setPortsCount(1);
    TestSupport::flush();
    ASSERT_EQ(setup->steps().at(0).get(), reflect);
    ASSERT_EQ(side->measureData().items().size(), 1u);
    EXPECT_EQ(reflect->notices(), side->getFixturePort(0)->notices());
    EXPECT_EQ(setups.anyStepHasWarnings(), !side->getFixturePort(0)->warningsVariant().isEmpty());
    EXPECT_GT(marks.count(), 0);
}

// The DUT step's doubts are those of the corrected models the ports hold:
// a run cancelled after its first side leaves that side corrected, and its
// warning marks the step as it shows on the port.
TEST_F(StepNotices, TheDutStepCarriesTheNoticesOfTheCorrectedModelsItLeft)
{
    // The gaining pad: its models, plain or DUT-corrected, are not passive.
    const auto f = SynthNet::uniformGrid(1e9, 20e9, 191);
    const auto pad = SynthNet::cascade(SynthNet::shuntGC(f, -0.005, 0.1e-12), SynthNet::line(f, {50.0, 2e-10, 0.3}));
    const QString thruFile =
        MeasurementTest::writeTwoPort(dir.filePath("pad.s2p"), SynthNet::toS(SynthNet::twoXThru(pad)));
    const QString dutFile = MeasurementTest::writeTwoPort(
        dir.filePath("dut.s2p"), SynthNet::toS(SynthNet::dutInFixture(pad, SynthNet::line(f, {35.0, 80e-12, 0.2}))));
    VukAlgorithmsSetup *setup = setups.setup(0);
    setup->setAbDutConnectionEnabled(true);
    ASSERT_EQ(setup->steps().size(), 2);
    auto *thru = qobject_cast<TransmissionStep *>(setup->steps().at(0).get());
    auto *dut = qobject_cast<DutStep *>(setup->steps().at(1).get());
    ASSERT_TRUE(thru && dut);
    thru->measureFromTouchstoneFile(thruFile);
    drain(services.worker);
    ASSERT_EQ(thru->thruMeasured(), MeasureStatus::MEASURED);
    MeasuredFixturePort *left = setup->leftFixtureConn()->getFixturePort(0);
    MeasuredFixturePort *right = setup->rightFixtureConn()->getFixturePort(0);
    const auto corrected = [](MeasuredFixturePort *port) {
        return port->measureData()->calibrationState().testFlag(QmlFixturePort::CalibrationState::DutCorrected);
    };
    // The ports' notices past the thru's own: those of their DUT corrections.
    const auto dutNoticesOfPorts = [&] {
        QList<Algorithms::ModelNotice> list;
        for (MeasuredFixturePort *port : {left, right})
            list.append(port->notices().mid(1));
        return list;
    };

    // The first side done, the user cancels: the left model stays corrected.
    ASSERT_EQ(dut->measurers().size(), 2u);
    const QMetaObject::Connection cancel = QObject::connect(
        dut->measurers().front(), &DutMeasurer::statusChanged, dut,
        [dut](Status status) {
            if (status == Status::Done)
                dut->interrupt();
        },
        Qt::DirectConnection);
    dut->measureFromTouchstoneFile(dutFile);
    drain(services.worker);
    TestSupport::flush();
    QObject::disconnect(cancel);
    ASSERT_TRUE(corrected(left));
    ASSERT_FALSE(corrected(right));
    ASSERT_EQ(dutNoticesOfPorts().size(), 1);
    EXPECT_EQ(dut->notices(), dutNoticesOfPorts());
    EXPECT_TRUE(dut->hasWarnings());

    // Both sides corrected: both corrections' notices, once each.
    dut->measureFromTouchstoneFile(dutFile);
    drain(services.worker);
    TestSupport::flush();
    ASSERT_EQ(dut->dutMeasured(), MeasureStatus::MEASURED);
    ASSERT_EQ(dutNoticesOfPorts().size(), 2);
    EXPECT_EQ(dut->notices(), dutNoticesOfPorts());

    // The thru measured again: no corrected model, no DUT notice.
    thru->measureFromTouchstoneFile(thruFile);
    drain(services.worker);
    TestSupport::flush();
    EXPECT_FALSE(corrected(left) || corrected(right));
    EXPECT_TRUE(dut->notices().isEmpty());
}

// A DUT run whose corrections fail before they touch the models leaves the
// corrected models of the run before, and their doubts with them.
TEST_F(StepNotices, AFailedDutRunKeepsTheNoticesOfTheCorrectedModelsItLeft)
{
    const auto padOn = [](const std::vector<double> &f) {
        return SynthNet::cascade(SynthNet::shuntGC(f, -0.005, 0.1e-12), SynthNet::line(f, {50.0, 2e-10, 0.3}));
    };
    const auto dutOn = [&](const std::vector<double> &f) {
        return SynthNet::toS(SynthNet::dutInFixture(padOn(f), SynthNet::line(f, {35.0, 80e-12, 0.2})));
    };
    const auto full = SynthNet::uniformGrid(1e9, 20e9, 191);
    // The same step, half the band: the model's band is not spanned.
    const auto half = SynthNet::uniformGrid(1e9, 10e9, 91);
    VukAlgorithmsSetup *setup = setups.setup(0);
    setup->setAbDutConnectionEnabled(true);
    ASSERT_EQ(setup->steps().size(), 2);
    auto *thru = qobject_cast<TransmissionStep *>(setup->steps().at(0).get());
    auto *dut = qobject_cast<DutStep *>(setup->steps().at(1).get());
    ASSERT_TRUE(thru && dut);
    thru->measureFromTouchstoneFile(
        MeasurementTest::writeTwoPort(dir.filePath("pad.s2p"), SynthNet::toS(SynthNet::twoXThru(padOn(full)))));
    drain(services.worker);
    ASSERT_EQ(thru->thruMeasured(), MeasureStatus::MEASURED);
    dut->measureFromTouchstoneFile(MeasurementTest::writeTwoPort(dir.filePath("dut.s2p"), dutOn(full)));
    drain(services.worker);
    TestSupport::flush();
    ASSERT_EQ(dut->dutMeasured(), MeasureStatus::MEASURED);
    const QList<Algorithms::ModelNotice> before = dut->notices();
    ASSERT_EQ(before.size(), 2);
    MeasuredFixturePort *left = setup->leftFixtureConn()->getFixturePort(0);
    MeasuredFixturePort *right = setup->rightFixtureConn()->getFixturePort(0);
    const auto models = [&] {
        return std::vector<Algorithms::SParametersTwoPort>{*left->measureData()->uncorrectedSParameters(),
                                                           *right->measureData()->uncorrectedSParameters()};
    };
    const auto corrected = models();

    QSignalSpy errors(dut, &Step::error);
    dut->measureFromTouchstoneFile(MeasurementTest::writeTwoPort(dir.filePath("narrow.s2p"), dutOn(half)));
    drain(services.worker);
    TestSupport::flush();
    ASSERT_GT(errors.count(), 0);
    // Both corrections refused the DUT: the models are those corrected
    // before, and so are their doubts, everywhere they show.
    ASSERT_EQ(models()[0].s11(), corrected[0].s11());
    ASSERT_EQ(models()[1].s22(), corrected[1].s22());
    EXPECT_EQ(dut->notices(), before);
    EXPECT_EQ(left->dutNotice(), before[0]);
    EXPECT_EQ(right->dutNotice(), before[1]);
    EXPECT_TRUE(dut->hasWarnings());
    EXPECT_TRUE(setups.anyStepHasWarnings());
}

// A step whose last calculation told the given notices.
class ToldStep : public Step
{
public:
    explicit ToldStep(QList<Algorithms::ModelNotice> told) : Step(nullptr, nullptr, nullptr), m_told(std::move(told)) {}
    std::vector<VNAFixtureConnection *> ownedSides() const override { return {}; }
    QObject *connection() const override { return nullptr; }
    MeasureEnums::MeasureType measureType() const override { return MeasureEnums::MeasureType::TRANSMISSION; }
    void clearData() override {}

protected:
    QList<Algorithms::ModelNotice> calculationNotices() const override { return m_told; }

private:
    QList<Algorithms::ModelNotice> m_told;
};

// The grade decides what a notice marks: a warning marks the step (its
// warning state, code 289, the step's query), a note is listed and marks
// nothing; QML tells the two apart by the notice's warning flag.
TEST(StepGrades, OnlyWarningsMarkTheStepAndTheNotesAreStillListed)
{
    using Grade = Algorithms::ModelNotice::Grade;
    const Algorithms::ModelNotice warning{"the fixture at analyser port 1", "Not passive from 17 to 20 GHz", "",
                                          Grade::Warning};
    const Algorithms::ModelNotice note{"the fixture at analyser port 2", "Slightly not passive at 20 GHz", "",
                                       Grade::Note};
    const struct
    {
        QList<Algorithms::ModelNotice> told;
        QList<Algorithms::ModelNotice> warnings;
    } cases[] = {
        {{note}, {}},
        {{warning}, {warning}},
        {{note, warning, note}, {warning}},
    };
    for (const auto &c : cases) {
        ToldStep step(c.told);
        SCOPED_TRACE(c.told.size());
        EXPECT_EQ(step.notices(), c.told);
        EXPECT_EQ(step.warnings(), c.warnings);
        EXPECT_EQ(step.hasWarnings(), !c.warnings.isEmpty());
        const QVariantList all = step.noticesVariant();
        ASSERT_EQ(all.size(), c.told.size());
        for (int i = 0; i < all.size(); ++i)
            EXPECT_EQ(all[i].toMap().value("warning").toBool(), c.told[i].grade == Grade::Warning);
        const QVariantList marking = step.warningsVariant();
        ASSERT_EQ(marking.size(), c.warnings.size());
        for (const QVariant &entry : marking)
            EXPECT_EQ(entry.toMap().value("summary").toString(), warning.summary);
    }
}

// Which arrangement each method can calculate: one rule, read by the pages
// (these properties) and applied by the steps and the remote commands.
TEST(MethodRules, TheSetUpSaysWhatItsMethodCannotCalculate)
{
    Services services;
    Algorithms::ProcessInputParameters parameters;
    struct Case
    {
        const char *name;
        Method method;
        bool left, right, aa, bb;
        bool leftRefused, rightRefused, dutAvailable;
    };
    const Case cases[] = {
        {"A-B thru, gating", Method::TimeGate, true, true, false, false, false, false, true},
        {"A-B thru, bisection", Method::Bisection, true, true, false, false, false, false, false},
        {"A-B thru, filtering", Method::Filtering, true, true, false, false, false, false, false},
        {"A alone, gating", Method::TimeGate, true, false, false, false, false, false, true},
        {"A alone, filtering", Method::Filtering, true, false, false, false, false, false, false},
        {"A alone, bisection", Method::Bisection, true, false, false, false, true, false, false},
        {"B alone, bisection", Method::Bisection, false, true, false, false, false, true, false},
        {"A-A thru, B reflect, bisection", Method::Bisection, true, true, true, false, false, true, false},
        {"both loop-back thrus, bisection", Method::Bisection, true, true, true, true, false, false, false},
        {"nothing enabled", Method::TimeGate, false, false, false, false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VukAlgorithmsSetup setup(nullptr, &services.worker, &services.progress, &parameters);
        QSignalSpy rules(&setup, &VukAlgorithmsSetup::methodRulesChanged);
        setup.setCorrectionMethod(c.method);
        setup.setLeftFixtureEnabled(c.left);
        setup.setRightFixtureEnabled(c.right);
        setup.setAaConnectionEnabled(c.aa);
        setup.setBbConnectionEnabled(c.bb);
        EXPECT_EQ(setup.leftReflectUnsupported(), c.leftRefused);
        EXPECT_EQ(setup.rightReflectUnsupported(), c.rightRefused);
        EXPECT_EQ(setup.dutStepAvailable(), c.dutAvailable);
        if (c.method != Method::TimeGate || !c.left || !c.right || c.aa || c.bb) {
            EXPECT_GT(rules.count(), 0);
        }
        // The DUT step exists only where it is available.
        setup.setAbDutConnectionEnabled(true);
        const auto &steps = setup.steps().items();
        const bool hasDut = std::any_of(steps.begin(), steps.end(),
                                        [](const auto &step) { return qobject_cast<DutStep *>(step.get()); });
        EXPECT_EQ(hasDut, c.dutAvailable);
        services.worker.clear();
        drain(services.worker);
    }
}

// A 1x-reflect the method cannot calculate is refused before anything is
// measured, with the reason, by the reflection step and by the reflect
// offsets of a thru step alike.
TEST(MethodRules, A1xReflectUnderBisectionIsRefusedWithItsReason)
{
    const AnalyserSim::FixtureSpec spec;
    QTemporaryDir dir;
    Services services;
    Algorithms::ProcessInputParameters parameters;
    StepTest::Side a{nullptr, {0}};
    auto reflect = makeStep<ReflectionStep>(new ConnectionReflect(&a.connection, &parameters), nullptr,
                                            &services.worker, &services.progress);
    reflect->setCalcMethod(Algorithms::CalcMethod::Bisection);
    ErrorLog errors(reflect.get(), &Step::error);
    QSignalSpy started(reflect.get(), &Step::started);
    reflect->measureOpenFromTouchstone(writeReflectFile(dir.filePath("open"), spec, 1.0));
    drain(services.worker);
    const QString refusal = "The bisection method does not support the 1xReflect setup. It requires a direct "
                            "connection of two fixtures: nothing was measured.";
    EXPECT_EQ(errors.texts, std::vector<QString>{refusal});
    EXPECT_EQ(started.count(), 0) << "no job was started";
    EXPECT_EQ(reflect->calculated(), MeasureStatus::NONE);

    // With time gating the same file calculates.
    errors.texts.clear();
    reflect->setCalcMethod(Algorithms::CalcMethod::TimeGate);
    reflect->measureOpenFromTouchstone(writeReflectFile(dir.filePath("open2"), spec, 1.0));
    drain(services.worker);
    EXPECT_EQ(reflect->calculated(), MeasureStatus::MEASURED);

    ThruStep thru(nullptr, services);
    thru.step->measureFromTouchstoneFile(writeThruFile(dir.filePath("thru"), spec));
    drain(services.worker);
    ASSERT_EQ(thru.step->thruMeasured(), MeasureStatus::MEASURED);
    thru.step->setCalcMethod(Algorithms::CalcMethod::Bisection);
    ErrorLog thruErrors(thru.step.get(), &Step::error);
    thru.step->measureOpenFromTouchstoneFile(writeReflectFile(dir.filePath("end"), spec, 1.0));
    drain(services.worker);
    EXPECT_EQ(thruErrors.texts, std::vector<QString>{refusal});
    EXPECT_EQ(thru.step->openMeasured(), MeasureStatus::NONE);
    EXPECT_EQ(thru.step->thruMeasured(), MeasureStatus::MEASURED) << "the thru keeps its models";
}

} // namespace
