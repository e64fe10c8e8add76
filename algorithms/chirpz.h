#pragma once
// Chirp-z transform (Bluestein's algorithm on FFTW):
//   band-pass: X[k] = sum_n x[n] w[n] A^n W^(n k)
//   low-pass:  X[k] = sum_n x[n] w[n] A^(n-h) W^((n-h) k), h = (N-1) div 2
// for k = 0..N-1, unscaled. Empty on N = 0 or fewer weights than samples.

#include "algorithms/gridmode.h"
#include "algorithms/vectorhelpers.h"

namespace Algorithms {

ComplexVector chirpZTransform(const ComplexVector &x, const Complex &A, const Complex &W, const RealVector &weights,
                              GridMode mode);

// The low-pass transform of input Hermitian about its middle (x[h + m] =
// conj x[h - m], odd N) with even weights on the unit contour (|A| = |W| =
// 1), which is real: from the harmonics m = 0..h alone, each but the middle
// one standing for its conjugate as well, in transforms of about three
// quarters of the length. Empty on an even or no N, or fewer weights than
// samples.
RealVector hermitianLowPassTransform(const ComplexVector &x, const Complex &A, const Complex &W,
                                     const RealVector &weights);

// A weighted sum of low-pass transform values, sum_k g[k] X[k], as a sum over
// the input: for odd K, input Hermitian about its middle (x[h + m] =
// conj x[h - m]), even weights and |A| = |W| = 1 the transform is real and
//   sum_k g[k] X[k] = Re sum_{m=0..h} c[m] x[h + m] w[h + m],
// c[m] = (m == 0 ? 1 : 2) A^m sum_k g[k] W^(m k), for real g of length K.
// Returns c (h + 1 values), empty on no g. The coefficients depend on the
// grid only, not on the data: the calling thread keeps its last few, so a
// sum repeated on new data costs O(K) instead of a transform.
ComplexVector lowPassSumCoefficients(const RealVector &g, const Complex &A, const Complex &W);

} // namespace Algorithms
