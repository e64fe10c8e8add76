/*
 * Holds one fixture port's measured S-parameter models and settings: the default model and impulse
 * response, plus optional converted (renormalised to a target impedance) and offset (reference
 * plane moved) versions. m_current and m_impulse hold whichever version is in use, and m_dataState
 * records which one. Setters validate their input and emit error when they reject it. applyOffset
 * always rescales the default model as a longer or shorter line, stores it as the offset version,
 * and in a low-pass grid with conversion enabled renormalises it with convertImpedance. swapSides
 * flips every stored version, so switching between versions keeps the port orientation.
 */
#include "algorithms/fixtureport.h"

#include "algorithms/logging.h"
#include "algorithms/lowpassspectrum.h"
#include "algorithms/passivity.h"
#include "algorithms/renormalization.h"

#include <QDebug>

#include <array>
#include <cmath>
#include <limits>

namespace Algorithms {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 3.14159265358979323846;

bool isValidImpulse(const std::optional<ImpulseResponse> &impulse)
{
    return impulse && impulse->isValid();
}

bool isValidModel(const std::optional<SParametersTwoPort> &model)
{
    return model && model->isValid();
}

// Rejects NaN, infinities, zero and negative values.
bool isUsableImpedance(double z)
{
    return isFiniteValue(z) && z > 0.0;
}

// setCalculatedSParameters requires this in addition to isValid.
bool hasFiniteParameters(const SParametersTwoPort &model)
{
    return isFiniteComplexVector(model.s11()) && isFiniteComplexVector(model.s12())
           && isFiniteComplexVector(model.s21()) && isFiniteComplexVector(model.s22());
}

void swapIfPresent(std::optional<SParametersTwoPort> &model)
{
    if (model)
        model->swapPorts();
}

// The transmission and the DUT-side reflection of a model moved as a line.
struct MovedLine
{
    ComplexVector transmission;
    ComplexVector reflection;
};

// The unwrapped phase of the transmission s. The scaled phase is p times the
// whole phase of the line, not of its principal value: on a grid that starts
// high the first point has turned by many periods. The unwrapped phase is
// anchored to the fixture's own delay (half the round-trip delay length), as
// the transmission roots were.
RealVector linePhase(const ComplexVector &s, double firstFrequency, double length)
{
    // Unwraps the phase, then shifts it by whole turns so the first point lies within half a turn
    // of -pi f0 length. For f0 = 1e9 and a length of 2e-9, expected is -2 pi; a first phase of
    // -0.1 gives turns = round(-0.984) = -1, so every point moves by -2 pi.
    const size_t n = s.size();
    RealVector phase(n);
    for (size_t i = 0; i < n; ++i)
        phase[i] = std::arg(s[i]);
    phase = unwrapPhase(phase);
    if (n > 0) {
        const double expected = -kPi * firstFrequency * length;
        const double turns = std::round((expected - phase[0]) / (2.0 * kPi));
        for (double &value : phase)
            value += 2.0 * kPi * turns;
    }
    return phase;
}

// The model base (of a fixture of round-trip delay length) scaled as a line p
// times as long: the transmission to the power p, the DUT-side reflection
// (S11 on side true, S22 on side false) turned by the doubled change of the
// transmission. Empty when either holds a non-finite value.
std::optional<MovedLine> moveAsLine(const SParametersTwoPort &base, bool side, double length, double p)
{
    const ComplexVector &s = base.s21();
    const ComplexVector &r = side ? base.s11() : base.s22();
    const size_t n = s.size();
    // An empty grid passes 0, and no anchoring happens because n is 0.
    const RealVector phase = linePhase(s, n > 0 ? base.frequency().front() : 0.0, length);

    MovedLine moved{ComplexVector(n), ComplexVector(n)};
    bool finite = true;
    for (size_t i = 0; i < n; ++i) {
        // |s|^p together with p times the unwrapped phase gives s^p on the branch that linePhase
        // fixed.
        const double magnitude = std::pow(std::abs(s[i]), p);
        moved.transmission[i] = Complex(magnitude * std::cos(p * phase[i]), magnitude * std::sin(p * phase[i]));
        const bool divisible = std::abs(s[i]) > 0.0 && isFiniteComplex(s[i]);
        // q is s^p / s, the extra transmission. The reflection passes through it twice, so it is
        // multiplied by q^2; for p = 2 that is r s^2. A zero or non-finite s gives NaN, which the
        // finite check then rejects.
        const Complex q = divisible ? moved.transmission[i] / s[i] : Complex(kNaN, kNaN);
        moved.reflection[i] = r[i] * q * q;
        finite = finite && isFiniteComplex(moved.transmission[i]) && isFiniteComplex(moved.reflection[i]);
    }
    if (!finite)
        return std::nullopt;
    return moved;
}

} // namespace

