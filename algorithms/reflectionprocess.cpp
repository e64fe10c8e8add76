#include "algorithms/reflectionprocess.h"

#include "algorithms/dutcorrection.h"
#include "algorithms/filteringtransmission.h"
#include "algorithms/gatinghelpers.h"
#include "algorithms/lowpassspectrum.h"
#include "algorithms/messages.h"
#include "algorithms/modelchecks.h"
#include "algorithms/numexp.h"
#include "algorithms/passivity.h"
#include "algorithms/smoothing.h"
#include "algorithms/stepresponse.h"
#include "algorithms/timegating.h"
#include "algorithms/timegatingtransmission.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Algorithms {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool allFinite(const NumExpComponents &components)
{
    return std::all_of(components.begin(), components.end(),
                       [](const ComplexVector &c) { return isFiniteComplexVector(c); });
}

Complex divideOrNaN(const Complex &a, const Complex &b)
{
    if (!isFiniteComplex(b) || b == Complex(0.0, 0.0))
        return Complex(kNaN, kNaN);
    return a / b;
}

} // namespace

std::optional<MainReflectionDisagreement> findMainReflectionDisagreement(const RealVector &f, const ComplexVector &used,
                                                                         const ComplexVector &other, double toleranceDb,
                                                                         double toleranceDegrees, bool gateIsYardstick)
{
    if (f.empty() || used.size() != f.size() || other.size() != f.size())
        return std::nullopt;
    MainReflectionDisagreement d;
    CheckedBand band = checkedBand(f, gateIsYardstick);
    band.high = kMainReflectionBand * *std::max_element(f.begin(), f.end());
    d.limit = band.high;
    // T is the square root of G: half the difference of G in dB and phase,
    // each point's once (the band search reads them again).
    RealVector excess(f.size(), 0.0);
    for (size_t i = 0; i < f.size(); ++i) {
        if (!band.contains(f[i]))
            continue;
        // The ratio's magnitude and phase without dividing: |used|^2 /
        // |other|^2, and the phase of used times the conjugate of other.
        const double usedPower = std::norm(used[i]);
        const double otherPower = std::norm(other[i]);
        const double power = usedPower / otherPower;
        if (!(otherPower > 0.0) || !isFiniteValue(power))
            continue;
        const Complex turn = multiply(used[i], std::conj(other[i]));
        const double db = power > 0.0 ? std::abs(5.0 * std::log10(power)) : 0.0;
        const double degrees = std::abs(std::arg(turn)) / 2.0 * 180.0 / kPi;
        d.db = std::max(d.db, db);
        d.degrees = std::max(d.degrees, degrees);
        excess[i] = std::max(db / toleranceDb, degrees / toleranceDegrees);
    }
    const std::optional<DisagreementBand> found = disagreementBand(f, band, [&](size_t i) { return excess[i]; });
    if (!found)
        return std::nullopt;
    d.from = found->from;
    d.to = found->to;
    d.worstFrequency = found->worstFrequency;
    return d;
}

// ---------------------------------------------------------------------------
// One standard

ReflectProcessOpenOrShort::ReflectProcessOpenOrShort(QObject *parent) : ReflectProcess(parent) {}

void ReflectProcessOpenOrShort::setInputData(const SParametersOnePort &input)
{
    m_input.setFrequency(input.frequency());
    m_input.setS11(input.s11());
}

double ReflectProcessOpenOrShort::delay() const
{
    return m_port && m_port->impulseResponse() ? m_port->impulseResponse()->delay : 0.0;
}

