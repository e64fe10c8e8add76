#include "measurement/sparametersource.h"

#include "device/checker.h"
#include "device/syncedvnadevice.h"
#include "device/touchstoneio.h"
#include "measurement/logging.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <utility>

std::optional<TouchstoneData> SParameterSource::readFile() const
{
    // Only a regular file: a FIFO or a device would block the step worker
    // (and everything waiting for it) in the read.
    const QFileInfo info(m_path);
    if (!info.isFile()) {
        qCDebug(lcMeasurement) << "Not a regular file:" << m_path;
        // A missing file needs no more words than the caller's own text.
        m_failure =
            info.exists() ? QDir::toNativeSeparators(m_path) + QStringLiteral(": not a regular file") : QString();
        return std::nullopt;
    }
    TouchstoneIO io;
    std::optional<TouchstoneData> data = io.read(m_path);
    qCDebug(lcMeasurement) << "readFile" << bool(data);
    // A missing file needs no more words than the caller's own text.
    m_failure = data || !QFileInfo::exists(m_path) ? QString() : io.errorString();
    return data;
}

SParameterSource::SParameterSource(Kind kind, QString path, SyncedVnaDevice *device)
    : m_kind(kind),
      m_path(std::move(path)),
      m_device(device)
{}

SParameterSource SParameterSource::fromFile(const QString &path)
{
    return SParameterSource(Kind::File, path, nullptr);
}

SParameterSource SParameterSource::fromDevice(SyncedVnaDevice *device)
{
    return SParameterSource(Kind::Device, QString(), device);
}

std::optional<std::vector<double>> SParameterSource::readAnalyserGrid() const
{
    // The completion writes the result under the checker's lock before it
    // releases the wait, so the read below sees it.
    std::optional<std::vector<double>> result;
    Checker checker;
    m_device->pushReadFrequencies(WaitCompletion<std::optional<std::vector<double>>>(checker, result));
    checker.wait();
    return result;
}

void SParameterSource::noteSweepChanged() const
{
    m_failure = QCoreApplication::translate("SParameterSource",
                                            "the analyser's sweep was changed during the measurement; measure again");
}

std::optional<std::vector<double>> SParameterSource::readFrequencies() const
{
    if (m_kind == Kind::Device) {
        if (!m_device)
            return std::nullopt;
        m_failure.clear();
        std::optional<std::vector<double>> result = readAnalyserGrid();
        if (result && m_grid && *result != *m_grid) {
            // The traces read so far were swept on another grid.
            noteSweepChanged();
            return std::nullopt;
        }
        if (result)
            m_grid = result;
        return result;
    }

    const auto data = readFile();
    if (!data)
        return std::nullopt;
    std::vector<double> grid;
    grid.reserve(data->points.size());
    for (const TouchstonePoint &point : data->points)
        grid.push_back(point.frequency);
    return grid;
}

std::optional<double> SParameterSource::readPortZ0(unsigned port) const
{
    if (m_kind == Kind::Device)
        return m_device ? m_device->impedance(port) : std::nullopt;
    const auto data = readFile();
    if (!data)
        return std::nullopt;
    if (port < data->portImpedances.size())
        return data->portImpedances[port];
    // R 0: a model without a reference impedance.
    if (!(data->impedance > 0.0)) {
        m_failure = QDir::toNativeSeparators(m_path) + QStringLiteral(": ")
                    + QCoreApplication::translate("SParameterSource", "the file names no reference impedance (R 0)");
        return std::nullopt;
    }
    return data->impedance;
}

void SParameterSource::noteGridBeforeSweep() const
{
    // The first sweep of a measurement that has not read the grid yet: the
    // grid it starts on is what every later sweep and read must find.
    if (!m_grid)
        m_grid = readAnalyserGrid();
}

bool SParameterSource::sweptOnReadGrid(const std::vector<Trace> &traces) const
{
    if (!m_grid)
        return true;
    bool same = std::all_of(traces.begin(), traces.end(),
                            [this](const Trace &trace) { return trace.size() == m_grid->size(); });
    if (same) {
        // The grid as the analyser has it now: a sweep changed to the same
        // number of points differs only there.
        const std::optional<std::vector<double>> now = readAnalyserGrid();
        if (!now) {
            m_failure.clear();
            return false;
        }
        same = *now == *m_grid;
    }
    if (!same)
        noteSweepChanged();
    return same;
}

