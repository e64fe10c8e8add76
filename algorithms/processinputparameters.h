#pragma once
// The tuning parameters every correction process reads and partly rewrites:
// gate limits, window shapes, time resolution and the low-pass/band-pass mode.
// A current and a default set are kept; outside test mode the first six
// getters answer the default set, so edits of the current set take effect
// only in test mode.
//
// The object the user edits (the chosen set, GUI thread) is not the one a
// calculation reads: each run takes its own copy at its start (takeFrom) on
// the step worker, so an edit during a run reaches the next run, and the
// processes prepare that copy alone. What they write into it is written into
// the chosen set as well, so that the table shows the values derived from the
// last grid, unless the user changed that parameter meanwhile: the newer edit
// stands. Every member is safe to call from any thread.

#include "algorithms/gatecentremode.h"
#include "algorithms/gridmode.h"

#include <QObject>

#include <mutex>

namespace Algorithms {

class ProcessInputParameters : public QObject
{
    Q_OBJECT
public:
    explicit ProcessInputParameters(QObject *parent = nullptr);

    double timeMin() const;
    double normalizingValue() const;
    GateCentreMode lowSignalCenterMode() const;
    GateCentreMode highSignalCenterMode() const;
    double kaiserBeta() const;
    double kaiserBetaX() const;
    double startZero() const;
    double riseTime() const;
    int nRiseTime() const;
    GridMode gatingMode() const;
    GridMode pulseMode() const;

    // Each setter stores into the current set and always emits its signal.
    void setTimeMin(double value);
    void setNormalizingValue(double value);
    void setLowSignalCenterMode(GateCentreMode value);
    void setHighSignalCenterMode(GateCentreMode value);
    void setKaiserBeta(double value);
    void setKaiserBetaX(double value);
    void setStartZero(double value);
    void setRiseTime(double value);
    void setNRiseTime(int value);
    void setGatingMode(GridMode value);
    void setPulseMode(GridMode value);

    bool isTestMode() const;
    void setTestMode(bool testMode);

    // Copies the default set into the current one, emitting every signal.
    void setDefault();

    // Makes this a run's copy of chosen: its test mode and current set as
    // they are now, and chosen as the set its later writes go to as well
    // (see above). chosen must outlive the writes of the run.
    void takeFrom(ProcessInputParameters *chosen);
    // Makes this another copy of the run runCopy was taken for (with the
    // overload above): runCopy's test mode and current set as they are now,
    // its writes going to the chosen set runCopy's go to. The calculations
    // of one run that take their copies this way all start alike, whatever
    // the user edits meanwhile.
    void takeFrom(const ProcessInputParameters &runCopy);

signals:
    void sigTimeMinChanged();
    void sigNormalizingValueChanged();
    void sigLowSignalCenterModeChanged();
    void sigHighSignalCenterModeChanged();
    void sigKaiserBetaChanged();
    void sigKaiserBetaXChanged();
    void sigStartZeroChanged();
    void sigRiseTimeChanged();
    void sigNRiseTimeChanged();
    void sigGatingModeChanged();
    void sigPulseModeChanged();

private:
    struct Values
    {
        double timeMin = -2e-10;
        double normalizingValue = 0.89;
        GateCentreMode lowSignalCenterMode = GateCentreMode::HighestPoint;
        GateCentreMode highSignalCenterMode = GateCentreMode::LeastResponseInGate;
        double kaiserBeta = 0.0;
        double kaiserBetaX = 6.0;
        double startZero = -4.9e-8;
        double riseTime = 4.9e-11;
        int nRiseTime = 4;
        GridMode gatingMode = GridMode::LowPass;
        GridMode pulseMode = GridMode::LowPass;
    };

    // A parameter of the current set; with testModeAware, of the default set
    // outside test mode.
    template<typename T>
    T read(T Values::*field, bool testModeAware) const;
    // Stores value into the current set and emits changed; a run's copy then
    // writes it into the chosen set too, if that one still holds what the
    // copy held before.
    template<typename T>
    void write(T Values::*field, T value, void (ProcessInputParameters::*changed)());
    // Stores value and emits changed only when the current set holds expected.
    template<typename T>
    void writeIfUnchanged(T Values::*field, T expected, T value, void (ProcessInputParameters::*changed)());

    mutable std::mutex m_mutex; // guards m_testMode and m_current
    bool m_testMode = false;
    Values m_current;
    const Values m_default;
    ProcessInputParameters *m_chosen = nullptr; // set on a run's copy only
};

} // namespace Algorithms