bool ReflectProcessOpenOrShort::calculate()
{
    if (!m_port)
        return false;
    m_gatedReflection.clear();
    m_residualReflection.clear();
    m_fixtureReflection.clear();
    m_replacedModelReflection.reset();
    m_gateEstimate.reset();
    m_usedSignalType = m_signalType;
    const bool knownSignalType =
        m_signalType == MaxSignalEliminationType::Model || m_signalType == MaxSignalEliminationType::TimeGate;
    if (!isUsableOnePort(m_input) || !m_port->portZ0() || !knownSignalType) {
        emit error(tr("Reflection. Invalid input data"));
        const QString fault = dataFault(m_input.frequency(), {{QStringLiteral("S11"), &m_input.s11()}});
        if (!fault.isEmpty() && !m_input.frequency().empty())
            emit error(fault);
        return false;
    }
    // Without parameters for this grid every later stage would run on values
    // left from an earlier calculation; the preparation reports the failure.
    if (!prepareParameters())
        return false;

    if (!calculateImpulse() || isInterrupted())
        return false;

    const bool converts =
        m_port->conversionType() != Z0ConversionType::None && m_parameters->gatingMode() == GridMode::LowPass;
    if (converts && (!calculateReflectStepResponse() || isInterrupted()))
        return false;

    // A fixture too short (or too long) for the spline model at this
    // bandwidth is no noisy signal: the time gate takes the model's place.
    if (m_signalType == MaxSignalEliminationType::Model && !splineResolvesFixture())
        m_usedSignalType = MaxSignalEliminationType::TimeGate;
    if (!calculateMainReflection(m_usedSignalType) || isInterrupted())
        return false;
    if (!calculateMethod() || isInterrupted())
        return false;
    if (!solveFixture() || isInterrupted())
        return false;
    if (m_usedSignalType == MaxSignalEliminationType::Model && !keepCompensationOrGate())
        return false;
    if (m_makesChecks)
        checkMainReflection();
    if (isInterrupted())
        return false;

    if (!m_port->setDefaultSParameters(*m_port->uncorrectedSParameters()))
        return false;
    if (converts) {
        if (!m_port->convertImpedance())
            return false;
        if (!m_port->setConvertedSParameters(*m_port->uncorrectedSParameters()))
            return false;
    }
    emit m_port->uncorrectedSParametersChanged();
    return true;
}

bool ReflectProcessOpenOrShort::keepCompensationOrGate()
{
    // The spline model of the main reflection fits components at 0, the
    // delay and twice the delay only. A fixture with internal mismatches has
    // reflections in between, which the component at the delay partly takes:
    // the model then shows gain. The time gate of the main reflection keeps
    // to the delay's neighbourhood; when its model is passive, it is used
    // and the user is told. (Where both show gain, the gain is the gate's
    // band-edge error common to both, and the compensated model is kept.)
    const std::optional<PassivityViolation> compensated = findPassivityViolation(*m_port->uncorrectedSParameters());
    if (!compensated)
        return true;
    const SParametersTwoPort model = *m_port->uncorrectedSParameters();
    const std::optional<Gating> gating = m_port->gating();
    const ComplexVector g = m_gatedReflection, d = m_residualReflection, e = m_fixtureReflection;

    const bool gatedOk =
        calculateMainReflection(MaxSignalEliminationType::TimeGate) && calculateMethod() && solveFixture();
    if (isInterrupted())
        return false;
    const std::optional<PassivityViolation> gated =
        gatedOk ? findPassivityViolation(*m_port->uncorrectedSParameters()) : std::nullopt;
    if (gatedOk && !gated) {
        m_usedSignalType = MaxSignalEliminationType::TimeGate;
        m_replacedModelReflection = g;
        // A note: the model the user gets is the gated one, which the
        // passivity check and the check against the spline model judge.
        addModelNotice(m_port,
                       tr("Compensated model of %1 had gain %2: gate used")
                           .arg(m_firstPortName, bandText(compensated->from, compensated->to)),
                       tr("The spline approximation of the max signal gave a largest singular value of %1 at %2 GHz: "
                          "the fixture probably has internal mismatches. The model was computed with the time gate "
                          "of the standard's reflection instead.")
                           .arg(compensated->worst, 0, 'f', 4)
                           .arg(compensated->worstFrequency / 1e9, 0, 'g', 6),
                       ModelNotice::Grade::Note);
        return true;
    }
    // The gate is no better: keep the compensated result (the passivity
    // notice of the calculation tells the user); its gated estimate is the
    // yardstick of the check.
    if (gatedOk)
        m_gateEstimate = m_gatedReflection;
    m_gatedReflection = g;
    m_residualReflection = d;
    m_fixtureReflection = e;
    if (gating)
        m_port->setGating(*gating);
    return m_port->setCalculatedSParameters(model);
}

