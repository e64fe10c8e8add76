/*
 * Reads one reflection trace S(p, p) per fixture port of a side, at the analyser port attached to
 * it, and holds the traces with their ports while publishing a status.
 */
#include "measurement/sdatameasurer.h"

#include "algorithms/messages.h"
#include "measurement/vnafixtureconnection.h"

SDataMeasurer::SDataMeasurer(VNAFixtureConnection *connection, QObject *parent)
    : QObject(parent),
      m_connection(connection)
{
    registerMeasurerStatusType();
}

void SDataMeasurer::setStatus(Status status)
{
    updateStatus(m_status, status, [this](Status s) { emit statusChanged(s); });
}

bool SDataMeasurer::read(const SParameterSource &source)
{
    // Earlier results are dropped first, so a failed read leaves no traces from a previous run.
    m_data.clear();
    m_ports.clear();
    setStatus(Status::NotMeasured);
    if (!m_connection) {
        emit error(Algorithms::Messages::cannotReadSParameters);
        setStatus(Status::Failed);
        return false;
    }
    // With no fixture the count is zero and the read succeeds with empty lists and status Done.
    const uint count = m_connection->fixture() ? m_connection->fixture()->portsCount() : 0;
    std::vector<SParameterSource::Trace> traces;
    std::vector<uint> ports;
    traces.reserve(count);
    ports.reserve(count);
    for (uint i = 0; i < count; ++i) {
        const uint port = m_connection->getAttachedVnaPort(i);
        auto trace = source.readSParameter(port, port);
        if (!trace) {
            emit error(Algorithms::Messages::cannotReadSParameters + source.failureDetail());
            setStatus(Status::Failed);
            return false;
        }
        traces.push_back(std::move(*trace));
        ports.push_back(port);
    }
    // Results are stored only after every port was read, so data and ports are always a complete,
    // matching set or empty.
    m_data = std::move(traces);
    m_ports = std::move(ports);
    setStatus(Status::Done);
    return true;
}

void SDataMeasurer::clear()
{
    m_data.clear();
    m_ports.clear();
    setStatus(Status::NotMeasured);
}
