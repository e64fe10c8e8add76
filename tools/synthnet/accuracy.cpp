/*
 * Turns synthetic fixtures into S-parameter models and scores computed fixture models against
 * them. The fixture builders compose shunt pads and transmission lines with cascade. deembed
 * converts every S-parameter set to a 50 ohm chain (ABCD) matrix per frequency point, multiplies
 * out the inverted fixture models and converts the result back. accuracyFigures builds a synthetic
 * measurement of a DUT between the true fixtures, removes the computed models with deembed, and
 * keeps the worst errors of the models and of the recovered DUT over the grid.
 */
#include "synthnet/accuracy.h"

#include "algorithms/passivity.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace SynthNet {

namespace {

// Shared reference impedance for every S to ABCD conversion in this file.
constexpr double kPi = 3.14159265358979323846;
constexpr double kZ0 = 50.0;

using Chain = std::array<Complex, 4>;

// Converts point i of a two-port to its chain matrix in order A, B, C, D. Dividing by 2*S21 means
// a point with S21 = 0 yields infinities. Example: an ideal thru (S11 = S22 = 0, S12 = S21 = 1)
// gives d = 2, A = (1 + 1)/2 = 1, B = 50*(1 - 1)/2 = 0, C = 0 and D = 1, the identity matrix.
Chain chainOf(const Algorithms::SParametersTwoPort &s, size_t i)
{
    const Complex s11 = s.s11()[i], s12 = s.s12()[i], s21 = s.s21()[i], s22 = s.s22()[i];
    const Complex d = 2.0 * s21;
    return {((1.0 + s11) * (1.0 - s22) + s12 * s21) / d, kZ0 * ((1.0 + s11) * (1.0 + s22) - s12 * s21) / d,
            ((1.0 - s11) * (1.0 - s22) - s12 * s21) / (d * kZ0), ((1.0 - s11) * (1.0 + s22) + s12 * s21) / d};
}

// Row-major 2x2 product. Order matters: times(x, y) is x with y cascaded behind its port 2.
Chain times(const Chain &x, const Chain &y)
{
    return {x[0] * y[0] + x[1] * y[2], x[0] * y[1] + x[1] * y[3], x[2] * y[0] + x[3] * y[2], x[2] * y[1] + x[3] * y[3]};
}

// Adjugate over determinant. For a reciprocal network AD - BC = 1, and a singular matrix gives
// infinities.
Chain inverse(const Chain &x)
{
    const Complex det = x[0] * x[3] - x[1] * x[2];
    return {x[3] / det, -x[1] / det, -x[2] / det, x[0] / det};
}

// S11, S12, S21, S22 of a chain matrix in kZ0.
std::array<Complex, 4> sOf(const Chain &x)
{
    // B and C are normalised by kZ0 first. Their product is unchanged, so the S12 numerator can
    // use x[1]*x[2]. Example: the identity matrix gives den = 2, S11 = S22 = 0 and S12 = S21 = 1.
    const Complex a = x[0], b = x[1] / kZ0, c = x[2] * kZ0, d = x[3];
    const Complex den = a + b + c + d;
    return {(a + b - c - d) / den, 2.0 * (a * d - x[1] * x[2]) / den, 2.0 / den, (-a + b - c + d) / den};
}

// Absolute difference of the magnitudes in dB, so |a| = 1 against |b| = 0.5 gives about 6.02. A
// zero magnitude gives an infinite error.
double dbError(Complex a, Complex b)
{
    return std::abs(20.0 * std::log10(std::abs(a)) - 20.0 * std::log10(std::abs(b)));
}

// The phase of the ratio is already wrapped into [-180, 180] degrees, so no unwrapping is needed.
// Example: a = j against b = 1 gives 90.
double degError(Complex a, Complex b)
{
    return std::abs(std::arg(a / b)) * 180.0 / kPi;
}

} // namespace

Network padFixture(const RealVector &f)
{
    // The pad comes first, so it sits at port 1, the analyser end of the fixture.
    return cascade(shuntGC(f, 0.0, 0.1e-12), line(f, {50.0, 200e-12, 0.3}));
}

Network neckFixture(const RealVector &f)
{
    return cascade({line(f, {50.0, 100e-12, 0.2}), line(f, {63.0, 20e-12, 0.0}), line(f, {50.0, 100e-12, 0.2})});
}

Network lossyFixture(const RealVector &f)
{
    return cascade(shuntGC(f, 0.0, 0.05e-12), line(f, {55.0, 250e-12, 1.0}));
}

