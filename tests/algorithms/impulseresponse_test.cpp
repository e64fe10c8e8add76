/*
 * Tests the impulse-response helpers, namely Kaiser weights, the direct (chirp-z) and sampled
 * responses in low-pass and band-pass modes, and the peak search. They check each against
 * reference values computed here without the library. besselI0 gives the window, and lowPassSum
 * and bandPassSum evaluate the Fourier sums point by point at the times the library returns, so
 * only the time grid is shared. Synthetic spectra come from delayedUnit, a pure delay whose
 * response peaks at its tau, and cosinePowerPulse, a pulse with exactly N harmonics, so truncating
 * the spectrum loses nothing.
 */
#include "algorithms/impulseresponse.h"
#include "algorithms/lowpassspectrum.h"

#include "synthnet/synthnet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Algorithms;

namespace {
constexpr double kPi = 3.14159265358979323846;
// Placed into one spectrum or grid value to check that non-finite input gives an empty result.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// I0 by its power series, independent of the library's Bessel function.
double besselI0(double x)
{
    // Sums (x/2)^(2k)/(k!)^2. Each term is the previous one times (x/2k)^2; for x = 2 the terms
    // are 1, 1, 0.25, 0.0278, … toward I0(2) ≈ 2.2796.
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 200; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        // Stops once a term no longer changes the sum at double precision; 200 terms is only a
        // cap.
        if (term < 1e-18 * sum)
            break;
    }
    return sum;
}

// Magnitude 1 and phase -2 pi f tau at every point, the spectrum of an ideal delay tau.
ComplexVector delayedUnit(const RealVector &f, double tau)
{
    ComplexVector s(f.size());
    for (size_t i = 0; i < f.size(); ++i)
        s[i] = std::polar(1.0, -2.0 * kPi * f[i] * tau);
    return s;
}

// Unit-DC periodic pulse (1 + cos(2 pi df (t - tau)))^N, exact in N harmonics.
ComplexVector cosinePowerPulse(size_t n, double df, double tau)
{
    ComplexVector s(n);
    double ratio = 1.0;
    for (size_t h = 1; h <= n; ++h) {
        // Harmonic h of (1+cos)^N is C(2N, N-h)/C(2N, N) of the DC value, and consecutive ratios
        // are (N-h+1)/(N+h). For N = 2 this gives 2/3 and 1/6, matching 1.5 + 2cos x + 0.5cos 2x
        // divided by 1.5.
        ratio *= static_cast<double>(n - h + 1) / static_cast<double>(n + h);
        s[h - 1] = ratio * std::polar(1.0, -2.0 * kPi * static_cast<double>(h) * df * tau);
    }
    return s;
}

// sum over k = -N..N of w_k S_k e^(j 2 pi k df t) / sum w, S_0 = dc, S_-k = conj S_k,
// w_k = I0(beta sqrt(1 - (k/N)^2)) / I0(beta).
Complex lowPassSum(const ComplexVector &s, double dc, double df, double beta, double t)
{
    const double n = static_cast<double>(s.size());
    // DC enters once with weight 1, and each harmonic enters with its conjugate mirror at -k, so a
    // real pulse gives a real sum.
    Complex sum = dc;
    double wSum = 1.0;
    for (size_t k = 1; k <= s.size(); ++k) {
        const double kd = static_cast<double>(k);
        // At k = N the weight is I0(0)/I0(beta) = 1/I0(beta), the window's edge value.
        const double w = besselI0(beta * std::sqrt(1.0 - (kd / n) * (kd / n))) / besselI0(beta);
        const Complex e = std::polar(1.0, 2.0 * kPi * kd * df * t);
        sum += w * (s[k - 1] * e + std::conj(s[k - 1]) * std::conj(e));
        wSum += 2.0 * w;
    }
    // Dividing by the weight sum makes a flat unit spectrum read 1 at t = 0 for any beta.
    return sum / wSum;
}

