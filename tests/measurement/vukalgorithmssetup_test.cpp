/*
 * Tests VukAlgorithmsSetup with GoogleTest. Each test builds a fresh setup through a Rig,
 * sometimes wired to a simulated analyser through a SimRig's proxy, then drives its switches,
 * fixture port counts and calculation settings. It checks the step list, the attached analyser
 * ports, the emitted signals and the relayed error texts. Step lists are compared as vectors of
 * short strings such as "T(A,B)", so both their kinds and their order are checked. Several tests
 * run jobs on the step worker (drain, WorkerHold, JobGate, actDuringFileRun) to check what a
 * change does while a calculation or a sweep is still in flight, and TestSupport::flush is called
 * before any check that depends on queued events having run.
 */
#include "filerunsupport.h"

#include "algorithms/filteringtransmission.h"
#include "algorithms/timegatingtransmission.h"
#include "measurement/dutstep.h"
#include "measurement/jobgate.h"
#include "measurement/reflectionstep.h"
#include "measurement/transmissionmeasurer.h"
#include "measurement/transmissionstep.h"
#include "measurement/vukalgorithmssetup.h"

#include <QElapsedTimer>
#include <QMetaType>
#include <QPointer>
#include <QQmlEngine>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace StepTest;
using Method = Algorithms::CalcMethod;

// A step as "T(A,B)", "R(B)" or "D(A,B)", naming the sides by fixture.
std::string describe(Step *step)
{
    // A null side prints as "?", so a step with a missing side still yields a readable string such
    // as "T(A,?)" instead of crashing.
    const auto name = [](VNAFixtureConnection *side) { return side ? side->fixture()->name().toStdString() : "?"; };
    // The connection is typed only as QObject, so the casts below choose the format: a
    // transmission names two sides and a reflect names one. Any other connection leaves the sides
    // empty, as in "D()".
    QObject *connection = step->connection();
    std::string sides;
    // The left side comes first, so a thru from A to B prints "A,B" and never "B,A".
    if (auto *t = qobject_cast<ConnectionTransmisson *>(connection))
        sides = name(t->left()) + "," + name(t->right());
    else if (auto *r = qobject_cast<ConnectionReflect *>(connection))
        sides = name(r->fixt());
    // The casts are tried in this order, and a step that matches several takes the first letter:
    // DutStep is tested before TransmissionStep.
    const char *kind = qobject_cast<DutStep *>(step)            ? "D"
                       : qobject_cast<TransmissionStep *>(step) ? "T"
                       : qobject_cast<ReflectionStep *>(step)   ? "R"
                                                                : "?";
    // For example, a thru between the A and B fixtures gives "T(A,B)", and a reflect on B alone
    // gives "R(B)".
    return std::string(kind) + "(" + sides + ")";
}

// Keeps the order of the setup's steps list, so the expected vectors in the tests check the step
// order as well as the step kinds.
std::vector<std::string> stepsOf(const VukAlgorithmsSetup &setup)
{
    std::vector<std::string> out;
    for (const auto &step : setup.steps().items())
        out.push_back(describe(step.get()));
    return out;
}

// Element i is the analyser port attached to fixture port i. setAttachedVnaPort(0, 3) followed by
// setAttachedVnaPort(1, 2) reads back as {3, 2}.
std::vector<uint> attached(const VNAFixtureConnection *side)
{
    return side->attachedPorts().items();
}

// Checks the default state: four sides named by their fixtures, one A-B thru, only the A-B switch
// on, and one selected port for each main side.
TEST(VukAlgorithmsSetup, StartsWithTheFourSidesAndTheABThru)
{
    Rig rig;
    auto setup = rig.make();
    EXPECT_EQ(setup->leftFixtureConn()->fixture()->name(), QStringLiteral("A"));
    EXPECT_EQ(setup->leftFixtureAuxConn()->fixture()->name(), QStringLiteral("A Aux"));
    EXPECT_EQ(setup->rightFixtureConn()->fixture()->name(), QStringLiteral("B"));
    EXPECT_EQ(setup->rightFixtureAuxConn()->fixture()->name(), QStringLiteral("B Aux"));
    EXPECT_EQ(stepsOf(*setup), (std::vector<std::string>{"T(A,B)"}));
    EXPECT_TRUE(setup->abThruConnectionEnabled());
    EXPECT_FALSE(setup->aaConnectionEnabled() || setup->bbConnectionEnabled() || setup->abDutConnectionEnabled());
    // 2 is A's single port plus B's single port; the auxiliary sides are not counted while the A-B
    // thru is chosen.
    EXPECT_EQ(setup->selectedPortsCount(), 2u);
    // The steps stay the program's when QML reads them.
    auto *step = setup->steps().at(0).get();
    // CppOwnership keeps the QML engine's garbage collector from deleting a step that QML has
    // read, so the setup's steps list stays valid.
    EXPECT_EQ(QQmlEngine::objectOwnership(step), QQmlEngine::CppOwnership);
    // The registrations repeat harmlessly.
    auto second = rig.make();
    EXPECT_NE(QMetaType::type("StepP"), QMetaType::UnknownType);
    EXPECT_NE(QMetaType::type("vukalgorithmssetup"), QMetaType::UnknownType);
    EXPECT_NE(QMetaType::type("qvectorpointf"), QMetaType::UnknownType);
    EXPECT_NE(QMetaType::type("Status"), QMetaType::UnknownType);
}

