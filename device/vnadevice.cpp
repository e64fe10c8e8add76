/*
 * Drives an analyser with SCPI text over two ScpiDevice links: m_commands carries every query and
 * setting, while m_abort only sends "ABORt" when interrupt() is called. Callers pass 0-based
 * channel, port and trace numbers, which each command turns into the 1-based numbers the analyser
 * uses, and replies are parsed into std::optional values that stay empty on any failed exchange or
 * unparsable text. The keyword maps turn enum values into analyser keywords and back. askOptional
 * remembers which query kinds the analyser leaves unanswered (m_unanswered) or lost once
 * (m_timedOut); both sets are emptied when a new link is made. Commands that carry a file path
 * pass through checkPath before they are sent.
 */
#include "device/vnadevice.h"

#include "device/logging.h"

#include <QDebug>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>

// The first part of the message checkPath logs and emits; a space and the refused path follow it.
const QString vnaUnsafePathErrorText =
    QObject::tr("The file path contains a line break or ';' and cannot be sent to VNA:");

namespace {

// Keyword to enum for the state file save type: valueOf reads a reply through it and keywordOf
// finds what to send, so one table serves both directions. The map is built on first use and
// shared after that.
const QMap<QString, VNADevice::SaveType> &saveTypeKeywords()
{
    using Save = VNADevice::SaveType;
    static const QMap<QString, Save> map{
        {QStringLiteral("STATe"), Save::STATe},     {QStringLiteral("CSTate"), Save::CSTate},
        {QStringLiteral("DSTate"), Save::DSTate},   {QStringLiteral("CDSTate"), Save::CDSTate},
        {QStringLiteral("CMSTate"), Save::CMSTate},
    };
    return map;
}

// Read by sweepType() and written by setSweepType() through the same table.
const QMap<QString, SweepType> &sweepTypeKeywords()
{
    static const QMap<QString, SweepType> map{
        {QStringLiteral("LIN"), SweepType::Linear},
        {QStringLiteral("LOG"), SweepType::Logarithmic},
        {QStringLiteral("SEGM"), SweepType::Segment},
        {QStringLiteral("POW"), SweepType::Power},
    };
    return map;
}

// Used only for sending, by setGraphicFormat via keywordOf.
const QMap<QString, VNADevice::GraphicFormat> &graphicFormatKeywords()
{
    using Format = VNADevice::GraphicFormat;
    static const QMap<QString, Format> map{
        {QStringLiteral("MLOGarithmic"), Format::MLOGarithmic},
        {QStringLiteral("PHASe"), Format::PHASe},
        {QStringLiteral("GDELay"), Format::GDELay},
        {QStringLiteral("SLINear"), Format::SLINear},
        {QStringLiteral("SLOGarithmic"), Format::SLOGarithmic},
        {QStringLiteral("SCOMplex"), Format::SCOMplex},
        {QStringLiteral("SMITh"), Format::SMITh},
        {QStringLiteral("SADMittance"), Format::SADMittance},
        {QStringLiteral("PLINear"), Format::PLINear},
        {QStringLiteral("PLOGarithmic"), Format::PLOGarithmic},
        {QStringLiteral("POLar"), Format::POLar},
        {QStringLiteral("MLINear"), Format::MLINear},
        {QStringLiteral("SWR"), Format::SWR},
        {QStringLiteral("REAL"), Format::REAL},
        {QStringLiteral("IMAGinary"), Format::IMAGinary},
        {QStringLiteral("UPHase"), Format::UPHase},
    };
    return map;
}

// Receiver measurements; %0 is the 1-based receiver number.
const QMap<QString, VNADevice::TypeOfParameter> &parameterPrefixes()
{
    using Parameter = VNADevice::TypeOfParameter;
    // The key is a template whose %0 is filled by QString::arg, e.g. receiver 0 with TReceiver
    // gives "T1".
    static const QMap<QString, Parameter> map{
        {QStringLiteral("T%0"), Parameter::TReceiver},
        {QStringLiteral("R%0"), Parameter::RReceiver},
        {QStringLiteral("V%0"), Parameter::VReceiver},
    };
    return map;
}

// The correction types of the type query (correction off is told by the
// status query instead).
const QMap<QString, VNADevice::CalibrationType> &calibrationTypeKeywords()
{
    using Type = VNADevice::CalibrationType;
    // Looked up with the first item of the TYPE reply; a keyword that is not here makes
    // calibrationType() empty rather than a guess.
    static const QMap<QString, Type> map{
        {QStringLiteral("NONE"), Type::NoCalibration}, {QStringLiteral("RESPO"), Type::RespOpen},
        {QStringLiteral("RESPS"), Type::RespShort},    {QStringLiteral("RESPT"), Type::RespThru},
        {QStringLiteral("SOLT1"), Type::Solt1},        {QStringLiteral("SOLT2"), Type::Solt2},
        {QStringLiteral("SOLT3"), Type::Solt3},        {QStringLiteral("SOLT4"), Type::Solt4},
        {QStringLiteral("1PATH"), Type::OnePath},
    };
    return map;
}

// The keyword of a value; empty (with a debug line) when the value has none,
// so that a caller error never sends some other keyword.
template<typename Value>
std::optional<QString> keywordOf(const QMap<QString, Value> &map, Value value, const char *what)
{
    // Linear scan over a handful of entries; the first key in key order whose value matches is
    // returned.
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value() == value)
            return it.key();
    }
    qCDebug(lcDevice) << "No analyser keyword for" << what << static_cast<int>(value) << "- nothing sent";
    return std::nullopt;
}

