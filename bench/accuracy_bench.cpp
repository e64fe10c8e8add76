// Accuracy of every correction method and measurement kind against fixtures
// whose truth is known (synthetic networks): a pad capacitance before a
// lossy line, an impedance step (a short high-impedance neck) between two
// lines, a lossy mismatched line, a line with pads at both ends, a plain
// matched line and one three times as long and lossy (the controls every
// method must get right without a word), the lossy fixture three times as
// long, an asymmetric 2x-thru (one half 30 % larger in every part) and a
// DUT board whose launch pad is 0.25 pF where the 2x-thru's is 0.1 pF; each
// on a harmonic (low-pass) grid and on a band-pass grid. The rows are those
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
#include <string>

namespace {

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
    state.counters["warned"] = static_cast<double>(
        std::count_if(r.notices.begin(), r.notices.end(), [](const Algorithms::ModelNotice &n) {
            return n.grade == Algorithms::ModelNotice::Grade::Warning;
        }));
    state.counters["wrong"] = SynthNet::isWrongDut(s) ? 1 : 0;
    if (r.launchShare >= 0.0)
        state.counters["launch"] = r.launchShare;
    state.counters["wrong_from"] = s.dutWrongFrom / 1e9;
    state.counters["wrong_to"] = s.dutWrongTo / 1e9;
    std::string label = r.errors.isEmpty() ? std::string() : r.errors.front().left(60).toStdString();
    for (const Algorithms::ModelNotice &n : r.notices) {
        for (const QString &line : n.text().split('\n')) {
            for (const char *kind : {" is not passive ", " differs from time gating ", " is uncertain ", " had gain ",
                                     "another launch"})
                if (line.contains(QLatin1String(kind)))
                    label += std::string(n.grade == Algorithms::ModelNotice::Grade::Warning ? " W:" : " N:") + kind
                             + " {" + line.left(90).toStdString() + "}";
            if (line.startsWith(QLatin1String("Its reflections differ")) || line.contains(QLatin1String("launch differs"))
                || line.startsWith(QLatin1String("Its transmission, from")))
                label += " [" + line.mid(0, 220).toStdString() + "]";
        }
    }
    state.SetLabel(label);
}

int registerAll()
{
    for (const SynthNet::AccuracyRow &row : SynthNet::accuracyRows()) {
        benchmark::RegisterBenchmark(row.name.c_str(),
                                     [row](benchmark::State &state) {
                                         BenchSupport::application();
                                         for (auto _ : state)
                                             report(state, SynthNet::runAccuracyRow(row));
                                     })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    return 0;
}

const int registered = registerAll();

} // namespace
