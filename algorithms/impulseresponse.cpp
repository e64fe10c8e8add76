#include "algorithms/impulseresponse.h"

#include "algorithms/chirpz.h"
#include "algorithms/fft.h"
#include "algorithms/lowpassspectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <numeric>
#include <optional>
#include <vector>

namespace Algorithms {

namespace {
constexpr double kTwoPi = 6.283185307179586476925286766559;
} // namespace

RealVector spanGrid(double start, double end, size_t k)
{
    RealVector grid = makeRange(start, end, (end - start) / static_cast<double>(k - 1));
    if (grid.size() != k) {
        grid.resize(k);
        for (size_t i = 0; i < k; ++i)
            grid[i] = start + (end - start) * static_cast<double>(i) / static_cast<double>(k - 1);
        grid.back() = end;
    }
    return grid;
}

namespace {

// The weights at integer positions 0..(K-1)/2 of one window (the others
// mirror them), filled in as they are first needed. Every stage of a
// calculation windows the same K with one of a few shapes, and the Bessel
// function dominates the cost, so each thread keeps its few latest tables.
struct KaiserTable
{
    size_t k = 0;
    double beta = 0.0;
    RealVector half; // -1 where not yet computed
};

constexpr size_t kKaiserTables = 4;

std::uint64_t bitsOf(double x)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

KaiserTable &kaiserTable(size_t k, double beta)
{
    thread_local std::deque<KaiserTable> tables;
    for (auto it = tables.begin(); it != tables.end(); ++it) {
        // beta compared bit for bit: -0.0 or a NaN makes a table of its own
        if (it->k == k && bitsOf(it->beta) == bitsOf(beta)) {
            if (it != tables.begin()) {
                KaiserTable found = std::move(*it);
                tables.erase(it);
                tables.push_front(std::move(found));
            }
            return tables.front();
        }
    }
    tables.push_front(KaiserTable{k, beta, RealVector((k + 1) / 2, -1.0)});
    if (tables.size() > kKaiserTables)
        tables.pop_back();
    return tables.front();
}

} // namespace

RealVector kaiserWeights(const RealVector &positions, double beta)
{
    const size_t k = positions.size();
    if (k == 0)
        return {};
    if (k == 1)
        return {1.0};
    const double b = std::abs(beta);
    const double norm = std::cyl_bessel_i(0.0, b);
    const double km1 = static_cast<double>(k - 1);
    const auto weightAt = [&](double position) {
        const double r = (2.0 * position - km1) / km1;
        // clamp rounding just outside the window edge
        const double arg = std::max(0.0, 1.0 - r * r);
        return std::cyl_bessel_i(0.0, b * std::sqrt(arg)) / norm;
    };
    // The Bessel function is costly; integer positions p and K-1-p share a
    // weight, so each mirror pair is evaluated once (and kept for the next
    // call with this K and beta).
    double *cache = kaiserTable(k, beta).half.data();
    RealVector w(k);
    for (size_t i = 0; i < k; ++i) {
        const double p = positions[i];
        // (an integer test without floor(): p is within 0 .. K-1 there)
        const bool inside = p >= 0.0 && p <= km1;
        const size_t whole = inside ? static_cast<size_t>(p) : 0;
        if (inside && static_cast<double>(whole) == p) {
            const size_t mirror = std::min(whole, k - 1 - whole);
            if (cache[mirror] < 0.0)
                cache[mirror] = weightAt(static_cast<double>(mirror));
            w[i] = cache[mirror];
        } else {
            w[i] = weightAt(p);
        }
    }
    return w;
}

namespace {

// The spectrum both responses transform: s made two-sided (its DC
// extrapolated) on a harmonic grid, s itself on a band-pass one, in FFT
// order, with its Kaiser weights. Empty on non-finite input.
struct WindowedSpectrum
{
    TwoSidedSpectrum two;
    RealVector weights;
};

std::optional<WindowedSpectrum> windowedSpectrum(const ComplexVector &s, const RealVector &frequency, double beta,
                                                 GridMode mode, std::optional<double> knownDc = std::nullopt)
{
    if (s.empty() || frequency.size() != s.size() || !isFiniteVector(frequency))
        return std::nullopt;
    const double fmax = *std::max_element(frequency.begin(), frequency.end());
    const double dc = mode != GridMode::LowPass ? 0.0 : knownDc ? *knownDc : extrapolateDcValue(s, fmax);
    // The positions and the time grid are finite by construction (an
    // unusable span gives none at all).
    WindowedSpectrum windowed{makeTwoSidedSpectrum(frequency, s, Complex(dc, 0.0), mode), {}};
    if (windowed.two.time.empty() || !isFiniteComplexVector(windowed.two.spectrum))
        return std::nullopt;
    windowed.weights = kaiserWeights(windowed.two.positions, beta);
    return windowed;
}

} // namespace

TimeDomainResponse computeImpulseResponse(const ComplexVector &s, const RealVector &frequency, double tStart,
                                          double tEnd, double beta, GridMode pulseMode)
{
    std::optional<WindowedSpectrum> windowed = windowedSpectrum(s, frequency, beta, pulseMode);
    if (!windowed)
        return {};
    const TwoSidedSpectrum &two = windowed->two;
    const size_t k = two.spectrum.size();
    const double kd = static_cast<double>(k);
    const double dt = two.time[1] - two.time[0];

    RealVector t = tStart < tEnd ? spanGrid(tStart, tEnd, k) : two.time;
    const double u0 = t[0] / dt;
    const double u1 = t[1] / dt;

    const Complex j(0.0, 1.0);
    const Complex a = std::exp(j * (kTwoPi * u0 / kd));
    const Complex step = std::exp(j * (kTwoPi * (u1 - u0) / kd));
    ComplexVector x = std::move(windowed->two.spectrum);
    RealVector w = std::move(windowed->weights);
    if (pulseMode == GridMode::LowPass) {
        // FFT order (DC, +1..+N, -N..-1) to natural order (-N..-1, DC, +1..+N)
        const auto middle = static_cast<std::ptrdiff_t>((k - 1) / 2 + 1);
        std::rotate(x.begin(), x.begin() + middle, x.end());
        std::rotate(w.begin(), w.begin() + middle, w.end());
    }
    const double weightSum = std::accumulate(w.begin(), w.end(), 0.0);

    ComplexVector y;
    if (pulseMode == GridMode::LowPass) {
        // The spectrum of a real response: the response is real.
        const RealVector r = hermitianLowPassTransform(x, a, step, w);
        y.resize(r.size());
        for (size_t i = 0; i < r.size(); ++i)
            y[i] = Complex(r[i], 0.0);
    } else {
        y = chirpZTransform(x, a, step, w, pulseMode);
    }
    if (y.size() != k)
        return {};
    for (Complex &v : y)
        v = v / kd / (weightSum / kd);
    return TimeDomainResponse{std::move(t), std::move(y)};
}

TimeDomainResponse sampleImpulseResponse(const ComplexVector &s, const RealVector &frequency, double tStart,
                                         double beta, GridMode pulseMode, std::optional<double> dc)
{
    const std::optional<WindowedSpectrum> windowed = windowedSpectrum(s, frequency, beta, pulseMode, dc);
    if (!windowed)
        return {};
    const ComplexVector &x = windowed->two.spectrum;
    const RealVector &w = windowed->weights;
    const size_t k = x.size();
    const double weightSum = std::accumulate(w.begin(), w.end(), 0.0);
    const size_t length = fastFftLength(2 * k);
    if (!(weightSum > 0.0))
        return {};
    // Sample j lies at j / (length df) modulo the period; the first one
    // returned is the first at or after tStart, taken from index at.
    const double step = 1.0 / ((frequency[1] - frequency[0]) * static_cast<double>(length));
    const auto first = static_cast<long long>(std::ceil(tStart / step));
    const auto count = static_cast<long long>(length);
    TimeDomainResponse response{RealVector(length), ComplexVector(length)};
    size_t at = static_cast<size_t>(((first % count) + count) % count);
    for (size_t i = 0; i < length; ++i)
        response.time[i] = static_cast<double>(first + static_cast<long long>(i)) * step;
    const auto take = [&](const auto &sample) {
        for (size_t i = 0; i < length; ++i) {
            response.values[i] = sample(at);
            if (++at == length)
                at = 0;
        }
    };

    // The non-negative harmonics lead (low-pass: the FFT order; band-pass:
    // from the first point, whose frequency only turns the phase), the
    // negative ones end the buffer.
    const size_t positive = pulseMode == GridMode::LowPass ? (k + 1) / 2 : k;
    if (pulseMode == GridMode::LowPass) {
        // A low-pass spectrum is Hermitian (its window even): its response
        // is real, from the non-negative harmonics alone in half the work.
        const FftRealPlan &real = threadFftRealPlan(length, FFTW_BACKWARD);
        if (!real.isValid())
            return {};
        const size_t half = length / 2 + 1;
        FftBuffer harmonics(half), reals(half);
        for (size_t i = 0; i < positive; ++i)
            harmonics[i] = x[i] * (w[i] / weightSum);
        real.execute(reals, harmonics);
        const auto *r = reinterpret_cast<const double *>(reals.data());
        take([r](size_t n) { return Complex(r[n], 0.0); });
    } else {
        const FftPlan &backward = threadFftPlan(length, FFTW_BACKWARD);
        if (!backward.isValid())
            return {};
        FftBuffer buffer(length);
        for (size_t i = 0; i < k; ++i)
            buffer[i < positive ? i : length - (k - i)] = x[i] * (w[i] / weightSum);
        backward.execute(buffer);
        take([&buffer](size_t n) { return buffer[n]; });
    }
    return response;
}

Peak findPeak(const ComplexVector &values)
{
    Peak peak;
    for (size_t i = 0; i < values.size(); ++i) {
        const double m = std::hypot(values[i].real(), values[i].imag());
        if (m > peak.magnitude) {
            peak.magnitude = m;
            peak.index = i;
        }
    }
    return peak;
}

} // namespace Algorithms