Network twoPadFixture(const RealVector &f)
{
    // The second shunt capacitance sits behind the line, at port 2, the DUT end.
    return cascade({shuntGC(f, 0.0, 0.1e-12), line(f, {50.0, 200e-12, 0.3}), shuntGC(f, 0.0, 0.08e-12)});
}

Network plainLineFixture(const RealVector &f)
{
    return line(f, {50.0, 200e-12, 0.3});
}

Network longLineFixture(const RealVector &f)
{
    return line(f, {50.0, 750e-12, 3.0});
}

Network longLossyFixture(const RealVector &f)
{
    return cascade(shuntGC(f, 0.0, 0.05e-12), line(f, {55.0, 750e-12, 3.0}));
}

Network largerPadFixture(const RealVector &f)
{
    return cascade(shuntGC(f, 0.0, 0.13e-12), line(f, {50.0, 260e-12, 0.39}));
}

Network otherLaunchPadFixture(const RealVector &f)
{
    return cascade(shuntGC(f, 0.0, 0.25e-12), line(f, {50.0, 200e-12, 0.3}));
}

Network otherLaunchLineFixture(const RealVector &f)
{
    // The 40 ps and 160 ps lines add up to 200 ps with 0.06 + 0.24 = 0.3 loss, the same length and
    // loss as padFixture's single line.
    return cascade({shuntGC(f, 0.0, 0.1e-12), line(f, {45.0, 40e-12, 0.06}), line(f, {50.0, 160e-12, 0.24})});
}

Network sectionsFixture(const RealVector &f)
{
    // The delays add to 80 + 30 + 60 + 30 + 50 = 250 ps, and the losses to 0.13 + 0.05 + 0.1 +
    // 0.05 + 0.07 = 0.4.
    return cascade({line(f, {50.0, 80e-12, 0.13}), line(f, {30.0, 30e-12, 0.05}), line(f, {50.0, 60e-12, 0.1}),
                    line(f, {80.0, 30e-12, 0.05}), line(f, {50.0, 50e-12, 0.07})});
}

Network shortFixture(const RealVector &f)
{
    return cascade(shuntGC(f, 0.0, 0.05e-12), line(f, {50.0, 20e-12, 0.03}));
}

Network lossyLine120Fixture(const RealVector &f)
{
    return cascade(shuntGC(f, 0.0, 0.05e-12), line(f, {50.0, 800e-12, 4.0}));
}

Network otherHalfFixture(const RealVector &f)
{
    return cascade(shuntGC(f, 0.0, 0.15e-12), line(f, {50.0, 240e-12, 0.36}));
}

Network simulatorFixture(const RealVector &f)
{
    return cascade(shuntGC(f, 0.0, 0.05e-12), line(f, {48.0, 150e-12, 0.5}));
}

Network lowImpedanceDut(const RealVector &f)
{
    return line(f, {25.0, 60e-12, 0.1});
}

Network bandPassFilterDut(const RealVector &f)
{
    // Lumped band-pass prototype g = 1, 2, 1 at f0 = sqrt(6.5 * 9.5) GHz.
    const double w0 = 2.0 * kPi * std::sqrt(6.5e9 * 9.5e9);
    // Fractional bandwidth: 3 GHz over the geometric centre of about 7.86 GHz is roughly 0.38.
    const double bandwidth = 3e9 / std::sqrt(6.5e9 * 9.5e9);
    // Starts from a thru and sets only B (series reactance) or only C (shunt susceptance). At f0,
    // x = 0, so each resonator is a perfect thru there. A 0 Hz point would divide by zero in w0 /
    // w.
    const auto resonator = [&](double g, bool series) {
        Network n = identity(f);
        for (size_t i = 0; i < f.size(); ++i) {
            const double w = 2.0 * kPi * f[i];
            const double x = w / w0 - w0 / w; // the band-pass frequency transform
            if (series)
                n.abcd[i].b = Complex(0.0, kZ0 * g * x / bandwidth);
            else
                n.abcd[i].c = Complex(0.0, g * x / (bandwidth * kZ0));
        }
        return n;
    };
    return cascade({resonator(1.0, true), resonator(2.0, false), resonator(1.0, true)});
}

Network accuracyDut(const RealVector &f)
{
    return cascade(seriesRL(f, 0.0, 0.2e-9), line(f, {40.0, 80e-12, 0.2}));
}