// Band-pass envelope: sum over n of w_n S_n e^(j 2 pi n df t) / sum w, Kaiser of length N.
Complex bandPassSum(const ComplexVector &s, double df, double beta, double t)
{
    const double nm1 = static_cast<double>(s.size() - 1);
    Complex sum = 0.0;
    double wSum = 0.0;
    for (size_t i = 0; i < s.size(); ++i) {
        // r runs from -1 at the first point to +1 at the last, so the window is symmetric over the
        // measured band.
        const double r = (2.0 * static_cast<double>(i) - nm1) / nm1;
        const double w = besselI0(beta * std::sqrt(1.0 - r * r)) / besselI0(beta);
        // The phase uses the index i, not f[i], so the result is the envelope referred to the
        // first frequency, with no conjugate half.
        sum += w * s[i] * std::polar(1.0, 2.0 * kPi * static_cast<double>(i) * df * t);
        wSum += w;
    }
    return sum / wSum;
}
} // namespace

TEST(KaiserWeights, FollowTheWindowDefinition)
{
    // plain positions 0..K-1: the symmetric Kaiser window
    const RealVector p = {0, 1, 2, 3, 4, 5, 6};
    // Seven positions map to r = -1 … 1, and the middle one (r = 0) must weigh exactly 1.
    const RealVector w = kaiserWeights(p, 4.0);
    ASSERT_EQ(w.size(), p.size());
    for (size_t i = 0; i < p.size(); ++i) {
        const double r = (2.0 * i - 6.0) / 6.0;
        EXPECT_NEAR(w[i], besselI0(4.0 * std::sqrt(1 - r * r)) / besselI0(4.0), 1e-14) << i;
    }
    EXPECT_DOUBLE_EQ(w[3], 1.0);

    // low-pass positions: harmonic +-k gets I0(beta sqrt(1 - (k/N)^2)) / I0(beta)
    const size_t n = 5;
    // Only the positions of this two-sided layout are used; the all-zero spectrum does not affect
    // the weights.
    const TwoSidedSpectrum two =
        makeTwoSidedSpectrum(SynthNet::harmonicGrid(1e9, n), ComplexVector(n), 0.0, GridMode::LowPass);
    const RealVector lw = kaiserWeights(two.positions, 2.5);
    // The layout checked below puts DC at 0, +k at index k and -k at index 2n+1-k.
    ASSERT_EQ(lw.size(), 2 * n + 1);
    for (size_t k = 1; k <= n; ++k) {
        const double expected = besselI0(2.5 * std::sqrt(1.0 - (k / 5.0) * (k / 5.0))) / besselI0(2.5);
        EXPECT_NEAR(lw[k], expected, 1e-14) << "+" << k;
        EXPECT_NEAR(lw[2 * n + 1 - k], expected, 1e-14) << "-" << k;
    }
    EXPECT_DOUBLE_EQ(lw[0], 1.0);
}

TEST(KaiserWeights, DegenerateWindows)
{
    EXPECT_EQ(kaiserWeights({3.0}, 6.0), RealVector{1.0}); // one point, no division by zero
    EXPECT_TRUE(kaiserWeights({}, 6.0).empty());
    // With beta 0 every weight is I0(0)/I0(0) = 1, a rectangular window.
    EXPECT_EQ(kaiserWeights({0, 1, 2, 3}, 0.0), RealVector(4, 1.0));
    // negative shape behaves like its magnitude (I0 is even)
    EXPECT_EQ(kaiserWeights({0, 1, 2, 3}, -3.0), kaiserWeights({0, 1, 2, 3}, 3.0));
}