bool ImpulseResponse::isValid() const
{
    // Needs at least 3 samples, equal lengths of values and time, and finite values throughout;
    // each failure is logged.
    const bool ok = !values.empty() && !time.empty() && isFiniteComplexVector(values) && isFiniteVector(time)
                    && isFiniteValue(delay) && isFiniteValue(coarsePeak) && values.size() == time.size()
                    && values.size() >= 3;
    if (!ok)
        qCDebug(lcAlgorithms) << "ImpulseResponse::isValid returned false";
    return ok;
}

bool Gating::isValid() const
{
    const bool ok = !values.empty() && !time.empty() && isFiniteComplexVector(values) && isFiniteVector(time)
                    && values.size() == time.size();
    if (!ok)
        qCDebug(lcAlgorithms) << "Gating::isValid returned false";
    return ok;
}

namespace ReflectData {
bool StepResponse::isValid() const
{
    // A step response also needs at least 3 points and a finite reference time and impedance.
    const bool ok = !impedanceProfile.empty() && !time.empty() && isFiniteVector(impedanceProfile)
                    && isFiniteVector(time) && impedanceProfile.size() == time.size() && time.size() >= 3
                    && isFiniteValue(referenceTime) && isFiniteValue(impedance);
    if (!ok)
        qCDebug(lcAlgorithms) << "ReflectData::StepResponse::isValid returned false";
    return ok;
}
} // namespace ReflectData

FixturePort::FixturePort(QObject *parent) : QObject(parent) {}

// The data state starts at Default whatever the source's state is; gating and the offset notice
// are not copied.
FixturePort::FixturePort(const FixturePort &source, QObject *parent)
    : QObject(parent),
      m_side(source.m_side),
      m_dataState(DataState::Default),
      m_conversionType(source.m_conversionType),
      m_portZ0(source.m_portZ0),
      m_z0Transform(source.m_z0Transform),
      m_current(source.m_current),
      m_impulse(source.m_impulse),
      m_stepResponse(source.m_stepResponse),
      m_fixtureImpedance(source.m_fixtureImpedance),
      m_customImpedance(source.m_customImpedance),
      m_default(source.m_default),
      m_defaultImpulse(source.m_defaultImpulse),
      m_converted(source.m_converted),
      m_offset(source.m_offset),
      m_offsetImpulse(source.m_offsetImpulse),
      m_noticeName(source.m_noticeName)
{}

QString FixturePort::noticeName() const
{
    // An empty name falls back to the translated "this port".
    return m_noticeName.isEmpty() ? tr("this port") : m_noticeName;
}

std::optional<ModelNotice> FixturePort::offsetPassivityNotice(const SParametersTwoPort &model) const
{
    // With no violation there is no notice. The bands are shown in GHz, and a worst singular value
    // of 1.05 shows as a gain of 0.42 dB.
    const std::optional<PassivityViolation> v = findPassivityViolation(model);
    if (!v)
        return std::nullopt;
    const QString name = noticeName();
    return ModelNotice{name,
                       tr("The offset model of %1 is not passive from %2 to %3 GHz")
                           .arg(name)
                           .arg(v->from / 1e9, 0, 'g', 4)
                           .arg(v->to / 1e9, 0, 'g', 4),
                       tr("Its largest singular value reaches %1 (a gain of %2 dB) at %3 GHz: with the plane moved "
                          "so far the model shows gain. DUT data de-embedded with it are wrong in that band; check "
                          "the offset and the measurement.")
                           .arg(v->worst, 0, 'f', 4)
                           .arg(20.0 * std::log10(v->worst), 0, 'f', 2)
                           .arg(v->worstFrequency / 1e9, 0, 'g', 6),
                       v->isWarning() ? ModelNotice::Grade::Warning : ModelNotice::Grade::Note};
}

