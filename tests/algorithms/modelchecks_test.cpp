// The launch check's quantity on boards whose difference from the reference
// is known: echoes of chosen sizes before and after half the fixture's
// delay. Isolated echoes under one window peak in proportion to their
// sizes, so the share is the ratio of the early echo to the late one,
// whatever the grid, the gate's start (also before zero, where the window
// wraps to the end of the period) and where the echoes fall between the
// response's samples.

#include "algorithms/modelchecks.h"

#include "synthnet/synthnet.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Algorithms;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Echo
{
    double size, delay; // s
};

ComplexVector echoes(const RealVector &f, std::initializer_list<Echo> list)
{
    ComplexVector s(f.size());
    for (size_t i = 0; i < f.size(); ++i)
        for (const Echo &e : list)
            s[i] += std::polar(e.size, -2.0 * kPi * f[i] * e.delay);
    return s;
}

} // namespace

TEST(LaunchShare, IsTheEarlyDifferenceOverTheLateOne)
{
    const struct
    {
        const char *name;
        RealVector grid;
        GridMode mode;
    } grids[] = {
        {"harmonic", SynthNet::harmonicGrid(100e6, 200), GridMode::LowPass},
        {"band-pass", SynthNet::uniformGrid(1e9, 20e9, 191), GridMode::BandPass},
    };
    const struct
    {
        double start, early, late, earlyAt, lateAt; // s, -, -, s, s
    } cases[] =
        {
            {0.0, 0.05, 0.1, 0.21e-9, 1.43e-9},     {0.0, 0.2, 0.05, 0.3e-9, 2.1e-9},
            {-0.2e-9, 0.03, 0.1, 0.013e-9, 1.6e-9}, {-0.2e-9, 0.1, 0.1, -0.1e-9, 0.77e-9},
            {0.0, 0.0, 0.1, 0.2e-9, 1.4e-9}, // nothing early: the window's leakage only
        };
    const double delay = 1e-9; // the early half ends at 0.5 ns, the late one at 3 ns
    for (const auto &g : grids) {
        // The reference: the fixture's own launch and the DUT plane's echo.
        const ComplexVector reference = echoes(g.grid, {{0.2, 0.1e-9}, {0.6, delay}});
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << g.name << ", early " << c.early << " at " << c.earlyAt << ", late "
                                            << c.late << " at " << c.lateAt << ", from " << c.start);
            ComplexVector dut = echoes(g.grid, {{c.early, c.earlyAt}, {c.late, c.lateAt}});
            for (size_t i = 0; i < dut.size(); ++i)
                dut[i] += reference[i];
            const std::optional<double> share =
                launchShare(reference, g.grid, g.mode, dut, g.grid, g.mode, c.start, delay);
            ASSERT_TRUE(share);
            const double expected = c.early / c.late;
            if (expected == 0.0)
                EXPECT_LT(*share, 0.01);
            else
                EXPECT_NEAR(*share, expected, 0.05 * expected);
        }
    }
}
