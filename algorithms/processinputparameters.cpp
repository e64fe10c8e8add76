/*
 * Keeps the parameters behind one mutex and hands out copies of single fields. Reads pick the
 * current set or, for testModeAware getters outside test mode, the default set. A write stores
 * into the current set, emits the field's signal once the lock is released, and on a run's copy
 * (m_chosen set) passes the value on to the chosen set. That pass-on happens only if the chosen
 * set still holds the value the copy held before the write. takeFrom installs a test mode, a
 * current set and a chosen pointer, reading them under the source's lock and then storing them
 * under this object's own lock.
 */
#include "algorithms/processinputparameters.h"

#include <cmath>

namespace Algorithms {

ProcessInputParameters::ProcessInputParameters(QObject *parent) : QObject(parent) {}

namespace {

// Equal values; two NaNs count as equal, so that a stored NaN is no change.
bool same(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

template<typename T>
bool same(T a, T b)
{
    return a == b;
}

} // namespace

template<typename T>
T ProcessInputParameters::read(T Values::*field, bool testModeAware) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The field is copied while the lock is held, so a write on another thread never hands back a
    // half-stored value.
    return (testModeAware && !m_testMode ? m_default : m_current).*field;
}

template<typename T>
void ProcessInputParameters::write(T Values::*field, T value, void (ProcessInputParameters::*changed)())
{
    // previous and chosen are read under the same lock as the store, so the value passed on
    // matches exactly what this object replaced.
    T previous;
    ProcessInputParameters *chosen = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        previous = m_current.*field;
        m_current.*field = value;
        chosen = m_chosen;
    }
    // The signal goes out after the lock is released: a slot that calls a getter on this object
    // would otherwise block on the non-recursive mutex.
    emit(this->*changed)();
    // The chosen set takes the value only if it still holds previous. For example, a copy takes
    // kaiserBetaX 6 from the chosen set, the user sets the chosen set to 4 during the run, and the
    // copy then writes 5: the chosen set holds 4, not 6, so 5 is dropped and the user's edit
    // stands. writeIfUnchanged does not follow the chosen set's own m_chosen, so a value goes on
    // by one step only.
    if (chosen)
        chosen->writeIfUnchanged(field, previous, value, changed);
}

template<typename T>
void ProcessInputParameters::writeIfUnchanged(T Values::*field, T expected, T value,
                                              void (ProcessInputParameters::*changed)())
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // same() treats two NaNs as equal, so a stored NaN still counts as unchanged.
        if (!same(m_current.*field, expected))
            return;
        m_current.*field = value;
    }
    // Reached only when the value was stored, so a dropped value emits no signal.
    emit(this->*changed)();
}

// The first six getters are testModeAware: outside test mode they return the constructor's
// defaults, whatever the current set holds.
double ProcessInputParameters::timeMin() const
{
    return read(&Values::timeMin, true);
}

double ProcessInputParameters::normalizingValue() const
{
    return read(&Values::normalizingValue, true);
}

GateCentreMode ProcessInputParameters::lowSignalCenterMode() const
{
    return read(&Values::lowSignalCenterMode, true);
}

GateCentreMode ProcessInputParameters::highSignalCenterMode() const
{
    return read(&Values::highSignalCenterMode, true);
}

double ProcessInputParameters::kaiserBeta() const
{
    return read(&Values::kaiserBeta, true);
}

double ProcessInputParameters::kaiserBetaX() const
{
    return read(&Values::kaiserBetaX, true);
}

// From here on the getters read the current set in every mode. These are the values
// prepareParametersForGrid derives from each grid.
double ProcessInputParameters::startZero() const
{
    return read(&Values::startZero, false);
}

double ProcessInputParameters::riseTime() const
{
    return read(&Values::riseTime, false);
}

int ProcessInputParameters::nRiseTime() const
{
    return read(&Values::nRiseTime, false);
}

GridMode ProcessInputParameters::gatingMode() const
{
    return read(&Values::gatingMode, false);
}

GridMode ProcessInputParameters::pulseMode() const
{
    return read(&Values::pulseMode, false);
}

