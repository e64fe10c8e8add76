// What the checks of the computed models cost, each calculation beside the
// same calculation with its checks off (setMakesChecks(false)) in the same
// run, on the fixture of BenchSupport::thruOf (harmonic grids up to 20 GHz at
// 201 and 1601 points):
// - the filtering and bisection 2x-thru, checked against the time-gated
//   split of the same thru, and the time-gating 2x-thru followed by its DUT
//   correction, checked for the DUT board's launch and for passivity. Goal:
//   the checks cost at most a tenth of the calculation.
// - the one-standard processes (time gating and filtering of the residual,
//   with and without the spline compensation of the main reflection), each
//   checking its model against the other estimate of the main reflection.
//   Goal: the same tenth.
// - the check of a filtering or bisection model alone, beside one
//   time-gating 2x-thru (it is two gated reflections and the split).
//
// Every iteration is given a new measurement (BenchSupport::FreshCopies):
// with one measurement over and over, the DC estimates a check makes of
// spectra of its own were found made from the iteration before, and the
// checks looked cheaper than they are.
//
// Measured as instructions per warm iteration (callgrind, the difference of
// runs of one and three iterations, which does not depend on the load of a
// shared machine; the timed ratios of one binary there scatter from 0.9 to
// 1.3), at 201 and 1601 points, on the code whose time gating makes six
// transforms and whose gates and sampled responses of low-pass spectra are
// real transforms: the time-gating 2x-thru with its DUT correction 1.099
// and 1.086 (the launch check is one transform of the boards' difference,
// with the DC value the correction's two estimates give; the calculation it
// checks got faster, the check hardly), filtering 1.030 and 1.034,
// bisection 1.011 and 1.015, the one-standard processes 1.018 to 1.087
// (the gated and compensated ones, 1.068 to 1.087, gate the standard's
// reflection for the other estimate).
//
// The one-standard processes were also set against the code as it was
// before any check (the commit before the passivity notices; the same
// fixture, open and short, the same flags, one driver built against both):
// with the checks they take 0.23 to 0.51 of the instructions they took then,
// as the search for the gate's centre and the kept transform kernels saved
// far more than the checks cost.

#include "algorithms/bisectiontransmission.h"
#include "algorithms/filteringtransmission.h"
#include "algorithms/processfactory.h"
#include "algorithms/reflectionprocess.h"

#include "bench/benchratios.h"
#include "bench/benchsupport.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace Algorithms;