// Table-driven check of the step rules. Each case starts from the default set-up, applies its
// actions in order, and then compares the steps and all four switches.
TEST(VukAlgorithmsSetup, TheSwitchesBuildTheStepsByTheRules)
{
    using Action = std::function<void(VukAlgorithmsSetup &)>;
    // The four bools are the expected switch states after the actions, in the order A-B thru, A-A
    // Aux, B-B Aux, A-B DUT.
    struct Case
    {
        const char *name;
        std::vector<Action> actions;
        std::vector<std::string> steps;
        bool abThru, aa, bb, abDut;
    };
    // Each builder wraps one setter into an Action, so a case can list its steps as data, for
    // example {aa(true), dut(true)}.
    const auto aa = [](bool on) { return Action([on](VukAlgorithmsSetup &s) { s.setAaConnectionEnabled(on); }); };
    const auto bb = [](bool on) { return Action([on](VukAlgorithmsSetup &s) { s.setBbConnectionEnabled(on); }); };
    const auto ab = [](bool on) { return Action([on](VukAlgorithmsSetup &s) { s.setAbThruConnectionEnabled(on); }); };
    const auto dut = [](bool on) { return Action([on](VukAlgorithmsSetup &s) { s.setAbDutConnectionEnabled(on); }); };
    const auto left = [](bool on) { return Action([on](VukAlgorithmsSetup &s) { s.setLeftFixtureEnabled(on); }); };
    const auto right = [](bool on) { return Action([on](VukAlgorithmsSetup &s) { s.setRightFixtureEnabled(on); }); };
    const auto method = [](Method m) { return Action([m](VukAlgorithmsSetup &s) { s.setCorrectionMethod(m); }); };
    // a picks the side: true changes the left (A) fixture's port count, false the right (B) one.
    const auto ports = [](bool a, uint n) {
        return Action([a, n](VukAlgorithmsSetup &s) {
            (a ? s.leftFixtureConn() : s.rightFixtureConn())->fixture()->setPortsCount(n);
        });
    };
    // Rules shown by the rows: an aux thru replaces the A-B thru and leaves a reflect on the other
    // side. Turning the A-B thru back on clears both aux thrus. A DUT step is appended after the
    // others. Switching a side off removes its steps, and both sides off clears the DUT switch
    // too. Bisection and Filtering drop the DUT and refuse it afterwards. Unequal port counts
    // (A=2, B=1) leave only reflects, and equal counts restore the A-B thru rather than the A-A
    // Aux that was asked for in between.
    const Case cases[] = {
        {"A-A Aux thru", {aa(true)}, {"T(A,A Aux)", "R(B)"}, false, true, false, false},
        {"B-B Aux thru", {bb(true)}, {"R(A)", "T(B,B Aux)"}, false, false, true, false},
        {"both aux thrus", {aa(true), bb(true)}, {"T(A,A Aux)", "T(B,B Aux)"}, false, true, true, false},
        {"A-B thru again", {aa(true), bb(true), ab(true)}, {"T(A,B)"}, true, false, false, false},
        {"reflects only", {ab(false)}, {"R(A)", "R(B)"}, false, false, false, false},
        {"DUT over the thru", {dut(true)}, {"T(A,B)", "D(A,B)"}, true, false, false, true},
        {"DUT over two steps", {aa(true), dut(true)}, {"T(A,A Aux)", "R(B)", "D(A,B)"}, false, true, false, true},
        {"left side off", {left(false)}, {"R(B)"}, false, false, false, false},
        {"DUT over one side", {left(false), dut(true)}, {"R(B)", "D(B)"}, false, false, false, true},
        {"both sides off", {dut(true), left(false), right(false)}, {}, false, false, false, false},
        {"one side back", {left(false), right(false), right(true)}, {"R(B)"}, false, false, false, false},
        {"both back", {left(false), right(false), right(true), left(true)}, {"T(A,B)"}, true, false, false, false},
        {"bisection drops the DUT", {dut(true), method(Method::Bisection)}, {"T(A,B)"}, true, false, false, false},
        {"filtering drops the DUT", {dut(true), method(Method::Filtering)}, {"T(A,B)"}, true, false, false, false},
        {"no DUT with filtering", {method(Method::Filtering), dut(true)}, {"T(A,B)"}, true, false, false, false},
        {"unequal ports", {ports(true, 2)}, {"R(A)", "R(B)"}, false, false, false, false},
        {"equal again", {ports(true, 2), aa(true), ports(false, 2)}, {"T(A,B)"}, true, false, false, false},
    };
    // A fresh Rig and set-up for each case, so that no switch state leaks from one row into the
    // next.
    for (const Case &c : cases) {
        Rig rig;
        auto setup = rig.make();
        for (const Action &action : c.actions)
            action(*setup);
        // The case name is streamed into every failure message so that a failing row can be
        // identified.
        EXPECT_EQ(stepsOf(*setup), c.steps) << c.name;
        EXPECT_EQ(setup->abThruConnectionEnabled(), c.abThru) << c.name;
        EXPECT_EQ(setup->aaConnectionEnabled(), c.aa) << c.name;
        EXPECT_EQ(setup->bbConnectionEnabled(), c.bb) << c.name;
        EXPECT_EQ(setup->abDutConnectionEnabled(), c.abDut) << c.name;
    }
}

