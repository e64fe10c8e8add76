#include "algorithms/chirpz.h"

#include "algorithms/fft.h"
#include "algorithms/logging.h"

#include <fftw3.h>

#include <QDebug>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <utility>

namespace Algorithms {

namespace {

// Powers are stepped by complex multiplication and recomputed exactly every
// kAnchorEvery points, which keeps the drift of the recurrences to a few
// dozen rounding errors.
constexpr size_t kAnchorEvery = 16;

// Chirp kernels kept per thread. One time-gating 2x-thru with its DUT
// correction and checks uses up to seven (lengths, W) sets (coarse and fine
// impulse, gating, the two step grids, the DC estimate, the launch window;
// the last two and the step's reference grid only while their coefficients
// are made); with fewer places each calculation would push out the kernels
// of the next one.
// Large kernels are bounded by their bytes instead: at 100001 points one
// takes some 10 MB.
constexpr size_t kKernelCacheSize = 8;
constexpr size_t kKernelCacheBytes = size_t(64) << 20;

// The bit pattern of a double, so that cache keys match bit for bit (a
// signed zero changes the branch of arg(W), a NaN makes a key of its own).
std::uint64_t bitsOf(double x)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

bool sameBits(const Complex &a, const Complex &b)
{
    return bitsOf(a.real()) == bitsOf(b.real()) && bitsOf(a.imag()) == bitsOf(b.imag());
}

// Principal-branch powers z^e = |z|^e * exp(j e arg z), with the logarithm of
// the base taken once.
class Power
{
public:
    explicit Power(const Complex &z) : logAbs(std::log(std::abs(z))), arg(std::arg(z)) {}
    Complex operator()(double e) const { return std::polar(std::exp(e * logAbs), e * arg); }

private:
    double logAbs;
    double arg;
};

// use(i, z^(i * de)) for i = 0..count-1, in order.
template<typename Use>
void forEachPower(const Power &pow, double de, size_t count, Use use)
{
    const Complex ratio = pow(de);
    Complex p;
    for (size_t i = 0; i < count; ++i) {
        p = i % kAnchorEvery == 0 ? pow(static_cast<double>(i) * de) : multiply(p, ratio);
        use(i, p);
    }
}

// The part of the transform that depends on the input and output lengths
// and W only.
struct Kernel
{
    size_t in = 0, out = 0;
    Complex w;
    ComplexVector chirp; // W^(m^2 / 2), m = 0..max(in, out)-1
    ComplexVector spectrum; // backward FFT of 1 / W^(m^2 / 2), m = -(in-1)..out-1, over L
};

std::shared_ptr<const Kernel> makeKernel(size_t in, size_t out, const Complex &W, size_t L, FftBuffer &work,
                                         FftBuffer &spectrum, const FftOutOfPlacePlan &backward)
{
    auto kernel = std::make_shared<Kernel>();
    kernel->in = in;
    kernel->out = out;
    kernel->w = W;
    const size_t n = std::max(in, out);
    kernel->chirp.resize(n);

    // W^((m+1)^2 / 2) = W^(m^2 / 2) * W^(m + 1/2), and W^(m + 1/2) steps by W.
    const Power pow(W);
    Complex c, d;
    for (size_t m = 0; m < n; ++m) {
        const double md = static_cast<double>(m);
        if (m % kAnchorEvery == 0) {
            c = pow(md * md / 2.0);
            d = pow(md + 0.5);
        } else {
            c *= d;
            d *= W;
        }
        kernel->chirp[m] = c;
    }

    // 1 / c = conj(c) / |c|^2; a zero or non-finite chirp value gives NaN.
    work.fill(Complex(0.0, 0.0));
    for (size_t m = 0; m < n; ++m) {
        const Complex &cm = kernel->chirp[m];
        const Complex inverse = std::conj(cm) / std::norm(cm);
        if (m < out)
            work[in - 1 + m] = inverse;
        if (m < in)
            work[in - 1 - m] = inverse;
    }
    backward.execute(work, spectrum);

    // The two backward transforms are scaled by 1 / L each and the result by
    // L: all of it is folded into the kernel.
    const double scale = 1.0 / static_cast<double>(L);
    kernel->spectrum.resize(L);
    for (size_t i = 0; i < L; ++i)
        kernel->spectrum[i] = spectrum[i] * scale;
    return kernel;
}

// The calling thread's work buffers (two per padded length: the transforms
// go from one to the other) and its most recently used kernels.
struct Workspace
{
    std::pair<FftBuffer *, FftBuffer *> buffers(size_t L)
    {
        auto &b = workBuffers[L];
        if (!b.first) {
            b.first = std::make_unique<FftBuffer>(L);
            b.second = std::make_unique<FftBuffer>(L);
        }
        return {b.first.get(), b.second.get()};
    }

