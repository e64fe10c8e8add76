// The commands that describe the fixtures of the first set-up: which sides
// are in use and how they are connected, their port counts and analyser
// ports, the global correction method, the reference-impedance conversion
// and the low-pass sweep helpers.

#include "automation/commands/commandsfunctions.h"

#include "measurement/fixture.h"
#include "measurement/methodrules.h"
#include "measurement/vnafixtureconnection.h"

namespace Korvel {
namespace Automation {
namespace Commands {

namespace {

bool isLeft(Side side)
{
    return side == Side::Left;
}

// Any side other than Left reads the right fixture's flag, so the two sides share one lookup and
// the templates below need no branch of their own.
bool fixtureEnabledOn(const VukAlgorithmsSetup &setup, Side side)
{
    return isLeft(side) ? setup.leftFixtureEnabled() : setup.rightFixtureEnabled();
}

// 269 unless both fixtures are enabled.
void checkBothFixtures(const VukAlgorithmsSetup &setup)
{
    if (!setup.leftFixtureEnabled() || !setup.rightFixtureEnabled())
        fail(Code::FixtureNotEnabled);
}

// The DUT connection: 269 unless a fixture is enabled, then 271 unless the
// set-up's method corrects with a DUT measurement.
void checkDutConnectionUsable(const VukAlgorithmsSetup &setup)
{
    // Here one enabled fixture is enough, unlike the direct connection. The fixture test comes
    // first, so a set-up with no fixture gets 269 even when its method also lacks DUT correction.
    if (!setup.leftFixtureEnabled() && !setup.rightFixtureEnabled())
        fail(Code::FixtureNotEnabled);
    if (!MethodRules::correctsDut(setup.correctionMethod()))
        fail(Code::InvalidCalculationMethod);
}

// 269 unless the side's fixture is enabled.
VukAlgorithmsSetup &setupWithFixture(MainQmlBackend *root, Side side)
{
    // Returned by reference, so the caller changes the same set-up object the check has just read.
    VukAlgorithmsSetup &setup = firstSetupOf(root);
    if (!fixtureEnabledOn(setup, side))
        fail(Code::FixtureNotEnabled);
    return setup;
}

} // namespace

// The low-pass helpers set the analyser's sweep; like every analyser setter
// they end only once the proxy has polled the analyser again, and fail with
// 240 when their commands did not reach it (the link dropped or the
// analyser not ready).

namespace {

// The grid follows from the analyser's sweep as it is now (refreshed
// first), and is checked once read back: the analyser keeps every value
// within its limits, and a grid it did not take as sent is no harmonic
// grid (292).
void setLowPassGrid(MainQmlBackend *root, void (VukAlgorithmsSetup::*set)())
{
    // The whole sequence (poll, send, wait, check) runs as one action while idle, so no
    // measurement starts between the set and the read-back.
    actWhenIdle(root, [root, set] {
        VukAlgorithmsSetup *setup = root->getAlgorithmsSetup();
        if (!setup)
            fail(kRootApplicationError);
        // Polled first so the grid is worked out from the analyser's current sweep and not from a
        // copy that is a poll old.
        refreshAnalyser(root);
        // The set-up member works out and sends the grid; setAndConfirm reports whether those
        // settings reached the analyser.
        const bool reached = deviceOf(root).setAndConfirm([setup, set] { (setup->*set)(); });
        // Waited for even when the settings did not reach the analyser, so the proxy's copy has
        // been polled behind them before any code below reads it.
        waitForDeviceQueue(root);
        if (!reached)
            fail(kAnalyzerNotReady);
        // The commands reached the analyser, but it may have moved a value into its limits; a
        // sweep that is then no harmonic grid ends with 292.
        if (!setup->isLowPassMode())
            fail(Code::AnalyzerDidNotExecute);
    });
}

} // namespace

void lowPassMode(MainQmlBackend *root)
{
    setLowPassGrid(root, &VukAlgorithmsSetup::setLowPassMode);
}

// The same path as lowPassMode, with the set-up's 10 MHz variant of the grid.
void lowPass10MhzMode(MainQmlBackend *root)
{
    setLowPassGrid(root, &VukAlgorithmsSetup::set10MhzLowPassMode);
}

void setUserZ0(MainQmlBackend *root, int ohm)
{
    actWhenIdle(root, [root, ohm] {
        // The low-pass check runs before the range check, so an unusable set-up fails with its own
        // code even for an out-of-range value.
        checkLowPassUsable(root);
        // Whole ohms from 1 to 1000 inclusive: 0 and 1001 fail with the Z0 error, while 50 and
        // 1000 pass.
        if (ohm < 1 || ohm > 1000)
            fail(Code::InvalidZ0);
        setupsOf(root).setUserZ0(ohm);
    });
}

void setZ0ConversionType(MainQmlBackend *root, MeasureEnums::Z0Conversion type)
{
    actWhenIdle(root, [root, type] {
        checkLowPassUsable(root);
        setupsOf(root).setZ0ConversionType(type);
    });
}

void z0ConversionType(MainQmlBackend *root, DeviceFunctions *functions)
{
    answer(root, functions, [root] {
        checkLowPassUsable(root);
        // An enum value without a keyword gives an empty string, and that is answered as the
        // method error rather than as an empty answer.
        QString keyword = z0ConversionKeyword(firstSetupOf(root).z0ConversionType());
        if (keyword.isEmpty())
            fail(Code::InvalidCalculationMethod);
        return keyword;
    });
}

void setCorrectionMethod(MainQmlBackend *root, MeasureEnums::CorrectionMethod method)
{
    // There is no fixture or low-pass check here. The DUT connection commands test the method
    // later, through MethodRules::correctsDut.
    actWhenIdle(root, [root, method] { setupsOf(root).setCorrectionMethod(method); });
}

void correctionMethod(MainQmlBackend *root, DeviceFunctions *functions)
{
    answer(root, functions, [root] {
        QString keyword = correctionMethodKeyword(setupsOf(root).getCorrectionMethod());
        if (keyword.isEmpty())
            fail(Code::InvalidCalculationMethod);
        return keyword;
    });
}

template<Side S>
void setFixtureEnabled(MainQmlBackend *root, bool enabled)
{
    // S is fixed at compile time; isLeft(S) picks the left setter, and every other side uses the
    // right one.
    actWhenIdle(root, [root, enabled] {
        VukAlgorithmsSetup &setup = firstSetupOf(root);
        if (isLeft(S))
            setup.setLeftFixtureEnabled(enabled);
        else
            setup.setRightFixtureEnabled(enabled);
    });
}

template<Side S>
void fixtureEnabled(MainQmlBackend *root, DeviceFunctions *functions)
{
    answer(root, functions, [root] { return formatFlag(fixtureEnabledOn(firstSetupOf(root), S)); });
}

void setDirectConnection(MainQmlBackend *root, bool enabled)
{
    actWhenIdle(root, [root, enabled] {
        VukAlgorithmsSetup &setup = firstSetupOf(root);
        // The check runs before the change, so a refused command leaves the flag as it was.
        checkBothFixtures(setup);
        setup.setAbThruConnectionEnabled(enabled);
    });
}

void directConnection(MainQmlBackend *root, DeviceFunctions *functions)
{
    answer(root, functions, [root] {
        const VukAlgorithmsSetup &setup = firstSetupOf(root);
        checkBothFixtures(setup);
        return formatFlag(setup.abThruConnectionEnabled());
    });
}

void setDutConnection(MainQmlBackend *root, bool enabled)
{
    actWhenIdle(root, [root, enabled] {
        VukAlgorithmsSetup &setup = firstSetupOf(root);
        // The fixture and method checks come before the change, so a 269 or 271 leaves the DUT
        // flag untouched.
        checkDutConnectionUsable(setup);
        setup.setAbDutConnectionEnabled(enabled);
    });
}

void dutConnection(MainQmlBackend *root, DeviceFunctions *functions)
{
    answer(root, functions, [root] {
        const VukAlgorithmsSetup &setup = firstSetupOf(root);
        checkDutConnectionUsable(setup);
        return formatFlag(setup.abDutConnectionEnabled());
    });
}

template<Side S>
void setLoopBackThru(MainQmlBackend *root, bool enabled)
{
    actWhenIdle(root, [root, enabled] {
        // A side whose fixture is disabled fails before either loop-back flag is touched.
        VukAlgorithmsSetup &setup = setupWithFixture(root, S);
        if (isLeft(S))
            setup.setAaConnectionEnabled(enabled);
        else
            setup.setBbConnectionEnabled(enabled);
    });
}

template<Side S>
void loopBackThru(MainQmlBackend *root, DeviceFunctions *functions)
{
    answer(root, functions, [root] {
        const VukAlgorithmsSetup &setup = setupWithFixture(root, S);
        return formatFlag(isLeft(S) ? setup.aaConnectionEnabled() : setup.bbConnectionEnabled());
    });
}

template<Side S>
void setFixturePortsCount(MainQmlBackend *root, int count)
{
    actWhenIdle(root, [root, count] {
        // Checked against the ports the analyser has now.
        refreshAnalyser(root);
        // The connection is fetched before the count is checked, so a failure of its own comes
        // first.
        VNAFixtureConnection &connection = guardedConnection(root, S, Kind::Main);
        const std::optional<uint> analyserPorts = deviceOf(root).portsCount();
        // Example: a count of 4 on a 2-port analyser fails, as does 0 or an analyser whose port
        // count is unknown. count < 1 is tested first, so the cast never sees a negative value.
        if (count < 1 || !analyserPorts || *analyserPorts < static_cast<uint>(count))
            fail(Code::InvalidPortsNumber);
        // Waits for the jobs queued on the step worker: they hold the ports.
        if (!firstSetupOf(root).setPortsCount(&connection, count))
            fail(Code::ExecutionError);
    });
}

template<Side S>
void fixturePortsCount(MainQmlBackend *root, DeviceFunctions *functions)
{
    answer(root, functions, [root] {
        // A connection without a fixture answers 0 ports rather than failing.
        const Fixture *fixture = guardedConnection(root, S, Kind::Main).fixture();
        return formatInt(fixture ? fixture->portsCount() : 0);
    });
}

template<Side S, Kind K>
void setAttachedPort(MainQmlBackend *root, NumericIndex fixturePort, PortIndex analyserPort)
{
    actWhenIdle(root, [root, fixturePort, analyserPort] {
        // Polled first so the analyser port is checked against the ports the analyser has now.
        refreshAnalyser(root);
        VNAFixtureConnection &connection = guardedConnection(root, S, K);
        // The analyser port is checked before the fixture port, so a command that is wrong in both
        // ends with the analyser port's code.
        checkAnalyserPort(root, analyserPort.value);
        checkFixturePort(connection, fixturePort.value);
        // Both indices are used as parsed, 0-based, and nothing is stored unless both checks
        // passed.
        connection.setAttachedVnaPort(static_cast<size_t>(fixturePort.value), static_cast<uint>(analyserPort.value));
    });
}

template<Side S, Kind K>
void attachedPort(MainQmlBackend *root, DeviceFunctions *functions, NumericIndex fixturePort)
{
    answer(root, functions, [root, fixturePort] {
        const VNAFixtureConnection &connection = guardedConnection(root, S, K);
        checkFixturePort(connection, fixturePort.value);
        // The stored analyser port is 0-based and the answer adds 1, so a stored 0 is answered as
        // 1. Widening to qint64 keeps the addition from wrapping at the top of uint.
        return formatInt(qint64(connection.getAttachedVnaPort(static_cast<size_t>(fixturePort.value))) + 1);
    });
}

// The template bodies exist only in this file, so every side and kind combination that other files
// call must be instantiated here; a combination left out would fail to link.
template void setFixtureEnabled<Side::Left>(MainQmlBackend *, bool);
template void setFixtureEnabled<Side::Right>(MainQmlBackend *, bool);
template void fixtureEnabled<Side::Left>(MainQmlBackend *, DeviceFunctions *);
template void fixtureEnabled<Side::Right>(MainQmlBackend *, DeviceFunctions *);
template void setLoopBackThru<Side::Left>(MainQmlBackend *, bool);
template void setLoopBackThru<Side::Right>(MainQmlBackend *, bool);
template void loopBackThru<Side::Left>(MainQmlBackend *, DeviceFunctions *);
template void loopBackThru<Side::Right>(MainQmlBackend *, DeviceFunctions *);
template void setFixturePortsCount<Side::Left>(MainQmlBackend *, int);
template void setFixturePortsCount<Side::Right>(MainQmlBackend *, int);
template void fixturePortsCount<Side::Left>(MainQmlBackend *, DeviceFunctions *);
template void fixturePortsCount<Side::Right>(MainQmlBackend *, DeviceFunctions *);
template void setAttachedPort<Side::Left, Kind::Main>(MainQmlBackend *, NumericIndex, PortIndex);
template void setAttachedPort<Side::Left, Kind::Aux>(MainQmlBackend *, NumericIndex, PortIndex);
template void setAttachedPort<Side::Right, Kind::Main>(MainQmlBackend *, NumericIndex, PortIndex);
template void setAttachedPort<Side::Right, Kind::Aux>(MainQmlBackend *, NumericIndex, PortIndex);
template void attachedPort<Side::Left, Kind::Main>(MainQmlBackend *, DeviceFunctions *, NumericIndex);
template void attachedPort<Side::Left, Kind::Aux>(MainQmlBackend *, DeviceFunctions *, NumericIndex);
template void attachedPort<Side::Right, Kind::Main>(MainQmlBackend *, DeviceFunctions *, NumericIndex);
template void attachedPort<Side::Right, Kind::Aux>(MainQmlBackend *, DeviceFunctions *, NumericIndex);

QString correctionMethodKeyword(MeasureEnums::CorrectionMethod method)
{
    // keywordOf's result from the method table is taken as Latin-1 bytes.
    return QString::fromLatin1(keywordOf(correctionMethodKeywords(), method));
}

QString z0ConversionKeyword(MeasureEnums::Z0Conversion type)
{
    switch (type) {
    case MeasureEnums::Z0Conversion::System:
        return QStringLiteral("SYST");
    case MeasureEnums::Z0Conversion::Fixture:
        return QStringLiteral("FIXT");
    case MeasureEnums::Z0Conversion::User:
        return QStringLiteral("US");
    case MeasureEnums::Z0Conversion::None:
        return QStringLiteral("NONE");
    }
    // Reached only for a value outside the four enumerators, such as one cast from an integer. The
    // empty string makes the query fail.
    return {};
}

} // namespace Commands
} // namespace Automation
} // namespace Korvel
