/*
 * Wraps FFTW 3 allocation and planning in owning types: FftBuffer holds FFTW-aligned complex
 * storage, and FftPlan, FftOutOfPlacePlan and FftRealPlan each hold one estimated plan that is run
 * on caller buffers through FFTW's new-array execute calls. Every plan construction and
 * destruction holds one process-wide mutex, but execution does not lock. Per-thread caches keyed
 * by length and sign build each plan on first request and keep it. threadDft runs a direct
 * in-place plan when the length has no prime factor above 13, and otherwise runs Bluestein's chirp
 * convolution on out-of-place plans of a padded length that has no prime factor above 7.
 */
#include "algorithms/fft.h"

#include <fftw3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace Algorithms {

namespace {
// A function-local static is built on first use, so plans made during static initialisation of
// other files still find a constructed mutex.
std::mutex &plannerMutex()
{
    static std::mutex mutex;
    return mutex;
}
} // namespace

FftBuffer::FftBuffer(size_t size) : m_size(size)
{
    // A zero length keeps m_data null, so fill loops zero times and the destructor frees nothing.
    if (size == 0)
        return;
    // The cast requires Complex to have the layout of two doubles, as fftw_complex does.
    m_data = reinterpret_cast<Complex *>(fftw_malloc(sizeof(fftw_complex) * size));
    if (!m_data)
        throw std::bad_alloc();
    fill(Complex(0.0, 0.0));
}

FftBuffer::~FftBuffer()
{
    if (m_data)
        fftw_free(m_data);
}

void FftBuffer::fill(const Complex &value)
{
    for (size_t i = 0; i < m_size; ++i)
        m_data[i] = value;
}

FftPlan::FftPlan(FftBuffer &buffer, int sign) : m_size(buffer.size())
{
    if (m_size == 0)
        return;
    auto *data = reinterpret_cast<fftw_complex *>(buffer.data());
    // FFTW_ESTIMATE never touches the buffer's contents while planning.
    std::lock_guard<std::mutex> lock(plannerMutex());
    // FFTW takes the length as an int.
    m_plan = fftw_plan_dft_1d(static_cast<int>(m_size), data, data, sign, FFTW_ESTIMATE);
}

FftPlan::FftPlan(size_t size, int sign) : m_size(size)
{
    if (m_size == 0)
        return;
    // The scratch buffer only lives during planning; the plan is later run on other FftBuffers of
    // this length through fftw_execute_dft, which FFTW permits when the arrays share the alignment
    // fftw_malloc gives.
    FftBuffer scratch(size);
    auto *data = reinterpret_cast<fftw_complex *>(scratch.data());
    std::lock_guard<std::mutex> lock(plannerMutex());
    m_plan = fftw_plan_dft_1d(static_cast<int>(m_size), data, data, sign, FFTW_ESTIMATE);
}

FftPlan::~FftPlan()
{
    if (m_plan) {
        std::lock_guard<std::mutex> lock(plannerMutex());
        // Destroying a plan touches the planner's shared state, so it takes the same lock as
        // creation.
        fftw_destroy_plan(m_plan);
    }
}

void FftPlan::execute(FftBuffer &buffer) const
{
    // An invalid plan or a buffer of another length leaves the buffer untouched, with no error.
    if (!m_plan || buffer.size() != m_size)
        return;
    auto *data = reinterpret_cast<fftw_complex *>(buffer.data());
    fftw_execute_dft(m_plan, data, data);
}

namespace {

// The calling thread's plan of one kind, length and sign: one entry per
// length and sign seen on this thread, destroyed (under the planner lock)
// when the thread ends.
template<typename Plan>
const Plan &threadPlan(size_t size, int sign)
{
    // operator[] inserts an empty entry on the first lookup, which is then filled. Entries are
    // never erased and map nodes do not move, so the returned reference stays valid until the
    // thread ends. If construction throws, the entry stays null and the next call tries again.
    thread_local std::map<std::pair<size_t, int>, std::unique_ptr<Plan>> plans;
    std::unique_ptr<Plan> &plan = plans[{size, sign}];
    if (!plan)
        plan = std::make_unique<Plan>(size, sign);
    return *plan;
}

} // namespace

const FftPlan &threadFftPlan(size_t size, int sign)
{
    return threadPlan<FftPlan>(size, sign);
}

FftOutOfPlacePlan::FftOutOfPlacePlan(size_t size, int sign) : m_size(size)
{
    if (m_size == 0)
        return;
    // Two separate buffers make the plan out of place; both are freed once planning ends.
    FftBuffer in(size), out(size);
    std::lock_guard<std::mutex> lock(plannerMutex());
    m_plan = fftw_plan_dft_1d(static_cast<int>(size), reinterpret_cast<fftw_complex *>(in.data()),
                              reinterpret_cast<fftw_complex *>(out.data()), sign, FFTW_ESTIMATE);
}

