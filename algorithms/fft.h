#pragma once
// Thin RAII layer over FFTW 3 one-dimensional complex transforms.
// The FFTW planner is not re-entrant: plan creation and destruction are
// serialised here, so transforms may run on several threads at once.
// Plans of a length that is transformed again and again are made once per
// thread (threadFftPlan) and kept for the thread's lifetime.

#include "algorithms/vectorhelpers.h"

#include <cstddef>

struct fftw_plan_s;

namespace Algorithms {

// An aligned complex buffer owned by FFTW's allocator.
class FftBuffer
{
public:
    explicit FftBuffer(size_t size);
    ~FftBuffer();
    FftBuffer(const FftBuffer &) = delete;
    FftBuffer &operator=(const FftBuffer &) = delete;

    Complex *data() { return m_data; }
    const Complex *data() const { return m_data; }
    size_t size() const { return m_size; }
    Complex &operator[](size_t i) { return m_data[i]; }
    const Complex &operator[](size_t i) const { return m_data[i]; }
    void fill(const Complex &value);

private:
    Complex *m_data = nullptr;
    size_t m_size = 0;
};

// An in-place plan of one length and sign (FFTW_FORWARD = -1, FFTW_BACKWARD = +1),
// made with FFTW_ESTIMATE. It may be executed on any FftBuffer of its length.
class FftPlan
{
public:
    FftPlan(FftBuffer &buffer, int sign);
    // A plan of this length made on a scratch buffer: it serves any FftBuffer
    // of the length (FFTW's allocator aligns them all alike).
    FftPlan(size_t size, int sign);
    ~FftPlan();
    FftPlan(const FftPlan &) = delete;
    FftPlan &operator=(const FftPlan &) = delete;

    bool isValid() const { return m_plan != nullptr; }
    size_t size() const { return m_size; }
    // Unscaled transform of buffer, in place; buffer must have the plan's length.
    void execute(FftBuffer &buffer) const;

private:
    fftw_plan_s *m_plan = nullptr;
    size_t m_size = 0;
};

// The in-place plan of this length and sign for the calling thread, made on
// its first use and kept until the thread ends. Invalid for length 0.
const FftPlan &threadFftPlan(size_t size, int sign);

// An out-of-place plan of one length and sign (FFTW_ESTIMATE): it reads one
// FftBuffer of its length and writes another, leaving the input as it was.
// FFTW's estimated out-of-place plans run as fast as the in-place ones or
// faster, up to twice as fast at some padded lengths (40320 points).
class FftOutOfPlacePlan
{
public:
    FftOutOfPlacePlan(size_t size, int sign);
    ~FftOutOfPlacePlan();
    FftOutOfPlacePlan(const FftOutOfPlacePlan &) = delete;
    FftOutOfPlacePlan &operator=(const FftOutOfPlacePlan &) = delete;

    bool isValid() const { return m_plan != nullptr; }
    size_t size() const { return m_size; }
    // Unscaled transform of in into out; both must have the plan's length
    // and be distinct.
    void execute(FftBuffer &in, FftBuffer &out) const;

private:
    fftw_plan_s *m_plan = nullptr;
    size_t m_size = 0;
};

// The out-of-place plan of this length and sign for the calling thread, kept
// like threadFftPlan's.
const FftOutOfPlacePlan &threadFftOutOfPlacePlan(size_t size, int sign);

// A transform of real data of one length (FFTW_ESTIMATE), out of place:
// FFTW_FORWARD takes size reals to the size / 2 + 1 non-negative harmonics,
// FFTW_BACKWARD those harmonics of a Hermitian spectrum to its size reals
// (unscaled; it overwrites its input). Half the work of a complex transform
// of the length.
class FftRealPlan
{
public:
    FftRealPlan(size_t size, int sign);
    ~FftRealPlan();
    FftRealPlan(const FftRealPlan &) = delete;
    FftRealPlan &operator=(const FftRealPlan &) = delete;

    bool isValid() const { return m_plan != nullptr; }
    size_t size() const { return m_size; }
    // The harmonics' buffer holds size / 2 + 1 values, the reals' at least
    // size / 2 + 1 as well (read as 2 (size / 2 + 1) >= size doubles); they
    // must be distinct.
    void execute(FftBuffer &reals, FftBuffer &harmonics) const;

private:
    fftw_plan_s *m_plan = nullptr;
    size_t m_size = 0;
    int m_sign = 0;
};

// The real plan of this length and sign for the calling thread, kept like
// threadFftPlan's.
const FftRealPlan &threadFftRealPlan(size_t size, int sign);

// The unscaled DFT of the buffer, in place, with this sign, for any length:
// FFTW's own plan when the length has only small prime factors, otherwise
// Bluestein's algorithm on power-of-two transforms (FFTW's estimated plans
// of lengths with a large prime factor run many times slower). Plans and
// chirps are made once per length and thread. False for an empty buffer or
// when no plan could be made.
bool threadDft(FftBuffer &buffer, int sign);

// The smallest power of two not less than n (1 for n <= 1).
size_t nextPowerOfTwo(size_t n);

// The shortest length not less than n (at least 1) with no prime factor
// above 7: the padded length of a linear convolution by FFTs. Its transforms
// run faster than those of the next power of two, which is up to twice as
// long.
size_t convolutionLength(size_t n);

// The shortest length not less than n (at least 1) that is a power of two
// times 1, 3, 5 or 7: of the lengths with small prime factors, those whose
// estimated plans run fastest (7168 a quarter faster than 6480).
size_t fastFftLength(size_t n);

} // namespace Algorithms