bool FixturePort::setZ0Impedance(double z0)
{
    if (!isUsableImpedance(z0)) {
        emit error(tr("Invalid Z0 impedance. It is recommended using the latest VNA software version"));
        return false;
    }
    // A conversion target equal to the new value must not hide a real change
    // of the analyser port impedance, so compare with the port impedance.
    if (m_portZ0 && *m_portZ0 == z0)
        return true;
    // A new port value also resets the conversion target, which drops any earlier target.
    m_portZ0 = z0;
    m_z0Transform = z0;
    return true;
}

bool FixturePort::setCustomImpedance(double z)
{
    // Like the Z0 setter, this emits error on rejection, but it emits no change signal on success.
    if (!isUsableImpedance(z)) {
        emit error(tr("Invalid custom impedance value."));
        return false;
    }
    if (!m_customImpedance || *m_customImpedance != z)
        m_customImpedance = z;
    return true;
}

bool FixturePort::setConversionType(Z0ConversionType type)
{
    if (m_conversionType != type)
        m_conversionType = type;
    return true;
}

bool FixturePort::setFixtureImpedance(double z)
{
    // Unlike the other setters, a rejected value emits no error.
    if (!isUsableImpedance(z))
        return false;
    if (!m_fixtureImpedance || *m_fixtureImpedance != z)
        m_fixtureImpedance = z;
    return true;
}

bool FixturePort::setImpulseResponse(const ImpulseResponse &impulse)
{
    if (!impulse.isValid()) {
        emit error(tr("Invalid impulse response. NaN or Inf value found. Check measured data for validity"));
        return false;
    }
    // Only the measured impulse emits a change; setting the default impulse is silent.
    m_impulse = impulse;
    emit impulseResponseChanged();
    return true;
}

bool FixturePort::setDefaultImpulseResponse(const ImpulseResponse &impulse)
{
    if (!impulse.isValid()) {
        emit error(tr("Invalid impulse response"));
        return false;
    }
    m_defaultImpulse = impulse;
    return true;
}

bool FixturePort::setGating(const Gating &gating)
{
    if (!gating.isValid()) {
        emit error(tr("Invalid gating"));
        return false;
    }
    m_gating = gating;
    emit gatingChanged();
    return true;
}

bool FixturePort::setStepResponse(const ReflectData::StepResponse &stepResponse)
{
    if (!stepResponse.isValid()) {
        emit error(tr("Invalid step response. NaN or Inf value found. Check the measured data for validity"));
        return false;
    }
    m_stepResponse = stepResponse;
    emit stepResponseChanged();
    return true;
}

bool FixturePort::setCalculatedSParameters(const SParametersTwoPort &model)
{
    if (!model.isValid() || !hasFiniteParameters(model)) {
        emit error(tr("Invalid calculated data. NaN or Inf value found. Check measured data for validity"));
        return false;
    }
    // Neither the data state nor any signal changes here.
    m_current = model;
    return true;
}

bool FixturePort::setDefaultSParameters(const SParametersTwoPort &model)
{
    if (!model.isValid()) {
        emit error(tr("Invalid uncorrected fixture SParameters default"));
        return false;
    }
    // Resets the state to Default but leaves m_current as it was.
    m_default = model;
    m_dataState = DataState::Default;
    return true;
}