FftOutOfPlacePlan::~FftOutOfPlacePlan()
{
    if (m_plan) {
        std::lock_guard<std::mutex> lock(plannerMutex());
        fftw_destroy_plan(m_plan);
    }
}

void FftOutOfPlacePlan::execute(FftBuffer &in, FftBuffer &out) const
{
    // The same buffer passed as both input and output is refused because the plan was made out of
    // place.
    if (!m_plan || in.size() != m_size || out.size() != m_size || in.data() == out.data())
        return;
    fftw_execute_dft(m_plan, reinterpret_cast<fftw_complex *>(in.data()), reinterpret_cast<fftw_complex *>(out.data()));
}

const FftOutOfPlacePlan &threadFftOutOfPlacePlan(size_t size, int sign)
{
    return threadPlan<FftOutOfPlacePlan>(size, sign);
}

FftRealPlan::FftRealPlan(size_t size, int sign) : m_size(size), m_sign(sign)
{
    if (m_size == 0)
        return;
    // For a size of 8, half is 5 complex values (10 doubles, at least 8 reals). For a size of 7,
    // half is 4 (8 doubles, at least 7).
    const size_t half = size / 2 + 1;
    FftBuffer reals(half), harmonics(half);
    auto *r = reinterpret_cast<double *>(reals.data());
    auto *c = reinterpret_cast<fftw_complex *>(harmonics.data());
    const int n = static_cast<int>(size);
    std::lock_guard<std::mutex> lock(plannerMutex());
    // Any sign other than FFTW_FORWARD makes a complex-to-real plan.
    m_plan = sign == FFTW_FORWARD ? fftw_plan_dft_r2c_1d(n, r, c, FFTW_ESTIMATE)
                                  : fftw_plan_dft_c2r_1d(n, c, r, FFTW_ESTIMATE);
}

FftRealPlan::~FftRealPlan()
{
    if (m_plan) {
        std::lock_guard<std::mutex> lock(plannerMutex());
        fftw_destroy_plan(m_plan);
    }
}

void FftRealPlan::execute(FftBuffer &reals, FftBuffer &harmonics) const
{
    const size_t half = m_size / 2 + 1;
    // The reals buffer may be longer than half, but the harmonics buffer must match it exactly.
    if (!m_plan || reals.size() < half || harmonics.size() != half || reals.data() == harmonics.data())
        return;
    auto *r = reinterpret_cast<double *>(reals.data());
    auto *c = reinterpret_cast<fftw_complex *>(harmonics.data());
    if (m_sign == FFTW_FORWARD)
        fftw_execute_dft_r2c(m_plan, r, c);
    else
        fftw_execute_dft_c2r(m_plan, c, r);
}

const FftRealPlan &threadFftRealPlan(size_t size, int sign)
{
    return threadPlan<FftRealPlan>(size, sign);
}

namespace {

constexpr double kPi = 3.14159265358979323846264338327950;

// The largest prime factor FFTW's estimated plans handle at full speed.
constexpr size_t kLargestFastFactor = 13;

// Divides out every p from 2 to 13; composite values of p never divide, because their factors are
// already gone. For 360 = 2^3 3^2 5 this returns true, and for 34 = 2 * 17 it returns false. A
// value of 0 skips the loop and gives false.
bool hasOnlySmallFactors(size_t n)
{
    for (size_t p = 2; p <= kLargestFastFactor && n > 1; ++p) {
        while (n % p == 0)
            n /= p;
    }
    return n == 1;
}

// One length and sign of threadDft.
class Dft
{
public:
    // A size of 0 leaves every member empty, so execute returns false.
    Dft(size_t size, int sign) : m_size(size)
    {
        if (size == 0)
            return;
        if (hasOnlySmallFactors(size)) {
            // Points into the thread's plan cache, which outlives this per-thread object's uses.
            m_direct = &threadFftPlan(size, sign);
            return;
        }
        // n k = (n^2 + k^2 - (k - n)^2) / 2, so the DFT is a convolution with
        // the chirp c[m] = exp(sign j pi m^2 / K); m^2 is reduced modulo 2K in
        // integers, so the phases are exact whatever the length.
        const size_t padded = convolutionLength(2 * size - 1);
        m_forward = std::make_unique<FftOutOfPlacePlan>(padded, FFTW_FORWARD);
        m_backward = std::make_unique<FftOutOfPlacePlan>(padded, FFTW_BACKWARD);
        // When a plan fails, m_work stays null and execute returns false.
        if (!m_forward->isValid() || !m_backward->isValid())
            return;
        m_work = std::make_unique<FftBuffer>(padded);
        m_spectrum = std::make_unique<FftBuffer>(padded);
        m_chirp.resize(size);
        // exp(j pi m^2 / K) repeats with a period of 2K in m^2. For K = 5 and m = 4, 16 mod 10 =
        // 6, which gives a phase of sign pi 6/5.
        const unsigned long long twoK = 2ULL * size;
        for (size_t m = 0; m < size; ++m) {
            const unsigned long long mm = static_cast<unsigned long long>(m);
            const double r = static_cast<double>((mm * mm) % twoK);
            m_chirp[m] = std::polar(1.0, static_cast<double>(sign) * kPi * r / static_cast<double>(size));
        }
        FftBuffer &v = *m_work;
        v.fill(Complex(0.0, 0.0));
        v[0] = std::conj(m_chirp[0]);
        // Negative lags wrap to the end of the buffer, so the circular convolution equals the
        // linear one for outputs 0 to size-1. The padded length of at least 2 size - 1 keeps the
        // two halves from overlapping.
        for (size_t m = 1; m < size; ++m)
            v[m] = v[padded - m] = std::conj(m_chirp[m]);
        m_forward->execute(v, *m_spectrum);
        // FFTW transforms are unscaled, so the backward transform's 1/padded factor is folded into
        // the kernel once.
        const double scale = 1.0 / static_cast<double>(padded);
        m_kernel.resize(padded);
        for (size_t i = 0; i < padded; ++i)
            m_kernel[i] = (*m_spectrum)[i] * scale;
    }