// Turning the A-B thru on must announce both aux switches as changed once each, even though both
// were already off, and a second identical write must emit nothing.
TEST(VukAlgorithmsSetup, TurningTheABThruOnSignalsBothAuxSwitchesEvenWhenOff)
{
    Rig rig;
    auto setup = rig.make();
    // Starts with the thru off so that the write below is a real change.
    setup->setAbThruConnectionEnabled(false);
    // The Recorder counts each watched signal under its label.
    Recorder rec;
    rec.watch(setup.get(), &VukAlgorithmsSetup::aaConnectionChanged, "aa");
    rec.watch(setup.get(), &VukAlgorithmsSetup::bbConnectionChanged, "bb");
    rec.watch(setup.get(), &VukAlgorithmsSetup::stepsChanged, "steps");
    setup->setAbThruConnectionEnabled(true);
    EXPECT_EQ(rec.count("aa"), 1);
    EXPECT_EQ(rec.count("bb"), 1);
    // Only "at least once", because a switch change may rebuild the steps more than once.
    EXPECT_GE(rec.count("steps"), 1);
    // Writing an unchanged value is no change.
    setup->setAbThruConnectionEnabled(true);
    EXPECT_EQ(rec.count("aa"), 1);
}

// An aux fixture copies its own main fixture's port count and leaves the other side alone.
TEST(VukAlgorithmsSetup, AnAuxSideFollowsItsMainSidesPortCount)
{
    Rig rig;
    auto setup = rig.make();
    setup->leftFixtureConn()->fixture()->setPortsCount(3);
    EXPECT_EQ(setup->leftFixtureAuxConn()->fixture()->portsCount(), 3u);
    EXPECT_EQ(setup->rightFixtureAuxConn()->fixture()->portsCount(), 1u);
    // 4 is A's 3 ports plus B's 1; the aux side's 3 ports are not selected while the A-B thru is
    // chosen. With A off, only B's single port remains.
    EXPECT_EQ(setup->selectedPortsCount(), 4u);
    setup->setLeftFixtureEnabled(false);
    EXPECT_EQ(setup->selectedPortsCount(), 1u);
}

// Default port assignment, one row per analyser size. A takes the first free ports and B the next,
// and each aux side mirrors the opposite main side: with 4 ports and 2+2, A={0,1}, B={2,3}, A
// Aux={2,3}, B Aux={0,1}. Ports that do not exist fall back to 0.
TEST(VukAlgorithmsSetup, PortsAreAssignedFromTheFreeAnalyserPorts)
{
    struct Case
    {
        unsigned analyserPorts;
        uint aPorts, bPorts;
        std::vector<uint> a, b, aAux, bAux;
    };
    const Case cases[] = {
        {4, 1, 1, {0}, {1}, {1}, {0}},
        {4, 2, 2, {0, 1}, {2, 3}, {2, 3}, {0, 1}},
        // Too few analyser ports: the surplus and the auxiliary sides get 0.
        {2, 2, 2, {0, 1}, {0, 0}, {0, 0}, {0, 0}},
        {3, 2, 1, {0, 1}, {2}, {2, 0}, {0}},
    };
    for (const Case &c : cases) {
        // Each row needs its own simulated analyser, because the port count is fixed through the
        // options before the SimRig is built.
        AnalyserSim::Options options;
        options.portCount = c.analyserPorts;
        SimRig sim(options);
        Rig rig;
        auto setup = rig.make(sim.proxy.get());
        setup->leftFixtureConn()->fixture()->setPortsCount(c.aPorts);
        setup->rightFixtureConn()->fixture()->setPortsCount(c.bPorts);
        // Waits until the poll has delivered the analyser's port count; before that no ports are
        // assigned from it.
        ASSERT_TRUE(sim.settle());
        // The three inputs are streamed so that a failure names its row, e.g. "422" for 4 ports
        // with 2+2.
        EXPECT_EQ(attached(setup->leftFixtureConn()), c.a) << c.analyserPorts << c.aPorts << c.bPorts;
        EXPECT_EQ(attached(setup->rightFixtureConn()), c.b) << c.analyserPorts << c.aPorts << c.bPorts;
        EXPECT_EQ(attached(setup->leftFixtureAuxConn()), c.aAux) << c.analyserPorts << c.aPorts << c.bPorts;
        EXPECT_EQ(attached(setup->rightFixtureAuxConn()), c.bAux) << c.analyserPorts << c.aPorts << c.bPorts;
    }
}

