#include "algorithms/fft.h"

#include <gtest/gtest.h>

#include <fftw3.h>

#include <cmath>
#include <complex>
#include <random>
#include <thread>
#include <vector>

using namespace Algorithms;

namespace {
// The DFT's definition in long double, with the exponent n k reduced
// modulo K in integers.
ComplexVector directDft(const ComplexVector &x, int sign)
{
    using LComplex = std::complex<long double>;
    const size_t k = x.size();
    const long double pi = 3.141592653589793238462643383279502884L;
    std::vector<LComplex> twiddle(k);
    for (size_t r = 0; r < k; ++r) {
        const long double phase = sign * 2 * pi * static_cast<long double>(r) / k;
        twiddle[r] = LComplex(std::cos(phase), std::sin(phase));
    }
    ComplexVector X(k);
    for (size_t m = 0; m < k; ++m) {
        LComplex sum = 0;
        for (size_t n = 0; n < k; ++n)
            sum += LComplex(x[n].real(), x[n].imag()) * twiddle[(n * m) % k];
        X[m] = Complex(static_cast<double>(sum.real()), static_cast<double>(sum.imag()));
    }
    return X;
}
} // namespace

TEST(ThreadDft, MatchesTheDefinitionForAnyLengthAndSign)
{
    // Lengths of small factors only (FFTW's own plan) and with a large prime
    // factor (403 = 13 * 31, 401 and 3203 prime).
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (size_t k : {1, 2, 7, 12, 401, 403, 1000, 3203}) {
        for (int sign : {FFTW_FORWARD, FFTW_BACKWARD}) {
            ComplexVector x(k);
            for (Complex &v : x)
                v = {u(rng), u(rng)};
            FftBuffer buffer(k);
            for (size_t i = 0; i < k; ++i)
                buffer[i] = x[i];
            ASSERT_TRUE(threadDft(buffer, sign));
            const ComplexVector exact = directDft(x, sign);
            double worst = 0, scale = 0;
            for (size_t i = 0; i < k; ++i) {
                worst = std::max(worst, std::abs(buffer[i] - exact[i]));
                scale = std::max(scale, std::abs(exact[i]));
            }
            EXPECT_LT(worst, 1e-13 * scale) << "K " << k << " sign " << sign;
        }
    }
}

TEST(ThreadDft, RepeatsExactlyAndRefusesAnEmptyBuffer)
{
    FftBuffer empty(0);
    EXPECT_FALSE(threadDft(empty, FFTW_FORWARD));

    // The kept work buffer and chirp of one length do not leak into the next
    // call, nor into another length or thread.
    const auto run = [](size_t k) {
        FftBuffer b(k);
        for (size_t i = 0; i < k; ++i)
            b[i] = Complex(std::cos(0.1 * i), 1.0 / (1.0 + i));
        EXPECT_TRUE(threadDft(b, FFTW_BACKWARD));
        return ComplexVector(b.data(), b.data() + k);
    };
    const ComplexVector first = run(3203);
    run(401);
    EXPECT_EQ(run(3203), first);
    ComplexVector elsewhere;
    std::thread([&] { elsewhere = run(3203); }).join();
    EXPECT_EQ(elsewhere, first);
}