    bool execute(FftBuffer &buffer) const
    {
        if (buffer.size() != m_size || m_size == 0)
            return false;
        if (m_direct) {
            if (!m_direct->isValid())
                return false;
            m_direct->execute(buffer);
            return true;
        }
        if (!m_work)
            return false;
        FftBuffer &a = *m_work;
        const size_t padded = a.size();
        for (size_t n = 0; n < m_size; ++n)
            a[n] = multiply(buffer[n], m_chirp[n]);
        for (size_t i = m_size; i < padded; ++i)
            a[i] = Complex(0.0, 0.0);
        FftBuffer &b = *m_spectrum;
        m_forward->execute(a, b);
        // A pointwise product of the spectra is the circular convolution of the chirped input with
        // the conjugate chirp.
        for (size_t i = 0; i < padded; ++i)
            b[i] = multiply(b[i], m_kernel[i]);
        m_backward->execute(b, a);
        // The final chirp factor completes X[k] = c[k] Σ x[n] c[n] conj(c[k-n]).
        for (size_t k = 0; k < m_size; ++k)
            buffer[k] = multiply(a[k], m_chirp[k]);
        return true;
    }

private:
    size_t m_size = 0;
    const FftPlan *m_direct = nullptr;
    std::unique_ptr<FftOutOfPlacePlan> m_forward;
    std::unique_ptr<FftOutOfPlacePlan> m_backward;
    std::unique_ptr<FftBuffer> m_work; // the chirped input, then the convolution
    std::unique_ptr<FftBuffer> m_spectrum; // its transform
    ComplexVector m_chirp;
    ComplexVector m_kernel; // forward transform of the conjugate chirp, over L
};

} // namespace

bool threadDft(FftBuffer &buffer, int sign)
{
    // A length of 0 also gets a cached entry, whose execute returns false.
    thread_local std::map<std::pair<size_t, int>, std::unique_ptr<Dft>> transforms;
    std::unique_ptr<Dft> &dft = transforms[{buffer.size(), sign}];
    if (!dft)
        dft = std::make_unique<Dft>(buffer.size(), sign);
    return dft->execute(buffer);
}

size_t nextPowerOfTwo(size_t n)
{
    size_t p = 1;
    // n = 0 or 1 gives 1, and n = 5 gives 8.
    while (p < n)
        p <<= 1;
    return p;
}

// Beside out-of-place plans these run faster than the next power of two,
// and than the lengths 2^a m (m = 3, 5, 9, 15) that need in-place copies.
size_t convolutionLength(size_t n)
{
    const auto sevenSmooth = [](size_t m) {
        for (size_t p : {2, 3, 5, 7}) {
            while (m % p == 0)
                m /= p;
        }
        return m == 1;
    };
    // Starting at 1 or more also keeps the lambda from seeing 0, which it could never divide down
    // to 1. For n = 11 the result is 12.
    size_t length = std::max<size_t>(n, 1);
    while (!sevenSmooth(length))
        ++length;
    return length;
}

size_t fastFftLength(size_t n)
{
    size_t best = nextPowerOfTwo(n);
    // For n = 100 the candidates are 128, 192, 160 and 112, so the result is 112.
    for (size_t odd : {3, 5, 7}) {
        size_t length = odd;
        while (length < n)
            length *= 2;
        best = std::min(best, length);
    }
    return best;
}

} // namespace Algorithms