bool FixturePort::setConvertedSParameters(const SParametersTwoPort &model)
{
    if (!model.isValid()) {
        emit error(tr("Invalid uncorrected fixture SParameters z conversion"));
        return false;
    }
    // Marks the state Converted without changing m_current; useUnoffsetData later prefers this
    // model.
    m_dataState = DataState::Converted;
    m_converted = model;
    return true;
}

bool FixturePort::useDefaultData()
{
    // Needs both the default model and its impulse, so the two are swapped in together.
    if (!m_default || !m_defaultImpulse)
        return false;
    m_current = m_default;
    m_impulse = m_defaultImpulse;
    m_dataState = DataState::Default;
    emit uncorrectedSParametersChanged();
    emit impulseResponseChanged();
    return true;
}

bool FixturePort::useOffsetData()
{
    if (!m_offset || !m_offsetImpulse)
        return false;
    m_current = m_offset;
    m_impulse = m_offsetImpulse;
    m_dataState = DataState::Offset;
    emit uncorrectedSParametersChanged();
    emit impulseResponseChanged();
    return true;
}

std::optional<GridMode> FixturePort::gridMode() const
{
    // No model, an empty grid or a non-finite grid gives no mode.
    if (!m_current || m_current->frequency().empty() || !isFiniteVector(m_current->frequency()))
        return std::nullopt;
    return frequencyGridMode(m_current->frequency());
}

std::optional<double> FixturePort::length() const
{
    if (!m_impulse)
        return std::nullopt;
    return m_impulse->delay;
}

std::optional<double> FixturePort::gatingValue() const
{
    if (!m_gating)
        return std::nullopt;
    return m_gating->value;
}

std::optional<double> FixturePort::impedance() const
{
    // With conversion off, the measured step impedance is not reported.
    if (m_conversionType == Z0ConversionType::None || !m_stepResponse)
        return std::nullopt;
    return m_stepResponse->impedance;
}

std::optional<double> FixturePort::impedanceReferenceLength() const
{
    if (m_conversionType == Z0ConversionType::None || !m_stepResponse || !m_stepResponse->isValid())
        return std::nullopt;
    return m_stepResponse->referenceTime;
}

bool FixturePort::isMeasured() const
{
    if (!m_current || !m_impulse || !m_default)
        return false;
    if (!m_current->isValid() || !m_default->isValid() || !m_impulse->isValid())
        return false;
    // When a step response is present, the port also needs a valid response, a conversion target
    // and a fixture impedance.
    if (m_stepResponse)
        return m_stepResponse->isValid() && m_z0Transform && m_fixtureImpedance;
    return true;
}

void FixturePort::reset()
{
    // An emptied port must not show a converted, offset or DUT-corrected state.
    m_dataState = DataState::Default;
    m_side = false;
    // The conversion type returns to System, and every signal fires even when the port was already
    // empty.
    m_conversionType = Z0ConversionType::System;
    m_portZ0.reset();
    m_z0Transform.reset();
    m_fixtureImpedance.reset();
    m_customImpedance.reset();
    m_current.reset();
    m_impulse.reset();
    m_gating.reset();
    m_stepResponse.reset();
    m_default.reset();
    m_defaultImpulse.reset();
    m_converted.reset();
    m_offset.reset();
    m_offsetImpulse.reset();
    m_offsetNotice.reset();
    emit impulseResponseChanged();
    emit uncorrectedSParametersChanged();
    emit stepResponseChanged();
    emit impedanceTransformChanged();
    emit gatingChanged();
}

bool FixturePort::swapSides()
{
    // Refuses when there is no valid current model, so the side flag changes only together with
    // the models.
    if (!m_current || !m_current->isValid())
        return false;
    // Every stored version follows the side flag, so switching back to the
    // default, converted or offset model keeps the orientation right.
    swapIfPresent(m_current);
    swapIfPresent(m_default);
    swapIfPresent(m_converted);
    swapIfPresent(m_offset);
    m_side = !m_side;
    return true;
}