TEST(ImpulseResponse, LowPassMatchesTheDirectFourierSum)
{
    const size_t n = 40;
    const double df = 250e6;
    const RealVector f = SynthNet::harmonicGrid(df, n);
    // centred in the part of the period the DC estimate ignores, so dc = 1
    const ComplexVector s = cosinePowerPulse(n, df, (0.5 - 2.0 / n) / 2.0 / df);
    for (double beta : {0.0, 3.0, 6.0}) {
        // natural grid and a zoomed span
        for (auto span : {std::pair<double, double>{0.0, 0.0}, {0.7e-9, 1.1e-9}}) {
            const TimeDomainResponse r = computeImpulseResponse(s, f, span.first, span.second, beta, GridMode::LowPass);
            ASSERT_EQ(r.time.size(), 2 * n + 1);
            ASSERT_EQ(r.values.size(), 2 * n + 1);
            for (size_t i = 0; i < r.time.size(); ++i) {
                const Complex expected = lowPassSum(s, 1.0, df, beta, r.time[i]);
                EXPECT_LT(std::abs(r.values[i] - expected), 1e-7) << "beta " << beta << " t " << r.time[i];
            }
            if (span.first < span.second) {
                EXPECT_DOUBLE_EQ(r.time.front(), span.first);
                EXPECT_DOUBLE_EQ(r.time.back(), span.second);
            }
        }
    }
}

TEST(ImpulseResponse, NaturalGridIsCentredOnZero)
{
    const size_t n = 10;
    const double df = 1e9;
    const RealVector f = SynthNet::harmonicGrid(df, n);
    // With beta 0 and no span, 21 times (i-10)/(21 df) are expected: steps of about 47.6 ps from
    // about -476 ps to +476 ps.
    const TimeDomainResponse r = computeImpulseResponse(delayedUnit(f, 0.1e-9), f, 0.0, 0.0, 0.0, GridMode::LowPass);
    ASSERT_EQ(r.time.size(), 21u);
    for (size_t i = 0; i < 21; ++i)
        EXPECT_NEAR(r.time[i], (static_cast<double>(i) - 10.0) / (21.0 * df), 1e-22);
    // tStart > tEnd also selects the natural grid
    const TimeDomainResponse reversed =
        computeImpulseResponse(delayedUnit(f, 0.1e-9), f, 1e-9, -1e-9, 0.0, GridMode::LowPass);
    // A reversed span must give the very same times, not merely the same count.
    EXPECT_EQ(reversed.time, r.time);
}

TEST(ImpulseResponse, CoarseThenRefinedPeakFindsTheDelay)
{
    const double df = 100e6;
    const RealVector f = SynthNet::harmonicGrid(df, 200); // up to 20 GHz
    for (double tau : {0.4321e-9, 1.23456e-9, 3.0e-9}) {
        const ComplexVector s = delayedUnit(f, tau);
        const TimeDomainResponse coarse = computeImpulseResponse(s, f, 0.0, 0.0, 0.0, GridMode::LowPass);
        ASSERT_FALSE(coarse.values.empty());
        // The coarse pass on the natural grid only locates the peak to within one coarse step.
        const double coarsePeak = coarse.time[findPeak(coarse.values).index];
        // A window of plus and minus 200 ps around the coarse peak. With 401 points the refined
        // step is 1 ps.
        const double half = 4 * 50e-12;
        const TimeDomainResponse fine =
            computeImpulseResponse(s, f, coarsePeak - half, coarsePeak + half, 3.0, GridMode::LowPass);
        ASSERT_FALSE(fine.values.empty());
        const double step = fine.time[1] - fine.time[0];
        const double delay = fine.time[findPeak(fine.values).index];
        // The delay can be trusted only to half a refined step; the 1e-18 absorbs rounding in the
        // time values.
        EXPECT_LE(std::abs(delay - tau), step / 2 + 1e-18) << "tau " << tau;
    }
}

TEST(ImpulseResponse, BandPassConstantSpectrumIsUnityAtZero)
{
    // An odd and an even point count, because the test needs t = 0 to fall on a grid point in
    // both.
    for (size_t n : {31u, 32u}) {
        const double df = 20e6;
        const RealVector f = SynthNet::uniformGrid(2e9, 2e9 + df * (n - 1), n);
        const TimeDomainResponse r =
            computeImpulseResponse(ComplexVector(n, Complex(1.0, 0.0)), f, 0.0, 0.0, 0.0, GridMode::BandPass);
        ASSERT_EQ(r.values.size(), n);
        size_t zero = n;
        for (size_t i = 0; i < n; ++i) {
            if (std::abs(r.time[i]) < 1e-18)
                zero = i;
        }
        ASSERT_LT(zero, n) << "t = 0 is a grid point";
        // A flat band-pass spectrum divided by its weight sum has magnitude 1 at zero, and must be
        // lower at every other sample.
        EXPECT_NEAR(std::abs(r.values[zero]), 1.0, 1e-12);
        for (size_t i = 0; i < n; ++i) {
            if (i != zero) {
                EXPECT_LT(std::abs(r.values[i]), 1.0 - 1e-6) << i;
            }
        }
    }
}

