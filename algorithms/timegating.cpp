#include "algorithms/timegating.h"

#include "algorithms/fft.h"
#include "algorithms/impulseresponse.h"
#include "algorithms/logging.h"
#include "algorithms/lowpassspectrum.h"

#include <fftw3.h>

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Algorithms {

namespace {
constexpr double kPi = 3.14159265358979323846264338327950;
constexpr double kTwoPi = 2.0 * kPi;
// Step of the centre scan, and the most positions it may try.
constexpr double kScanStep = 1e-13;
constexpr size_t kMaxScanPositions = 500;

double sinc(double u)
{
    if (u == 0.0)
        return 1.0;
    return std::sin(kPi * u) / (kPi * u);
}

bool usableGrid(const RealVector &frequency)
{
    if (frequency.size() < 2 || !isFiniteVector(frequency))
        return false;
    const double df = frequency[1] - frequency[0];
    return df > 0.0;
}

bool usableGate(const GateParameters &gate)
{
    const bool finite = std::isfinite(gate.start) && std::isfinite(gate.stop) && std::isfinite(gate.betaX)
                        && std::isfinite(gate.centre) && std::isfinite(gate.halfWidth);
    // A gate that ends before it starts would come out sign-inverted.
    return finite && gate.stop > gate.start && gate.halfWidth >= 0.0;
}

double highestFrequency(const RealVector &frequency)
{
    return *std::max_element(frequency.begin(), frequency.end());
}

size_t twoSidedLength(size_t n, GridMode gridMode)
{
    return gridMode == GridMode::LowPass ? 2 * n + 1 : n;
}

bool usableGateInput(const RealVector &frequency, GridMode gridMode, const GateParameters &gate)
{
    if ((gridMode != GridMode::LowPass && gridMode != GridMode::BandPass) || !usableGrid(frequency)) {
        qCDebug(lcAlgorithms) << "gateShape: unusable grid or grid mode" << static_cast<int>(gridMode);
        return false;
    }
    if (!usableGate(gate)) {
        qCDebug(lcAlgorithms) << "gateShape: unusable gate" << gate.start << gate.stop << gate.halfWidth;
        return false;
    }
    return true;
}

// The gate's spectrum at the two-sided grid's frequencies of checked input,
// in FFT order (the non-negative frequencies first): twoSidedLength(N,
// gridMode) values.
ComplexVector gateSpectrumSamples(const RealVector &frequency, GridMode gridMode, const GateParameters &gate)
{
    const size_t n = frequency.size();
    const double df = frequency[1] - frequency[0];

    // Frequencies and window positions in FFT order.
    RealVector g;
    RealVector p;
    if (gridMode == GridMode::LowPass) {
        g.reserve(2 * n + 1);
        p.reserve(2 * n + 1);
        g.push_back(0.0);
        for (double f : frequency)
            g.push_back(f);
        for (size_t i = n; i-- > 0;)
            g.push_back(-frequency[i]);
        for (size_t i = 0; i <= n; ++i)
            p.push_back(static_cast<double>(n - i));
        for (size_t i = 0; i < n; ++i)
            p.push_back(static_cast<double>(i));
    } else {
        // a symmetric grid of the same step and length
        const bool odd = n % 2 == 1;
        const size_t x = odd ? (n - 1) / 2 : n / 2 - 1;
        const size_t negative = odd ? x : x + 1;
        for (size_t i = 0; i <= x; ++i) {
            g.push_back(static_cast<double>(i) * df);
            p.push_back(static_cast<double>(x - i));
        }
        for (size_t i = negative; i >= 1; --i)
            g.push_back(-static_cast<double>(i) * df);
        for (size_t i = 0; i < negative; ++i)
            p.push_back(static_cast<double>(i));
    }

    const size_t k = g.size();
    const double width = 2.0 * gate.halfWidth;
    const double offset = gate.centre - (gate.start + gate.stop) / 2.0;
    // The taper depends on the grid's length and the gate's edge only: each
    // thread keeps its last (a thru's sides, a standard and its check).
    struct Taper
    {
        size_t n = 0;
        GridMode mode = GridMode::LowPass;
        double betaX = 0.0;
        RealVector weights;
    };
    thread_local Taper last;
    if (last.n != n || last.mode != gridMode || !(last.betaX == gate.betaX))
        last = Taper{n, gridMode, gate.betaX, kaiserWeights(p, gate.betaX)};
    const RealVector &taper = last.weights;
    ComplexVector h(k);
    // On a harmonic grid the negative frequencies mirror the positive ones
    // (sin is odd, cos and the taper even): their samples are the positive
    // ones' conjugates, to the bit.
    const size_t computed = gridMode == GridMode::LowPass ? n + 1 : k;
    for (size_t i = 0; i < computed; ++i)
        h[i] = width * sinc(width * g[i]) * std::polar(1.0, kTwoPi * g[i] * offset) * taper[i];
    for (size_t i = computed; i < k; ++i)
        h[i] = std::conj(h[k - i]);
    return h;
}

// The gate samples of checked input, computed in buffer: of length
// twoSidedLength(N, gridMode), or longer for a gate sampled more finely over
// the same period (its spectrum padded with zeros between the positive and
// the negative frequencies).
RealVector computeGateShape(const RealVector &frequency, GridMode gridMode, const GateParameters &gate,
                            FftBuffer &buffer)
{
    const size_t n = frequency.size();
    const double df = frequency[1] - frequency[0];
    const ComplexVector h = gateSpectrumSamples(frequency, gridMode, gate);
    const size_t k = h.size();
    const size_t length = buffer.size();
    if (length < k)
        return {};

    // The non-negative frequencies lead, the negative ones end the buffer.
    const size_t positive = gridMode == GridMode::LowPass ? n + 1 : (n % 2 == 1 ? (n - 1) / 2 + 1 : n / 2);
    for (size_t i = 0; i < k; ++i)
        buffer[i < positive ? i : length - (k - i)] = h[i];
    for (size_t i = positive; i < length - (k - positive); ++i)
        buffer[i] = Complex(0.0, 0.0);
    if (!threadDft(buffer, FFTW_BACKWARD))
        return {};

    const double kd = static_cast<double>(length);
    RealVector shape(length);
    for (size_t i = 0; i < length; ++i)
        shape[i] = (buffer[i].real() / kd) * kd * df;
    return shape;
}

// sum |Re y| shape and sum |Im y| shape over k samples: the scores of the
// two positions that share a transform. Four partial sums each, so that the
// additions do not wait on one another.
std::pair<double, double> pairScores(const Complex *y, const double *shape, size_t k)
{
    double re[4] = {0.0, 0.0, 0.0, 0.0};
    double im[4] = {0.0, 0.0, 0.0, 0.0};
    size_t i = 0;
    for (; i + 4 <= k; i += 4) {
        for (size_t q = 0; q < 4; ++q) {
            re[q] += std::abs(y[i + q].real()) * shape[i + q];
            im[q] += std::abs(y[i + q].imag()) * shape[i + q];
        }
    }
    for (; i < k; ++i) {
        re[0] += std::abs(y[i].real()) * shape[i];
        im[0] += std::abs(y[i].imag()) * shape[i];
    }
    return {(re[0] + re[1]) + (re[2] + re[3]), (im[0] + im[1]) + (im[2] + im[3])};
}

// The centre moved so that the phase at the highest frequency (low-pass), or
// across the band (band-pass), winds no more than half a turn.
std::optional<double> highestPointCentre(const ComplexVector &s, const RealVector &frequency, double centre,
                                         GridMode gridMode)
{
    const size_t n = s.size();
    const double fLast = frequency[n - 1];
    const double fFirst = frequency[0];
    const auto reduce = [](double phi) { return phi - kTwoPi * std::round(phi / kTwoPi); };
    double phi = 0.0;
    if (gridMode == GridMode::LowPass) {
        phi = std::arg(s[n - 1]) + kTwoPi * centre * fLast;
    } else {
        phi = (std::arg(s[n - 1]) + kTwoPi * centre * fLast) - (std::arg(s[0]) + kTwoPi * centre * fFirst);
    }
    phi = reduce(reduce(phi));
    double e = 0.0;
    if (gridMode == GridMode::LowPass)
        e = phi / (kTwoPi * fLast);
    else if (gridMode == GridMode::BandPass)
        e = phi / (kTwoPi * (fLast - fFirst));
    const double refined = centre - e;
    if (!std::isfinite(refined))
        return std::nullopt;
    return refined;
}

// The positions a least-response scan tries: count of them (even), step
// apart, centred on the gate's centre.
struct ScanPositions
{
    size_t count = 0;
    double step = 0.0;
};

std::optional<ScanPositions> scanPositions(const RealVector &frequency, GridMode gridMode)
{
    const double fmax = highestFrequency(frequency);
    const double fmin = *std::min_element(frequency.begin(), frequency.end());
    const double nd = static_cast<double>(frequency.size());
    // One natural time step (low-pass) or half of one (band-pass).
    const double d = gridMode == GridMode::LowPass ? 2.0 * nd / (2.0 * fmax * (2.0 * nd + 1.0))
                                                   : (nd - 1.0) / ((fmax - fmin) * nd) * 0.5;
    if (!std::isfinite(d) || !(d > 0.0))
        return std::nullopt;

    // 0.1 ps steps; a coarse grid would need millions of them, so the count
    // is capped and the step widened to cover -d .. +d instead.
    const double wanted = std::ceil(d / kScanStep);
    ScanPositions out;
    out.step = kScanStep;
    if (wanted > static_cast<double>(kMaxScanPositions)) {
        // Same span as the uncapped scan (count * step = d), coarser step.
        out.count = kMaxScanPositions;
        out.step = d / static_cast<double>(out.count);
    } else {
        out.count = static_cast<size_t>(wanted);
        out.count -= out.count % 2;
    }
    if (out.count == 0)
        return std::nullopt;
    return out;
}

// The least-response scan: the response inside the gate of the data
// shifted to each position, and the position where it is least.
class CentreScan
{
public:
    CentreScan(const ComplexVector &s, const RealVector &frequency, double centre, const ScanPositions &positions,
               FftBuffer &buffer, const RealVector &shape)
        : s(s),
          frequency(frequency),
          n(s.size()),
          k(shape.size()),
          centre(centre),
          step(positions.step),
          count(positions.count),
          // count is even, so the half is exact
          half(static_cast<double>(positions.count) / 2.0),
          buffer(buffer),
          shape(shape),
          rotation(n),
          factor(n)
    {
        for (size_t i = 0; i < n; ++i)
            rotation[i] = std::polar(1.0, kTwoPi * step * frequency[i]);
    }

    // The score of a position is the response inside the gate, sum |y| shape
    // (its common factor 1 / K left out).
    bool scanLowPass(double dc);
    bool scanBandPass();

    std::optional<double> best() const
    {
        if (!std::isfinite(bestScore))
            return std::nullopt;
        return centre + (static_cast<double>(bestAt) - half) * step;
    }

private:
    // The shifted spectrum s[i] exp(j 2 pi tau f[i]) of each position: the
    // factors step by one position's rotation and are recomputed exactly
    // every few positions.
    static constexpr size_t kAnchorEvery = 16;
    static_assert(kAnchorEvery % 2 == 0, "the positions are paired from an even one");

    double tauAt(size_t j) const { return centre + (static_cast<double>(j) - half) * step; }

    // The factors of position j from those of j - 1.
    void advance(size_t j)
    {
        const size_t points = n;
        Complex *factors = factor.data();
        if (j % kAnchorEvery == 0) {
            const double tau = tauAt(j);
            const double *f = frequency.data();
            for (size_t i = 0; i < points; ++i)
                factors[i] = std::polar(1.0, kTwoPi * tau * f[i]);
        } else {
            const Complex *rotate = rotation.data();
            for (size_t i = 0; i < points; ++i)
                factors[i] = multiply(factors[i], rotate[i]);
        }
    }

    void consider(size_t j, double score)
    {
        if (j == 0 || score < bestScore) {
            bestAt = j;
            bestScore = score;
        }
    }

    const ComplexVector &s;
    const RealVector &frequency;
    const size_t n;
    const size_t k;
    const double centre;
    const double step;
    const size_t count;
    const double half;
    FftBuffer &buffer;
    const RealVector &shape;
    ComplexVector rotation;
    ComplexVector factor;
    size_t bestAt = 0;
    double bestScore = 0.0;
};

bool CentreScan::scanLowPass(double dc)
{
    // The loops work on local copies of the members, so that the compiler
    // keeps them in registers across the stores into the buffer.
    const size_t points = n;
    const Complex *data = s.data();
    const Complex *rotate = rotation.data();
    Complex *factors = factor.data();
    Complex *out = buffer.data();
    // a + i b at +f, conj(a) + i conj(b) at -f
    const auto put = [out, points](size_t i, const Complex &a, const Complex &b) {
        out[1 + i] = Complex(a.real() - b.imag(), a.imag() + b.real());
        out[2 * points - i] = Complex(a.real() + b.imag(), b.real() - a.imag());
    };
    // A two-sided spectrum of conjugate halves has a real response, so
    // two positions share one transform: y(j) + i y(j + 1).
    for (size_t j = 0; j < count; j += 2) {
        const bool pair = j + 1 < count;
        out[0] = Complex(dc, pair ? dc : 0.0);
        if (pair) {
            // j is even, so j + 1 is never an anchor: its factors are
            // those of j times the rotation. Both in one pass.
            const bool anchor = j % kAnchorEvery == 0;
            if (anchor)
                advance(j);
            for (size_t i = 0; i < points; ++i) {
                const Complex fa = anchor ? factors[i] : multiply(factors[i], rotate[i]);
                const Complex fb = multiply(fa, rotate[i]);
                factors[i] = fb;
                put(i, multiply(data[i], fa), multiply(data[i], fb));
            }
        } else {
            advance(j);
            for (size_t i = 0; i < points; ++i)
                put(i, multiply(data[i], factors[i]), Complex(0.0, 0.0));
        }
        if (!threadDft(buffer, FFTW_BACKWARD))
            return false;
        const auto [scoreA, scoreB] = pairScores(out, shape.data(), k);
        consider(j, scoreA);
        if (pair)
            consider(j + 1, scoreB);
    }
    return true;
}

bool CentreScan::scanBandPass()
{
    const size_t points = n;
    const Complex *data = s.data();
    const Complex *factors = factor.data();
    const double *window = shape.data();
    Complex *out = buffer.data();
    for (size_t j = 0; j < count; ++j) {
        advance(j);
        for (size_t i = 0; i < points; ++i)
            out[i] = multiply(data[i], factors[i]);
        if (!threadDft(buffer, FFTW_BACKWARD))
            return false;
        double score = 0.0;
        for (size_t i = 0; i < k; ++i)
            score += std::sqrt(std::norm(out[i])) * window[i];
        consider(j, score);
    }
    return true;
}

// The Kaiser taper of the band in the band-pass gate, by the gate's width in
// resolution cells (width times span). The taper keeps responses outside
// the gate from leaking into it, but near an edge of the band it leaves the
// gated point resting on points further in: exact for a response at the
// gate's centre, turned for one towards the gate's ends. A gate about one
// reflection (the standard's, some 7 cells) takes the strong taper; a gate
// over a whole fixture (11 and more) the weak one, or a reflection at its
// end (a pad at the fixture's DUT end) comes out wrong at the band's edges.
double bandTaperBeta(double cells)
{
    constexpr double kNarrowCells = 7.0, kWideCells = 11.0;
    constexpr double kStrong = 6.0, kWeak = 3.0;
    const double share = std::clamp((cells - kNarrowCells) / (kWideCells - kNarrowCells), 0.0, 1.0);
    return kStrong + (kWeak - kStrong) * share;
}

// What a band-pass gating rests on besides the data: the gate's samples,
// the band's taper and the gating of the taper alone. They depend on the
// grid's length, step and span and on the gate's width and edge only, not
// on its place, so gatings in a row (both ports of a thru, a DUT and its
// reference) share them: each thread keeps the last.
struct BandGate
{
    size_t n = 0;
    double df = 0.0, span = 0.0, halfWidth = 0.0, betaX = 0.0;
    RealVector shape, taper;
    ComplexVector weight;

    bool fits(size_t size, double step, double width, const GateParameters &gate) const
    {
        return n == size && df == step && span == width && halfWidth == gate.halfWidth && betaX == gate.betaX
               && !weight.empty();
    }
};

// The band-pass gate. The band is no period of its spectrum: gated by a
// circular transform, the gate's kernel would wrap the top of the band onto
// its bottom and be cut short at both edges, which gives the gated data gain
// there. So the tapered band is padded with zeros to where the kernel no
// longer wraps, gated, and divided by the same gating of the taper alone:
// each gated point is a weighted mean of its neighbours, the weights
// renormalised where the band ends.
ComplexVector gateBand(const ComplexVector &s, const RealVector &frequency, const GateParameters &gate)
{
    const size_t n = s.size();
    // the kernel reaches half the band either way
    const size_t length = convolutionLength(2 * n);
    FftBuffer buffer(length);
    const double scale = 1.0 / static_cast<double>(length);
    // The gating of x(i), i < n, by shape into out.
    const auto gateInto = [&](const RealVector &shape, const auto &x, ComplexVector &out) {
        for (size_t i = 0; i < n; ++i)
            buffer[i] = x(i);
        for (size_t i = n; i < length; ++i)
            buffer[i] = Complex(0.0, 0.0);
        if (!threadDft(buffer, FFTW_BACKWARD))
            return false;
        for (size_t i = 0; i < length; ++i)
            buffer[i] *= scale * shape[i];
        if (!threadDft(buffer, FFTW_FORWARD))
            return false;
        out.assign(buffer.data(), buffer.data() + n);
        return true;
    };

    // The data are shifted by the gate's middle, not by the refined centre:
    // the renormalisation is exact at the shift, and two spectra gated alike
    // (a DUT board's and its reference's) must share it.
    GateParameters middle = gate;
    middle.centre = (gate.start + gate.stop) / 2.0;
    const double df = frequency[1] - frequency[0];
    const double span = frequency[n - 1] - frequency[0];
    thread_local BandGate last;
    if (!last.fits(n, df, span, gate)) {
        BandGate made;
        made.shape = computeGateShape(frequency, GridMode::BandPass, middle, buffer);
        if (made.shape.size() != length)
            return {};
        RealVector positions(n);
        for (size_t i = 0; i < n; ++i)
            positions[i] = static_cast<double>(i);
        made.taper = kaiserWeights(positions, bandTaperBeta(2.0 * gate.halfWidth * span));
        if (!gateInto(
                made.shape, [&](size_t i) { return Complex(made.taper[i], 0.0); }, made.weight))
            return {};
        made.n = n;
        made.df = df;
        made.span = span;
        made.halfWidth = gate.halfWidth;
        made.betaX = gate.betaX;
        last = std::move(made);
    }
    const RealVector &taper = last.taper;
    const ComplexVector &weight = last.weight;

    ComplexVector shift(n);
    for (size_t i = 0; i < n; ++i)
        shift[i] = std::polar(1.0, kTwoPi * middle.centre * frequency[i]);
    ComplexVector gated;
    if (!gateInto(
            last.shape, [&](size_t i) { return s[i] * shift[i] * taper[i]; }, gated))
        return {};

    ComplexVector result(n);
    for (size_t i = 0; i < n; ++i)
        result[i] = gated[i] / weight[i] * std::conj(shift[i]);
    return result;
}

} // namespace

RealVector gateShape(const RealVector &frequency, GridMode gridMode, const GateParameters &gate)
{
    if (!usableGateInput(frequency, gridMode, gate))
        return {};
    const size_t k = twoSidedLength(frequency.size(), gridMode);
    FftBuffer buffer(k);
    return computeGateShape(frequency, gridMode, gate, buffer);
}

ComplexVector gateSpectrum(const ComplexVector &s, const RealVector &frequency, GridMode gridMode,
                           const GateParameters &gate, std::optional<double> knownDc)
{
    const size_t n = s.size();
    if (frequency.size() != n || !usableGateInput(frequency, gridMode, gate))
        return {};
    if (gridMode == GridMode::BandPass)
        return gateBand(s, frequency, gate);
    const size_t k = twoSidedLength(n, gridMode);
    const ComplexVector h = gateSpectrumSamples(frequency, gridMode, gate);
    if (h.size() != k)
        return {};

    const double dc = knownDc ? *knownDc : extrapolateDcValue(s, highestFrequency(frequency));

    // The gate multiplies the period's time signal, so the gated spectrum is
    // the circular convolution (length K = 2N + 1) of the spectrum with the
    // gate's. It is made as a linear convolution of a length with small
    // prime factors, folded onto K: K itself often has a large one, and its
    // transforms run several times slower (Bluestein's algorithm). Both
    // spectra are Hermitian about DC and laid out so in the padded period
    // (the negative harmonics at its end), so their transforms are real:
    // real transforms do it in half the work.
    const size_t length = fastFftLength(2 * k - 1);
    const size_t half = length / 2 + 1;
    const FftRealPlan &toTime = threadFftRealPlan(length, FFTW_BACKWARD);
    const FftRealPlan &toFrequency = threadFftRealPlan(length, FFTW_FORWARD);
    if (!toTime.isValid() || !toFrequency.isValid())
        return {};
    // The non-negative harmonics (DC, then the data shifted by the centre so
    // that the gate lies at start .. stop), and the gate's; the rest zero.
    FftBuffer a(half), b(half), ta(half), tb(half);
    ComplexVector shift(n);
    a[0] = Complex(dc, 0.0);
    for (size_t i = 0; i < n; ++i) {
        shift[i] = std::polar(1.0, kTwoPi * gate.centre * frequency[i]);
        a[1 + i] = multiply(s[i], shift[i]);
    }
    for (size_t i = 0; i <= n; ++i)
        b[i] = h[i];
    toTime.execute(ta, a);
    toTime.execute(tb, b);
    auto *x = reinterpret_cast<double *>(ta.data());
    const auto *y = reinterpret_cast<const double *>(tb.data());
    for (size_t i = 0; i < length; ++i)
        x[i] *= y[i];
    toFrequency.execute(ta, a);

    // Harmonic m of the circular convolution is the linear one's m plus its
    // m - K, the conjugate of its K - m; the shift undone (its conjugate).
    const double scale = (frequency[1] - frequency[0]) / static_cast<double>(length);
    ComplexVector result(n);
    for (size_t i = 0; i < n; ++i)
        result[i] = multiply((a[1 + i] + std::conj(a[k - 1 - i])) * scale, std::conj(shift[i]));
    return result;
}

std::optional<double> refineGateCentre(const ComplexVector &s, const RealVector &frequency, GateCentreMode centreMode,
                                       const GateParameters &gate, GridMode gridMode)
{
    const size_t n = s.size();
    if (frequency.size() != n || !usableGrid(frequency))
        return std::nullopt;
    if (centreMode == GateCentreMode::HighestPoint)
        return highestPointCentre(s, frequency, gate.centre, gridMode);
    if (centreMode != GateCentreMode::LeastResponseInGate)
        return std::nullopt;

    if (gridMode != GridMode::LowPass && gridMode != GridMode::BandPass)
        return std::nullopt;
    const std::optional<ScanPositions> positions = scanPositions(frequency, gridMode);
    if (!positions)
        return std::nullopt;

    if (!usableGateInput(frequency, gridMode, gate))
        return std::nullopt;
    const size_t k = twoSidedLength(n, gridMode);
    FftBuffer buffer(k);
    const RealVector shape = computeGateShape(frequency, gridMode, gate, buffer);
    if (shape.size() != k)
        return std::nullopt;

    CentreScan scan(s, frequency, gate.centre, *positions, buffer, shape);
    if (gridMode == GridMode::LowPass) {
        const double dc = extrapolateDcValue(s, highestFrequency(frequency));
        if (!scan.scanLowPass(dc))
            return std::nullopt;
    } else if (!scan.scanBandPass()) {
        return std::nullopt;
    }
    return scan.best();
}

} // namespace Algorithms
