// Accuracy of every correction method and measurement kind against fixtures
// whose truth is known (synthetic networks): a pad capacitance before a
// lossy line, an impedance step (a short high-impedance neck) between two
// lines, a lossy mismatched line, a line with pads at both ends, a plain
// matched line and one three times as long and lossy (the controls every
// method must get right without a word), the lossy fixture three times as
// long, an asymmetric 2x-thru (one half 30 % larger in every part) and a
// DUT board whose launch pad is 0.25 pF where the 2x-thru's is 0.1 pF; a
// line with 30 and 80 ohm sections, a 3 mm fixture, a 120 mm lossy line,
// halves with another launch and length, a 25 ohm DUT and a band-pass
// filter DUT, DUT boards with a 45 ohm launch line, noise at -50 and -70 dB,
// and the simulated analyser's fixture; each on a harmonic (low-pass) grid
// and on a band-pass grid, some also on 201-point grids from 10 MHz and
// 100 kHz and on a 20001-point one. The rows are those
// of tools/synthnet/accuracytable.h, which the accuracy test pins. One row
// per case, computed once; the columns are
//   fix_dB, fix_deg  largest |S21| error (dB) and phase error (degrees) of
//                    the fixture models up to 0.8 fmax,
//   fix_err          largest |dSij| of the models up to 0.8 fmax,
//   dut_dB, dut_deg, the same for a DUT de-embedded with the models
//   dut_err          (wrong above 0.5 dB or 5 degrees),
//   sv_08, sv_all    largest singular value of the models up to 0.8 fmax
//                    and over the whole band (above 1: the model has gain),
//   ok               1 when the calculation succeeded,
//   warned           how many of them are warnings (the others are notes),
//   wrong            1 when the DUT is off by more than 0.5 dB or 5 degrees,
//   launch           DUT-correction rows: the launch check's quantity, the
//                    share of the DUT board's reflection difference that
//                    lies in the launch (larger of the two ports),
//   told             how many notices the user got about the models (one
//                    per port and calculation; a DUT-correction row counts
//                    those of its 2x-thru too): of a model with gain, of a
//                    filtering or bisection model off the time-gated one, of
//                    a one-standard model the other estimate of its main
//                    reflection contradicts, of a compensation replaced by
//                    the gate, and of a DUT board with another launch.
// The DUT is a 40 ohm line behind a series inductance, measured between the
// two fixtures (the right fixture is the left one mirrored, but for the
// asymmetric pair). The figures come from tools/synthnet/accuracy.h.
//
// The last row, "summary", counts the rows run before it: right and wrong
// models, right ones with a warning (and their share), wrong ones without,
// refusals, and the launch quantity's range on the DUT boards made of the
// thru's own halves (same launch) and on those with another launch.
//
// Rows that agree do so for a reason, not by a fault of the table:
// - bisection, harmonic and band-pass: the fit is made point by point, and
//   the band-pass points (1 to 20 GHz in 100 MHz steps) are points of the
//   harmonic grid, so only the singular values (largest below 1 GHz) differ;
// - open-and-short and 2x-thru of one method: for a mirrored pair of
//   fixtures the open and the short are the even- and odd-mode reflections
//   of the thru, which the reflection process turns back into that thru;
// - the step fixture with and without compensation: the compensated model
//   has gain there, so the process keeps the gated one (and says so);
// - fix_dB and fix_deg of time gating and filtering with one standard: the
//   methods differ in the fixture's own reflection, not in its transmission;
// - the 2x-thru rows of the plain lines: a thru without reflections splits
//   exactly by every method.
//
// One standard takes the main reflection for the fixture's transmission
// squared. A reflection at the fixture's DUT end (the second pad of
// "twopads") arrives with the standard's and cannot be told apart from it:
// about 20 degrees of DUT phase on every grid, with or without
// compensation, and no check of one standard can see it (open and short
// together resolve it). Those are the only wrong rows nothing is told of.