TEST(OutOfPlacePlan, MatchesTheDefinitionLeavesItsInputAndRefusesWrongBuffers)
{
    // 40320 is a padded length of the chirp-z transform (10001 points).
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (size_t k : {8, 810, 40320}) {
        const FftOutOfPlacePlan &plan = threadFftOutOfPlacePlan(k, FFTW_BACKWARD);
        ASSERT_TRUE(plan.isValid());
        FftBuffer in(k), out(k);
        ComplexVector x(k);
        for (size_t i = 0; i < k; ++i)
            in[i] = x[i] = {u(rng), u(rng)};
        plan.execute(in, out);
        EXPECT_EQ(ComplexVector(in.data(), in.data() + k), x) << "K " << k;
        // The definition at a few bins (the whole of it is quadratic).
        const long double pi = 3.141592653589793238462643383279502884L;
        for (size_t m : {size_t{0}, size_t{1}, k / 3, k - 1}) {
            std::complex<long double> sum = 0;
            for (size_t n = 0; n < k; ++n) {
                const long double phase = 2 * pi * static_cast<long double>((n * m) % k) / k;
                sum += std::complex<long double>(x[n].real(), x[n].imag())
                       * std::complex<long double>(std::cos(phase), std::sin(phase));
            }
            const Complex exact(static_cast<double>(sum.real()), static_cast<double>(sum.imag()));
            EXPECT_LT(std::abs(out[m] - exact), 1e-12 * std::sqrt(static_cast<double>(k))) << "K " << k << " bin " << m;
        }
    }

    // Another length or the same buffer twice: nothing is written.
    const FftOutOfPlacePlan &plan = threadFftOutOfPlacePlan(8, FFTW_FORWARD);
    FftBuffer in(8), shorter(7);
    in.fill(Complex(1.0, 0.0));
    shorter.fill(Complex(2.0, 0.0));
    plan.execute(in, shorter);
    EXPECT_EQ(shorter[0], Complex(2.0, 0.0));
    plan.execute(in, in);
    EXPECT_EQ(in[0], Complex(1.0, 0.0));
    EXPECT_FALSE(FftOutOfPlacePlan(0, FFTW_FORWARD).isValid());
}

TEST(RealPlan, BothDirectionsMatchTheDefinitionAndWrongBuffersAreRefused)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // Even and odd lengths; 6480 is a padded length of a gate's convolution.
    for (size_t k : {8, 9, 810, 6480}) {
        SCOPED_TRACE(testing::Message() << "K " << k);
        const size_t half = k / 2 + 1;
        // Forward: reals to their non-negative harmonics.
        ComplexVector x(k);
        FftBuffer reals(half), harmonics(half);
        auto *r = reinterpret_cast<double *>(reals.data());
        for (size_t i = 0; i < k; ++i) {
            r[i] = u(rng);
            x[i] = Complex(r[i], 0.0);
        }
        const FftRealPlan &forward = threadFftRealPlan(k, FFTW_FORWARD);
        ASSERT_TRUE(forward.isValid());
        forward.execute(reals, harmonics);
        const ComplexVector X = directDft(x, FFTW_FORWARD);
        for (size_t m = 0; m < half; ++m)
            EXPECT_LT(std::abs(harmonics[m] - X[m]), 1e-12 * std::sqrt(static_cast<double>(k))) << "bin " << m;

        // Backward: a Hermitian spectrum's harmonics to its reals.
        ComplexVector spectrum(k);
        for (size_t m = 0; m < half; ++m) {
            // DC, and the middle of an even length, are real in a Hermitian spectrum.
            const bool real = m == 0 || 2 * m == k;
            harmonics[m] = spectrum[m] = Complex(u(rng), real ? 0.0 : u(rng));
            if (m != 0)
                spectrum[k - m] = std::conj(spectrum[m]);
        }
        const FftRealPlan &backward = threadFftRealPlan(k, FFTW_BACKWARD);
        ASSERT_TRUE(backward.isValid());
        backward.execute(reals, harmonics);
        const ComplexVector y = directDft(spectrum, FFTW_BACKWARD);
        for (size_t i = 0; i < k; ++i) {
            EXPECT_LT(std::abs(r[i] - y[i].real()), 1e-12 * std::sqrt(static_cast<double>(k))) << "sample " << i;
            EXPECT_LT(std::abs(y[i].imag()), 1e-12 * std::sqrt(static_cast<double>(k))) << "sample " << i;
        }
    }

    // Too short a harmonics buffer, or the same buffer twice: nothing is written.
    const FftRealPlan &plan = threadFftRealPlan(8, FFTW_FORWARD);
    FftBuffer reals(5), shorter(4);
    reals.fill(Complex(1.0, 0.0));
    shorter.fill(Complex(2.0, 0.0));
    plan.execute(reals, shorter);
    EXPECT_EQ(shorter[0], Complex(2.0, 0.0));
    plan.execute(reals, reals);
    EXPECT_EQ(reals[0], Complex(1.0, 0.0));
    EXPECT_FALSE(FftRealPlan(0, FFTW_FORWARD).isValid());
}