// The value of a keyword; empty for a keyword the map does not hold.
template<typename Value>
std::optional<Value> valueOf(const QMap<QString, Value> &map, const QString &keyword)
{
    // The keyword must match a key exactly, case included: "lin" or "LINear" is not found.
    const auto it = map.constFind(keyword);
    if (it == map.cend())
        return std::nullopt;
    return it.value();
}

// simplified(), every blank removed, split at ",": an empty reply is one
// empty item.
QStringList replyList(const QString &reply)
{
    // For example " 1, 2 ,3 " becomes "1,2,3" and then ["1", "2", "3"]; blanks inside an item are
    // removed too, so "a b" becomes "ab".
    return reply.simplified().remove(QLatin1Char(' ')).split(QLatin1Char(','));
}

std::optional<uint> toUInt(const QString &text)
{
    bool ok = false;
    // Base 10 only: text such as "3.0" or "-1" fails instead of being truncated.
    const uint value = text.toUInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<double> toDouble(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// All or nothing: one item that does not parse empties the whole result, so an empty reply (one
// empty item) also gives nothing.
std::optional<std::vector<double>> toDoubles(const QStringList &items)
{
    std::vector<double> values;
    values.reserve(static_cast<size_t>(items.size()));
    for (const QString &item : items) {
        const auto value = toDouble(item);
        if (!value)
            return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

// A 1-based number from the analyser as a 0-based index; 0 has no index.
std::optional<uint> toIndex(const std::optional<QString> &reply)
{
    // A reply of "1" gives index 0; "0" is refused because subtracting 1 from an unsigned 0 would
    // wrap to the largest uint.
    if (!reply)
        return std::nullopt;
    const auto value = toUInt(*reply);
    if (!value || *value == 0)
        return std::nullopt;
    return *value - 1;
}

QString number(double value)
{
    // Ten significant digits, fixed notation below ten integer digits: 1234567890.12 is sent as
    // "1234567890", so finer digits are lost.
    return QString::number(value, 'g', 10);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// Both links share this parent and forward error, state changes and disconnection through the same
// signals of this object, so a listener cannot tell which link a signal came from.
VNADevice::VNADevice(qint64 queryTimeoutMs, int connectTimeoutMs, QObject *parent)
    : QObject(parent),
      m_commands(new ScpiDevice(this, connectTimeoutMs)),
      m_abort(new ScpiDevice(this, connectTimeoutMs)),
      m_queryTimeoutMs(queryTimeoutMs)
{
    // Registered so these types can travel through queued signal connections.
    qRegisterMetaType<VnaInfo>("VnaInfo");
    qRegisterMetaType<SweepType>("SweepType");
    qRegisterMetaType<QAbstractSocket::SocketState>();
    for (ScpiDevice *connection : {m_commands, m_abort}) {
        connect(connection, &ScpiDevice::error, this, &VNADevice::error);
        connect(connection, &ScpiDevice::stateChanged, this, &VNADevice::stateChanged);
        connect(connection, &ScpiDevice::disconnected, this, &VNADevice::disconnected);
    }
}

bool VNADevice::connectToHost(const QString &host, quint16 port)
{
    // A link made anew may reach another analyser (or a restarted one):
    // what it answers is learnt again.
    if (!m_commands->isConnected()) {
        m_unanswered.clear();
        m_timedOut.clear();
    }
    if (!m_commands->connectToHost(host, port)) {
        m_unanswered.clear();
        m_timedOut.clear();
        // The command connection was dropped or could not be made: the abort
        // connection goes too, so that both reach the next peer on one call.
        if (m_abort->isConnected())
            m_abort->disconnectFromHost();
        return false;
    }
    // Reached only when the command link is up; if the abort link fails here the result is false
    // but the command link stays connected, and isConnected() still reports true because it looks
    // only at m_commands.
    return m_abort->connectToHost(host, port);
}

void VNADevice::disconnect()
{
    // Both links are closed; neither call depends on the other succeeding.
    m_commands->disconnectFromHost();
    m_abort->disconnectFromHost();
}

bool VNADevice::isConnected() const
{
    // Only the command link counts; the abort link's state is not part of this answer.
    return m_commands->isConnected();
}

QAbstractSocket::SocketState VNADevice::state() const
{
    return m_commands->state();
}

// The pending exchange on the command link is cut short, and "ABORt" goes out on the second link,
// which is not busy with that exchange.
void VNADevice::interrupt()
{
    m_commands->interrupt();
    m_abort->send(QStringLiteral("ABORt\n"));
}

std::optional<QString> VNADevice::ask(const QString &command)
{
    // Uses the full query time-out and keeps no record of failures, unlike askOptional.
    return m_commands->query(command, m_queryTimeoutMs);
}

namespace {

// The query without its numeric suffixes: one answer for every channel.
QString queryKind(const QString &command)
{
    // Trimmed and stripped of digits, so "SENSe2:SWEep:TIME?\n" becomes "SENSe:SWEep:TIME?" and
    // "PORT1" becomes "PORT": a query kind refused for one channel or port is skipped for all of
    // them.
    QString kind = command.trimmed();
    kind.remove(QRegularExpression(QStringLiteral("[0-9]+")));
    return kind;
}

} // namespace

bool VNADevice::answers(const QString &command) const
{
    // True until askOptional has recorded this kind as unanswered; the record lasts until a new
    // link is made.
    return !m_unanswered.contains(queryKind(command));
}

std::optional<QString> VNADevice::askOptional(const QString &command, bool emptyIsAnswer)
{
    if (!answers(command))
        return std::nullopt;
    if (!m_commands->isConnected())
        return std::nullopt;
    // Waits no longer than optionalQueryTimeoutMs, even when the normal time-out is longer.
    auto reply = m_commands->query(command, std::min(m_queryTimeoutMs, optionalQueryTimeoutMs));
    const QString kind = queryKind(command);
    // A reply clears an earlier lost reply, so a later single time-out again gets a second chance.
    // An empty reply counts as an answer only when the caller allows it.
    if (reply && (emptyIsAnswer || !reply->isEmpty())) {
        m_timedOut.remove(kind);
        return reply;
    }
    // A link lost during the query is recorded as nothing: the link failed, not the analyser's
    // support for the query.
    if (!m_commands->isConnected())
        return std::nullopt;
    // An analyser without this query answers an empty line (an error) or
    // nothing. One lost reply is a fault of the exchange, not an analyser
    // without the query: a time-out counts as "not answered" only when the
    // query's last reply was lost too.
    const bool timedOut = m_commands->lastOutcome() == ScpiDevice::QueryOutcome::TimedOut;
    // Example: a query that times out is marked and asked again next time; a second time-out in a
    // row, or an empty or failed reply at any time, moves it to m_unanswered. A sequence of
    // time-out, answer, time-out never does.
    if (timedOut && !m_timedOut.contains(kind)) {
        m_timedOut.insert(kind);
        qCDebug(lcDevice).noquote() << "No answer to" << command.trimmed() << "in time - going on without it";
        return std::nullopt;
    }
    qCDebug(lcDevice).noquote() << "The analyser does not answer" << command.trimmed() << "- going on without it";
    m_unanswered.insert(kind);
    return std::nullopt;
}

// ---- queries ---------------------------------------------------------------

std::optional<uint> VNADevice::activeChannel()
{
    // The analyser's 1-based channel becomes a 0-based index; a reply of "0" or text gives
    // nothing.
    return toIndex(ask(QStringLiteral("SERVice:CHANnel:ACTive?\n")));
}

std::optional<std::vector<double>> VNADevice::calibratedPorts(uint channel)
{
    // The reply holds the correction type first and then the calibrated ports, e.g. "SOLT2,1,2"
    // gives [0, 1]; a reply holding only the type gives an empty list.
    const auto reply = ask(QStringLiteral("SENSe%0:CORRection:TYPE?\n").arg(channel + 1));
    if (!reply)
        return std::nullopt;
    const QStringList items = replyList(*reply);
    auto ports = toDoubles(items.mid(1));
    if (!ports)
        return std::nullopt;
    for (double &port : *ports) {
        // Ports are 1-based on the wire: anything below 1 is not a port.
        if (!std::isfinite(port) || port < 1.0)
            return std::nullopt;
        port -= 1.0;
    }
    return ports;
}

std::optional<QString> VNADevice::correctionStatus(uint channel)
{
    return ask(QStringLiteral("CALCulate%0:CORRection:STATus?\n").arg(channel + 1));
}

std::optional<VNADevice::CalibrationType> VNADevice::calibrationType(uint channel)
{
    // A status of "NONE" answers CorrectionOff without the second query; otherwise the type
    // keyword decides, and "NONE" there maps to NoCalibration.
    const auto status = correctionStatus(channel);
    if (!status)
        return std::nullopt;
    if (*status == QLatin1String("NONE"))
        return CalibrationType::CorrectionOff;
    const auto type = ask(QStringLiteral("SENSe%0:CORRection:TYPE?\n").arg(channel + 1));
    if (!type)
        return std::nullopt;
    return valueOf(calibrationTypeKeywords(), replyList(*type).first());
}

std::optional<std::vector<double>> VNADevice::frequencies(uint channel)
{
    // One frequency per item; an empty reply or any item that is not a number gives nothing.
    const auto reply = ask(QStringLiteral("SENSe%0:FREQuency:DATA?\n").arg(channel + 1));
    if (!reply)
        return std::nullopt;
    return toDoubles(replyList(*reply));
}

std::optional<double> VNADevice::ifBandwidth(uint channel)
{
    const auto reply = ask(QStringLiteral("SENSe%0:BWIDth:RESolution?\n").arg(channel + 1));
    return reply ? toDouble(*reply) : std::nullopt;
}

std::optional<double> VNADevice::impedance(uint port)
{
    // Addressed by port, not by channel: the command has no channel number.
    const auto reply = ask(QStringLiteral("SENSe:CORRection:PORT%0:IMPedance?\n").arg(port + 1));
    return reply ? toDouble(*reply) : std::nullopt;
}

std::optional<double> VNADevice::maxFrequency()
{
    const auto reply = ask(QStringLiteral("SERVice:SWEep:FREQuency:MAXimum?\n"));
    return reply ? toDouble(*reply) : std::nullopt;
}

std::optional<double> VNADevice::outputPower(uint channel)
{
    const auto reply = ask(QStringLiteral("SOURce%0:POWer:LEVel:IMMediate:AMPLitude?\n").arg(channel + 1));
    return reply ? toDouble(*reply) : std::nullopt;
}

std::optional<uint> VNADevice::pointsCount(uint channel)
{
    const auto reply = ask(QStringLiteral("SENSe%0:SWEep:POINts?\n").arg(channel + 1));
    return reply ? toUInt(*reply) : std::nullopt;
}

std::optional<uint> VNADevice::portsCount()
{
    const auto reply = ask(QStringLiteral("SERVice:PORT:COUNt?\n"));
    if (!reply)
        return std::nullopt;
    // toUInt fails on non-numeric text; a parsed count above maxPortsCount is refused as well.
    const auto count = toUInt(*reply);
    // Every port is polled one by one: a garbage count must not become
    // thousands of queries.
    if (!count || *count > maxPortsCount)
        return std::nullopt;
    return count;
}

std::optional<std::vector<std::complex<double>>> VNADevice::sData(uint trace, uint channel)
{
    // Items alternate real and imaginary parts: "0.1,0.2,0.3,0.4" gives two complex values, and an
    // odd item count is refused.
    const auto reply = ask(QStringLiteral("CALCulate%0:TRACe%1:DATA:SDATa?\n").arg(channel + 1).arg(trace + 1));
    if (!reply)
        return std::nullopt;
    const QStringList items = replyList(*reply);
    if (items.isEmpty() || items.size() % 2 != 0)
        return std::nullopt;
    const auto numbers = toDoubles(items);
    if (!numbers)
        return std::nullopt;
    std::vector<std::complex<double>> values;
    values.reserve(numbers->size() / 2);
    for (size_t i = 0; i + 1 < numbers->size(); i += 2)
        values.emplace_back((*numbers)[i], (*numbers)[i + 1]);
    return values;
}

std::optional<double> VNADevice::startFreq(uint channel)
{
    const auto reply = ask(QStringLiteral("SENSe%0:FREQuency:STARt?\n").arg(channel + 1));
    return reply ? toDouble(*reply) : std::nullopt;
}

std::optional<VNADevice::SaveType> VNADevice::stateFileSaveType()
{
    // Read through the same keyword table that setStateFileSaveType writes with.
    const auto reply = ask(QStringLiteral("MMEMory:STORe:STYPe?\n"));
    if (!reply)
        return std::nullopt;
    // An unknown keyword is not some save type: restoring with a guessed
    // type would lose what the analyser actually stores.
    return valueOf(saveTypeKeywords(), *reply);
}

std::optional<double> VNADevice::stopFreq(uint channel)
{
    const auto reply = ask(QStringLiteral("SENSe%0:FREQuency:STOP?\n").arg(channel + 1));
    return reply ? toDouble(*reply) : std::nullopt;
}

std::optional<SweepType> VNADevice::sweepType(uint channel)
{
    const auto reply = ask(QStringLiteral("SENSe%0:SWEep:TYPE?\n").arg(channel + 1));
    if (!reply)
        return std::nullopt;
    return valueOf(sweepTypeKeywords(), *reply);
}

std::optional<VnaInfo> VNADevice::identify()
{
    // Four comma-separated fields are required; the first is dropped and the other three go to
    // VnaInfo in order, with their blanks removed by replyList.
    const auto reply = ask(QStringLiteral("*IDN?\n"));
    if (!reply)
        return std::nullopt;
    const QStringList items = replyList(*reply);
    if (items.size() != 4)
        return std::nullopt;
    return VnaInfo(items.at(1), items.at(2), items.at(3));
}

std::optional<bool> VNADevice::isExtrapolated(uint channel)
{
    const auto status = correctionStatus(channel);
    if (!status)
        return std::nullopt;
    // Only the statuses "C!" and "RC!" count; any other status, "NONE" included, gives false.
    return *status == QLatin1String("C!") || *status == QLatin1String("RC!");
}

std::optional<bool> VNADevice::isInterpolated(uint channel)
{
    const auto status = correctionStatus(channel);
    if (!status)
        return std::nullopt;
    // Only the statuses "C?" and "RC?" count, so interpolation and extrapolation never both report
    // true.
    return *status == QLatin1String("C?") || *status == QLatin1String("RC?");
}

std::optional<bool> VNADevice::isReady()
{
    // Only the exact replies "1" and "0" are taken; any other text gives nothing.
    const auto reply = ask(QStringLiteral("SYST:READy?\n"));
    if (!reply)
        return std::nullopt;
    if (*reply == QLatin1String("1"))
        return true;
    if (*reply == QLatin1String("0"))
        return false;
    return std::nullopt;
}

bool VNADevice::waitOperationComplete(std::optional<qint64> timeoutMs)
{
    const QString command = QStringLiteral("*OPC?\n");
    // Without a time-out the one-argument query is used, not m_queryTimeoutMs. True means the
    // exact reply "1".
    const auto reply = timeoutMs ? m_commands->query(command, *timeoutMs) : m_commands->query(command);
    return reply && *reply == QLatin1String("1");
}

std::optional<double> VNADevice::sweepTime(uint channel)
{
    // Asked as an optional query; a negative or non-finite time is refused as well as unparsable
    // text.
    const auto reply = askOptional(QStringLiteral("SENSe%0:SWEep:TIME?\n").arg(channel + 1));
    const auto seconds = reply ? toDouble(*reply) : std::nullopt;
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0.0)
        return std::nullopt;
    return seconds;
}

std::optional<VNADevice::Settings> VNADevice::readSettings()
{
    // Collects name and raw reply pairs in the order asked. A failed required query ends the read
    // with nothing; an optional query that goes unanswered is simply left out.
    Settings settings;
    auto read = [&](const QString &name, const QString &command) {
        const auto reply = ask(command);
        if (reply)
            settings.emplace_back(name, *reply);
        return reply.has_value();
    };
    // Beyond the basic command set: left out when not answered.
    auto readOptional = [&](const QString &name, const QString &command) {
        auto reply = askOptional(command);
        if (reply)
            settings.emplace_back(name, *reply);
        return reply;
    };
    if (!read(QStringLiteral("save type"), QStringLiteral("MMEMory:STORe:STYPe?\n"))
        || !read(QStringLiteral("active channel"), QStringLiteral("SERVice:CHANnel:ACTive?\n")))
        return std::nullopt;
    // settings[1] is the active channel only because save type is read first and both reads
    // succeeded; reordering the two reads would pick the wrong reply.
    const auto channel = toIndex(std::optional<QString>(settings[1].second));
    if (!channel)
        return std::nullopt;
    // A link lost right after those two replies ends the read before any optional query can record
    // a failure.
    if (!m_commands->isConnected())
        return std::nullopt;
    readOptional(QStringLiteral("trigger source"), QStringLiteral("TRIGger:SOURce?\n"));
    const QString ch = QString::number(*channel + 1);
    // Each of these is required: one failure discards everything read so far.
    const std::pair<const char *, const char *> channelSettings[] = {
        {"sweep type", "SENSe%0:SWEep:TYPE?\n"},
        {"start frequency", "SENSe%0:FREQuency:STARt?\n"},
        {"stop frequency", "SENSe%0:FREQuency:STOP?\n"},
        {"points", "SENSe%0:SWEep:POINts?\n"},
        {"IF bandwidth", "SENSe%0:BWIDth:RESolution?\n"},
        {"output power", "SOURce%0:POWer:LEVel:IMMediate:AMPLitude?\n"},
        {"correction status", "CALCulate%0:CORRection:STATus?\n"},
        {"calibration", "SENSe%0:CORRection:TYPE?\n"},
    };
    for (const auto &[name, command] : channelSettings) {
        if (!read(QString::fromLatin1(name), QString::fromLatin1(command).arg(ch)))
            return std::nullopt;
    }
    const std::pair<const char *, const char *> optionalSettings[] = {
        {"continuous sweep", "INITiate%0:CONTinuous?\n"},
        {"layout", "DISPlay:WINDow%0:SPLit?\n"},
        {"fixture simulator", "CALCulate%0:FSIMulator:STATe?\n"},
        {"de-embedding", "CALCulate%0:FSIMulator:SENDed:DEEMbed:STATe?\n"},
    };
    for (const auto &[name, command] : optionalSettings)
        readOptional(QString::fromLatin1(name), QString::fromLatin1(command).arg(ch));
    // No trace count means the settings end here, without any trace parameters.
    const auto count =
        readOptional(QStringLiteral("trace count"), QStringLiteral("CALCulate%0:PARameter:COUNt?\n").arg(ch));
    // A link lost on the way is no unanswered query: nothing is confirmed.
    if (!m_commands->isConnected())
        return std::nullopt;
    if (!count)
        return settings;
    bool ok = false;
    // A count of traces that is not a number, or one above maxPortsCount, makes the whole read
    // fail instead of sending a very large number of queries.
    const uint traces = count->toUInt(&ok);
    // No analyser defines more traces per channel than it has port pairs.
    if (!ok || traces > maxPortsCount)
        return std::nullopt;
    // Traces are numbered from 1 on the wire. A missing trace is skipped unless the link is gone,
    // and once the DEFine query kind is unanswered every later trace is skipped without being
    // asked.
    for (uint t = 1; t <= traces; ++t) {
        if (!readOptional(QStringLiteral("trace %1 parameter").arg(t),
                          QStringLiteral("CALCulate%0:PARameter%1:DEFine?\n").arg(ch).arg(t))
            && !m_commands->isConnected())
            return std::nullopt;
    }
    return settings;
}

namespace {

std::optional<bool> toFlag(const std::optional<QString> &reply)
{
    // An empty optional is unequal to both texts, so a query that was not answered yields nothing.
    if (reply == QLatin1String("1"))
        return true;
    if (reply == QLatin1String("0"))
        return false;
    return std::nullopt;
}

QString withoutQuotes(const QString &text)
{
    // Strips one pair of surrounding quotes: "\"a.s2p\"" becomes "a.s2p", while a lone '"' is left
    // as it is.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    return text;
}

} // namespace

std::optional<bool> VNADevice::fixtureSimulationState(uint channel)
{
    return toFlag(askOptional(QStringLiteral("CALCulate%0:FSIMulator:STATe?\n").arg(channel + 1)));
}

std::optional<bool> VNADevice::deembeddingState(uint channel)
{
    return toFlag(askOptional(QStringLiteral("CALCulate%0:FSIMulator:SENDed:DEEMbed:STATe?\n").arg(channel + 1)));
}

std::optional<bool> VNADevice::deembeddingState(uint channel, uint port)
{
    return toFlag(askOptional(
        QStringLiteral("CALCulate%0:FSIMulator:SENDed:DEEMbed:PORT%1:STATe?\n").arg(channel + 1).arg(port + 1)));
}

std::optional<QString> VNADevice::deembeddingFile(uint channel, uint port)
{
    // An empty reply is "no file": the query counts as unanswered only
    // with the port's state query, which never answers empty.
    if (!answers(QStringLiteral("CALCulate1:FSIMulator:SENDed:DEEMbed:PORT1:STATe?\n")))
        return std::nullopt;
    // Empty replies are accepted here and come back as an empty name; time-outs and failures are
    // still recorded under this query's own kind.
    const auto reply = askOptional(
        QStringLiteral("CALCulate%0:FSIMulator:SENDed:DEEMbed:PORT%1:USER:FILename?\n").arg(channel + 1).arg(port + 1),
        true);
    if (!reply)
        return std::nullopt;
    return withoutQuotes(*reply);
}

std::optional<std::pair<int, QString>> VNADevice::nextError()
{
    // A reply such as 5,"text" gives (5, "text"); a reply without a comma is read entirely as the
    // code, with empty text, and a code that is not an integer gives nothing.
    const auto reply = askOptional(QStringLiteral("SYSTem:ERRor?\n"));
    if (!reply)
        return std::nullopt;
    const int comma = reply->indexOf(QLatin1Char(','));
    bool ok = false;
    const int code = reply->left(comma < 0 ? reply->size() : comma).trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return std::make_pair(code, comma < 0 ? QString() : withoutQuotes(reply->mid(comma + 1).trimmed()));
}

bool VNADevice::singleSweep(uint channel)
{
    const QString ch = QString::number(channel + 1);
    // Sent in order: continuous sweep off, bus trigger source, initiate, single trigger. The &&
    // chain stops at the first failed send and leaves the commands after it unsent.
    return m_commands->send(QStringLiteral("INITiate%0:CONTinuous OFF\n").arg(ch))
           && m_commands->send(QStringLiteral(":TRIG:SOUR BUS\n"))
           && m_commands->send(QStringLiteral("INITiate%0:IMMediate\n").arg(ch))
           && m_commands->send(QStringLiteral(":TRIG:SING\n"));
}

// ---- setters ---------------------------------------------------------------

bool VNADevice::checkPath(const QString &path)
{
    // A line break would end the command early and ';' would start another.
    if (!path.contains(QLatin1Char('\n')) && !path.contains(QLatin1Char('\r')) && !path.contains(QLatin1Char(';')))
        return true;
    // The text is both logged and emitted through error(), so the user sees why nothing was sent.
    const QString text = vnaUnsafePathErrorText + QStringLiteral(" ") + path;
    qCDebug(lcDevice).noquote() << text;
    emit error(text);
    return false;
}

// The command must already have every other marker filled; the path fills the lowest one left,
// e.g. "%1" in "MMEMory:STORe:CHANnel%0:CALibration %1" once the channel is in.
bool VNADevice::sendPathCommand(const QString &command, const QString &path)
{
    if (!checkPath(path))
        return false;
    // The path is the last substitution, so a '%' in it is never replaced.
    return m_commands->send(command.arg(path));
}

bool VNADevice::setEnablePowerSource(bool enable)
{
    return m_commands->send(QStringLiteral("OUTPut %1\n").arg(boolText(enable)));
}

bool VNADevice::setSweepType(SweepType type, uint channel)
{
    const auto keyword = keywordOf(sweepTypeKeywords(), type, "sweep type");
    if (!keyword)
        return false;
    // An enum value without a keyword sends nothing and returns false.
    return m_commands->send(QStringLiteral("SENSe%0:SWEep:TYPE %1\n").arg(channel + 1).arg(*keyword));
}

bool VNADevice::setStartFreq(double freq, uint channel)
{
    // Sent with ten significant digits through number().
    return m_commands->send(QStringLiteral("SENSe%0:FREQuency:STARt %1\n").arg(channel + 1).arg(number(freq)));
}

bool VNADevice::setStopFreq(double freq, uint channel)
{
    return m_commands->send(QStringLiteral("SENSe%0:FREQuency:STOP %1\n").arg(channel + 1).arg(number(freq)));
}

bool VNADevice::setPointsCount(uint count, uint channel)
{
    return m_commands->send(QStringLiteral("SENSe%0:SWEep:POINts %1\n").arg(channel + 1).arg(count));
}

bool VNADevice::setIfBandwidth(double value, uint channel)
{
    return m_commands->send(QStringLiteral("SENSe%0:BWIDth:RESolution %1\n").arg(channel + 1).arg(number(value)));
}

bool VNADevice::setOutputPower(double value, uint channel)
{
    return m_commands->send(
        QStringLiteral("SOURce%0:POWer:LEVel:IMMediate:AMPLitude %1\n").arg(channel + 1).arg(number(value)));
}

bool VNADevice::setYTraceAutoscale(uint graphIndex)
{
    return m_commands->send(QStringLiteral("DISPlay:WINDow:TRACe%0:Y:AUTO\n").arg(graphIndex + 1));
}

bool VNADevice::setImpedance(double port, double value)
{
    // Converting such a value to unsigned is undefined or wraps to a huge
    // port number.
    if (!std::isfinite(port) || port < 0.0 || port >= static_cast<double>(maxPortsCount)) {
        qCDebug(lcDevice) << "Invalid analyser port" << port << "for the impedance - nothing sent";
        return false;
    }
    const uint index = static_cast<uint>(port);
    return m_commands->send(QStringLiteral("SENSe:CORRection:PORT%0:IMPedance %1\n").arg(index + 1).arg(number(value)));
}

bool VNADevice::memoryDeleteState(const QString &stateFileName)
{
    return sendPathCommand(QStringLiteral("MMEMory:DELete %0\n"), stateFileName);
}

bool VNADevice::setStateFileSaveType(VNADevice::SaveType type)
{
    const auto keyword = keywordOf(saveTypeKeywords(), type, "save type");
    if (!keyword)
        return false;
    return m_commands->send(QStringLiteral("MMEMory:STORe:STYPe %0\n").arg(*keyword));
}

bool VNADevice::loadStateFile(const QString &filePath)
{
    return sendPathCommand(QStringLiteral("MMEMory:LOAD %0\n"), filePath);
}

bool VNADevice::saveStateFile(const QString &filePath)
{
    return sendPathCommand(QStringLiteral("MMEMory:STORe:STATe %0\n"), filePath);
}

bool VNADevice::saveCalibrationFile(uint channel, const QString &filePath)
{
    return sendPathCommand(QStringLiteral("MMEMory:STORe:CHANnel%0:CALibration %1\n").arg(channel + 1), filePath);
}

bool VNADevice::loadCalibrationFile(uint channel, const QString &filePath)
{
    return sendPathCommand(QStringLiteral("MMEMory:LOAD:CHANnel%0:CALibration %1\n").arg(channel + 1), filePath);
}

bool VNADevice::setGraphicsLayout(uint type, uint channel)
{
    return m_commands->send(QStringLiteral("DISPlay:WINDow%0:SPLit %1\n").arg(channel + 1).arg(type));
}

bool VNADevice::setNumberOfTraces(uint count, uint channel)
{
    return m_commands->send(QStringLiteral("CALCulate%0:PARameter:COUNt %1\n").arg(channel + 1).arg(count));
}

bool VNADevice::setGraphicFormat(uint graphIndex, VNADevice::GraphicFormat format, uint channel)
{
    const auto keyword = keywordOf(graphicFormatKeywords(), format, "trace format");
    if (!keyword)
        return false;
    return m_commands->send(
        QStringLiteral("CALCulate%0:TRACe%1:FORMat %2\n").arg(channel + 1).arg(graphIndex + 1).arg(*keyword));
}

bool VNADevice::setGraphicDefine(uint graphIndex, VNADevice::TypeOfParameter type, uint receiver, uint source,
                                 uint channel)
{
    if (type == TypeOfParameter::SParameter) {
        // An S-parameter uses the receiver as the to-port and the source as the from-port:
        // receiver 1 and source 0 define "S21".
        return setMeasuredParametr(graphIndex, receiver, source, channel);
    }
    const auto prefix = keywordOf(parameterPrefixes(), type, "parameter type");
    if (!prefix)
        return false;
    // On this path source is not sent; only the receiver number fills the prefix template.
    return m_commands->send(QStringLiteral("CALCulate%0:PARameter%1:DEFine %2\n")
                                .arg(channel + 1)
                                .arg(graphIndex + 1)
                                .arg(prefix->arg(receiver + 1)));
}

bool VNADevice::setGraphicSport(uint graphIndex, uint source, uint channel)
{
    return m_commands->send(
        QStringLiteral("CALCulate%0:PARameter%1:SPORt %2\n").arg(channel + 1).arg(graphIndex + 1).arg(source + 1));
}

bool VNADevice::setMeasuredParametr(uint parametrIndex, uint toPort, uint fromPort, uint channel)
{
    return m_commands->send(QStringLiteral("CALCulate%0:PARameter%1:DEFine S%2%3\n")
                                .arg(channel + 1)
                                .arg(parametrIndex + 1)
                                .arg(toPort + 1)
                                .arg(fromPort + 1));
}

bool VNADevice::setFixtureSimulationState(uint channel, bool state)
{
    return m_commands->send(QStringLiteral("CALCulate%0:FSIMulator:STATe %1\n").arg(channel + 1).arg(boolText(state)));
}

bool VNADevice::setDeembeddingState(uint channel, bool state)
{
    return m_commands->send(
        QStringLiteral("CALCulate%0:FSIMulator:SENDed:DEEMbed:STATe %1\n").arg(channel + 1).arg(boolText(state)));
}

bool VNADevice::setDeembeddingState(uint channel, uint port, bool state)
{
    return m_commands->send(QStringLiteral("CALCulate%0:FSIMulator:SENDed:DEEMbed:PORT%1:STATe %2\n")
                                .arg(channel + 1)
                                .arg(port + 1)
                                .arg(boolText(state)));
}

bool VNADevice::setDeembeddingFile(uint channel, uint port, const QString &fileName)
{
    return sendPathCommand(QStringLiteral("CALCulate%0:FSIMulator:SENDed:DEEMbed:PORT%1:USER:FILename %2\n")
                               .arg(channel + 1)
                               .arg(port + 1),
                           fileName);
}

bool VNADevice::clearDeembeddingFile(uint channel, uint port)
{
    // Sends an empty quoted name directly, without checkPath, since no user path is part of the
    // command.
    return m_commands->send(QStringLiteral("CALCulate%0:FSIMulator:SENDed:DEEMbed:PORT%1:USER:FILename \"\"\n")
                                .arg(channel + 1)
                                .arg(port + 1));
}

bool VNADevice::preset()
{
    return m_commands->send(QStringLiteral("SYSTem:PRESet\n"));
}

bool VNADevice::showWindow(bool flag)
{
    // One command for each state; the flag chooses between them.
    return m_commands->send(flag ? QStringLiteral("DISPlay:SHOW\n") : QStringLiteral("DISPlay:HIDE\n"));
}