void ReflectProcessOpenOrShort::checkMainReflection()
{
    // The method takes the main reflection for the standard seen through the
    // fixture, and its two ways of separating it fail differently. The time
    // gate cuts it from the measurement with a gate of a few rise times: a
    // lossy line's long tail and, on a band-pass grid, the band edges (the
    // low one inside the band that is used) are lost. The spline model
    // misses the tail of a long lossy line in its own way (3 dB of DUT error
    // on a 750 ps line). Either comes out wrong while the model stays
    // passive; where the two disagree, at least one is wrong by half the
    // difference. Each model is checked against the other estimate: a gated
    // one against the spline model, over the whole band (the gate is the
    // model here, and its band edges are its faults); a compensated one
    // against the gate, leaving out where the gate is the one wrong.
    const RealVector &f = m_input.frequency();
    const bool gated = m_usedSignalType == MaxSignalEliminationType::TimeGate;
    const RealVector &grid = f;
    const ComplexVector &used = m_gatedReflection;
    std::optional<ComplexVector> alternative;
    if (gated && m_replacedModelReflection) {
        alternative = m_replacedModelReflection;
    } else if (gated) {
        alternative = splineMainReflection(f, m_input.s11());
    } else {
        alternative = m_gateEstimate ? m_gateEstimate : gatedMainReflection(GateCentreMode::HighestPoint);
    }
    if (!alternative) {
        // Nothing to compare with: the model stands as computed, and the
        // check cannot tell whether it is right.
        const double top = kMainReflectionBand * *std::max_element(f.begin(), f.end());
        addModelNotice(m_port,
                       tr("The one-standard model of %1 cannot be checked %2")
                           .arg(m_firstPortName, bandText(checkedBand(f, !gated).low, top)),
                       tr("There is no second estimate of the standard's main reflection to compare its own with (%1 "
                          "could not be made), so DUT data de-embedded with this model may be wrong unnoticed. "
                          "Measure the open and the short together.")
                           .arg(gated ? tr("the spline model") : tr("the time gate")));
        return;
    }
    const std::optional<MainReflectionDisagreement> d =
        gated ? findMainReflectionDisagreement(grid, used, *alternative)
              : findMainReflectionDisagreement(grid, used, *alternative, kCompensatedToleranceDb,
                                               kCompensatedToleranceDegrees, true);
    if (!d)
        return;
    QStringList remedies;
    if (m_signalType == MaxSignalEliminationType::TimeGate)
        remedies << tr("switch on \"Use compensation of the max signal by the spline approximation\"");
    remedies << tr("measure the open and the short together");
    if (m_parameters->gatingMode() == GridMode::BandPass)
        remedies << tr("sweep a harmonic grid (every frequency a multiple of the first)");
    const QString detail =
        gated ? tr("Its transmission, from the time gate of the standard's reflection, differs from the spline "
                   "model's by up to %1 dB and %2° (worst at %3 GHz). One of the two is wrong by at least half as "
                   "much, and DUT data de-embedded with this model may be wrong there. Remedies: %4.")
              : tr("Its transmission, from the spline model of the standard's reflection, differs from the time "
                   "gate's by up to %1 dB and %2° (worst at %3 GHz). One of the two is wrong by at least half as "
                   "much, and DUT data de-embedded with this model may be wrong there. Remedies: %4.");
    addModelNotice(m_port,
                   tr("The one-standard model of %1 is uncertain %2").arg(m_firstPortName, bandText(d->from, d->to)),
                   detail.arg(d->db, 0, 'f', 2)
                       .arg(d->degrees, 0, 'f', 1)
                       .arg(d->worstFrequency / 1e9, 0, 'g', 4)
                       .arg(remedies.join(QStringLiteral("; "))));
}

bool ReflectProcessOpenOrShort::calculateImpulse()
{
    const std::optional<ImpulseResponse> impulse =
        usableImpulseResponse(m_input.s11(), m_input.frequency(), DelayPeak::LastStrong);
    if (!impulse)
        return false;
    // The default response goes first: the change signal of the current one
    // makes its readers look at both.
    if (!m_port->setDefaultImpulseResponse(*impulse) || !m_port->setImpulseResponse(*impulse))
        return false;
    m_parameters->setTimeMin(-impulse->delay);
    return true;
}