// The analyser going away and coming back with the same port count leaves
// the fixtures' port counts, the steps and the ports the user chose; a real
// change of the count assigns them anew and says so.
TEST(VukAlgorithmsSetup, PortsSurviveALinkDropAndFollowOnlyARealCountChange)
{
    AnalyserSim::Options options;
    options.portCount = 4;
    SimRig sim(options);
    Rig rig;
    auto setup = rig.make(sim.proxy.get());
    ASSERT_TRUE(sim.settle());
    setup->leftFixtureConn()->fixture()->setPortsCount(2);
    setup->rightFixtureConn()->fixture()->setPortsCount(2);
    // Runs the queued count changes first, so that the manual port choices below are not
    // overwritten by them.
    TestSupport::flush();
    // B's ports are swapped to {3,2}, which no default assignment produces, so any reassignment
    // later would show.
    setup->rightFixtureConn()->setAttachedVnaPort(0, 3);
    setup->rightFixtureConn()->setAttachedVnaPort(1, 2);
    const std::vector<uint> a{0, 1}, b{3, 2};
    ASSERT_EQ(attached(setup->leftFixtureConn()), a);
    ASSERT_EQ(attached(setup->rightFixtureConn()), b);
    // Raw pointers, so the comparison after the reconnect checks that the step objects are the
    // same ones and not merely equal.
    auto stepPointers = [&] {
        std::vector<Step *> steps;
        for (int i = 0; i < setup->steps().size(); ++i)
            steps.push_back(setup->steps().at(i).get());
        return steps;
    };
    const auto stepsBefore = stepPointers();
    // ErrorLog keeps every text emitted by the setup's error signal, in order.
    ErrorLog errors(setup.get(), &VukAlgorithmsSetup::error);

    // The port is kept so that the simulator can restart where the proxy expects to find it.
    const quint16 port = sim.sim.port();
    sim.sim.stop();
    // The first poll may still find the closing socket; the next one finds
    // the analyser gone and clears what it knew.
    for (int i = 0; i < 10 && sim.proxy->portsCount(); ++i)
        EXPECT_FALSE(sim.sync());
    TestSupport::flush();
    ASSERT_FALSE(sim.proxy->portsCount()) << "the analyser is still seen after 10 polls";
    // A count of 0 means unknown, and it must not trigger a reassignment that would lose B's
    // {3,2}.
    EXPECT_EQ(attached(setup->leftFixtureConn()), a) << "while the count is unknown";
    EXPECT_EQ(attached(setup->rightFixtureConn()), b) << "while the count is unknown";

    ASSERT_TRUE(sim.sim.start(QStringLiteral("127.0.0.1"), port));
    ASSERT_TRUE(sim.settle());
    // The same count as before the drop, so nothing below may change and no error may be emitted.
    ASSERT_EQ(sim.proxy->portsCount(), 4u);
    EXPECT_EQ(setup->leftFixtureConn()->fixture()->portsCount(), 2u);
    EXPECT_EQ(setup->rightFixtureConn()->fixture()->portsCount(), 2u);
    EXPECT_EQ(attached(setup->leftFixtureConn()), a);
    EXPECT_EQ(attached(setup->rightFixtureConn()), b);
    EXPECT_EQ(stepPointers(), stepsBefore) << "the steps (and their models) are kept";
    EXPECT_TRUE(errors.texts.empty());

    // A real change to 3 ports: A keeps {0,1}, and B gets {2,0} because its second port has no
    // free analyser port left and falls back to 0, which the message calls VNA port 1.
    sim.sim.setPortCount(3);
    ASSERT_TRUE(sim.settle());
    EXPECT_EQ(attached(setup->leftFixtureConn()), (std::vector<uint>{0, 1}));
    EXPECT_EQ(attached(setup->rightFixtureConn()), (std::vector<uint>{2, 0}));
    ASSERT_EQ(errors.texts.size(), 1u);
    EXPECT_EQ(errors.texts[0],
              QStringLiteral("The analyser now has 3 ports, fewer than the fixtures need: the analyser ports of the "
                             "fixtures were assigned anew, and the fixture ports beyond them share VNA port 1"));

    // Growing back to 4 ports reassigns B to {2,3}, and the message drops the "fewer than needed"
    // clause.
    sim.sim.setPortCount(4);
    ASSERT_TRUE(sim.settle());
    EXPECT_EQ(attached(setup->rightFixtureConn()), (std::vector<uint>{2, 3}));
    ASSERT_EQ(errors.texts.size(), 2u);
    EXPECT_EQ(errors.texts[1],
              QStringLiteral("The analyser now has 4 ports: the analyser ports of the fixtures were assigned anew"));
}