bool SParameterSource::refuseUnmeasuredPorts(const TouchstoneData &data, std::vector<unsigned> ports) const
{
    // A raw-data file holds a port per analyser port and writes the rows and
    // columns of the ports it did not measure as exact zeros. Only exact
    // zeros count: no analyser measures them, while values however small are
    // data, which the calculation judges.
    auto measured = [&data](unsigned p) {
        for (const TouchstonePoint &point : data.points) {
            const size_t n = static_cast<size_t>(point.size);
            // A point too small for the port fails the read on its own.
            if (p >= n || point.matrix.size() < n * n)
                return true;
            for (size_t k = 0; k < n; ++k)
                if (point.matrix[p * n + k] != 0.0 || point.matrix[k * n + p] != 0.0)
                    return true;
        }
        return data.points.empty();
    };
    std::sort(ports.begin(), ports.end());
    ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
    QStringList unmeasured;
    for (unsigned p : ports)
        if (!measured(p))
            unmeasured << QString::number(p + 1);
    if (unmeasured.isEmpty())
        return false;
    const QString last = unmeasured.takeLast();
    m_failure = QDir::toNativeSeparators(m_path) + QStringLiteral(": ")
                + (unmeasured.isEmpty()
                       ? QCoreApplication::translate("SParameterSource",
                                                     "the file holds no measurement of analyser port %1: its data in "
                                                     "the file are all exactly zero, as in a file saved for other "
                                                     "analyser ports")
                             .arg(last)
                       : QCoreApplication::translate("SParameterSource",
                                                     "the file holds no measurement of analyser ports %1 and %2: "
                                                     "their data in the file are all exactly zero, as in a file "
                                                     "saved for other analyser ports")
                             .arg(unmeasured.join(QStringLiteral(", ")), last));
    return true;
}

std::optional<std::vector<SParameterSource::Trace>>
SParameterSource::readFileSParameters(const std::vector<PortPair> &pairs, const char *sizeLine) const
{
    m_failure.clear();
    std::vector<unsigned> ports;
    for (const auto &[a, b] : pairs)
        ports.insert(ports.end(), {a, b});
    // A file saved for other analyser ports lacks the pair: say which port,
    // without reading it. A name without a port count is refused by the
    // reader, which says so.
    const auto count = TouchstoneIO::portCount(m_path);
    const unsigned highest = ports.empty() ? 0 : *std::max_element(ports.begin(), ports.end());
    if (count && *count <= highest) {
        if (QFileInfo(m_path).isFile()) {
            m_failure = QDir::toNativeSeparators(m_path) + QStringLiteral(": ")
                        + QCoreApplication::translate("SParameterSource",
                                                      "the file holds no data of analyser port %1: it has %2 port(s)")
                              .arg(highest + 1)
                              .arg(*count);
        }
        return std::nullopt;
    }
    const auto data = readFile();
    if (!data)
        return std::nullopt;
    qCDebug(lcMeasurement) << sizeLine << data->points.size();
    if (refuseUnmeasuredPorts(*data, ports))
        return std::nullopt;
    std::vector<Trace> traces;
    traces.reserve(pairs.size());
    for (const auto &[a, b] : pairs) {
        Trace trace;
        trace.reserve(data->points.size());
        for (const TouchstonePoint &point : data->points) {
            // Element (a, b) of the row-major N x N matrix; a point too small
            // for the pair (the file's data disagree with its name) fails the
            // read.
            const size_t n = static_cast<size_t>(point.size);
            const size_t index = static_cast<size_t>(a) * n + b;
            if (a >= n || b >= n || index >= point.matrix.size())
                return std::nullopt;
            trace.push_back(point.matrix[index]);
        }
        traces.push_back(std::move(trace));
    }
    return traces;
}

std::optional<SParameterSource::Trace> SParameterSource::readSParameter(unsigned a, unsigned b) const
{
    if (m_kind == Kind::Device) {
        if (!m_device)
            return std::nullopt;
        noteGridBeforeSweep();
        using Outcome = std::pair<std::optional<Trace>, QString>;
        Outcome outcome;
        Checker checker;
        // The cause goes with the result, under the wait's lock, so it is
        // never written after the wait has ended.
        auto cause = std::make_shared<QString>();
        m_device->pushSParameter(
            a, b,
            [done = WaitCompletion<Outcome>(checker, outcome), cause](std::optional<Trace> trace) {
                done(Outcome{std::move(trace), *cause});
            },
            [cause](QString text) { *cause = std::move(text); });
        checker.wait();
        m_failure = outcome.second;
        if (outcome.first && !sweptOnReadGrid({*outcome.first}))
            return std::nullopt;
        return std::move(outcome.first);
    }
    auto traces = readFileSParameters({{a, b}}, "Sdata size");
    if (!traces)
        return std::nullopt;
    return std::move(traces->front());
}

std::optional<std::vector<SParameterSource::Trace>>
SParameterSource::readSParameters(const std::vector<PortPair> &pairs) const
{
    if (m_kind == Kind::Device) {
        if (!m_device)
            return std::nullopt;
        std::vector<SyncedVnaDevice::PortPair> request;
        request.reserve(pairs.size());
        for (const auto &[a, b] : pairs)
            request.emplace_back(a, b);
        noteGridBeforeSweep();
        using Outcome = std::pair<SyncedVnaDevice::MeasureResult, QString>;
        Outcome outcome;
        Checker checker;
        // The cause goes with the result, under the wait's lock.
        auto cause = std::make_shared<QString>();
        m_device->pushMeasure(
            std::move(request),
            [done = WaitCompletion<Outcome>(checker, outcome), cause](SyncedVnaDevice::MeasureResult traces) {
                done(Outcome{std::move(traces), *cause});
            },
            [cause](QString text) { *cause = std::move(text); });
        checker.wait();
        m_failure = outcome.second;
        if (outcome.first && !sweptOnReadGrid(*outcome.first))
            return std::nullopt;
        return std::move(outcome.first);
    }

    return readFileSParameters(pairs, "Sparams size");
}