bool ReflectProcessOpenOrShort::calculateReflectStepResponse()
{
    if (!m_port->portZ0() || !m_port->impulseResponse())
        return false;
    const double fixtureDelay = delay();
    const StepResponseProfile profile =
        computeStepResponse(m_input.s11(), m_input.frequency(), 0.0, 2.0 * fixtureDelay, 3.0, m_parameters->startZero(),
                            m_parameters->timeMin(), *m_port->portZ0());
    if (!isFiniteVector(profile.time) || !isFiniteVector(profile.impedance) || !isFiniteVector(profile.reflection)) {
        emit error(tr("Invalid step response. Calculation error. Check the measured data for validity"));
        return false;
    }

    // The line just before the standard, where the standard's own step has
    // not begun: a fixture shorter than that span has no such point at this
    // bandwidth, which is its limit and no fault of the data.
    const double span = m_parameters->nRiseTime() * m_parameters->riseTime();
    const double referenceTime = fixtureDelay - span;
    if (referenceTime < profile.time.front()) {
        const double needed = m_parameters->nRiseTime() * m_parameters->normalizingValue() / fixtureDelay;
        emit error(tr("The fixture is too short to read its impedance at this bandwidth: the standard is %1 ps away "
                      "(there and back), and its step reaches %2 ps back from it at %3 GHz. Sweep up to at least "
                      "%4 GHz, or choose \"Ignore low pass\" to do without the impedance conversion.")
                       .arg(fixtureDelay * 1e12, 0, 'f', 0)
                       .arg(span * 1e12, 0, 'f', 0)
                       .arg(m_input.frequency().back() / 1e9, 0, 'g', 4)
                       .arg(std::ceil(needed / 1e8) / 10.0, 0, 'f', 1));
        return false;
    }
    const double z = interp1(profile.time, profile.impedance, referenceTime);
    if (!isFiniteValue(z) || !(z > 0.0)) {
        emit error(tr("Invalid fixture impedance. NaN, Inf or 0 value found"));
        return false;
    }
    const ReflectData::StepResponse record{profile.impedance, profile.time, referenceTime, z};
    if (!record.isValid())
        return false;
    if (!m_port->setStepResponse(record))
        return false;
    m_port->setFixtureImpedance(z);
    return true;
}

std::optional<ComplexVector>
ReflectProcessOpenOrShort::splineMainReflection(const RealVector &f, const ComplexVector &m, bool *smoothingFailed)
{
    const size_t n = f.size();
    const double fixtureDelay = delay();
    const RealVector nodes{0.0, fixtureDelay, 2.0 * fixtureDelay};
    // The coefficient count of the time-bandwidth product, without the
    // determinant search: on a dense grid the search adds coefficients (9
    // for 7 on 20001 points from 10 MHz to 20 GHz), with which the three
    // components trade parts of one another. The delay's component then
    // swings (1.5 at 10 MHz for a reflection of 0.99), and the smoothing
    // leaves 0.3 dB of it per fixture at the band's low end: 0.6 to 0.7 dB
    // of DUT error, against 0.4 to 0.47 dB with the plain count. The search
    // also costs four times the fit.
    const std::optional<NumExpComponents> model = fitNumExpModel(f, m, nodes, NumExpBSplineBasis, NumExpFixedCount, 0);
    if (!model || model->size() < 2 || !allFinite(*model))
        return std::nullopt;
    // The component at the standard's delay, with its ripple smoothed out.
    const SmoothedMagnitudePhase smooth =
        smoothMagnitudePhase(f, (*model)[1], SmoothFit::Free, 1, 4.0 * m_parameters->riseTime());
    if (smooth.magnitude.size() != n || smooth.phase.size() != n || !isFiniteVector(smooth.magnitude)
        || !isFiniteVector(smooth.phase)) {
        if (smoothingFailed)
            *smoothingFailed = true;
        return std::nullopt;
    }
    ComplexVector g(n);
    for (size_t i = 0; i < n; ++i)
        g[i] = std::polar(smooth.magnitude[i], smooth.phase[i]);
    if (!isFiniteComplexVector(g))
        return std::nullopt;
    return g;
}

std::optional<ComplexVector> ReflectProcessOpenOrShort::gatedMainReflection(GateCentreMode centreMode)
{
    const RealVector &f = m_input.frequency();
    const ComplexVector &m = m_input.s11();
    const double fixtureDelay = delay();
    const GridMode gridMode = m_parameters->gatingMode();
    const double halfWidth = m_parameters->nRiseTime() * m_parameters->riseTime();
    GateParameters gate = gateBetween(fixtureDelay - halfWidth, fixtureDelay + halfWidth);
    const std::optional<double> centre = refineGateCentre(m, f, centreMode, gate, gridMode);
    if (!centre || !isFiniteValue(*centre))
        return std::nullopt;
    gate.centre = *centre;
    ComplexVector g = gateSpectrum(m, f, gridMode, gate);
    if (g.size() != f.size() || !isFiniteComplexVector(g))
        return std::nullopt;
    return g;
}