#include "bench/benchsupport.h"
#include "synthnet/accuracytable.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>
#include <string>

namespace {

bool warns(const SynthNet::AccuracyResult &r)
{
    return std::any_of(r.notices.begin(), r.notices.end(), [](const Algorithms::ModelNotice &n) {
        return n.grade == Algorithms::ModelNotice::Grade::Warning;
    });
}

struct Summary
{
    int rows = 0, right = 0, wrong = 0, rightWarned = 0, wrongUnwarned = 0, refused = 0;
    double sameLaunchMax = 0.0, otherLaunchMin = std::numeric_limits<double>::infinity();
};

Summary &summary()
{
    static Summary s;
    return s;
}

void count(const SynthNet::AccuracyRow &row, const SynthNet::AccuracyResult &r)
{
    Summary &s = summary();
    ++s.rows;
    if (!r.ok) {
        ++s.refused;
        return;
    }
    const bool wrong = SynthNet::isWrongDut(r.figures);
    (wrong ? s.wrong : s.right) += 1;
    s.rightWarned += !wrong && warns(r);
    s.wrongUnwarned += wrong && !warns(r);
    if (r.launchShare >= 0.0) {
        if (row.fixture->dutBoard)
            s.otherLaunchMin = std::min(s.otherLaunchMin, r.launchShare);
        else
            s.sameLaunchMax = std::max(s.sameLaunchMax, r.launchShare);
    }
}

void report(benchmark::State &state, const SynthNet::AccuracyResult &r)
{
    const SynthNet::AccuracyFigures &s = r.figures;
    state.counters["ok"] = r.ok ? 1 : 0;
    state.counters["fix_dB"] = s.fixtureDb;
    state.counters["fix_deg"] = s.fixtureDeg;
    state.counters["fix_err"] = s.fixtureError;
    state.counters["dut_dB"] = s.dutDb;
    state.counters["dut_deg"] = s.dutDeg;
    state.counters["dut_err"] = s.dutError;
    state.counters["sv_08"] = s.singularValue;
    state.counters["sv_all"] = s.singularValueAll;
    state.counters["told"] = static_cast<double>(r.notices.size());
    state.counters["warned"] =
        static_cast<double>(std::count_if(r.notices.begin(), r.notices.end(), [](const Algorithms::ModelNotice &n) {
            return n.grade == Algorithms::ModelNotice::Grade::Warning;
        }));
    state.counters["wrong"] = SynthNet::isWrongDut(s) ? 1 : 0;
    if (r.launchShare >= 0.0)
        state.counters["launch"] = r.launchShare;
    if (!r.ok && !r.errors.isEmpty())
        state.SetLabel(r.errors.front().toStdString());
}

void reportSummary(benchmark::State &state)
{
    for (auto _ : state) {}
    const Summary &s = summary();
    state.counters["rows"] = s.rows;
    state.counters["right"] = s.right;
    state.counters["wrong"] = s.wrong;
    state.counters["right_warned"] = s.rightWarned;
    state.counters["right_warned_pct"] = s.right > 0 ? 100.0 * s.rightWarned / s.right : 0.0;
    state.counters["wrong_unwarned"] = s.wrongUnwarned;
    state.counters["refused"] = s.refused;
    state.counters["launch_same_max"] = s.sameLaunchMax;
    if (s.otherLaunchMin < std::numeric_limits<double>::infinity())
        state.counters["launch_other_min"] = s.otherLaunchMin;
}

int registerAll()
{
    for (const SynthNet::AccuracyRow &row : SynthNet::accuracyRows()) {
        benchmark::RegisterBenchmark(row.name.c_str(),
                                     [row](benchmark::State &state) {
                                         BenchSupport::application();
                                         for (auto _ : state) {
                                             const SynthNet::AccuracyResult r = SynthNet::runAccuracyRow(row);
                                             count(row, r);
                                             report(state, r);
                                         }
                                     })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("summary", reportSummary)->Iterations(1);
    return 0;
}

const int registered = registerAll();

} // namespace
