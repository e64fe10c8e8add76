#pragma once
// Set-up shared by the benchmarks: the application object, and for the
// 2x-thru process benchmarks the synthetic fixture, its thru measurement,
// the two fixture ports and the time-gating 2x-thru they are measured
// against.

#include "algorithms/fixtureport.h"
#include "algorithms/sparameters.h"
#include "algorithms/timegatingtransmission.h"

#include "synthnet/synthnet.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstddef>
#include <vector>

namespace BenchSupport {

// Event loops, queued signals and isInterrupted() (which processes events)
// need an application object; it is made on first use and lives until the
// program ends.
inline QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// A shunt-C, 60 ohm line fixture at n points of a harmonic grid up to
// 20 GHz.
inline SynthNet::Network fixtureOf(size_t n)
{
    const Algorithms::RealVector f = SynthNet::harmonicGrid(20e9 / static_cast<double>(n), n);
    return SynthNet::cascade(SynthNet::shuntGC(f, 0.0, 0.05e-12), SynthNet::line(f, {60.0, 200e-12, 0.3}));
}

// The 2x-thru of that fixture.
inline Algorithms::SParametersTwoPort thruOf(size_t n)
{
    return SynthNet::toS(SynthNet::twoXThru(fixtureOf(n)));
}

// Copies of a measurement, each a part in 10^12 off the one before it (far
// below anything a model shows). The calculations keep only what depends on
// the grid and the settings (plans, chirp kernels, window tables, the
// coefficients of the DC estimate), as a user's next sweep finds them; a
// benchmark that gave them one measurement over and over would also time any
// result kept per measurement, so every iteration takes the next of nine
// copies, a new measurement.
constexpr size_t kFreshCopies = 9;

inline Algorithms::ComplexVector scaled(Algorithms::ComplexVector v, double factor)
{
    for (Algorithms::Complex &x : v)
        x *= factor;
    return v;
}

inline Algorithms::SParametersOnePort scaled(Algorithms::SParametersOnePort m, double factor)
{
    m.setS11(scaled(m.s11(), factor));
    return m;
}

inline Algorithms::SParametersTwoPort scaled(Algorithms::SParametersTwoPort m, double factor)
{
    m.setS11(scaled(m.s11(), factor));
    m.setS12(scaled(m.s12(), factor));
    m.setS21(scaled(m.s21(), factor));
    m.setS22(scaled(m.s22(), factor));
    return m;
}

// The copies, handed out in turn by next(). Every copy made in a run is off
// by a factor of its own, so that the copies of one benchmark call are new
// to the next call as well (each repetition of a benchmark calls it again).
template<typename Measurement>
class FreshCopies
{
public:
    explicit FreshCopies(const Measurement &m)
    {
        static size_t made = 0;
        for (size_t i = 0; i < kFreshCopies; ++i)
            copies.push_back(scaled(m, 1.0 + 1e-12 * static_cast<double>(++made)));
    }

    const Measurement &next()
    {
        const Measurement &m = copies[index];
        index = (index + 1) % copies.size();
        return m;
    }

private:
    std::vector<Measurement> copies;
    size_t index = 0;
};

// The two fixture ports the calculation fills: 50 ohm, converted to the
// analyser's port impedance.
struct FixturePorts
{
    FixturePorts()
    {
        for (Algorithms::FixturePort *port : {&left, &right}) {
            port->setZ0Impedance(50.0);
            port->setConversionType(Algorithms::Z0ConversionType::System);
        }
    }

    Algorithms::FixturePort left, right;
};

// The whole time-gating 2x-thru of thruOf(range(0)) (a fresh copy each
// time), once per iteration, after one calculation that is not timed: the
// first at a new point count also plans its transforms and makes its chirp
// kernels (at 100001 points about as long again as a calculation), which
// every later one finds made. Without it a size that runs a single
// iteration would be timed cold and the others warm.
inline void timeGateThru(benchmark::State &state)
{
    application();
    FreshCopies<Algorithms::SParametersTwoPort> thrus(thruOf(static_cast<size_t>(state.range(0))));
    Algorithms::ProcessInputParameters params;
    FixturePorts ports;
    const auto calculate = [&] {
        Algorithms::ProcessTimeGate process;
        process.setParameters(&params);
        process.setFixturesForCalculate(&ports.left, &ports.right);
        process.setInputData(thrus.next());
        return process.run();
    };
    if (!calculate()) {
        state.SkipWithError("the calculation failed");
        return;
    }
    for (auto _ : state) {
        if (!calculate()) {
            state.SkipWithError("the calculation failed");
            break;
        }
        benchmark::DoNotOptimize(ports.left.uncorrectedSParameters()->s21().data());
    }
}

} // namespace BenchSupport