std::optional<ComplexVector> ReflectProcessOpenOrShort::estimateMainReflection(MaxSignalEliminationType signalType,
                                                                               bool reports)
{
    // A smoothing that fails is no sign of noise and is not reported.
    bool smoothingFailed = false;
    std::optional<ComplexVector> g = signalType == MaxSignalEliminationType::Model
                                         ? splineMainReflection(m_input.frequency(), m_input.s11(), &smoothingFailed)
                                         : gatedMainReflection(m_parameters->highSignalCenterMode());
    if (!g && reports && !smoothingFailed)
        emit error(Messages::noisySignal);
    return g;
}

bool ReflectProcessOpenOrShort::splineResolvesFixture()
{
    const RealVector &f = m_input.frequency();
    const double fixtureDelay = delay();
    if (numExpCoefficientCount(f, {0.0, fixtureDelay, 2.0 * fixtureDelay}, NumExpBSplineBasis, NumExpFixedCount, 0))
        return true;
    const double span = f.back() - f.front();
    const double shortest = 3.0 / span; // the nodes' least spacing the band resolves
    const QString summary =
        tr("Compensation of the max signal not used for %1: the time gate stood in").arg(m_firstPortName);
    QString detail;
    if (fixtureDelay < shortest) {
        detail = tr("The spline approximation needs the standard at least %1 ps away (there and back) on a band "
                    "of %2 GHz; it is %3 ps away. The model was computed with the time gate of the standard's "
                    "reflection. A band of at least %4 GHz would allow the compensation.")
                     .arg(shortest * 1e12, 0, 'f', 0)
                     .arg(span / 1e9, 0, 'g', 4)
                     .arg(fixtureDelay * 1e12, 0, 'f', 0)
                     .arg(std::ceil(3.0 / fixtureDelay / 1e8) / 10.0, 0, 'f', 1);
    } else {
        detail = tr("The standard is %1 ps away (there and back), too far for the spline approximation on %2 "
                    "points. The model was computed with the time gate of the standard's reflection. More points "
                    "over the same band would allow the compensation.")
                     .arg(fixtureDelay * 1e12, 0, 'f', 0)
                     .arg(f.size());
    }
    addModelNotice(m_port, summary, detail, ModelNotice::Grade::Note);
    return false;
}

bool ReflectProcessOpenOrShort::calculateMainReflection(MaxSignalEliminationType signalType)
{
    if (!m_port->impulseResponse())
        return false;
    std::optional<ComplexVector> g = estimateMainReflection(signalType, true);
    if (!g)
        return false;
    const RealVector &f = m_input.frequency();
    const ComplexVector &m = m_input.s11();
    const size_t n = f.size();

    ComplexVector d(n);
    for (size_t i = 0; i < n; ++i)
        d[i] = m[i] - (*g)[i];
    if (!isFiniteComplexVector(d)) {
        emit error(Messages::noisySignal);
        return false;
    }
    m_gatedReflection = std::move(*g);
    m_residualReflection = std::move(d);

    const std::optional<Gating> gating = usableGating(m_residualReflection, f, delay());
    return gating && m_port->setGating(*gating);
}

bool ReflectProcessOpenOrShort::solveFixture()
{
    const RealVector &f = m_input.frequency();
    const ComplexVector &m = m_input.s11();
    const ComplexVector &g = m_gatedReflection;
    const ComplexVector &e = m_fixtureReflection;
    const size_t n = f.size();
    if (g.size() != n || e.size() != n)
        return false;
    const double gamma = standardReflection();

    ComplexVector r(n), squared(n);
    for (size_t i = 0; i < n; ++i) {
        const Complex x = divideOrNaN(g[i], m[i] - e[i]);
        r[i] = (1.0 - x) / gamma;
        squared[i] = g[i] / gamma;
    }
    keepLowBandToFixtureSpan(r, squared);
    // T = sqrt(G / Gamma) with a continuous phase; the sign at the first
    // point follows the one-way delay of the fixture.
    const ComplexVector t = continuousPhaseSquareRoot(squared, -kPi * f.front() * delay());
    if (!isFiniteComplexVector(r) || !isFiniteComplexVector(t) || !isFiniteComplexVector(e))
        return false;

    SParametersTwoPort model;
    model.setFrequency(f);
    model.setS11(e);
    model.setS12(t);
    model.setS21(t);
    model.setS22(r);
    if (!model.isValid())
        return false;
    return m_port->setCalculatedSParameters(model);
}

