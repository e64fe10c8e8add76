#include "algorithms/passivity.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Algorithms {

namespace {

// The largest eigenvalue of S^H S = [[p, q], [conj q, r]] is
// (p + r) / 2 + sqrt(((p - r) / 2)^2 + |q|^2): a sum of non-negative terms
// whose errors stay within a few units of the last place of p + r, also
// where both singular values are close (every nearly lossless fixture).
// The form (F + sqrt(F^2 - 4 |det S|^2)) / 2 would lose half the digits
// there; this one costs a fraction of an iterative SVD, and no hypot: the
// terms are of the order of 1, far from overflow. Not finite when an input
// is not.
inline double largestSingularValueOf(const Complex &s11, const Complex &s12, const Complex &s21, const Complex &s22)
{
    const double p = std::norm(s11) + std::norm(s21);
    const double r = std::norm(s12) + std::norm(s22);
    // q = conj(s11) s12 + conj(s21) s22, written out: the library's complex
    // product checks for infinite parts, at several times the cost.
    const double qr =
        s11.real() * s12.real() + s11.imag() * s12.imag() + s21.real() * s22.real() + s21.imag() * s22.imag();
    const double qi =
        s11.real() * s12.imag() - s11.imag() * s12.real() + s21.real() * s22.imag() - s21.imag() * s22.real();
    const double half = (p - r) / 2.0;
    return std::sqrt((p + r) / 2.0 + std::sqrt(half * half + qr * qr + qi * qi));
}

} // namespace

double largestSingularValue(Complex s11, Complex s12, Complex s21, Complex s22)
{
    const double value = largestSingularValueOf(s11, s12, s21, s22);
    return std::isfinite(value) ? value : std::numeric_limits<double>::quiet_NaN();
}

RealVector largestSingularValues(const SParametersTwoPort &model)
{
    const size_t n = model.frequency().size();
    RealVector values(n);
    for (size_t i = 0; i < n; ++i)
        values[i] = largestSingularValue(model.s11()[i], model.s12()[i], model.s21()[i], model.s22()[i]);
    return values;
}

std::optional<PassivityViolation> findPassivityViolation(const SParametersTwoPort &model, double tolerance)
{
    const RealVector &f = model.frequency();
    const RealVector values = largestSingularValues(model);
    PassivityViolation found;
    const double checkedTop = f.empty() ? 0.0 : kCheckedBandTop * *std::max_element(f.begin(), f.end());
    for (size_t i = 0; i < values.size(); ++i) {
        // A value that cannot be computed stays: nothing there is known.
        if (i < f.size() && f[i] <= checkedTop && !std::isnan(found.worstChecked) && !(values[i] <= found.worstChecked))
            found.worstChecked = values[i];
        // A non-finite value is no passive model either.
        if (values[i] <= 1.0 + tolerance)
            continue;
        if (found.points == 0)
            found.from = f[i];
        found.to = f[i];
        ++found.points;
        if (!(values[i] <= found.worst) || found.points == 1) {
            found.worst = values[i];
            found.worstFrequency = f[i];
        }
    }
    if (found.points == 0)
        return std::nullopt;
    return found;
}

bool PassivityViolation::isWarning() const
{
    return !(worstChecked <= 1.0 + kPassivityWarningTolerance);
}

} // namespace Algorithms