TEST(ImpulseResponse, BandPassEnvelopeMatchesTheDirectSumAndPeaksAtTheDelay)
{
    const size_t n = 101;
    const double df = 50e6;
    // 101 points from 1 to 6 GHz; the 0.5 to 0.9 ns span then holds 101 samples 4 ps apart.
    const RealVector f = SynthNet::uniformGrid(1e9, 1e9 + df * (n - 1), n);
    const double tau = 0.7e-9;
    const ComplexVector s = delayedUnit(f, tau);
    const TimeDomainResponse r = computeImpulseResponse(s, f, 0.5e-9, 0.9e-9, 3.0, GridMode::BandPass);
    ASSERT_EQ(r.values.size(), n);
    for (size_t i = 0; i < n; ++i) {
        // the envelope is referred to the first measured point
        const Complex expected = bandPassSum(s, df, 3.0, r.time[i]);
        EXPECT_LT(std::abs(r.values[i] - expected), 1e-9) << i;
    }
    const double step = r.time[1] - r.time[0];
    // The envelope's largest sample must lie within half a step of the 0.7 ns delay.
    EXPECT_LE(std::abs(r.time[findPeak(r.values).index] - tau), step / 2 + 1e-18);
}

TEST(ImpulseResponse, TheSampledResponseIsTheChirpZResponseOverAWholePeriod)
{
    // One transform of the zero-padded spectrum samples the same response
    // as the chirp-z transform: compared over K of its samples from an
    // arbitrary start (before zero, so the period wraps), harmonic and
    // band-pass, and refused where the chirp-z one is.
    const RealVector lowGrid = SynthNet::harmonicGrid(100e6, 60);
    const RealVector bandGrid = SynthNet::uniformGrid(1e9, 1e9 + 50e6 * 100, 101);
    for (const GridMode mode : {GridMode::LowPass, GridMode::BandPass}) {
        SCOPED_TRACE(mode == GridMode::LowPass ? "low-pass" : "band-pass");
        const RealVector &f = mode == GridMode::LowPass ? lowGrid : bandGrid;
        ComplexVector s = delayedUnit(f, 0.7e-9);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] += 0.3 * std::polar(1.0, -2.0 * M_PI * f[i] * 2.3e-9);
        const double start = -0.35e-9;
        const TimeDomainResponse sampled = sampleImpulseResponse(s, f, start, 6.0, mode);
        // One period is 1/df: 10 ns for the 100 MHz harmonic grid and 20 ns for the 50 MHz
        // band-pass grid.
        const double period = 1.0 / (f[1] - f[0]);
        // K is 2N+1 = 121 low-pass or N = 101 band-pass. The sampled response must be at least
        // twice as dense as that.
        ASSERT_GE(sampled.values.size(), 2 * (mode == GridMode::LowPass ? 2 * f.size() + 1 : f.size()));
        ASSERT_EQ(sampled.time.size(), sampled.values.size());
        EXPECT_GE(sampled.time.front(), start);
        EXPECT_LT(sampled.time.front() - start, sampled.time[1] - sampled.time[0]);
        // The samples start no more than one step after start and span one period less one step,
        // so they do not repeat.
        EXPECT_NEAR(sampled.time.back() - sampled.time.front(), period - (sampled.time[1] - sampled.time[0]),
                    1e-6 * period);

        const size_t k = mode == GridMode::LowPass ? 2 * f.size() + 1 : f.size();
        // The chirp-z response is asked for on exactly the first K sampled times, so values can be
        // compared index by index.
        const TimeDomainResponse direct =
            computeImpulseResponse(s, f, sampled.time.front(), sampled.time[k - 1], 6.0, mode);
        ASSERT_EQ(direct.values.size(), k);
        for (size_t i = 0; i < k; ++i)
            EXPECT_LT(std::abs(sampled.values[i] - direct.values[i]), 1e-12) << sampled.time[i];

        // A single NaN must empty the sampled response just as it empties the chirp-z one.
        s[7] = Complex(kNaN, 0.0);
        EXPECT_TRUE(sampleImpulseResponse(s, f, start, 6.0, mode).values.empty());
    }
}

