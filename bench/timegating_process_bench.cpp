// The whole time-gating 2x-thru (impulse response, gating, step response,
// fixture calculation and impedance conversion of both ports) at 201, 1601
// and 10001 points on a harmonic grid up to 20 GHz, beside the FFTs alone.
//
// The FFT floor is the transforms one calculation runs: 6 chirp-z
// transforms of real responses (two impulse passes, two gating records,
// two step responses), each two FFTs of the padded length
// L = convolutionLength(3N + 1) (N + 1 harmonics in, K = 2N + 1 times out;
// the chirp kernels are kept per thread and grid), plus three real FFTs
// of G = fastFftLength(2K - 1) per gated reflection (the gate's circular
// convolution, of Hermitian spectra). The DC estimates and the step
// responses' reference levels are sums with coefficients kept per grid, no
// transforms. Goal: the whole calculation within twice its floor at 1601
// and 10001 points. Measured on a shared machine, pinned to one core, each
// iteration a new measurement (BenchSupport::FreshCopies), two runs: 4.0
// to 4.7 at 1601 and 3.3 to 4.8 at 10001 points, not met. The floor is a
// third of what it was when the calculation ran 11 transforms of three
// complex FFTs padded to 2K - 1 points each and gated by complex FFTs (2.3
// to 2.5 at 1601 and 1.8 to 2.1 at 10001 points then): the rest is now
// most of the time, the impedance conversion, the transmission's square
// roots, the gate's samples, the windows and the checks of finite values,
// each about a tenth or less.
//
// The growth of the whole calculation from 2001 to 100001 points is printed
// as the exponent of a power law: n log n over that span is 1.11, and the
// padded transforms (7-smooth lengths, not powers of two, which jump by two
// at their boundaries) keep it near that. Goal: at most 1.2. Every size is
// timed warm, over several iterations (see BenchSupport::timeGateThru; the
// first calculation at a new point count also plans its transforms and
// makes its chirp kernels and coefficients). Measured on a shared machine,
// pinned to one core: 2.0 to 2.1 ms at 2001 points, exponent 1.08 and 1.09
// in two runs (1.09 to 1.14 in five before the gates' real transforms), at
// the goal. The floor's own exponent over the same span
// is printed beside it: 1.22 to 1.26 in the same runs. Transforms grow faster than n log n there: their working sets
// leave the per-core cache (an FFT of 401408 points takes 1.5 times the
// time per n log n of one of 8064), and FFTW's estimated plans of
// neighbouring 7-smooth lengths differ by up to a fifth (403200 points runs
// faster than 401408).

#include "algorithms/fft.h"

#include "bench/benchratios.h"
#include "bench/benchsupport.h"
#include "device/touchstoneio.h"
#include "tests/support/systempython.h"

#include <benchmark/benchmark.h>

#include <QProcess>
#include <QTemporaryDir>

#include <fftw3.h>

#include <string>
#include <utility>

using namespace Algorithms;

namespace {

void BM_TimeGateThru(benchmark::State &state)
{
    BenchSupport::timeGateThru(state);
}

void BM_TimeGateThruFftFloor(benchmark::State &state)
{
    const size_t n = static_cast<size_t>(state.range(0));
    const size_t k = 2 * n + 1;
    const size_t l = convolutionLength(3 * n + 1);
    const size_t g = fastFftLength(2 * k - 1);
    const size_t half = g / 2 + 1;
    FftBuffer padded(l), harmonics(half), reals(half);
    for (size_t i = 0; i < l; ++i)
        padded[i] = Complex(1.0 / (1.0 + static_cast<double>(i)), 0.5);
    for (size_t i = 0; i < half; ++i)
        harmonics[i] = Complex(0.5, 1.0 / (1.0 + static_cast<double>(i)));
    FftPlan paddedPlan(padded, FFTW_BACKWARD);
    const FftRealPlan toTime(g, FFTW_BACKWARD);
    const FftRealPlan toFrequency(g, FFTW_FORWARD);
    for (auto _ : state) {
        for (int i = 0; i < 6 * 2; ++i)
            paddedPlan.execute(padded);
        // Per gated reflection: the spectrum and the gate to time, the
        // product back.
        for (int i = 0; i < 2; ++i) {
            toTime.execute(reals, harmonics);
            toTime.execute(reals, harmonics);
            toFrequency.execute(reals, harmonics);
        }
        benchmark::DoNotOptimize(padded.data());
        benchmark::DoNotOptimize(harmonics.data());
        benchmark::ClobberMemory();
    }
    state.counters["L"] = static_cast<double>(l);
    state.counters["G"] = static_cast<double>(g);
    state.counters["K"] = static_cast<double>(k);
}

} // namespace

