#pragma once
// The 1x-reflect measurer: one fixture side terminated by an open, a short
// or both, one standard per run. The side's models are calculated once every
// selected standard has been read; with both, by whichever run completes the
// pair, from the stored traces of the other.

#include "algorithms/reflectionprocess.h"
#include "algorithms/sparameters.h"
#include "measurement/basemeasurer.h"
#include "measurement/measureenums.h"
#include "measurement/sdatameasurer.h"
#include "measurement/sparametersource.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

class ConnectionReflect;
class MeasuredFixturePort;
class TaskProgress;

class ReflectionMeasurer : public BaseMeasurer
{
    Q_OBJECT
    Q_PROPERTY(MeasureEnums::FixturePossibleState state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(Status openStatus READ openStatus NOTIFY openStatusChanged)
    Q_PROPERTY(Status shortStatus READ shortStatus NOTIFY shortStatusChanged)

public:
    ReflectionMeasurer(ConnectionReflect *connection, SyncedVnaDevice *device, QObject *parent = nullptr);

    MeasureEnums::FixturePossibleState state() const { return m_state; }
    Algorithms::MaxSignalEliminationType signalType() const { return m_signalType; }
    Status openStatus() const { return m_openReader->status(); }
    Status shortStatus() const { return m_shortReader->status(); }
    Status calculatingStatus() const { return m_calculatingStatus; }
    ConnectionReflect *connection() const { return m_connection; }

    // Replaces the connection; both readers follow its side.
    void setConnection(ConnectionReflect *connection);

    // One standard's run on the calling thread (the step worker); progress
    // may be null. settings: those of the step's run, when it took them for
    // all its measurers; otherwise the run takes its own.
    bool measureOpen(const SParameterSource &source, TaskProgress *progress, const RunSettings *settings = nullptr);
    bool measureShort(const SParameterSource &source, TaskProgress *progress, const RunSettings *settings = nullptr);

    void clearResults() override;
    // Clears both readers and raw data lists and every port of the side.
    void reset();

    const QList<Algorithms::SParametersOnePortVNA> &openRawData() const { return m_openRawData; }
    const QList<Algorithms::SParametersOnePortVNA> &shortRawData() const { return m_shortRawData; }
    const SDataMeasurer *openReader() const { return m_openReader; }
    const SDataMeasurer *shortReader() const { return m_shortReader; }

public slots:
    void setState(MeasureEnums::FixturePossibleState state);
    void setSignalType(Algorithms::MaxSignalEliminationType type);

signals:
    void openStatusChanged(Status st);
    void shortStatusChanged(Status st);
    void calculatingStatusChanged(Status st);
    void stateChanged(MeasureEnums::FixturePossibleState state);
    void signalTypeChanged(Algorithms::MaxSignalEliminationType type);

protected:
    Algorithms::ProcessInputParameters *chosenParameters() const override;

private:
    bool measure(const SParameterSource &source, TaskProgress *progress, bool isShort, const RunSettings *settings);
    bool calculate(const std::vector<double> &grid, const SParameterSource &source);
    std::unique_ptr<Algorithms::ReflectProcess> setupProcess(uint v, MeasuredFixturePort *port,
                                                             const SParameterSource &source);
    bool calculateOnePort(size_t i, const std::vector<double> &grid, Algorithms::ReflectProcess *process, uint v);
    // The reference impedance of every analyser port the traces are read
    // from, in fixture port order (the reader's ports).
    struct Impedances
    {
        std::vector<std::optional<double>> z0;
        // Why the first impedance that is missing could not be read.
        QString failure;
    };
    static Impedances readImpedances(const SParameterSource &source, const std::vector<uint> &ports);
    // Why the stored open and short cannot be calculated together, the first
    // of: their frequency grids, a fixture port only one of them was read for
    // (ports added between them), their analyser ports (the connection
    // changed between them), their reference impedances; empty when they can.
    QString pairMismatch() const;
    QString missingStandard() const;
    QString portMismatch() const;
    QString impedanceMismatch() const;
    // The analyser port the traces of fixture port i that the state
    // calculates were read at.
    uint tracePort(uint i) const;
    void resetSidePorts();
    void setCalculatingStatus(Status status);

    Algorithms::MaxSignalEliminationType m_signalType = Algorithms::MaxSignalEliminationType::Model;
    MeasureEnums::FixturePossibleState m_state = MeasureEnums::FixturePossibleState::OPEN;
    Status m_calculatingStatus = Status::NotMeasured;
    QPointer<ConnectionReflect> m_connection;
    SDataMeasurer *m_openReader;
    SDataMeasurer *m_shortReader;
    QList<Algorithms::SParametersOnePortVNA> m_openRawData;
    QList<Algorithms::SParametersOnePortVNA> m_shortRawData;
    // The grid each standard's traces were read on (step worker): an open
    // and a short of two sweeps are never calculated together.
    std::vector<double> m_openGrid;
    std::vector<double> m_shortGrid;
    // Likewise the reference impedances: a standard referred to 75 ohm and
    // one referred to 50 ohm make no model.
    Impedances m_openZ0;
    Impedances m_shortZ0;
};