// The analyser's first port count reaches this thread as a queued signal,
// after the proxy's cache already holds it. Ports chosen in between (as a
// recall or the user chooses them, with the count known) are kept when the
// late signal comes: it tells of no change from what they were chosen for.
TEST(VukAlgorithmsSetup, PortsChosenBeforeTheFirstCountSignalArrivesAreKept)
{
    AnalyserSim::Options options;
    options.portCount = 4;
    SimRig sim(options);
    // Checked directly, because settle() would run events and deliver the count signal that this
    // test must hold back.
    ASSERT_TRUE(sim.started);
    Rig rig;
    // Built while the count is unknown; then one with the count polled
    // but its signal not yet delivered (no events run in between).
    auto resized = rig.make(sim.proxy.get());
    auto kept = rig.make(sim.proxy.get());
    // Asks the proxy for one poll; the empty callback ignores its result.
    sim.proxy->pushSync([](bool) {});
    QElapsedTimer waited;
    waited.start();
    // Sleeps instead of running events, waiting at most 10 s, so the cache fills while the queued
    // count signal stays undelivered.
    while (!sim.proxy->portsCount() && waited.elapsed() < 10000)
        QThread::msleep(1);
    ASSERT_EQ(sim.proxy->portsCount(), 4u) << "the poll never cached the port count";

    // One set-up takes new fixture port counts and then its own ports; the
    // other only its own ports, one beyond this analyser's (as a recall of a
    // larger analyser's setup takes it).
    resized->leftFixtureConn()->fixture()->setPortsCount(2);
    // Ports chosen after the fixture count change: left {3,2}, right {1}, none of which a default
    // assignment gives.
    resized->leftFixtureConn()->setAttachedVnaPort(0, 3);
    resized->leftFixtureConn()->setAttachedVnaPort(1, 2);
    resized->rightFixtureConn()->setAttachedVnaPort(0, 1);
    kept->leftFixtureConn()->setAttachedVnaPort(0, 2);
    // Port 9 does not exist on a 4-port analyser, yet it must survive the late signal just as a
    // recalled set-up's port would.
    kept->rightFixtureConn()->setAttachedVnaPort(0, 9);
    ErrorLog errors(resized.get(), &VukAlgorithmsSetup::error);
    // Delivers the held-back count signal; all the choices above must be kept and no error
    // emitted.
    TestSupport::flush();
    ASSERT_TRUE(sim.settle());

    EXPECT_EQ(attached(resized->leftFixtureConn()), (std::vector<uint>{3, 2}));
    EXPECT_EQ(attached(resized->rightFixtureConn()), (std::vector<uint>{1}));
    EXPECT_EQ(attached(kept->leftFixtureConn()), (std::vector<uint>{2}));
    EXPECT_EQ(attached(kept->rightFixtureConn()), (std::vector<uint>{9}));
    EXPECT_TRUE(errors.texts.empty());
}

TEST(VukAlgorithmsSetup, TheSelectedPortsFollowTheSwitchesAndTheAttachedPorts)
{
    AnalyserSim::Options options;
    options.portCount = 4;
    SimRig sim(options);
    Rig rig;
    auto setup = rig.make(sim.proxy.get());
    ASSERT_TRUE(sim.settle());
    EXPECT_EQ(setup->selectedPorts().items(), (std::vector<uint>{0, 1}));
    Recorder rec;
    // details::Base::changed is the selected-ports model's change signal; the three edits below
    // must each emit it at least once.
    rec.watch(setup->selectedPortsModel(), &details::Base::changed, "changed");
    setup->setAaConnectionEnabled(true);
    // The list order is A, B, then A Aux: the aux side's port 1 is added after A's 0 and B's 1.
    EXPECT_EQ(setup->selectedPorts().items(), (std::vector<uint>{0, 1, 1}));
    setup->rightFixtureConn()->setAttachedVnaPort(0, 3);
    // Only B's entry, the middle one, follows the new attachment to port 3.
    EXPECT_EQ(setup->selectedPorts().items(), (std::vector<uint>{0, 3, 1}));
    setup->setRightFixtureEnabled(false);
    // With B off, the list keeps A's 0 and A Aux's 1.
    EXPECT_EQ(setup->selectedPorts().items(), (std::vector<uint>{0, 1}));
    EXPECT_GE(rec.count("changed"), 3);
}

TEST(VukAlgorithmsSetup, CalculationSettingsReachEveryStepOldAndNew)
{
    Rig rig;
    auto setup = rig.make();
    // Reads the method from each current step, so that newly built steps are covered as well as
    // the old ones.
    const auto calcMethods = [&] {
        std::vector<Algorithms::CalcMethod> out;
        for (const auto &step : setup->steps().items())
            out.push_back(step->calcMethod());
        return out;
    };
    setup->setCorrectionMethod(Method::Bisection);
    EXPECT_EQ(calcMethods(), (std::vector<Algorithms::CalcMethod>{Algorithms::CalcMethod::Bisection}));
    setup->setCorrectionMethod(Method::Filtering);
    EXPECT_EQ(calcMethods(), (std::vector<Algorithms::CalcMethod>{Algorithms::CalcMethod::Filtering}));
    setup->setZ0ConversionType(MeasureEnums::Z0Conversion::User);
    setup->setUserZ0(75.0);
    // Rebuilt steps get the settings too.
    setup->setBbConnectionEnabled(true);
    ASSERT_EQ(setup->steps().size(), 2);
    for (const auto &step : setup->steps().items()) {
        EXPECT_EQ(step->calcMethod(), Algorithms::CalcMethod::Filtering);
        EXPECT_EQ(step->conversionT(), Algorithms::Z0ConversionType::User);
        EXPECT_EQ(step->userDefZ0(), 75.0);
    }
    // 7 is outside the enum's named values, and the steps then get None as their conversion type.
    setup->setZ0ConversionType(MeasureEnums::Z0Conversion(7));
    EXPECT_EQ(setup->steps().at(0)->conversionT(), Algorithms::Z0ConversionType::None);

    Recorder rec;
    rec.watch(setup.get(), &VukAlgorithmsSetup::userZ0Changed, "z0");
    // A difference of 1e-12 is treated as no change, so userZ0Changed is not emitted.
    setup->setUserZ0(75.0 + 1e-12);
    EXPECT_EQ(rec.count("z0"), 0);
}