void ReflectProcessOpenOrShort::keepLowBandToFixtureSpan(ComplexVector &r, ComplexVector &squared) const
{
    // The estimate of the standard's echo loses what trails beyond it: a
    // lossy line's skin-effect tail, which carries the echo's lowest
    // frequencies. The solution gives that part to S22 as a long, slow
    // reflection no fixture of this length has, and takes it from the
    // transmission (0.27 dB at 100 kHz on a 150 ps line, 0.57 dB in the DUT).
    // Below the frequency the fixture's span resolves, S22 is therefore kept
    // to that span (from the DUT end to the standard, with the gate's half
    // width either side) and the transmission taken from the measurement
    // with it: the model still gives the measured reflection back exactly.
    // What of the tail falls inside the span stays (0.11 dB there). Only
    // where the grid reaches far below that frequency: the lower edge of a
    // band-pass band is where a gate is least sure, and a band starting
    // higher sees no tail.
    const RealVector &f = m_input.frequency();
    const ComplexVector &m = m_input.s11();
    const ComplexVector &e = m_fixtureReflection;
    const size_t n = f.size();
    if (n < 2 || !isFiniteComplexVector(r))
        return;
    const GridMode mode = m_parameters->gatingMode();
    const double halfWidth = m_parameters->nRiseTime() * m_parameters->riseTime();
    const GateParameters gate = gateBetween(-halfWidth, delay() + halfWidth);
    // Fully below half the span's resolution, not at all above it; on a
    // band-pass grid only when the band starts below that half.
    const double resolved = 1.0 / (gate.stop - gate.start);
    const double from = 0.5 * resolved;
    if (!(f.front() < (mode == GridMode::LowPass ? resolved : from)))
        return;
    const ComplexVector near = gateSpectrum(r, f, mode, gate);
    if (near.size() != n || !isFiniteComplexVector(near))
        return;
    const double gamma = standardReflection();
    for (size_t i = 0; i < n && f[i] < resolved; ++i) {
        const double weight = f[i] <= from ? 1.0 : 0.5 * (1.0 + std::cos(kPi * (f[i] - from) / (resolved - from)));
        r[i] -= weight * (r[i] - near[i]);
        squared[i] = (m[i] - e[i]) * (1.0 - r[i] * gamma) / gamma;
    }
}

ProcessTimeGateReflect::ProcessTimeGateReflect(QObject *parent) : ReflectProcessOpenOrShort(parent) {}

bool ProcessTimeGateReflect::calculateMethod()
{
    const std::optional<ComplexVector> e = gateReflection(m_residualReflection, m_input.frequency(), delay());
    if (!e)
        return false;
    m_fixtureReflection = *e;
    return true;
}

ProcessFilteringReflect::ProcessFilteringReflect(QObject *parent) : ReflectProcessOpenOrShort(parent) {}