    std::shared_ptr<const Kernel> kernel(size_t in, size_t out, const Complex &W, size_t L, FftBuffer &work,
                                         FftBuffer &spectrum, const FftOutOfPlacePlan &backward)
    {
        for (auto it = kernels.begin(); it != kernels.end(); ++it) {
            if ((*it)->in == in && (*it)->out == out && sameBits((*it)->w, W)) {
                std::shared_ptr<const Kernel> found = *it;
                kernels.erase(it);
                kernels.push_front(found);
                return found;
            }
        }
        std::shared_ptr<const Kernel> made = makeKernel(in, out, W, L, work, spectrum, backward);
        kernels.push_front(made);
        const auto bytesOf = [](const Kernel &k) { return (k.chirp.size() + k.spectrum.size()) * sizeof(Complex); };
        size_t kept = 0;
        size_t bytes = 0;
        for (const auto &k : kernels) {
            bytes += bytesOf(*k);
            if (kept > 0 && (kept == kKernelCacheSize || bytes > kKernelCacheBytes))
                break;
            ++kept;
        }
        kernels.resize(kept);
        return made;
    }

    std::map<size_t, std::pair<std::unique_ptr<FftBuffer>, std::unique_ptr<FftBuffer>>> workBuffers;
    std::deque<std::shared_ptr<const Kernel>> kernels;
};

Workspace &threadWorkspace()
{
    thread_local Workspace workspace;
    return workspace;
}

} // namespace

namespace {

// Bluestein's algorithm: sum_{i<in} u[i] W^(i k) for k < out. fill(y, chirp)
// puts u[i] W^(i^2 / 2) into y[i], i < in (chirp[i] = W^(i^2 / 2));
// use(k, v) takes the sum at k as v, for k = 0..out-1 in order.
template<typename Fill, typename Use>
bool bluestein(size_t in, size_t out, const Complex &W, Fill fill, Use use)
{
    const size_t L = convolutionLength(in + out - 1);
    const FftOutOfPlacePlan &backward = threadFftOutOfPlacePlan(L, FFTW_BACKWARD);
    const FftOutOfPlacePlan &forward = threadFftOutOfPlacePlan(L, FFTW_FORWARD);
    if (!backward.isValid() || !forward.isValid())
        return false;

    Workspace &workspace = threadWorkspace();
    const auto [yBuffer, zBuffer] = workspace.buffers(L);
    FftBuffer &y = *yBuffer;
    FftBuffer &z = *zBuffer;
    const std::shared_ptr<const Kernel> kernel = workspace.kernel(in, out, W, L, y, z, backward);
    const Complex *chirp = kernel->chirp.data();
    const Complex *v = kernel->spectrum.data();

    fill(y, chirp);
    for (size_t i = in; i < L; ++i)
        y[i] = Complex(0.0, 0.0);
    backward.execute(y, z);
    for (size_t i = 0; i < L; ++i)
        z[i] = multiply(z[i], v[i]);
    forward.execute(z, y);
    for (size_t k = 0; k < out; ++k)
        use(k, multiply(y[in - 1 + k], chirp[k]));
    return true;
}

} // namespace

ComplexVector chirpZTransform(const ComplexVector &x, const Complex &A, const Complex &W, const RealVector &weights,
                              GridMode mode)
{
    const size_t n = x.size();
    if (n == 0) {
        qCDebug(lcAlgorithms) << "chirpZTransform: empty input";
        return {};
    }
    if (weights.size() < n) {
        qCDebug(lcAlgorithms) << "chirpZTransform: fewer weights than samples" << weights.size() << n;
        return {};
    }

    // y[k] = x[k] w[k] A^k W^(k^2 / 2); the powers of A are made in the
    // same pass.
    const Power powA(A);
    const auto fill = [&](FftBuffer &y, const Complex *chirp) {
        forEachPower(powA, 1.0, n,
                     [&](size_t k, const Complex &p) { y[k] = multiply(p, multiply(x[k] * weights[k], chirp[k])); });
    };
    ComplexVector X(n);
    bool made = false;
    if (mode == GridMode::LowPass) {
        // X[k] *= A^(-h) W^(-h k), h = (N-1) div 2 (rounded down on purpose)
        const size_t hIndex = (n - 1) / 2;
        const double h = static_cast<double>(hIndex);
        const Complex aShift = powA(-h);
        const Power powW(W);
        const Complex ratio = powW(-h);
        Complex p;
        made = bluestein(n, n, W, fill, [&](size_t k, const Complex &v) {
            p = k % kAnchorEvery == 0 ? powW(static_cast<double>(k) * -h) : multiply(p, ratio);
            X[k] = multiply(p, multiply(v, aShift));
        });
    } else {
        made = bluestein(n, n, W, fill, [&](size_t k, const Complex &v) { X[k] = v; });
    }
    if (!made)
        return {};
    return X;
}

RealVector hermitianLowPassTransform(const ComplexVector &x, const Complex &A, const Complex &W,
                                     const RealVector &weights)
{
    const size_t n = x.size();
    if (n == 0 || n % 2 == 0 || weights.size() < n) {
        qCDebug(lcAlgorithms) << "hermitianLowPassTransform: no odd length, or fewer weights than samples"
                              << weights.size() << n;
        return {};
    }
    // The harmonics m = 0..h, each but the middle one standing for its
    // conjugate as well: X[k] = Re sum_m c[m] x[h + m] w[h + m] A^m W^(m k).
    const size_t h = (n - 1) / 2;
    const Complex *half = x.data() + h;
    const double *halfWeights = weights.data() + h;
    const auto fill = [&](FftBuffer &y, const Complex *chirp) {
        forEachPower(Power(A), 1.0, h + 1, [&](size_t m, const Complex &p) {
            const double c = m == 0 ? 1.0 : 2.0;
            y[m] = multiply(p, multiply(half[m] * (c * halfWeights[m]), chirp[m]));
        });
    };
    RealVector X(n);
    if (!bluestein(h + 1, n, W, fill, [&](size_t k, const Complex &v) { X[k] = v.real(); }))
        return {};
    return X;
}

namespace {

struct SumCoefficients
{
    RealVector g;
    Complex a, w;
    ComplexVector c;
};

constexpr size_t kSumCoefficientsKept = 4;

} // namespace

ComplexVector lowPassSumCoefficients(const RealVector &g, const Complex &A, const Complex &W)
{
    const size_t k = g.size();
    if (k == 0)
        return {};
    thread_local std::deque<SumCoefficients> kept;
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (sameBits(it->a, A) && sameBits(it->w, W) && it->g == g) {
            if (it != kept.begin()) {
                SumCoefficients found = std::move(*it);
                kept.erase(it);
                kept.push_front(std::move(found));
            }
            return kept.front().c;
        }
    }

    // sum_k g[k] W^(m k) for m = 0..K-1 is the band-pass transform of g.
    ComplexVector gc(k);
    for (size_t i = 0; i < k; ++i)
        gc[i] = Complex(g[i], 0.0);
    const ComplexVector sums = chirpZTransform(gc, Complex(1.0, 0.0), W, RealVector(k, 1.0), GridMode::BandPass);
    if (sums.size() != k)
        return {};
    const size_t h = (k - 1) / 2;
    const Power powA(A);
    ComplexVector c(h + 1);
    for (size_t m = 0; m <= h; ++m)
        c[m] = (m == 0 ? 1.0 : 2.0) * powA(static_cast<double>(m)) * sums[m];

    kept.push_front(SumCoefficients{g, A, W, c});
    if (kept.size() > kSumCoefficientsKept)
        kept.pop_back();
    return c;
}

} // namespace Algorithms