TEST(VukAlgorithmsSetup, ARebuildDiscardsTheModelsOfTheOldSteps)
{
    // The thru file written below lives in this temporary directory and is removed with it.
    QTemporaryDir dir;
    Rig rig;
    auto setup = rig.make();
    // B's side is attached to analyser port 1 before the thru is measured from the file.
    setup->rightFixtureConn()->setAttachedVnaPort(0, 1);
    // A QPointer becomes null when the step is deleted, which the last check uses.
    QPointer<Step> old(setup->steps().at(0).get());
    auto *thru = qobject_cast<TransmissionStep *>(old.data());
    thru->measureFromTouchstoneFile(writeThruFile(dir.filePath("thru"), AnalyserSim::FixtureSpec()));
    // The file measurement runs on the step worker; drain waits until its job has finished.
    drain(rig.services.worker);
    QmlFixturePort *a = setup->leftFixtureConn()->getFixturePort(0)->measureData();
    ASSERT_TRUE(a->isMeasured());

    // The switch rebuilds the steps; the old thru's port models are emptied on the worker, so it
    // is drained again before checking.
    setup->setAaConnectionEnabled(true);
    drain(rig.services.worker);
    EXPECT_FALSE(a->isMeasured());
    EXPECT_FALSE(setup->rightFixtureConn()->getFixturePort(0)->measureData()->isMeasured());
    TestSupport::flush();
    // The old step is deleted only once the event loop has run, hence the flush before this check.
    EXPECT_FALSE(old);
}

// The user changes a fixture's port count again and again while the step
// worker empties the models of the steps each change lets go of: the ports
// lists grow and shrink on this thread meanwhile, and every model ends empty.
TEST(VukAlgorithmsSetup, PortCountChangesWhileOldModelsAreEmptiedLeaveEveryPortEmpty)
{
    QTemporaryDir dir;
    Rig rig;
    auto setup = rig.make();
    setup->rightFixtureConn()->setAttachedVnaPort(0, 1);
    auto *thru = qobject_cast<TransmissionStep *>(setup->steps().at(0).get());
    ASSERT_NE(thru, nullptr);
    thru->measureFromTouchstoneFile(writeThruFile(dir.filePath("thru"), AnalyserSim::FixtureSpec()));
    drain(rig.services.worker);
    QPointer<QmlFixturePort> measured = setup->leftFixtureConn()->getFixturePort(0)->measureData();
    ASSERT_TRUE(measured->isMeasured());

    Fixture *left = setup->leftFixtureConn()->fixture();
    // Even rounds set 16 ports and odd rounds set 1 + round % 3, e.g. round 1 gives 2, round 3
    // gives 1 and round 5 gives 3, so the list keeps growing and shrinking.
    for (int round = 0; round < 40; ++round)
        left->setPortsCount(round % 2 == 0 ? 16u : 1u + static_cast<uint>(round % 3));
    left->setPortsCount(4);
    drain(rig.services.worker);
    TestSupport::flush();

    // The final count of 4 must be what the port list holds once every queued job has run.
    ASSERT_EQ(setup->leftFixtureConn()->measureData().size(), 4);
    for (VNAFixtureConnection *side : {setup->leftFixtureConn(), setup->rightFixtureConn()}) {
        for (int i = 0; i < side->measureData().size(); ++i) {
            EXPECT_FALSE(side->getFixturePort(i)->measureData()->isMeasured()) << "port " << i;
        }
    }
    // The originally measured port model may already have been deleted by the shrinking; it is
    // checked only if it is still alive.
    if (measured) {
        EXPECT_FALSE(measured->isMeasured());
    }
}

// The user lowers a fixture's port count while a file's thru is calculated
// on the step worker: the ports the job writes into stay until it has ended,
// and only then does the count change.
TEST(VukAlgorithmsSetup, APortCountLoweredWhileAFileIsCalculatedWaitsForTheCalculation)
{
    QTemporaryDir dir;
    Rig rig;
    auto setup = makeTwoPairSetup(rig);
    VNAFixtureConnection *left = setup->leftFixtureConn();
    ErrorLog errors(setup.get(), &VukAlgorithmsSetup::error);
    // JobGate reports whether the step worker still has queued jobs, which shows below whether the
    // count change waited.
    JobGate *gate = JobGate::of(&rig.services.worker);

    // Once the second pair has started: the first pair's models are made,
    // the second pair's calculation runs.
    bool queuedBefore = false;
    bool queuedAfter = true;
    bool lowered = false;
    // The lambda runs in the middle of a run of the two-thru file. It records the queue before and
    // after lowering A to 1 port, so a true queuedBefore with a false queuedAfter proves that
    // setPortsCount waited for the calculation to end.
    ASSERT_TRUE(actDuringFileRun(rig, *setup, writeTwoThrusFile(dir.filePath("thrus"), 20000), 7, [&] {
        queuedBefore = gate->hasQueuedJobs();
        lowered = setup->setPortsCount(left, 1);
        queuedAfter = gate->hasQueuedJobs();
    })) << "the second pair never started";

    EXPECT_TRUE(queuedBefore) << "the calculation had ended before the change";
    EXPECT_TRUE(lowered);
    EXPECT_FALSE(queuedAfter) << "the count changed while the calculation ran";
    EXPECT_EQ(left->fixture()->portsCount(), 1u);
    // The aux fixture follows the lowered count as well.
    EXPECT_EQ(setup->leftFixtureAuxConn()->fixture()->portsCount(), 1u);
    EXPECT_TRUE(errors.texts.empty()) << errors.texts.front().toStdString();
}