bool ProcessFilteringReflect::calculateMethod()
{
    const std::optional<ImpulseResponse> &impulse = m_port->impulseResponse();
    if (!impulse || !impulse->isValid())
        return false;
    // The fixture's input reflection at 0 beside the standard's second round
    // trip, as the filtering 2x-thru models its reflections: the model needs
    // at least two nodes.
    const RealVector nodes{0.0, 2.0 * impulse->delay};
    if (isInterrupted())
        return false;
    const RealVector &f = m_input.frequency();
    const bool lowPass = m_parameters->gatingMode() == GridMode::LowPass;
    // The model is fitted on the two-sided spectrum of a harmonic grid.
    const double span = lowPass ? 2.0 * f.back() : f.back() - f.front();
    if (nodes[1] < 3.0 / span) {
        const double needed = 3.0 / nodes[1] / (lowPass ? 2.0 : 1.0);
        emit error((lowPass ? tr("The fixture is too short for the filtering method at this bandwidth: its model needs "
                                 "the standard at least %1 ps away (there and back), and it is %2 ps away. Choose "
                                 "time gating, or sweep up to at least %3 GHz.")
                            : tr("The fixture is too short for the filtering method at this bandwidth: its model needs "
                                 "the standard at least %1 ps away (there and back), and it is %2 ps away. Choose "
                                 "time gating, or sweep a band at least %3 GHz wide."))
                       .arg(1.5 / span * 1e12, 0, 'f', 0)
                       .arg(impulse->delay * 1e12, 0, 'f', 0)
                       .arg(std::ceil(needed / 1e8) / 10.0, 0, 'f', 1));
        return false;
    }
    const std::optional<NumExpComponents> model = reflectionModel(f, m_residualReflection, nodes, lowPass);
    if (isInterrupted())
        return false;
    if (!model || model->size() < 2 || (*model)[0].size() != m_input.frequency().size()
        || !isFiniteComplexVector((*model)[0])) {
        emit error(tr("The filtering method could not model the fixture's reflection on this grid. Select the "
                      "time-gating method."));
        return false;
    }
    m_fixtureReflection = (*model)[0];
    return true;
}

// ---------------------------------------------------------------------------
// Open and short

ReflectProcessOpenAndShort::ReflectProcessOpenAndShort(QObject *parent) : ReflectProcess(parent)
{
    // interrupt() sets the flag and then reports the cancel; the report is
    // the moment to pass the request on to a running inner process.
    connect(
        this, &IProcessMethod::error, this, [this]() { forwardInterrupt(); }, Qt::DirectConnection);
}

ReflectProcessOpenAndShort::~ReflectProcessOpenAndShort() = default;

void ReflectProcessOpenAndShort::forwardInterrupt()
{
    if (m_interrupted.load() == 0)
        return;
    std::lock_guard<std::mutex> lock(m_innerMutex);
    if (!m_inner)
        return;
    // Set the inner flag directly: inner->interrupt() would report the
    // cancel a second time through the forwarded error signal. The member
    // pointer names the flag through this class, which may access it.
    std::atomic<unsigned char> IProcessMethod::*flag = &ReflectProcessOpenAndShort::m_interrupted;
    (m_inner->*flag).store(1);
}

bool ReflectProcessOpenAndShort::setOpenAndShort(const SParametersOnePort &open,
                                                 const SParametersOnePort &shortStandard)
{
    SParametersOnePort b = shortStandard;
    const bool usable = isUsableOnePort(open) && isUsableOnePort(shortStandard)
                        && (isEqualVector(open.frequency(), b.frequency()) || b.interpolate(open.frequency()));
    if (!usable || b.s11().size() != open.s11().size()) {
        emit error(tr("Invalid open and short input data"));
        QString fault = dataFault(open.frequency(), {{tr("S11 of the open"), &open.s11()}});
        if (fault.isEmpty())
            fault = dataFault(shortStandard.frequency(), {{tr("S11 of the short"), &shortStandard.s11()}});
        if (!fault.isEmpty())
            emit error(fault);
        return false;
    }
    const ComplexVector &a = open.s11();
    const size_t n = a.size();
    ComplexVector even(n), odd(n);
    for (size_t i = 0; i < n; ++i) {
        even[i] = (a[i] + b.s11()[i] + 1e-12) / 2.0;
        odd[i] = (a[i] - b.s11()[i] + 1e-12) / 2.0;
    }
    m_input.setFrequency(open.frequency());
    m_input.setS11(even);
    m_input.setS12(odd);
    m_input.setS21(odd);
    m_input.setS22(even);
    return true;
}