void ProcessInputParameters::setTimeMin(double value)
{
    write(&Values::timeMin, value, &ProcessInputParameters::sigTimeMinChanged);
}

void ProcessInputParameters::setNormalizingValue(double value)
{
    write(&Values::normalizingValue, value, &ProcessInputParameters::sigNormalizingValueChanged);
}

void ProcessInputParameters::setLowSignalCenterMode(GateCentreMode value)
{
    write(&Values::lowSignalCenterMode, value, &ProcessInputParameters::sigLowSignalCenterModeChanged);
}

void ProcessInputParameters::setHighSignalCenterMode(GateCentreMode value)
{
    write(&Values::highSignalCenterMode, value, &ProcessInputParameters::sigHighSignalCenterModeChanged);
}

void ProcessInputParameters::setKaiserBeta(double value)
{
    write(&Values::kaiserBeta, value, &ProcessInputParameters::sigKaiserBetaChanged);
}

void ProcessInputParameters::setKaiserBetaX(double value)
{
    write(&Values::kaiserBetaX, value, &ProcessInputParameters::sigKaiserBetaXChanged);
}

void ProcessInputParameters::setStartZero(double value)
{
    write(&Values::startZero, value, &ProcessInputParameters::sigStartZeroChanged);
}

void ProcessInputParameters::setRiseTime(double value)
{
    write(&Values::riseTime, value, &ProcessInputParameters::sigRiseTimeChanged);
}

void ProcessInputParameters::setNRiseTime(int value)
{
    write(&Values::nRiseTime, value, &ProcessInputParameters::sigNRiseTimeChanged);
}

void ProcessInputParameters::setGatingMode(GridMode value)
{
    write(&Values::gatingMode, value, &ProcessInputParameters::sigGatingModeChanged);
}

void ProcessInputParameters::setPulseMode(GridMode value)
{
    write(&Values::pulseMode, value, &ProcessInputParameters::sigPulseModeChanged);
}

bool ProcessInputParameters::isTestMode() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_testMode;
}

// Emits no signal, and leaves both parameter sets untouched.
void ProcessInputParameters::setTestMode(bool testMode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_testMode = testMode;
}

void ProcessInputParameters::takeFrom(ProcessInputParameters *chosen)
{
    // A null chosen resets this object to test mode off, the default-initialised Values and no
    // chosen set.
    bool testMode = false;
    Values current;
    if (chosen) {
        std::lock_guard<std::mutex> lock(chosen->m_mutex);
        testMode = chosen->m_testMode;
        current = chosen->m_current;
    }
    // The two locks are never held at once, so two objects taking from each other cannot deadlock.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_testMode = testMode;
    m_current = current;
    m_chosen = chosen;
}

void ProcessInputParameters::takeFrom(const ProcessInputParameters &runCopy)
{
    if (&runCopy == this)
        return;
    bool testMode = false;
    Values current;
    ProcessInputParameters *chosen = nullptr;
    {
        std::lock_guard<std::mutex> lock(runCopy.m_mutex);
        testMode = runCopy.m_testMode;
        current = runCopy.m_current;
        // The chosen pointer is copied, not pointed at runCopy, so writes from this copy reach the
        // same chosen set that runCopy's writes reach.
        chosen = runCopy.m_chosen;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_testMode = testMode;
    m_current = current;
    m_chosen = chosen;
}

// Goes through the setters: each field emits its signal and, on a run's copy, is passed on to the
// chosen set under the unchanged rule. Test mode is left as it is.
void ProcessInputParameters::setDefault()
{
    setTimeMin(m_default.timeMin);
    setNormalizingValue(m_default.normalizingValue);
    setLowSignalCenterMode(m_default.lowSignalCenterMode);
    setHighSignalCenterMode(m_default.highSignalCenterMode);
    setKaiserBeta(m_default.kaiserBeta);
    setKaiserBetaX(m_default.kaiserBetaX);
    setStartZero(m_default.startZero);
    setRiseTime(m_default.riseTime);
    setNRiseTime(m_default.nRiseTime);
    setGatingMode(m_default.gatingMode);
    setPulseMode(m_default.pulseMode);
}

} // namespace Algorithms
