#include "algorithms/lowpassspectrum.h"

#include "algorithms/chirpz.h"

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

// The estimate's coefficients on one grid: the DC value is
// sum_h re[h] Im S[h] + im[h] Re S[h].
struct DcCoefficients
{
    size_t n = 0;
    double fmax = 0.0;
    RealVector re, im;
};

// Empty coefficients when the grid has no estimate.
DcCoefficients makeDcCoefficients(size_t n, double fmax)
{
    DcCoefficients made;
    made.n = n;
    made.fmax = fmax;
    const size_t k = 2 * n + 1;
    const double nd = static_cast<double>(n);
    const double kd = static_cast<double>(k);

    // K times from the start of the natural low-pass span up to 2/fmax before 0.
    const double tau0 = -(2.0 * nd) * (2.0 * nd) / (4.0 * fmax * kd);
    const double tauEnd = -2.0 / fmax;
    RealVector tau = makeRange(tau0, tauEnd, (tauEnd - tau0) / (2.0 * nd));
    if (tau.size() != k)
        return made;

    const double spacing = 2.0 * nd / (2.0 * fmax * kd);
    RealVector u(k);
    for (size_t i = 0; i < k; ++i)
        u[i] = tau[i] / spacing;

    const Complex j(0.0, 1.0);
    const Complex a = std::exp(j * (kTwoPi * u[0] / kd));
    const Complex w = std::exp(j * (kTwoPi * (u[1] - u[0]) / kd));

    // The DC value is the slope b of the least-squares line Re Y = a + b x,
    // x = -u/K (time in periods), through the running integral Y of the
    // impulse response at those times: b = sum_i g[i] Y[i] with
    // g = (x - mean x) / sum (x - mean x)^2, a sum over the spectrum.
    RealVector g(k);
    double mean = 0.0;
    for (size_t i = 0; i < k; ++i)
        mean += -u[i] / kd;
    mean /= kd;
    double sxx = 0.0;
    for (size_t i = 0; i < k; ++i) {
        g[i] = -u[i] / kd - mean;
        sxx += g[i] * g[i];
    }
    for (double &v : g)
        v /= sxx;
    const ComplexVector c = lowPassSumCoefficients(g, a, w);
    if (c.size() != n + 1)
        return made;

    // The running integral's spectrum at harmonic h is S / (j 2 pi h), and
    // Re(c z / (j d)) = (Re c Im z + Im c Re z) / d. Its DC term is left
    // out (weight 0): the slope recovers it.
    made.re.resize(n);
    made.im.resize(n);
    for (size_t h = 1; h <= n; ++h) {
        const double d = kTwoPi * static_cast<double>(h);
        made.re[h - 1] = c[h].real() / d;
        made.im[h - 1] = c[h].imag() / d;
    }
    return made;
}

} // namespace

double extrapolateDcValue(const ComplexVector &s, double fmax)
{
    const size_t n = s.size();
    if (n == 0)
        return std::numeric_limits<double>::quiet_NaN();
    // The coefficients of the calling thread's last grid (every spectrum of
    // a calculation shares it); a NaN fmax is never found again.
    thread_local DcCoefficients last;
    if (last.n != n || !(last.fmax == fmax))
        last = makeDcCoefficients(n, fmax);
    if (last.re.size() != n)
        return std::numeric_limits<double>::quiet_NaN();
    double dc = 0.0;
    for (size_t h = 0; h < n; ++h)
        dc += last.re[h] * s[h].imag() + last.im[h] * s[h].real();
    return dc;
}

} // namespace Algorithms
