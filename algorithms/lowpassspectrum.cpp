#include "algorithms/lowpassspectrum.h"

#include "algorithms/chirpz.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Algorithms {

namespace {
constexpr double kTwoPi = 6.283185307179586476925286766559;
} // namespace

std::optional<GridMode> frequencyGridMode(const RealVector &frequency)
{
    if (!isFiniteVector(frequency) || frequency.size() < 3)
        return std::nullopt;
    return std::abs(frequency[1] - 2.0 * frequency[0]) <= 1.0 ? GridMode::LowPass : GridMode::BandPass;
}

TwoSidedSpectrum makeTwoSidedSpectrum(const RealVector &frequency, const ComplexVector &s, const Complex &dc,
                                      GridMode mode)
{
    const size_t n = frequency.size();
    if (n < 2 || s.size() != n || (mode != GridMode::LowPass && mode != GridMode::BandPass))
        return {};

    TwoSidedSpectrum result;
    double width = 0.0; // max g - min g
    if (mode == GridMode::LowPass) {
        const size_t k = 2 * n + 1;
        result.positions.resize(k);
        result.spectrum.resize(k);
        Complex *spectrum = result.spectrum.data();
        double *positions = result.positions.data();
        spectrum[0] = dc;
        for (size_t i = 0; i < n; ++i) {
            spectrum[1 + i] = s[i];
            spectrum[k - 1 - i] = std::conj(s[i]);
        }
        // harmonic +-k sits at position N - k
        for (size_t i = 0; i <= n; ++i)
            positions[i] = static_cast<double>(n - i);
        for (size_t i = 0; i < n; ++i)
            positions[n + 1 + i] = static_cast<double>(i);
        // g = (0, f, -f reversed)
        double gMax = 0.0;
        double gMin = 0.0;
        for (double f : frequency) {
            gMax = std::max(gMax, std::max(f, -f));
            gMin = std::min(gMin, std::min(f, -f));
        }
        width = gMax - gMin;
    } else {
        result.spectrum = s;
        result.positions.resize(n);
        for (size_t i = 0; i < n; ++i)
            result.positions[i] = static_cast<double>(i);
        const auto [lo, hi] = std::minmax_element(frequency.begin(), frequency.end());
        width = *hi - *lo;
    }

    const size_t k = result.spectrum.size();
    const double span = (frequency[1] - frequency[0]) + width;
    if (!std::isfinite(span) || !std::isfinite(1.0 / span))
        return {};

    const double kMinusOne = static_cast<double>(k - 1);
    const double shift = (k % 2 == 1) ? kMinusOne / (2.0 * span) : kMinusOne / (2.0 * width);
    if (!std::isfinite(shift))
        return {};
    result.time = makeRange(0.0, kMinusOne / span, 1.0 / span);
    if (result.time.size() != k)
        return {};
    for (double &t : result.time)
        t -= shift;
    return result;
}

namespace {

double computeDcValue(const ComplexVector &s, double fmax);

// The last few estimates of the calling thread, with the exact inputs they
// were made from.
struct DcMemo
{
    // A DUT correction with its checks estimates five spectra (the thru's
    // three, the DUT's two) and comes back to each of them.
    static constexpr size_t kSize = 8;
    struct Entry
    {
        ComplexVector s;
        double fmax = 0.0;
        double dc = 0.0;
    };
    Entry entries[kSize];
    size_t next = 0;
};

} // namespace

double extrapolateDcValue(const ComplexVector &s, double fmax)
{
    thread_local DcMemo memo;
    for (const DcMemo::Entry &e : memo.entries) {
        // Equal values give equal estimates (a NaN is never found, and is
        // estimated again).
        if (!e.s.empty() && e.fmax == fmax && e.s.size() == s.size() && std::equal(e.s.begin(), e.s.end(), s.begin()))
            return e.dc;
    }
    const double dc = computeDcValue(s, fmax);
    DcMemo::Entry &slot = memo.entries[memo.next];
    memo.next = (memo.next + 1) % DcMemo::kSize;
    slot.s = s;
    slot.fmax = fmax;
    slot.dc = dc;
    return dc;
}

namespace {

double computeDcValue(const ComplexVector &s, double fmax)
{
    const size_t n = s.size();
    if (n == 0)
        return std::numeric_limits<double>::quiet_NaN();
    const size_t k = 2 * n + 1;
    const double nd = static_cast<double>(n);
    const double kd = static_cast<double>(k);

    // K times from the start of the natural low-pass span up to 2/fmax before 0.
    const double tau0 = -(2.0 * nd) * (2.0 * nd) / (4.0 * fmax * kd);
    const double tauEnd = -2.0 / fmax;
    RealVector tau = makeRange(tau0, tauEnd, (tauEnd - tau0) / (2.0 * nd));
    if (tau.size() != k)
        return std::numeric_limits<double>::quiet_NaN();

    const double spacing = 2.0 * nd / (2.0 * fmax * kd);
    RealVector u(k);
    for (size_t i = 0; i < k; ++i)
        u[i] = tau[i] / spacing;

    const Complex j(0.0, 1.0);
    const Complex a = std::exp(j * (kTwoPi * u[0] / kd));
    const Complex w = std::exp(j * (kTwoPi * (u[1] - u[0]) / kd));

    // Spectrum of the running integral, most negative harmonic first; the DC
    // term is left out and recovered as the slope below.
    ComplexVector integrated;
    integrated.reserve(k);
    // z / (j d) = (Im z - j Re z) / d, the value the complex division gives
    const auto overImaginary = [](const Complex &z, double d) { return Complex(z.imag() / d, -z.real() / d); };
    for (size_t h = n; h >= 1; --h)
        integrated.push_back(overImaginary(std::conj(s[h - 1]), -kTwoPi * static_cast<double>(h)));
    integrated.push_back(Complex(0.0, 0.0));
    for (size_t h = 1; h <= n; ++h)
        integrated.push_back(overImaginary(s[h - 1], kTwoPi * static_cast<double>(h)));

    RealVector weights(k, 1.0);
    weights[n] = 0.0;

    const ComplexVector y = chirpZTransform(integrated, a, w, weights, GridMode::LowPass);
    if (y.size() != k)
        return std::numeric_limits<double>::quiet_NaN();

    // Least-squares line Re Y = a + b x with x = -u/K (time in periods).
    double sx = 0.0, sxx = 0.0, sy = 0.0, sxy = 0.0;
    for (size_t i = 0; i < k; ++i) {
        const double x = -u[i] / kd;
        const double v = y[i].real();
        sx += x;
        sxx += x * x;
        sy += v;
        sxy += x * v;
    }
    Eigen::Matrix2d normal;
    normal << kd, sx, sx, sxx;
    const Eigen::Vector2d rhs(sy, sxy);
    const Eigen::Vector2d coefficients = normal.partialPivLu().inverse() * rhs;
    return coefficients(1);
}

} // namespace

} // namespace Algorithms