TEST(ImpulseResponse, ADifferencesResponseTakesTheDifferenceOfTwoDcEstimates)
{
    // The DC estimate is linear: a caller that has estimated two spectra
    // passes the difference of their DC values for the response of their
    // difference, and gets the response the estimate of the difference
    // gives. The value passed is the one used.
    const RealVector f = SynthNet::harmonicGrid(100e6, 60);
    ComplexVector a = delayedUnit(f, 0.7e-9), b = delayedUnit(f, 0.9e-9);
    for (size_t i = 0; i < f.size(); ++i) {
        a[i] = 0.4 * a[i] + 0.2 * std::polar(1.0, -2.0 * M_PI * f[i] * 2.3e-9);
        // b mixes a negated delay with a term falling off with frequency, so the two spectra share
        // no shape.
        b[i] = -0.3 * b[i] + 0.1 / Complex(1.0, f[i] / 1e9);
    }
    ComplexVector d(f.size());
    for (size_t i = 0; i < f.size(); ++i)
        d[i] = a[i] - b[i];
    // The DC value of the difference is taken as the difference of the two estimates.
    const double dc = extrapolateDcValue(a, f.back()) - extrapolateDcValue(b, f.back());
    const TimeDomainResponse estimated = sampleImpulseResponse(d, f, -0.2e-9, 6.0, GridMode::LowPass);
    // Passing that difference must reproduce the response built from the estimated DC to 1e-12.
    const TimeDomainResponse given = sampleImpulseResponse(d, f, -0.2e-9, 6.0, GridMode::LowPass, dc);
    const TimeDomainResponse wrong = sampleImpulseResponse(d, f, -0.2e-9, 6.0, GridMode::LowPass, dc + 0.5);
    ASSERT_FALSE(estimated.values.empty());
    ASSERT_EQ(given.values.size(), estimated.values.size());
    ASSERT_EQ(wrong.values.size(), estimated.values.size());
    double largest = 0.0, off = 0.0;
    for (size_t i = 0; i < estimated.values.size(); ++i) {
        EXPECT_LT(std::abs(given.values[i] - estimated.values[i]), 1e-12) << estimated.time[i];
        largest = std::max(largest, std::abs(estimated.values[i]));
        off = std::max(off, std::abs(wrong.values[i] - estimated.values[i]));
    }
    // A DC off by 0.5 must move the response by more than 0.1% of its peak, showing the passed
    // value is really used.
    EXPECT_GT(off, 1e-3 * largest);
}