// The method, or the impedance conversion, changed while a file's first pair
// is calculated: both pairs of the run are calculated with the settings of
// its start, and the next run takes the new ones.
TEST(VukAlgorithmsSetup, CalculationSettingsChangedDuringARunReachTheNextRun)
{
    QTemporaryDir dir;
    Rig rig;
    auto setup = makeTwoPairSetup(rig);
    auto *thru = qobject_cast<TransmissionStep *>(setup->steps().at(0).get());
    ASSERT_NE(thru, nullptr);
    const QString file = writeTwoThrusFile(dir.filePath("thrus"), 20000);
    auto *connection = qobject_cast<ConnectionBase *>(thru->connection());
    ASSERT_NE(connection, nullptr);
    // Classifies each process of the thru's connection by its dynamic type, giving a string that
    // is easy to compare.
    const auto methods = [connection] {
        std::vector<std::string> out;
        for (const auto &process : connection->processes())
            out.push_back(dynamic_cast<Algorithms::ProcessTimeGate *>(process.get())    ? "gating"
                          : dynamic_cast<Algorithms::ProcessFiltering *>(process.get()) ? "filtering"
                                                                                        : "other");
        return out;
    };
    // Reads the conversion type from two ports on each side; a missing value shows up as the
    // out-of-range value -1 cast to the enum, which no expected vector contains.
    const auto impedances = [setup = setup.get()] {
        std::vector<Algorithms::Z0ConversionType> out;
        for (VNAFixtureConnection *side : {setup->leftFixtureConn(), setup->rightFixtureConn()})
            for (int i = 0; i < 2; ++i)
                out.push_back(side->getFixturePort(i)->measureData()->conversionType().value_or(
                    static_cast<Algorithms::Z0ConversionType>(-1)));
        return out;
    };

    // While the first pair's calculation runs.
    ASSERT_TRUE(actDuringFileRun(rig, *setup, file, 6, [&] {
        setup->setCorrectionMethod(Algorithms::CalcMethod::Filtering);
        setup->setZ0ConversionType(MeasureEnums::Z0Conversion::None);
    })) << "the first pair's calculation never started";
    EXPECT_EQ(methods(), (std::vector<std::string>{"gating", "gating"}));
    EXPECT_EQ(impedances(), std::vector<Algorithms::Z0ConversionType>(4, Algorithms::Z0ConversionType::System));

    // A second run with a no-op action picks up Filtering and None on all four ports.
    ASSERT_TRUE(actDuringFileRun(rig, *setup, file, 0, [] {}));
    EXPECT_EQ(methods(), (std::vector<std::string>{"filtering", "filtering"}));
    EXPECT_EQ(impedances(), std::vector<Algorithms::Z0ConversionType>(4, Algorithms::Z0ConversionType::None));
}

// While a measurement on the analyser runs, a port count change is refused
// and told; the measurement ends with the ports it started with.
TEST(VukAlgorithmsSetup, APortCountChangeWhileTheAnalyserMeasuresIsRefused)
{
    AnalyserSim::Options options;
    options.portCount = 4;
    // A 1000 ms sweep leaves time to try the change while the analyser is still measuring.
    options.sweepTimeMs = 1000;
    SimRig sim(options);
    sim.setHarmonicGrid(100e6, 200);
    sim.sim.setScene(AnalyserSim::Scene::twoXThru(1, 2, AnalyserSim::FixtureSpec()));
    ASSERT_TRUE(sim.settle());
    Rig rig;
    auto setup = rig.make(sim.proxy.get());
    VNAFixtureConnection *left = setup->leftFixtureConn();
    // Defaults with 4 analyser ports: A on port 0, B on port 1, matching the simulated thru scene.
    ASSERT_EQ(left->getAttachedVnaPort(0), 0u);
    ASSERT_EQ(setup->rightFixtureConn()->getAttachedVnaPort(0), 1u);
    auto *thru = qobject_cast<TransmissionStep *>(setup->steps().at(0).get());
    ASSERT_NE(thru, nullptr);
    ErrorLog errors(setup.get(), &VukAlgorithmsSetup::error);

    bool changed = true;
    QTimer actor;
    // The timer fires every 5 ms until the simulator's command log shows a single trigger, then
    // stops and tries the port count change once.
    QObject::connect(&actor, &QTimer::timeout, [&] {
        if (logIndex(sim.sim, QStringLiteral(":TRIG:SING")) < 0)
            return;
        actor.stop();
        changed = setup->setPortsCount(left, 2);
    });
    // Clears older commands so that only this measurement's trigger can set the actor off.
    sim.sim.clearLog();
    actor.start(5);
    thru->measureFromVna();
    TestSupport::flush();

    // Fails if the timer never saw the trigger before the measurement and the flush were over.
    ASSERT_FALSE(actor.isActive()) << "the sweep never started";
    EXPECT_FALSE(changed);
    EXPECT_EQ(left->fixture()->portsCount(), 1u);
    // Exactly one error, the gate's busy text, and the measurement still ends as MEASURED with the
    // ports it began with.
    EXPECT_EQ(errors.texts, (std::vector<QString>{JobGate::busyText()}));
    EXPECT_EQ(thru->thruMeasured(), MeasureEnums::MeasureStatus::MEASURED);
    // Once it has ended the change goes through.
    EXPECT_TRUE(setup->setPortsCount(left, 2));
    EXPECT_EQ(left->fixture()->portsCount(), 2u);
}