// Per point, computes L^-1 · M · R^-1 in chain form. right is used as given because its port 1
// already faces the DUT. The result starts as a copy of measured, so it keeps measured's grid, and
// left and right must share that grid's indices.
Algorithms::SParametersTwoPort deembed(const Algorithms::SParametersTwoPort &left,
                                       const Algorithms::SParametersTwoPort &right,
                                       const Algorithms::SParametersTwoPort &measured)
{
    Algorithms::SParametersTwoPort d = measured;
    for (size_t i = 0; i < measured.frequency().size(); ++i) {
        const auto s = sOf(times(times(inverse(chainOf(left, i)), chainOf(measured, i)), inverse(chainOf(right, i))));
        d.s11()[i] = s[0];
        d.s12()[i] = s[1];
        d.s21()[i] = s[2];
        d.s22()[i] = s[3];
    }
    return d;
}

AccuracyFigures accuracyFigures(const Algorithms::SParametersTwoPort &left, const Algorithms::SParametersTwoPort &right,
                                const Network &fixture, const RealVector &f)
{
    // A symmetric pair: the same fixture serves as the right one and is mirrored inside the other
    // overload.
    return accuracyFigures(left, right, fixture, fixture, f);
}

AccuracyFigures accuracyFigures(const Algorithms::SParametersTwoPort &left, const Algorithms::SParametersTwoPort &right,
                                const Network &fixture, const Network &rightFixture, const RealVector &f,
                                const Network *dutNetwork)
{
    AccuracyFigures s;
    const Network dutTruth = dutNetwork ? *dutNetwork : accuracyDut(f);
    const Algorithms::SParametersTwoPort truth = toS(fixture);
    const Algorithms::SParametersTwoPort rightTruth = toS(mirror(rightFixture));
    const Algorithms::SParametersTwoPort dut = toS(dutTruth);
    // The synthetic measurement has no noise, so the DUT errors come only from the models.
    const Algorithms::SParametersTwoPort deembedded =
        deembed(left, right, toS(cascade({fixture, dutTruth, mirror(rightFixture)})));
    // -20 dB gives a linear threshold of 0.1 on |S21|.
    const double scoredLevel = std::pow(10.0, kScoredDutLevelDb / 20.0);
    // With a 20 GHz top point, only points up to 16 GHz are scored. The singular value above is
    // still taken first, so it covers the whole band.
    const double top = 0.8 * f.back();
    for (size_t i = 0; i < f.size(); ++i) {
        double sv = 0.0;
        for (const Algorithms::SParametersTwoPort *m : {&left, &right})
            sv = std::max(sv, Algorithms::largestSingularValue(m->s11()[i], m->s12()[i], m->s21()[i], m->s22()[i]));
        s.singularValueAll = std::max(s.singularValueAll, sv);
        if (f[i] > top)
            continue;
        s.singularValue = std::max(s.singularValue, sv);
        // Both models against their own fixture: the right model of a pair
        // whose halves differ is no mirror of the left one.
        const std::pair<const Algorithms::SParametersTwoPort *, const Algorithms::SParametersTwoPort *> sides[] = {
            {&left, &truth}, {&right, &rightTruth}};
        for (const auto &[m, t] : sides) {
            s.fixtureDb = std::max(s.fixtureDb, dbError(m->s21()[i], t->s21()[i]));
            s.fixtureDeg = std::max(s.fixtureDeg, degError(m->s21()[i], t->s21()[i]));
            s.fixtureError =
                std::max({s.fixtureError, std::abs(m->s11()[i] - t->s11()[i]), std::abs(m->s21()[i] - t->s21()[i]),
                          std::abs(m->s12()[i] - t->s12()[i]), std::abs(m->s22()[i] - t->s22()[i])});
        }
        const Algorithms::SParametersTwoPort &d = deembedded;
        // Points below the threshold add 0 to the dB and phase figures, so they can never mark the
        // DUT as wrong. They still count in dutError.
        const bool scored = std::abs(dut.s21()[i]) >= scoredLevel;
        const double db = scored ? dbError(d.s21()[i], dut.s21()[i]) : 0.0;
        const double deg = scored ? degError(d.s21()[i], dut.s21()[i]) : 0.0;
        s.dutDb = std::max(s.dutDb, db);
        s.dutDeg = std::max(s.dutDeg, deg);
        if (db > kWrongDutDb || deg > kWrongDutDegrees) {
            // 0 marks that no wrong point has been seen yet. Later wrong points only move
            // dutWrongTo.
            if (s.dutWrongFrom == 0.0)
                s.dutWrongFrom = f[i];
            s.dutWrongTo = f[i];
        }
        s.dutError = std::max({s.dutError, std::abs(d.s11()[i] - dut.s11()[i]), std::abs(d.s12()[i] - dut.s12()[i]),
                               std::abs(d.s21()[i] - dut.s21()[i]), std::abs(d.s22()[i] - dut.s22()[i])});
    }
    return s;
}

} // namespace SynthNet