namespace {

void BM_TimeGateThru(benchmark::State &state)
{
    BenchSupport::timeGateThru(state);
}

void oneStandard(benchmark::State &state, ProcessFactory::ProcessIndex index, MaxSignalEliminationType signalType,
                 bool checks = true)
{
    BenchSupport::application();
    BenchSupport::FreshCopies<SParametersOnePort> opens(
        SynthNet::terminate(BenchSupport::fixtureOf(static_cast<size_t>(state.range(0))), 1.0));
    ProcessInputParameters params;
    BenchSupport::FixturePorts ports;
    for (auto _ : state) {
        const SParametersOnePort &open = opens.next();
        const auto process = ProcessFactory::createProcess(index);
        auto *single = qobject_cast<ReflectProcessOpenOrShort *>(process.get());
        single->setParameters(&params);
        single->setFixturesForCalculate(&ports.left);
        single->setInputData(open);
        single->setIsShort(false);
        single->setSignalType(signalType);
        single->setMakesChecks(checks);
        if (!single->run()) {
            state.SkipWithError("the calculation failed");
            break;
        }
    }
}

void BM_OneStandardGate(benchmark::State &state)
{
    oneStandard(state, ProcessFactory::ProcessIndex::TimeGateReflect, MaxSignalEliminationType::TimeGate);
}

void BM_OneStandardGateUnchecked(benchmark::State &state)
{
    oneStandard(state, ProcessFactory::ProcessIndex::TimeGateReflect, MaxSignalEliminationType::TimeGate, false);
}

void BM_OneStandardCompensated(benchmark::State &state)
{
    oneStandard(state, ProcessFactory::ProcessIndex::TimeGateReflect, MaxSignalEliminationType::Model);
}

void BM_OneStandardCompensatedUnchecked(benchmark::State &state)
{
    oneStandard(state, ProcessFactory::ProcessIndex::TimeGateReflect, MaxSignalEliminationType::Model, false);
}

void BM_OneStandardFilteringGate(benchmark::State &state)
{
    oneStandard(state, ProcessFactory::ProcessIndex::FilteringReflect, MaxSignalEliminationType::TimeGate);
}

void BM_OneStandardFilteringGateUnchecked(benchmark::State &state)
{
    oneStandard(state, ProcessFactory::ProcessIndex::FilteringReflect, MaxSignalEliminationType::TimeGate, false);
}

void BM_OneStandardFilteringCompensated(benchmark::State &state)
{
    oneStandard(state, ProcessFactory::ProcessIndex::FilteringReflect, MaxSignalEliminationType::Model);
}

void BM_OneStandardFilteringCompensatedUnchecked(benchmark::State &state)
{
    oneStandard(state, ProcessFactory::ProcessIndex::FilteringReflect, MaxSignalEliminationType::Model, false);
}

// A whole 2x-thru calculation of the given method, with or without its
// checks; with dut, followed by the DUT correction of both ports with the
// DUT board measured between the thru's fixtures.
template<typename Process>
void thru(benchmark::State &state, bool checks, bool dut = false)
{
    BenchSupport::application();
    const size_t n = static_cast<size_t>(state.range(0));
    const SParametersTwoPort thru = BenchSupport::thruOf(n);
    BenchSupport::FreshCopies<SParametersTwoPort> thrus(thru);
    const SynthNet::Network fixture = BenchSupport::fixtureOf(n);
    const RealVector &f = thru.frequency();
    const SParametersTwoPort board =
        SynthNet::toS(SynthNet::dutInFixture(fixture, SynthNet::line(f, {40.0, 80e-12, 0.2})));
    SParametersOnePort left, right;
    left.setFrequency(f);
    left.setS11(board.s11());
    right.setFrequency(f);
    right.setS11(board.s22());
    BenchSupport::FreshCopies<SParametersOnePort> lefts(left), rights(right);
    ProcessInputParameters params;
    BenchSupport::FixturePorts ports;
    for (auto _ : state) {
        Process process;
        process.setParameters(&params);
        process.setFixturesForCalculate(&ports.left, &ports.right);
        process.setInputData(thrus.next());
        process.setMakesChecks(checks);
        const SParametersOnePort &dutLeft = lefts.next();
        const SParametersOnePort &dutRight = rights.next();
        if (!process.run() || (dut && !process.calculateDUT(dutLeft, dutRight))) {
            state.SkipWithError("the calculation failed");
            break;
        }
    }
}

void BM_Filtering(benchmark::State &state)
{
    thru<ProcessFiltering>(state, true);
}

void BM_FilteringUnchecked(benchmark::State &state)
{
    thru<ProcessFiltering>(state, false);
}

void BM_Bisection(benchmark::State &state)
{
    thru<ProcessBisect>(state, true);
}

void BM_BisectionUnchecked(benchmark::State &state)
{
    thru<ProcessBisect>(state, false);
}

void BM_TimeGateDutCorrection(benchmark::State &state)
{
    thru<ProcessTimeGate>(state, true, true);
}

void BM_TimeGateDutCorrectionUnchecked(benchmark::State &state)
{
    thru<ProcessTimeGate>(state, false, true);
}

// The check of a calculated model against the time-gated split, alone, on
// the models of one run.
template<typename Process>
struct Checked : Process
{
    using TransmissionProcess::compareWithTimeGating;
};

template<typename Process>
void thruCheck(benchmark::State &state)
{
    BenchSupport::application();
    const SParametersTwoPort thru = BenchSupport::thruOf(static_cast<size_t>(state.range(0)));
    ProcessInputParameters params;
    BenchSupport::FixturePorts ports;
    Checked<Process> process;
    process.setParameters(&params);
    process.setFixturesForCalculate(&ports.left, &ports.right);
    process.setInputData(thru);
    if (!process.run()) {
        state.SkipWithError("the calculation failed");
        return;
    }
    for (auto _ : state) {
        process.compareWithTimeGating(QStringLiteral("%1 %2"));
        benchmark::DoNotOptimize(process.takeModelNotices(&ports.left));
        benchmark::DoNotOptimize(process.takeModelNotices(&ports.right));
    }
}

void BM_FilteringCheck(benchmark::State &state)
{
    thruCheck<ProcessFiltering>(state);
}

void BM_BisectionCheck(benchmark::State &state)
{
    thruCheck<ProcessBisect>(state);
}

} // namespace