bool FixturePort::convertImpedance()
{
    if (!m_stepResponse || !m_stepResponse->isValid() || !m_fixtureImpedance || !m_current || !m_current->isValid()
        || !m_portZ0) {
        emit error(tr("Invalid input data for impedance conversion"));
        return false;
    }

    // A None conversion type leaves target empty, and the method returns false without emitting an
    // error.
    std::optional<double> target;
    switch (m_conversionType) {
    case Z0ConversionType::System:
        target = m_portZ0;
        break;
    case Z0ConversionType::Fixture:
        target = m_fixtureImpedance;
        break;
    case Z0ConversionType::User:
        target = m_customImpedance;
        break;
    default:
        break;
    }
    if (!target)
        return false;

    const double stepImpedance = m_stepResponse->impedance;
    // The measured step impedance goes on the DUT-side port (port 1 when m_side is true, as in
    // moveAsLine), and the analyser side keeps the port impedance.
    const std::array<double, 2> zFrom =
        m_side ? std::array<double, 2>{stepImpedance, *m_portZ0} : std::array<double, 2>{*m_portZ0, stepImpedance};
    const std::array<double, 2> zTo{*target, *target};

    SParametersTwoPort converted = *m_current;
    const size_t n = converted.frequency().size();
    for (size_t i = 0; i < n; ++i) {
        // The order S11, S21, S12, S22 must match the write-back below.
        const std::array<Complex, 4> s{converted.s11()[i], converted.s21()[i], converted.s12()[i], converted.s22()[i]};
        const std::array<Complex, 4> r = renormalizeTwoPort(s, zFrom, zTo);
        bool allZero = true;
        bool finite = true;
        for (const Complex &v : r) {
            // All four values at or below 1e-12 in magnitude count as a collapsed conversion.
            allZero = allZero && std::norm(v) <= 1e-24;
            finite = finite && isFiniteComplex(v);
        }
        // Any failing frequency point aborts, leaving m_current and the target unchanged.
        if (allZero || !finite) {
            emit error(tr("Invalid converted data. Check system and fixture impedances"));
            return false;
        }
        converted.s11()[i] = r[0];
        converted.s21()[i] = r[1];
        converted.s12()[i] = r[2];
        converted.s22()[i] = r[3];
    }

    // The target is set only once the whole model converted.
    m_z0Transform = target;
    emit impedanceTransformChanged();
    m_current = std::move(converted);
    return true;
}

void FixturePort::markDutCorrected(bool converted)
{
    // Only the Offset and Default states move; Converted, OffsetConverted and already corrected
    // states stay as they are.
    if (m_dataState == DataState::Offset)
        m_dataState = converted ? DataState::DutCorrectedOffsetConverted : DataState::DutCorrectedOffset;
    else if (m_dataState == DataState::Default)
        m_dataState = converted ? DataState::DutCorrectedConverted : DataState::DutCorrected;
}

void FixturePort::useUnoffsetData()
{
    m_offsetNotice.reset();
    // A converted model is preferred over the default one, and the impulse always returns to the
    // default impulse.
    if (m_converted) {
        m_current = m_converted;
        m_dataState = DataState::Converted;
    } else {
        m_current = m_default;
        m_dataState = DataState::Default;
    }
    m_impulse = m_defaultImpulse;
    emit uncorrectedSParametersChanged();
    emit impulseResponseChanged();
}

void FixturePort::storeOffsetModel(const ComplexVector &transmission, const ComplexVector &reflection, double delay)
{
    // Writes into the current impulse in place, so m_impulse must hold a value; applyOffset's
    // checks ensure that it does.
    m_impulse->delay = delay;
    SParametersTwoPort moved = *m_default;
    // The moved line is reciprocal, so S12 and S21 both take the scaled transmission.
    moved.setS12(transmission);
    moved.setS21(transmission);
    if (m_side)
        moved.setS11(reflection);
    else
        moved.setS22(reflection);
    m_current = std::move(moved);
    m_offsetNotice.reset();

    // An invalid impulse is reported, but the model is still stored.
    if (m_impulse->isValid())
        m_offsetImpulse = m_impulse;
    else
        emit error(tr("Invalid impulse response offset"));
    // m_offset is replaced only when the moved model is valid, so a failed offset keeps the
    // previous offset model.
    if (m_current->isValid()) {
        m_dataState = DataState::Offset;
        m_offset = m_current;
        // Moving the plane toward the analyser undoes loss and turns the
        // DUT-side reflection up: the moved model can show gain. It is kept,
        // and the doubt goes with it.
        m_offsetNotice = offsetPassivityNotice(*m_current);
    } else {
        emit error(tr("Invalid uncorrected fixture SParameters offset"));
    }
}