bool ReflectProcessOpenAndShort::calculate()
{
    if (!m_port)
        return false;
    if (!m_input.isValid() || !hasFiniteVectors(m_input) || !m_port->portZ0()) {
        emit error(tr("Reflection. Invalid input data"));
        return false;
    }
    if (!prepareParameters())
        return false;
    if (isInterrupted())
        return false;
    // An open and a short that are alike (the same standard measured twice)
    // leave no thru to split: that is the cause, not a missing signal.
    double odd = 0.0, even = 0.0;
    for (size_t i = 0; i < m_input.frequency().size(); ++i) {
        odd = std::max(odd, std::abs(m_input.s21()[i]));
        even = std::max(even, std::abs(m_input.s11()[i]));
    }
    if (odd < kNoSignalLevel && even >= kNoSignalLevel) {
        emit error(tr("The open and the short give the same reflection: half their difference stays below %1 dB. "
                      "Measure each standard with its own termination.")
                       .arg(odd > 0.0 ? 20.0 * std::log10(odd) : -HUGE_VAL, 0, 'f', 1));
        return false;
    }

    std::unique_ptr<TransmissionProcess> inner = createTransmissionProcess();
    if (!inner)
        return false;
    connect(inner.get(), &IProcessMethod::error, this, &IProcessMethod::error, Qt::DirectConnection);
    inner->setParameters(m_parameters);
    inner->setInputData(m_input);
    inner->setChecksModels(false); // this process checks the port's model once
    inner->setMakesChecks(m_makesChecks);
    inner->setPortNames(m_firstPortName, m_firstPortName);

    FixturePort mirror(*m_port, nullptr);
    bool result = false;
    if (inner->setFixturesForCalculate(m_port, &mirror)) {
        // The port reports its refusals to this process already; through the
        // inner process they would be shown twice. The mirror is the same
        // port seen from the other side: it refuses what the port refuses,
        // and the user has one port.
        disconnect(m_port, &FixturePort::error, inner.get(), &IProcessMethod::error);
        disconnect(&mirror, &FixturePort::error, inner.get(), &IProcessMethod::error);
        {
            std::lock_guard<std::mutex> lock(m_innerMutex);
            m_inner = inner.get();
        }
        forwardInterrupt(); // a cancel that came before the inner process existed
        result = inner->run();
        // The inner process's doubts about the port's model are this one's.
        for (const ModelNotice &notice : inner->takeModelNotices(m_port))
            addModelNotice(m_port, notice);
        {
            std::lock_guard<std::mutex> lock(m_innerMutex);
            m_inner = nullptr;
        }
    }
    if (isInterrupted())
        return false;
    return result;
}

ProcessTimeGateReflectOpenAndShort::ProcessTimeGateReflectOpenAndShort(QObject *parent)
    : ReflectProcessOpenAndShort(parent)
{}

std::unique_ptr<TransmissionProcess> ProcessTimeGateReflectOpenAndShort::createTransmissionProcess()
{
    return std::make_unique<ProcessTimeGate>();
}

ProcessFilteringReflectOpenAndShort::ProcessFilteringReflectOpenAndShort(QObject *parent)
    : ReflectProcessOpenAndShort(parent)
{}

std::unique_ptr<TransmissionProcess> ProcessFilteringReflectOpenAndShort::createTransmissionProcess()
{
    return std::make_unique<ProcessFiltering>();
}

namespace {

// The reference of a DUT correction: the reflection on the model's grid
// whose gated early part is the model's analyser-side reflection; null when
// the port's model is not on that grid.
const ComplexVector *referenceOnModelGrid(const FixturePort *port, const RealVector &grid,
                                          const ComplexVector &reflection)
{
    if (!port || !port->uncorrectedSParameters() || reflection.size() != grid.size()
        || !isEqualVector(grid, port->uncorrectedSParameters()->frequency()))
        return nullptr;
    return &reflection;
}

} // namespace

bool ProcessTimeGateReflect::calculateDUT(const SParametersOnePort &dut)
{
    // The fixture's reflection was gated from the standard's reflection
    // without its main reflection.
    return DutCorrection::correctReflection(*this, dut, tr("Invalid input data of  DUT with fixture"),
                                            tr("Invalid calculated data of DUT with fixture. NaN or Inf value found"),
                                            referenceOnModelGrid(port(), frequencies(), residualReflection()));
}

bool ProcessTimeGateReflectOpenAndShort::calculateDUT(const SParametersOnePort &dut)
{
    // The fixture's reflection was gated from the even-mode reflection of
    // the open and the short, the thru's reflection they stand for.
    return DutCorrection::correctReflection(*this, dut, tr("Invalid input data of  DUT with fixture"),
                                            tr("Invalid calculated data of DUT with fixture. NaN or Inf value found"),
                                            referenceOnModelGrid(port(), frequencies(), inputData().s11()));
}

} // namespace Algorithms