TEST(ImpulseResponse, NonFiniteOrMalformedInputGivesAnEmptyResult)
{
    const RealVector lowGrid = SynthNet::harmonicGrid(100e6, 50);
    const RealVector bandGrid = SynthNet::uniformGrid(1e9, 2e9, 50);
    for (GridMode mode : {GridMode::LowPass, GridMode::BandPass}) {
        const RealVector &f = mode == GridMode::LowPass ? lowGrid : bandGrid;
        // Indices 0, 17 and 49: the first, an inner and the last point of the 50-point grids.
        for (size_t at : {0u, 17u, 49u}) {
            ComplexVector s = delayedUnit(f, 1e-9);
            s[at] = Complex(kNaN, 0.0);
            const TimeDomainResponse r = computeImpulseResponse(s, f, 0.0, 0.0, 3.0, mode);
            EXPECT_TRUE(r.time.empty() && r.values.empty()) << "mode " << static_cast<int>(mode) << " at " << at;
            s[at] = Complex(0.0, std::numeric_limits<double>::infinity());
            EXPECT_TRUE(computeImpulseResponse(s, f, 0.0, 0.0, 3.0, mode).values.empty());
        }
        RealVector badGrid = f;
        badGrid[20] = kNaN;
        // A non-finite frequency must also give an empty result.
        EXPECT_TRUE(computeImpulseResponse(delayedUnit(f, 1e-9), badGrid, 0, 0, 0, mode).values.empty());
        // 49 values for 50 frequencies is a size mismatch and must be refused.
        EXPECT_TRUE(computeImpulseResponse(ComplexVector(49), f, 0, 0, 0, mode).values.empty());
    }
    EXPECT_TRUE(
        computeImpulseResponse(delayedUnit(lowGrid, 1e-9), lowGrid, 0, 0, 0, static_cast<GridMode>(2)).values.empty());
    EXPECT_TRUE(computeImpulseResponse({}, {}, 0, 0, 0, GridMode::LowPass).values.empty());
}

// The response is linear in the spectrum, DC estimate included: the launch
// check takes the response of a difference for the difference of two
// responses.
TEST(ImpulseResponse, IsLinearInTheSpectrum)
{
    const size_t n = 40;
    const double df = 250e6;
    const RealVector lowGrid = SynthNet::harmonicGrid(df, n);
    const RealVector bandGrid = SynthNet::uniformGrid(1e9, 1e9 + df * (n - 1), n);
    for (GridMode mode : {GridMode::LowPass, GridMode::BandPass}) {
        const RealVector &f = mode == GridMode::LowPass ? lowGrid : bandGrid;
        // The same coefficients serve both modes; in band-pass mode they are simply attached to
        // the 1 GHz grid.
        const ComplexVector first = cosinePowerPulse(n, df, 0.3e-9);
        const ComplexVector second = delayedUnit(f, 0.9e-9);
        ComplexVector difference(n);
        for (size_t i = 0; i < n; ++i)
            difference[i] = second[i] - 0.5 * first[i];
        for (auto span : {std::pair<double, double>{0.0, 0.0}, {0.2e-9, 1.4e-9}}) {
            const TimeDomainResponse a = computeImpulseResponse(first, f, span.first, span.second, 6.0, mode);
            const TimeDomainResponse b = computeImpulseResponse(second, f, span.first, span.second, 6.0, mode);
            const TimeDomainResponse d = computeImpulseResponse(difference, f, span.first, span.second, 6.0, mode);
            ASSERT_EQ(d.values.size(), a.values.size());
            ASSERT_EQ(d.values.size(), b.values.size());
            // The time grid must not depend on the spectrum, or responses could not be subtracted
            // sample by sample.
            EXPECT_EQ(d.time, a.time);
            for (size_t i = 0; i < d.values.size(); ++i)
                EXPECT_LT(std::abs(d.values[i] - (b.values[i] - 0.5 * a.values[i])), 1e-12)
                    << "mode " << static_cast<int>(mode) << " at " << i;
        }
    }
}

TEST(FindPeak, FirstLargestMagnitude)
{
    // -3 and 3i tie at magnitude 3; the earlier index 1 must win.
    const Peak p = findPeak({Complex(1, 0), Complex(-3, 0), Complex(0, 3), Complex(2, 0)});
    EXPECT_DOUBLE_EQ(p.magnitude, 3.0);
    EXPECT_EQ(p.index, 1u);

    const Peak q = findPeak({Complex(0.5, 0), Complex(3, 4), Complex(0, 1)});
    EXPECT_DOUBLE_EQ(q.magnitude, 5.0);
    EXPECT_EQ(q.index, 1u);

    // An empty input also reports index 0, so only a magnitude of 0 tells it apart from a real
    // peak at the first sample.
    const Peak e = findPeak({});
    EXPECT_EQ(e.magnitude, 0.0);
    EXPECT_EQ(e.index, 0u);
}