#define CHECKS_BENCHMARK(name) BENCHMARK(name)->Arg(201)->Arg(1601)->Unit(benchmark::kMillisecond)
CHECKS_BENCHMARK(BM_TimeGateThru);
CHECKS_BENCHMARK(BM_Filtering);
CHECKS_BENCHMARK(BM_FilteringUnchecked);
CHECKS_BENCHMARK(BM_Bisection);
CHECKS_BENCHMARK(BM_BisectionUnchecked);
CHECKS_BENCHMARK(BM_TimeGateDutCorrection);
CHECKS_BENCHMARK(BM_TimeGateDutCorrectionUnchecked);
CHECKS_BENCHMARK(BM_OneStandardGate);
CHECKS_BENCHMARK(BM_OneStandardGateUnchecked);
CHECKS_BENCHMARK(BM_OneStandardCompensated);
CHECKS_BENCHMARK(BM_OneStandardCompensatedUnchecked);
CHECKS_BENCHMARK(BM_OneStandardFilteringGate);
CHECKS_BENCHMARK(BM_OneStandardFilteringGateUnchecked);
CHECKS_BENCHMARK(BM_OneStandardFilteringCompensated);
CHECKS_BENCHMARK(BM_OneStandardFilteringCompensatedUnchecked);
CHECKS_BENCHMARK(BM_FilteringCheck);
CHECKS_BENCHMARK(BM_BisectionCheck);

constexpr double kChecksGoal = 1.1; // the checks: at most a tenth of the calculation

BENCH_RATIOS_MAIN((std::vector<BenchRatios::Ratio>{
    {"BM_Filtering/201", "BM_FilteringUnchecked/201", kChecksGoal},
    {"BM_Filtering/1601", "BM_FilteringUnchecked/1601", kChecksGoal},
    {"BM_Bisection/201", "BM_BisectionUnchecked/201", kChecksGoal},
    {"BM_Bisection/1601", "BM_BisectionUnchecked/1601", kChecksGoal},
    {"BM_TimeGateDutCorrection/201", "BM_TimeGateDutCorrectionUnchecked/201", kChecksGoal},
    {"BM_TimeGateDutCorrection/1601", "BM_TimeGateDutCorrectionUnchecked/1601", kChecksGoal},
    {"BM_OneStandardGate/201", "BM_OneStandardGateUnchecked/201", kChecksGoal},
    {"BM_OneStandardGate/1601", "BM_OneStandardGateUnchecked/1601", kChecksGoal},
    {"BM_OneStandardCompensated/201", "BM_OneStandardCompensatedUnchecked/201", kChecksGoal},
    {"BM_OneStandardCompensated/1601", "BM_OneStandardCompensatedUnchecked/1601", kChecksGoal},
    {"BM_OneStandardFilteringGate/201", "BM_OneStandardFilteringGateUnchecked/201", kChecksGoal},
    {"BM_OneStandardFilteringGate/1601", "BM_OneStandardFilteringGateUnchecked/1601", kChecksGoal},
    {"BM_OneStandardFilteringCompensated/201", "BM_OneStandardFilteringCompensatedUnchecked/201", kChecksGoal},
    {"BM_OneStandardFilteringCompensated/1601", "BM_OneStandardFilteringCompensatedUnchecked/1601", kChecksGoal},
    // The filtering and bisection checks alone: a fraction of one
    // time-gating 2x-thru (two of its gated reflections and its split).
    {"BM_FilteringCheck/201", "BM_TimeGateThru/201", 0.5},
    {"BM_FilteringCheck/1601", "BM_TimeGateThru/1601", 0.5},
    {"BM_BisectionCheck/201", "BM_TimeGateThru/201", 0.5},
    {"BM_BisectionCheck/1601", "BM_TimeGateThru/1601", 0.5},
}))