std::optional<double> FixturePort::modelImpedance() const
{
    // Converted states report the conversion target, and all others report the port impedance; a
    // missing, non-finite or non-positive value gives none.
    const bool converted = m_dataState == DataState::Converted || m_dataState == DataState::OffsetConverted
                           || m_dataState == DataState::DutCorrectedConverted
                           || m_dataState == DataState::DutCorrectedOffsetConverted;
    const std::optional<double> impedance = converted ? m_z0Transform : m_portZ0;
    if (impedance && std::isfinite(*impedance) && *impedance > 0.0)
        return impedance;
    return std::nullopt;
}

std::optional<QString> FixturePort::offsetRefusal(double offset) const
{
    if (!isValidModel(m_current) || !isValidModel(m_default) || !isValidImpulse(m_defaultImpulse)
        || !isValidImpulse(m_impulse))
        return tr("Offset was not performed. Check measured data for validity");
    // An offset fuzzyEqual to 0 is accepted before the length check, because it only restores the
    // un-offset data.
    if (fuzzyEqual(offset, 0.0))
        return std::nullopt;
    // The model is scaled as a line p = (L + a) / L times as long. Only a
    // fixture of positive length can be scaled, and p must stay >= 0: a
    // negative length would be a fixture with gain.
    if (!(m_defaultImpulse->delay > 0.0))
        return tr("Offset was not performed. Check measured data for validity");
    // offset < -delay would make p negative. With a delay of 100e-12, an offset of -30e-12 gives p
    // = 0.7, and -100e-12 gives p = 0.
    if (!isFiniteValue(offset) || offset < -m_defaultImpulse->delay)
        return tr("Offset was not performed. Check offset value");
    return std::nullopt;
}

bool FixturePort::applyOffset(double offset)
{
    if (const std::optional<QString> refusal = offsetRefusal(offset)) {
        emit error(*refusal);
        return false;
    }

    if (fuzzyEqual(offset, 0.0)) {
        useUnoffsetData();
        return true;
    }

    const double length = m_defaultImpulse->delay;
    // For a length of 100e-12 and an offset of 50e-12, p = 1.5, and the stored delay becomes
    // 150e-12.
    const double p = (length + offset) / length;

    // Always from the default model, so offsets do not accumulate.
    const std::optional<MovedLine> moved = moveAsLine(*m_default, m_side, length, p);
    if (!moved) {
        emit error(tr("Offset was not performed. Check offset value"));
        return false;
    }
    storeOffsetModel(moved->transmission, moved->reflection, length + offset);

    // Conversion is rerun on the moved model only in a low-pass grid.
    if (m_conversionType != Z0ConversionType::None && gridMode() == std::optional<GridMode>(GridMode::LowPass)) {
        if (convertImpedance()) {
            m_dataState = DataState::OffsetConverted;
            emit uncorrectedSParametersChanged();
            emit impulseResponseChanged();
            return true;
        }
        // After a failed conversion, the stored offset model and impulse are put back. Signals
        // still fire because m_current changed, but the call returns false.
        if (m_offset && m_offsetImpulse) {
            m_current = m_offset;
            m_impulse = m_offsetImpulse;
            m_dataState = DataState::Offset;
        }
        emit uncorrectedSParametersChanged();
        emit impulseResponseChanged();
        return false;
    }

    emit uncorrectedSParametersChanged();
    emit impulseResponseChanged();
    return true;
}

} // namespace Algorithms