TEST(VukAlgorithmsSetup, InterruptsAndErrorsTravelThroughTheSetup)
{
    Rig rig;
    auto setup = rig.make();
    setup->leftFixtureConn()->fixture()->setPortsCount(2);
    // A 2-port A against a 1-port B gives unequal counts, so the steps are the two reflects R(A)
    // and R(B).
    ASSERT_EQ(setup->steps().size(), 2);
    Recorder rec;
    for (const auto &step : setup->steps().items())
        rec.watch(step.get(), &Step::interrupted, "step interrupted");
    // The setup's interrupt reaches each step exactly once.
    setup->interrupt();
    EXPECT_EQ(rec.count("step interrupted"), 2);

    ErrorLog errors(setup.get(), &VukAlgorithmsSetup::error);
    emit setup->steps().at(1)->error(QStringLiteral("from a step"));
    // A port added after the set-up was built reports as well.
    emit setup->leftFixtureConn()->getFixturePort(1)->measureData()->error(QStringLiteral("from port 2"));
    EXPECT_EQ(errors.texts, (std::vector<QString>{QStringLiteral("from a step"), QStringLiteral("from port 2")}));
}

TEST(VukAlgorithmsSetup, DestroyedWithAJobQueuedTheJobStillRuns)
{
    QTemporaryDir dir;
    Rig rig;
    auto setup = rig.make();
    // B's side is attached to analyser port 1 before the file is measured.
    setup->rightFixtureConn()->setAttachedVnaPort(0, 1);
    auto *thru = qobject_cast<TransmissionStep *>(setup->steps().at(0).get());
    Recorder rec;
    rec.watch(thru, &Step::finished, "finished");
    QPointer<VNAFixtureConnection> side(setup->leftFixtureConn());
    {
        // While the hold is in scope the measurement job stays queued, so the setup is destroyed
        // before the job runs.
        WorkerHold hold(rig.services.worker);
        thru->measureFromTouchstoneFile(writeThruFile(dir.filePath("thru"), AnalyserSim::FixtureSpec()));
        // Destroys the setup while its step's job is still waiting; the side must stay alive until
        // the job is done.
        setup.reset();
        TestSupport::flush();
        // The sides wait for the queued job.
        EXPECT_TRUE(side);
    }
    // After the hold ends, the job runs and finishes exactly once, and only then is the side
    // deleted.
    drain(rig.services.worker);
    TestSupport::flush();
    EXPECT_EQ(rec.count("finished"), 1);
    EXPECT_FALSE(side);
}

TEST(VukAlgorithmsSetup, LowPassModesSetTheAnalyserGrid)
{
    AnalyserSim::Options options;
    // With an 8.5 GHz top, the 10 MHz mode gives 8.5e9 / 10e6 = 850 points, so points × start =
    // stop.
    options.maxFrequency = 8.5e9;
    SimRig sim(options);
    Rig rig;
    auto setup = rig.make(sim.proxy.get());
    ASSERT_TRUE(sim.settle());
    EXPECT_FALSE(setup->isLowPassMode());
    Recorder rec;
    rec.watch(setup.get(), &VukAlgorithmsSetup::lowPassModeChanged, "lowPass");

    setup->set10MhzLowPassMode();
    ASSERT_TRUE(sim.settle());
    const auto channel = sim.sim.channel(1);
    EXPECT_EQ(channel.points, 850u);
    EXPECT_EQ(channel.start, 10e6);
    EXPECT_EQ(channel.stop, 8.5e9);
    EXPECT_TRUE(setup->isLowPassMode());
    EXPECT_GE(rec.count("lowPass"), 1);

    // Back to a band-pass grid, then the start moved to stop / points.
    sim.sim.execute(QStringLiteral("SENS1:FREQ:STAR 1e9"));
    ASSERT_TRUE(sim.settle());
    EXPECT_FALSE(setup->isLowPassMode());
    // Keeps 850 points and stop, and sets start = stop / points = 8.5e9 / 850 = 10 MHz.
    setup->setLowPassMode();
    ASSERT_TRUE(sim.settle());
    EXPECT_DOUBLE_EQ(sim.sim.channel(1).start, 8.5e9 / 850);
    EXPECT_TRUE(setup->isLowPassMode());
}

TEST(VukAlgorithmsSetup, WithoutAnAnalyserTheLowPassModesDoNothing)
{
    Rig rig;
    // Without a poll the proxy knows no frequencies or ports, so neither low-pass mode has a grid
    // to compute.
    SimRig sim; // never polled: nothing is known
    auto setup = rig.make(sim.proxy.get());
    sim.sim.clearLog();
    setup->setLowPassMode();
    setup->set10MhzLowPassMode();
    EXPECT_FALSE(setup->isLowPassMode());
    // No "SENS" command may reach the simulator's log after it was cleared.
    EXPECT_LT(logIndex(sim.sim, QStringLiteral("SENS")), 0);
}

} // namespace
