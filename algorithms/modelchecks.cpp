#include "algorithms/modelchecks.h"

#include "algorithms/impulseresponse.h"
#include "algorithms/lowpassspectrum.h"
#include "algorithms/processmethod.h"

#include <algorithm>
#include <cmath>

namespace Algorithms {

CheckedBand checkedBand(const RealVector &f, bool gateIsYardstick)
{
    CheckedBand band;
    if (f.empty())
        return band;
    const double top = *std::max_element(f.begin(), f.end());
    const double bottom = *std::min_element(f.begin(), f.end());
    band.high = kCheckedBandTop * top;
    band.low = bottom;
    if (gateIsYardstick && frequencyGridMode(f) == std::optional<GridMode>(GridMode::BandPass))
        band.low = bottom + kGateYardstickLowEdge * (top - bottom);
    return band;
}

std::optional<DisagreementBand> disagreementBand(const RealVector &f, const CheckedBand &band,
                                                 const std::function<double(size_t)> &excess)
{
    DisagreementBand found;
    bool any = false;
    for (size_t i = 0; i < f.size(); ++i) {
        if (!band.contains(f[i]))
            continue;
        const double e = excess(i);
        // A point that cannot be compared (a zero or non-finite value) says
        // nothing either way.
        if (!(e > 1.0) || !std::isfinite(e))
            continue;
        if (!any)
            found.from = f[i];
        found.to = f[i];
        if (!any || e > found.worst) {
            found.worst = e;
            found.worstFrequency = f[i];
        }
        any = true;
    }
    if (!any)
        return std::nullopt;
    return found;
}

namespace {

// The first null of the Kaiser window's response on grid f in mode: the
// half width of its main lobe.
double mainLobeHalfWidth(const RealVector &f, GridMode mode)
{
    const auto [low, high] = std::minmax_element(f.begin(), f.end());
    const double span = mode == GridMode::LowPass ? 2.0 * *high : *high - *low;
    constexpr double kPi = 3.14159265358979323846;
    return std::sqrt(1.0 + (kLaunchWindowBeta / kPi) * (kLaunchWindowBeta / kPi)) / span;
}

// Raises largest to |z| where that is larger; |z| is only taken where |z|^2
// says it may be (the margin covers the rounding of both).
void raiseLargest(double &largest, const Complex &z)
{
    const double bound = largest * largest * (1.0 - 1e-9);
    if (!(std::norm(z) < bound) || std::isinf(bound))
        largest = std::max(largest, std::abs(z));
}

} // namespace

std::optional<double> launchShare(const ComplexVector &reference, const RealVector &referenceGrid,
                                  GridMode referenceMode, const ComplexVector &dut, const RealVector &dutGrid,
                                  GridMode dutMode, double start, double delay)
{
    if (referenceGrid.size() < 2 || dutGrid.size() < 2 || !(delay > 0.0))
        return std::nullopt;
    const double stop = delay / 2.0;
    const double end = kLaunchWindowEnd * delay;
    const double lobe = std::max(mainLobeHalfWidth(referenceGrid, referenceMode), mainLobeHalfWidth(dutGrid, dutMode));
    if (!(start < stop) || !(delay - stop >= 1.5 * lobe))
        return std::nullopt;
    // The floor of the late part: 1e-3 of the reference's largest value,
    // which bounds its windowed response.
    double largest = 0.0;
    for (const Complex &v : reference)
        largest = std::max(largest, std::norm(v));
    const double floor = 1e-3 * std::sqrt(largest);
    // The response of the difference: one transform where the board shares
    // the reference's grid (the transform is linear; sampled over the
    // period, which its largest magnitudes need no finer), two where it does
    // not.
    TimeDomainResponse difference;
    if (referenceGrid == dutGrid && referenceMode == dutMode) {
        if (dut.size() != reference.size())
            return std::nullopt;
        ComplexVector d(dut.size());
        for (size_t i = 0; i < d.size(); ++i)
            d[i] = dut[i] - reference[i];
        // So is the DC estimate: the difference's is the difference of the
        // two a DUT correction has made of both reflections.
        std::optional<double> dc;
        if (referenceMode == GridMode::LowPass) {
            const double fmax = *std::max_element(referenceGrid.begin(), referenceGrid.end());
            dc = extrapolateDcValue(dut, fmax) - extrapolateDcValue(reference, fmax);
        }
        difference = sampleImpulseResponse(d, referenceGrid, start, kLaunchWindowBeta, referenceMode, dc);
    } else {
        const TimeDomainResponse before =
            computeImpulseResponse(reference, referenceGrid, start, end, kLaunchWindowBeta, referenceMode);
        difference = computeImpulseResponse(dut, dutGrid, start, end, kLaunchWindowBeta, dutMode);
        if (before.values.size() != difference.values.size())
            return std::nullopt;
        for (size_t i = 0; i < before.values.size(); ++i)
            difference.values[i] -= before.values[i];
    }
    if (difference.values.empty() || difference.time.size() != difference.values.size())
        return std::nullopt;
    double early = 0.0, late = 0.0;
    for (size_t i = 0; i < difference.values.size() && difference.time[i] <= end; ++i)
        raiseLargest(difference.time[i] <= stop ? early : late, difference.values[i]);
    if (!std::isfinite(early) || !std::isfinite(late) || !(floor > 0.0))
        return std::nullopt;
    return early / std::max(late, floor);
}

QString bandText(double from, double to)
{
    if (from == to)
        return IProcessMethod::tr("at %1 GHz").arg(from / 1e9, 0, 'g', 4);
    return IProcessMethod::tr("from %1 to %2 GHz").arg(from / 1e9, 0, 'g', 4).arg(to / 1e9, 0, 'g', 4);
}

} // namespace Algorithms
