/*
 * Builds the accuracy table: every listed fixture crossed with the grids its mask selects and with
 * the de-embedding methods that apply to it. Each row is run on a synthetic, optionally noisy,
 * measurement. runAccuracyRow passes 2x-thru and DUT-correction rows to runThru and reflection
 * rows to runReflection. Each of those configures 50 ohm FixturePorts, creates the process through
 * ProcessFactory, routes the process's and the ports' errors and notices into the result, runs it,
 * and scores the models the ports then hold with accuracyFigures. timeGatedThruModels reuses the
 * same set-up to return time-gated 2x-thru models directly.
 */
#include "synthnet/accuracytable.h"

#include "algorithms/lowpassspectrum.h"
#include "algorithms/modelchecks.h"
#include "algorithms/processfactory.h"
#include "algorithms/reflectionprocess.h"

#include <QObject>

#include <cmath>
#include <memory>
#include <random>
#include <tuple>

namespace SynthNet {

using namespace Algorithms;

namespace {

constexpr double kZ0 = 50.0;

// Every port gets a 50 ohm reference with no impedance conversion, matching the kZ0 the synthetic
// networks are built in.
void configure(FixturePort &port)
{
    port.setZ0Impedance(kZ0);
    port.setConversionType(Z0ConversionType::None);
}

// The DUT board's fixtures, or the thru's.
Network leftDutFixture(const AccuracyFixture &fixture, const RealVector &f)
{
    // When a separate DUT board is set, it replaces both fixtures for the DUT measurement.
    // Otherwise the thru's own halves are used.
    return fixture.dutBoard ? fixture.dutBoard(f) : fixture.left(f);
}

Network rightDutFixture(const AccuracyFixture &fixture, const RealVector &f)
{
    if (fixture.dutBoard)
        return fixture.dutBoard(f);
    // Without a right half the fixture is symmetric, so the left network is used again and
    // mirrored by the callers.
    return fixture.right ? fixture.right(f) : fixture.left(f);
}

Network dutOf(const AccuracyFixture &fixture, const RealVector &f)
{
    return fixture.dut ? fixture.dut(f) : accuracyDut(f);
}

// The measurement's noise: the same sequence on every row.
class Noise
{
public:
    // Turns the dB level into an amplitude and splits it between real and imaginary parts, so the
    // complex noise has that RMS. Example: -50 dB gives 10^-2.5, about 0.00316, and a sigma of
    // about 0.00224 per part. A level of exactly 0 means no noise at all.
    explicit Noise(double levelDb) : m_sigma(levelDb == 0.0 ? 0.0 : std::pow(10.0, levelDb / 20.0) / std::sqrt(2.0)) {}
    void add(ComplexVector &values)
    {
        if (m_sigma == 0.0)
            return;
        for (Complex &v : values)
            v += Complex(m_sigma * m_normal(m_random), m_sigma * m_normal(m_random));
    }

private:
    double m_sigma;
    // A fixed seed, so each Noise object restarts the same sequence. The order of add() calls then
    // decides which samples land on which parameter.
    std::mt19937 m_random{20261213u};
    std::normal_distribution<double> m_normal;
};

// The lambdas capture result by reference. In the callers, result is declared before the ports and
// the process, so it outlives every sender that can still signal.
void listen(IProcessMethod *process, AccuracyResult &result, std::initializer_list<FixturePort *> ports)
{
    QObject::connect(process, &IProcessMethod::error, [&result](const QString &text) { result.errors << text; });
    // What a port refuses it tells itself, as the measurers hear it.
    for (FixturePort *port : ports)
        QObject::connect(port, &FixturePort::error, [&result](const QString &text) { result.errors << text; });
    QObject::connect(process, &IProcessMethod::modelNotice,
                     [&result](const ModelNotice &notice) { result.notices.push_back(notice); });
}

AccuracyResult runThru(const AccuracyRow &row)
{
    AccuracyResult result;
    const RealVector &f = row.grid->frequency;
    const Network left = row.fixture->left(f);
    const Network right = row.fixture->right ? row.fixture->right(f) : left;
    ProcessInputParameters params;
    FixturePort leftPort, rightPort;
    configure(leftPort);
    configure(rightPort);
    // Any method that is neither Filtering nor Bisection, DutCorrection included, gets the
    // time-gate process.
    const ProcessFactory::ProcessIndex index =
        row.method == AccuracyMethod::Filtering   ? ProcessFactory::ProcessIndex::Filtering
        : row.method == AccuracyMethod::Bisection ? ProcessFactory::ProcessIndex::Bisect
                                                  : ProcessFactory::ProcessIndex::TimeGate;
    const std::unique_ptr<IProcessMethod> process = ProcessFactory::createProcess(index);
    auto *thru = qobject_cast<TransmissionProcess *>(process.get());
    listen(thru, result, {&leftPort, &rightPort});
    thru->setParameters(&params);
    thru->setPortNames(kAccuracyPortNames[0], kAccuracyPortNames[1]);
    thru->setFixturesForCalculate(&leftPort, &rightPort);
    Noise noise(row.fixture->noiseDb);
    // The 2x-thru is the left half cascaded with the mirrored right half. Noise is drawn for S11,
    // S12, S21 and S22 in that order.
    SParametersTwoPort measured = toS(cascade(left, mirror(right)));
    for (ComplexVector *s : {&measured.s11(), &measured.s12(), &measured.s21(), &measured.s22()})
        noise.add(*s);
    thru->setInputData(measured);
    result.ok = thru->run();
    const Network dut = dutOf(*row.fixture, f);
    // The DUT correction gets only the two reflections of the DUT measured between the board
    // fixtures, passed as one-port data. Their noise continues the same sequence after the thru's.
    if (result.ok && row.method == AccuracyMethod::DutCorrection) {
        SParametersTwoPort inFixture =
            toS(cascade({leftDutFixture(*row.fixture, f), dut, mirror(rightDutFixture(*row.fixture, f))}));
        noise.add(inFixture.s11());
        noise.add(inFixture.s22());
        SParametersOnePort l, r;
        l.setFrequency(f);
        l.setS11(inFixture.s11());
        r.setFrequency(f);
        r.setS11(inFixture.s22());
        result.ok = thru->calculateDUT(l, r);
        // For each port with an impulse response, compares the thru's reflection with the DUT
        // board's reflection at that port's delay, and keeps the largest launch share. An
        // undetermined grid mode falls back to BandPass.
        for (const auto &[port, reference, board] : {std::make_tuple(&leftPort, &measured.s11(), &inFixture.s11()),
                                                     std::make_tuple(&rightPort, &measured.s22(), &inFixture.s22())}) {
            if (!port->impulseResponse())
                continue;
            const double delay = port->impulseResponse()->delay;
            const GridMode mode = frequencyGridMode(f).value_or(GridMode::BandPass);
            const std::optional<double> share =
                launchShare(*reference, f, mode, *board, f, mode, params.timeMin(), delay);
            if (share)
                result.launchShare = std::max(result.launchShare, *share);
        }
    }
    // A run that reports success but leaves either port without a model still fails. The figures
    // then stay at their defaults.
    if (!result.ok || !leftPort.uncorrectedSParameters() || !rightPort.uncorrectedSParameters()) {
        result.ok = false;
        return result;
    }
    // Scored against the DUT boards' fixtures, since the DUT was measured between those rather
    // than between the thru halves.
    result.figures = accuracyFigures(*leftPort.uncorrectedSParameters(), *rightPort.uncorrectedSParameters(),
                                     leftDutFixture(*row.fixture, f), rightDutFixture(*row.fixture, f), f, &dut);
    return result;
}

AccuracyResult runReflection(const AccuracyRow &row)
{
    AccuracyResult result;
    const RealVector &f = row.grid->frequency;
    const Network fixture = row.fixture->left(f);
    ProcessInputParameters params;
    FixturePort port;
    configure(port);
    const bool pair = row.method == AccuracyMethod::OpenAndShort;
    const ProcessFactory::ProcessIndex index =
        pair ? (row.filtering ? ProcessFactory::ProcessIndex::FilteringReflectOpenAndShort
                              : ProcessFactory::ProcessIndex::TimeGateReflectOpenAndShort)
             : (row.filtering ? ProcessFactory::ProcessIndex::FilteringReflect
                              : ProcessFactory::ProcessIndex::TimeGateReflect);
    const std::unique_ptr<IProcessMethod> process = ProcessFactory::createProcess(index);
    auto *reflect = qobject_cast<ReflectProcess *>(process.get());
    listen(reflect, result, {&port});
    reflect->setParameters(&params);
    reflect->setPortNames(kAccuracyPortNames[0], QString());
    reflect->setFixturesForCalculate(&port);
    Noise noise(row.fixture->noiseDb);
    // A reflection coefficient of 1 terminates the fixture in an open and -1 in a short. Noise is
    // added to each one-port as it is measured.
    const auto measure = [&](double gamma) {
        SParametersOnePort s = terminate(fixture, gamma);
        noise.add(s.s11());
        return s;
    };
    if (auto *both = qobject_cast<ReflectProcessOpenAndShort *>(reflect)) {
        // Measuring the open in its own statement fixes the noise order: the open always gets the
        // earlier samples, whatever order C++ evaluates the call's arguments in.
        const SParametersOnePort open = measure(1.0);
        both->setOpenAndShort(open, measure(-1.0));
    } else if (auto *single = qobject_cast<ReflectProcessOpenOrShort *>(reflect)) {
        single->setInputData(measure(row.isShort ? -1.0 : 1.0));
        single->setIsShort(row.isShort);
        // With compensation, the largest signal is removed with the model rather than with the
        // time gate.
        single->setSignalType(row.compensation ? MaxSignalEliminationType::Model : MaxSignalEliminationType::TimeGate);
    }
    result.ok = reflect->run() && port.uncorrectedSParameters();
    if (!result.ok)
        return result;
    // One fixture gives one model. Swapping its ports makes the right model, with port 1 at the
    // DUT. The same fixture is passed for both sides, and accuracyFigures mirrors it.
    SParametersTwoPort right = *port.uncorrectedSParameters();
    right.swapPorts();
    const Network dut = dutOf(*row.fixture, f);
    result.figures = accuracyFigures(*port.uncorrectedSParameters(), right, fixture, fixture, f, &dut);
    return result;
}

std::string methodName(const AccuracyRow &row)
{
    switch (row.method) {
    case AccuracyMethod::TimeGate:
        return "2xthru/timegate";
    case AccuracyMethod::Filtering:
        return "2xthru/filtering";
    case AccuracyMethod::Bisection:
        return "2xthru/bisection";
    case AccuracyMethod::DutCorrection:
        return "dutcorrection/timegate";
    case AccuracyMethod::OneStandard:
        // Example: a short with compensation on the filtering process is named
        // "1xreflect-short+comp/filtering".
        return std::string(row.isShort ? "1xreflect-short" : "1xreflect-open") + (row.compensation ? "+comp" : "")
               + (row.filtering ? "/filtering" : "/timegate");
    case AccuracyMethod::OpenAndShort:
        return std::string("1xreflect-both") + (row.filtering ? "/filtering" : "/timegate");
    }
    return {};
}

} // namespace

const char *const kAccuracyPortNames[2] = {"the fixture at analyser port 1", "the fixture at analyser port 2"};

// Under the grid mask that accuracyRows tests, 0x3 selects the harmonic and bandpass grids, 0x7
// adds 201, and 0x1f selects all five.
const std::vector<AccuracyFixture> &accuracyFixtures()
{
    static const std::vector<AccuracyFixture> fixtures = {
        {"pad", padFixture, {}, {}, false, {}, 0.0, 0x7},
        {"step", neckFixture, {}, {}, false, {}, 0.0, 0x3},
        {"lossy", lossyFixture, {}, {}, false, {}, 0.0, 0x3},
        {"twopads", twoPadFixture, {}, {}, false, {}, 0.0, 0x3},
        {"line", plainLineFixture, {}, {}, true, {}, 0.0, 0x7},
        {"longline", longLineFixture, {}, {}, true, {}, 0.0, 0x3},
        {"longlossy", longLossyFixture, {}, {}, false, {}, 0.0, 0x3},
        {"asymmetric", padFixture, largerPadFixture, {}, false, {}, 0.0, 0x3},
        {"launch", padFixture, {}, otherLaunchPadFixture, false, {}, 0.0, 0x3},
        {"sections", sectionsFixture, {}, {}, false, {}, 0.0, 0x7},
        {"3mm", shortFixture, {}, {}, false, {}, 0.0, 0x3},
        {"lossy120", lossyLine120Fixture, {}, {}, false, {}, 0.0, 0x3},
        {"halves", padFixture, otherHalfFixture, {}, false, {}, 0.0, 0x3},
        {"dut25", padFixture, {}, {}, false, lowImpedanceDut, 0.0, 0x3},
        {"bandpassdut", padFixture, {}, {}, false, bandPassFilterDut, 0.0, 0x3},
        {"halves-dut25", padFixture, otherHalfFixture, {}, false, lowImpedanceDut, 0.0, 0x3},
        {"launch-dut25", padFixture, {}, otherLaunchPadFixture, false, lowImpedanceDut, 0.0, 0x3},
        {"launchline", padFixture, {}, otherLaunchLineFixture, false, {}, 0.0, 0x3},
        {"pad-noise50", padFixture, {}, {}, false, {}, -50.0, 0x3},
        {"pad-noise70", padFixture, {}, {}, false, {}, -70.0, 0x3},
        {"simulator", simulatorFixture, {}, {}, false, {}, 0.0, 0x1f},
    };
    return fixtures;
}

const std::vector<AccuracyGrid> &accuracyGrids()
{
    // The order matters: bit g of a fixture's grid mask selects the grid at index g here.
    static const std::vector<AccuracyGrid> grids = {
        {"harmonic", harmonicGrid(100e6, 200)},    {"bandpass", uniformGrid(1e9, 20e9, 191)},
        {"201", uniformGrid(10e6, 20e9, 201)},     {"preset", uniformGrid(100e3, 20e9, 201)},
        {"20001", uniformGrid(10e6, 20e9, 20001)},
    };
    return grids;
}

// Example: "pad" with mask 0x7 gives 3 grids × (3 thru methods + DUT correction + 2 × (8
// single-standard variants + 1 open-and-short)) = 3 × 14 = 42 rows. A fixture with a DUT board
// gives only the DUT-correction row per grid.
std::vector<AccuracyRow> accuracyRows()
{
    std::vector<AccuracyRow> rows;
    const std::vector<AccuracyGrid> &grids = accuracyGrids();
    for (const AccuracyFixture &fixture : accuracyFixtures()) {
        for (size_t g = 0; g < grids.size(); ++g) {
            if (!(fixture.grids & (1u << g)))
                continue;
            const AccuracyGrid &grid = grids[g];
            // The rows keep pointers to fixture and grid. These point into the function-local
            // static vectors, so they stay valid after accuracyRows returns.
            const auto add = [&](AccuracyRow row) {
                row.fixture = &fixture;
                row.grid = &grid;
                row.name = methodName(row) + "/" + fixture.name + "/" + grid.name;
                rows.push_back(row);
            };
            // Another DUT board matters only to the DUT correction; the
            // 2x-thru rows of that set-up are those of its thru fixture.
            if (!fixture.dutBoard) {
                add({{}, AccuracyMethod::TimeGate});
                add({{}, AccuracyMethod::Filtering});
                add({{}, AccuracyMethod::Bisection});
            }
            add({{}, AccuracyMethod::DutCorrection});
            // A reflection measures one fixture: one of a pair whose halves
            // differ is the other table rows' fixture.
            if (fixture.right || fixture.dutBoard || fixture.dut)
                continue;
            for (const bool filtering : {false, true}) {
                for (const bool compensation : {true, false}) {
                    for (const bool isShort : {false, true}) {
                        AccuracyRow row{{}, AccuracyMethod::OneStandard};
                        row.filtering = filtering;
                        row.isShort = isShort;
                        row.compensation = compensation;
                        add(row);
                    }
                }
                AccuracyRow both{{}, AccuracyMethod::OpenAndShort};
                both.filtering = filtering;
                add(both);
            }
        }
    }
    return rows;
}

AccuracyResult runAccuracyRow(const AccuracyRow &row)
{
    // A row without a fixture or grid gives a default-constructed result and runs nothing.
    if (!row.fixture || !row.grid)
        return {};
    switch (row.method) {
    case AccuracyMethod::TimeGate:
    case AccuracyMethod::Filtering:
    case AccuracyMethod::Bisection:
    case AccuracyMethod::DutCorrection:
        return runThru(row);
    case AccuracyMethod::OneStandard:
    case AccuracyMethod::OpenAndShort:
        return runReflection(row);
    }
    return {};
}

// Builds a 2x-thru from one fixture with twoXThru and fills left and right with the time-gated
// models. Returns false if the process is not a TransmissionProcess, if it refuses the ports, if
// the run fails, or if either port is left without a model.
bool timeGatedThruModels(const Network &fixture, FixturePort &left, FixturePort &right)
{
    configure(left);
    configure(right);
    ProcessInputParameters params;
    const std::unique_ptr<IProcessMethod> process =
        ProcessFactory::createProcess(ProcessFactory::ProcessIndex::TimeGate);
    auto *thru = qobject_cast<TransmissionProcess *>(process.get());
    if (!thru)
        return false;
    thru->setParameters(&params);
    if (!thru->setFixturesForCalculate(&left, &right))
        return false;
    thru->setInputData(toS(twoXThru(fixture)));
    return thru->run() && left.uncorrectedSParameters() && right.uncorrectedSParameters();
}

} // namespace SynthNet