BENCHMARK(BM_TimeGateThru)
    ->Arg(201)
    ->Arg(1601)
    ->Arg(2001)
    ->Arg(10001)
    ->Arg(20001)
    ->Arg(100001)
    ->MinTime(2.0) // several iterations at 100001 points as well
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeGateThruFftFloor)
    ->Arg(201)
    ->Arg(1601)
    ->Arg(2001)
    ->Arg(10001)
    ->Arg(100001)
    ->Unit(benchmark::kMillisecond);

BENCH_RATIOS_MAIN((std::vector<BenchRatios::Ratio>{
    {"BM_TimeGateThru/2001", "BM_NzcReference/2001/manual_time", 0.33, true}, // wall times: see BM_NzcReference
    {"BM_TimeGateThru/201", "BM_TimeGateThruFftFloor/201", 0.0},
    {"BM_TimeGateThru/1601", "BM_TimeGateThruFftFloor/1601", 2.0},
    {"BM_TimeGateThru/10001", "BM_TimeGateThruFftFloor/10001", 2.0},
    BenchRatios::Ratio::exponent("BM_TimeGateThru/20001", "BM_TimeGateThru/2001", 20001.0 / 2001.0, 0.0),
    BenchRatios::Ratio::exponent("BM_TimeGateThru/100001", "BM_TimeGateThru/2001", 100001.0 / 2001.0, 1.2),
    BenchRatios::Ratio::exponent("BM_TimeGateThruFftFloor/100001", "BM_TimeGateThruFftFloor/2001", 100001.0 / 2001.0,
                                 0.0),
}))

// The NZC reference, at the point count of BM_TimeGateThru/2001 and on its
// thru. NZC ("no impedance correction") is the 2x-thru de-embedding method
// of IEEE 370-2020: each half is the thru's reflection cut at the thru's
// midpoint (the half delay of its transmission's impulse response) and
// taken back to frequency, its transmission what the thru's is without that
// reflection, the other half the first one de-embedded from the thru. The
// standard's own code cannot be installed here, so bench/nzc_reference.py is
// our own reading of the method's description, in plain vectorised numpy as
// such a reference is written; the NZC reference test checks its models
// against the synthetic fixtures.
//
// The script times itself (the shortest of 200 runs, wall time, without the
// interpreter's start and the file's reading); that is this benchmark's
// manual time, so the ratio compares wall times. Goal: the time-gating
// 2x-thru within 0.33 of NZC's time at 2001 points. Measured on a shared
// machine, pinned to one core, two runs: 2.0 to 2.1 ms against 1.26 ms,
// 1.50 to 1.61 (2.2 to 2.6 when the calculation ran 11 transforms of
// 2K - 1 points and gated by complex FFTs): not met. The method is three FFTs of 4003 points (0.6 ms) and a
// 2x2 solve per point (0.46 ms); the time gating makes 6 padded chirp-z
// transforms and two gate convolutions (the floor above, 0.36 ms
// alone), and its per-point work (impedance conversion, square roots, the
// gate's samples, windows) takes about three times as long.

namespace {

// Writes the thru as a Touchstone file and runs the reference on it, at
// most two minutes; the shortest run in seconds, or an error text.
std::pair<double, std::string> nzcReferenceTime(const SParametersTwoPort &thru, int runs)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return {0.0, "no temporary folder"};
    TouchstoneData data;
    data.frequencyUnit = TouchstoneData::FrequencyUnit::Hz;
    data.format = TouchstoneData::Format::RI;
    data.impedance = 50.0;
    for (size_t i = 0; i < thru.frequency().size(); ++i) {
        // Row by row: S11 S12 / S21 S22.
        data.points.push_back({thru.frequency()[i], {thru.s11()[i], thru.s12()[i], thru.s21()[i], thru.s22()[i]}, 2});
    }
    const QString path = dir.filePath(QStringLiteral("thru.s2p"));
    TouchstoneIO io;
    if (!io.write(path, data))
        return {0.0, "cannot write the thru: " + io.errorString().toStdString()};

    QProcess process;
    process.setProcessEnvironment(systemPythonEnvironment());
    process.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral(VUK_NZC_REFERENCE), path, QStringLiteral("--repeat"), QString::number(runs)});
    if (!process.waitForStarted(10000))
        return {0.0, "cannot start /usr/bin/python3"};
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished(5000);
        return {0.0, "the reference did not finish"};
    }
    const QString output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    bool ok = false;
    const double ms = output.startsWith(QStringLiteral("min_ms ")) ? output.mid(7).toDouble(&ok) : 0.0;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || !ok)
        return {0.0, "the reference failed: " + QString::fromLocal8Bit(process.readAllStandardError()).toStdString()};
    return {ms * 1e-3, {}};
}

void BM_NzcReference(benchmark::State &state)
{
    BenchSupport::application();
    const auto [seconds, failure] = nzcReferenceTime(BenchSupport::thruOf(static_cast<size_t>(state.range(0))), 200);
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(seconds);
}

} // namespace

BENCHMARK(BM_NzcReference)->Arg(2001)->UseManualTime()->Unit(benchmark::kMillisecond);
