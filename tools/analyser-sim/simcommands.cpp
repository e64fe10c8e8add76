// The simulated analyser's command table and its handlers.
#include "analyser-sim/simserver.h"
#include "analyser-sim/simserver_p.h"
#include "analyser-sim/touchstonereader.h"

#include <QFile>

#include <cmath>

namespace AnalyserSim {

namespace {
using S = SimServer;

// The two lists are paired by index: sSweepType looks the parameter up here and stores the entry
// at the same index in sweepTypeReplies, so both lists must stay the same length and order.
const QStringList sweepTypes{"LINear", "LOGarithmic", "SEGMent", "POWer"};
// The stored and queried form of each sweep type. For example, a parameter matching "LOGarithmic"
// at index 1 is stored as "LOG".
const QStringList sweepTypeReplies{"LIN", "LOG", "SEGM", "POW"};
// Bound to the function-local static in saveTypeKeywords, which is built on its first call. This
// holds even if that call happens while this file's own statics are being initialised.
const QStringList &saveTypes = saveTypeKeywords();
// The full keyword is stored, so sInitiate can compare it against "INTernal" exactly, and
// qTriggerSource shortens it for the reply.
const QStringList triggerSources{"INTernal", "EXTernal", "MANual", "BUS"};
// sSceneReflect passes the matched index as Termination(t), so the order here decides which
// termination each keyword selects.
const QStringList terminations{"OPEN", "SHORt", "LOAD"};
// sFormat stores the matched entry in full, and qFormat replies with shortForm of it.
const QStringList formats{"MLOGarithmic", "PHASe",       "GDELay",    "SLINear",      "SLOGarithmic", "SCOMplex",
                          "SMITh",        "SADMittance", "PLINear",   "PLOGarithmic", "POLar",        "MLINear",
                          "SWR",          "REAL",        "IMAGinary", "UPHase"};

// The short form is the leading run of characters that are not lower case. For example,
// "MLOGarithmic" gives "MLOG", "INTernal" gives "INT", and an all-capital "SWR" stays whole.
QString shortForm(const QString &keyword)
{
    int n = 0;
    while (n < keyword.size() && !keyword[n].isLower())
        ++n;
    return keyword.left(n);
}

// Flattens complex values into one comma-separated list, real part before imaginary. Two points
// give four numbers, and an empty vector gives an empty string.
QString pairs(const ComplexVector &v)
{
    QStringList items;
    items.reserve(int(v.size()) * 2);
    for (const Complex &x : v)
        items << Scpi::number(x.real()) << Scpi::number(x.imag());
    return items.join(QLatin1Char(','));
}

// One number per element, joined by commas; an empty vector gives an empty string.
QString numbers(const RealVector &v)
{
    QStringList items;
    for (double x : v)
        items << Scpi::number(x);
    return items.join(QLatin1Char(','));
}

// Fixture values z0, delay, loss, shunt C, shunt G from args[i...]; missing
// ones keep their defaults. False for a value that is no number.
bool readFixture(const QStringList &args, int &i, int count, double *values[])
{
    // `i` is shared with the caller and advances past every argument looked at, empty ones
    // included, so the next group starts after this one. For example, with args 1,2,50,,1e-9 and i
    // = 2: z0 becomes 50, delay keeps its default, the third value takes 1e-9, and i ends at 5.
    for (int k = 0; k < count && i < args.size(); ++k, ++i) {
        if (args[i].isEmpty())
            continue;
        const auto v = Scpi::toDouble(args[i]);
        if (!v)
            return false;
        *values[k] = *v;
    }
    return true;
}

bool readFixture(const QStringList &args, int &i, FixtureSpec &f)
{
    // The pointer order fixes the positional order of the five fixture values in the SIM:SCENe
    // commands.
    double *values[] = {&f.line.z0, &f.line.delay, &f.line.lossDbAt1GHz, &f.shuntCapacitance, &f.shuntConductance};
    return readFixture(args, i, 5, values);
}

bool readDut(const QStringList &args, int &i, DutSpec &d)
{
    // A DUT takes seven values in this order: line z0, delay, loss, series R, series L, shunt G,
    // shunt C. Here shunt conductance comes before capacitance, the reverse of the fixture order.
    double *values[] = {&d.line.z0,          &d.line.delay,       &d.line.lossDbAt1GHz, &d.seriesResistance,
                        &d.seriesInductance, &d.shuntConductance, &d.shuntCapacitance};
    return readFixture(args, i, 7, values);
}
} // namespace

const QStringList &saveTypeKeywords()
{
    // One list, shared by the file-local saveTypes and every other caller.
    static const QStringList types{"STATe", "CSTate", "DSTate", "CDSTate", "CMSTate"};
    return types;
}

const QStringList &calibrationTypes()
{
    static const QStringList types{"RESPO", "RESPS", "RESPT", "SOLT1", "SOLT2", "SOLT3", "SOLT4", "1PATH"};
    return types;
}

// A "SOLT" type takes its port count from the digits after the prefix: "SOLT3" gives 3, and a bare
// "SOLT" gives 0. "RESPT" and "1PATH" give 2, and any other text gives 1.
size_t calibrationPortCount(const QString &type)
{
    if (type.startsWith(QLatin1String("SOLT")))
        return size_t(type.mid(4).toUInt());
    return type == QLatin1String("RESPT") || type == QLatin1String("1PATH") ? 2 : 1;
}

const std::vector<SimServer::CommandEntry> &SimServer::commandTable()
{
    // One row per header pattern, holding the handler for the setter form and the handler for the
    // query form; nullptr means that form is not accepted. One handler can serve several patterns,
    // as sRst and sTrigger do.
    struct Row
    {
        const char *pattern;
        Handler set, query;
    };
    // In the handlers, r.suffix[0] holds the first '#' number of a pattern and r.suffix[1] the
    // second. For example, "CALCulate#:TRACe#:FORMat" is read as channel, then trace.
    static const Row rows[] = {
        {"*IDN", nullptr, &S::qIdn},
        {"*OPC", &S::sNop, &S::qOpc},
        {"*WAI", &S::sNop, nullptr},
        {"*RST", &S::sRst, nullptr},
        {"*CLS", &S::sCls, nullptr},
        {"*TRG", &S::sTrigger, nullptr},
        {"SYSTem:READy", nullptr, &S::qReady},
        {"SYSTem:PRESet", &S::sRst, nullptr},
        {"SYSTem:ERRor:[NEXT]", nullptr, &S::qError},
        {"SERVice:CHANnel:ACTive", nullptr, &S::qActiveChannel},
        {"SERVice:SWEep:FREQuency:MAXimum", nullptr, &S::qMaxFrequency},
        {"SERVice:SWEep:FREQuency:MINimum", nullptr, &S::qMinFrequency},
        {"SERVice:PORT:COUNt", nullptr, &S::qPortCount},
        {"SENSe#:SWEep:TYPE", &S::sSweepType, &S::qSweepType},
        {"SENSe#:SWEep:POINts", &S::sPoints, &S::qPoints},
        {"SENSe#:SWEep:TIME", nullptr, &S::qSweepDuration},
        {"SENSe#:FREQuency:STARt", &S::sStart, &S::qStart},
        {"SENSe#:FREQuency:STOP", &S::sStop, &S::qStop},
        {"SENSe#:FREQuency:DATA", nullptr, &S::qFrequencyData},
        {"SENSe#:BWIDth:[RESolution]", &S::sIfBandwidth, &S::qIfBandwidth},
        {"SOURce#:POWer:[LEVel]:[IMMediate]:[AMPLitude]", &S::sPower, &S::qPower},
        {"SENSe#:CORRection:TYPE", nullptr, &S::qCorrectionType},
        {"SENSe#:CORRection:STATe", &S::sCorrectionState, &S::qCorrectionState},
        {"SENSe#:CORRection:PORT#:IMPedance", &S::sImpedance, &S::qImpedance},
        {"CALCulate#:CORRection:STATus", nullptr, &S::qCorrectionStatus},
        {"OUTPut:[STATe]", &S::sOutput, &S::qOutput},
        {"DISPlay:WINDow#:TRACe#:Y:[SCALe]:AUTO", &S::sAutoscale, nullptr},
        {"DISPlay:WINDow#:SPLit", &S::sSplit, &S::qSplit},
        {"DISPlay:SHOW", &S::sShow, nullptr},
        {"DISPlay:HIDE", &S::sHide, nullptr},
        {"MMEMory:DELete", &S::sDelete, nullptr},
        {"MMEMory:STORe:STYPe", &S::sSaveType, &S::qSaveType},
        {"MMEMory:STORe:CHANnel#:CALibration", &S::sStoreCalibration, nullptr},
        {"MMEMory:LOAD:CHANnel#:CALibration", &S::sLoadCalibration, nullptr},
        {"MMEMory:STORe:[STATe]", &S::sStoreState, nullptr},
        {"MMEMory:LOAD:[STATe]", &S::sLoadState, nullptr},
        {"CALCulate#:PARameter:COUNt", &S::sTraceCount, &S::qTraceCount},
        {"CALCulate#:PARameter#:DEFine", &S::sDefine, &S::qDefine},
        {"CALCulate#:PARameter#:SPORt", &S::sSourcePort, &S::qSourcePort},
        {"CALCulate#:TRACe#:FORMat", &S::sFormat, &S::qFormat},
        {"CALCulate#:TRACe#:DATA:SDATa", nullptr, &S::qSData},
        {"CALCulate#:FSIMulator:STATe", &S::sFsim, &S::qFsim},
        {"CALCulate#:FSIMulator:SENDed:DEEMbed:STATe", &S::sDeembed, &S::qDeembed},
        {"CALCulate#:FSIMulator:SENDed:DEEMbed:PORT#:STATe", &S::sDeembedPort, &S::qDeembedPort},
        {"CALCulate#:FSIMulator:SENDed:DEEMbed:PORT#:USER:FILename", &S::sDeembedFile, &S::qDeembedFile},
        {"INITiate#:CONTinuous", &S::sContinuous, &S::qContinuous},
        {"INITiate#:[IMMediate]", &S::sInitiate, nullptr},
        {"TRIGger:[SEQuence]:SOURce", &S::sTriggerSource, &S::qTriggerSource},
        {"TRIGger:[SEQuence]:SINGle", &S::sTrigger, nullptr},
        {"TRIGger:[SEQuence]:[IMMediate]", &S::sTrigger, nullptr},
        {"ABORt", &S::sAbort, nullptr},
        // Control root.
        {"SIM:SCENe:CLEar", &S::sSceneClear, nullptr},
        {"SIM:SCENe:THRU", &S::sSceneThru, nullptr},
        {"SIM:SCENe:REFLect", &S::sSceneReflect, nullptr},
        {"SIM:SCENe:DUT", &S::sSceneDut, nullptr},
        {"SIM:SCENe:FILE", &S::sSceneFile, nullptr},
        {"SIM:SCENe:DATA", nullptr, &S::qSceneData},
        {"SIM:SWEep:TIME", &S::sSweepTime, &S::qSweepTime},
        {"SIM:READy", &S::sSimReady, nullptr},
        {"SIM:CHANnel:ACTive", &S::sSimActiveChannel, nullptr},
        {"SIM:PORT:COUNt", &S::sSimPortCount, nullptr},
        {"SIM:FREQuency:MAXimum", &S::sSimMaxFrequency, nullptr},
        {"SIM:IDENtity", &S::sSimIdentity, nullptr},
        {"SIM:CALibrate#:CLEar", &S::sSimCalibrationClear, nullptr},
        {"SIM:CALibrate#", &S::sSimCalibrate, nullptr},
        {"SIM:CORRection#", &S::sSimCorrection, nullptr},
        {"SIM:FAULt:DELay", &S::sFaultDelay, nullptr},
        {"SIM:FAULt:DROP", &S::sFaultDrop, nullptr},
        {"SIM:FAULt:GARBage", &S::sFaultGarbage, nullptr},
        {"SIM:FAULt:CLOSe", &S::sFaultClose, nullptr},
        {"SIM:FAULt:UNSolicited", &S::sFaultUnsolicited, nullptr},
        {"SIM:FAULt:TRUNcate", &S::sFaultTruncate, nullptr},
        {"SIM:FAULt:CLEar", &S::sFaultClear, nullptr},
        {"SIM:FAULt:OPC:STALl", &S::sFaultOpcStall, nullptr},
        {"SIM:FAULt:DISConnect", &S::sFaultDisconnect, nullptr},
        {"SIM:FAULt:WRITe", &S::sFaultWrite, nullptr},
        {"SIM:CONNection:MAXimum", &S::sConnectionMax, nullptr},
        {"SIM:CONNection#:CLOSe", &S::sConnectionClose, nullptr},
        {"SIM:CONNection#:SEND", &S::sConnectionSend, nullptr},
        {"SIM:LOG:CLEar", &S::sLogClear, nullptr},
        {"SIM:LOG:COUNt", nullptr, &S::qLogCount},
    };
    // The forms beyond the analyser's basic command set: (pattern, setter
    // form beyond it, query form beyond it).
    struct Extra
    {
        const char *pattern;
        // True marks a form that lies beyond the basic command set for that pattern.
        bool set, query;
    };
    // Patterns are compared with the row text by exact string equality, so a pattern that differs
    // in any character matches no row and changes nothing.
    static const Extra extras[] = {
        {"*OPC", true, false},
        {"*WAI", true, false},
        {"*RST", true, false},
        {"*CLS", true, false},
        {"*TRG", true, false},
        {"SYSTem:ERRor:[NEXT]", false, true},
        {"SERVice:SWEep:FREQuency:MINimum", false, true},
        {"SENSe#:SWEep:TIME", false, true},
        {"SENSe#:CORRection:STATe", true, true},
        {"OUTPut:[STATe]", false, true},
        {"DISPlay:WINDow#:SPLit", false, true},
        {"CALCulate#:PARameter:COUNt", false, true},
        {"CALCulate#:PARameter#:DEFine", false, true},
        {"CALCulate#:PARameter#:SPORt", false, true},
        {"CALCulate#:TRACe#:FORMat", false, true},
        {"CALCulate#:FSIMulator:STATe", false, true},
        {"CALCulate#:FSIMulator:SENDed:DEEMbed:STATe", false, true},
        {"CALCulate#:FSIMulator:SENDed:DEEMbed:PORT#:STATe", false, true},
        {"CALCulate#:FSIMulator:SENDed:DEEMbed:PORT#:USER:FILename", false, true},
        {"INITiate#:CONTinuous", false, true},
        {"TRIGger:[SEQuence]:SOURce", false, true},
        {"TRIGger:[SEQuence]:[IMMediate]", true, false},
    };
    // Built once, on first use, as a function-local static. Entries keep the order of the rows.
    static const std::vector<CommandEntry> table = [] {
        std::vector<CommandEntry> t;
        for (const Row &row : rows) {
            const QString pattern = QString::fromLatin1(row.pattern);
            // The last field marks the control-root commands, recognised by their "SIM:" prefix.
            CommandEntry entry{Scpi::parsePattern(pattern), row.set, row.query,
                               pattern.startsWith(QLatin1String("SIM:"))};
            // Every row scans the whole extras list; a match inverts the extra flags into basicSet
            // and basicQuery.
            for (const Extra &extra : extras) {
                if (pattern == QLatin1String(extra.pattern)) {
                    entry.basicSet = !extra.set;
                    entry.basicQuery = !extra.query;
                }
            }
            t.push_back(std::move(entry));
        }
        return t;
    }();
    return table;
}

// ---------------------------------------------------------------- helpers

// The header suffix in `slot` when it lies in 1..count.
std::optional<unsigned> SimServer::suffixArg(Request &r, int slot, size_t count)
{
    // Suffixes are 1-based. A value of 0 or one above count queues -114; for example, channel
    // suffix 3 with two channels fails. A count of 0 rejects every suffix.
    const unsigned n = r.suffix[size_t(slot)].value;
    if (n < 1 || n > count) {
        pushError(-114, QStringLiteral("Header suffix out of range"));
        return std::nullopt;
    }
    return n;
}

ChannelState *SimServer::channelArg(Request &r, int slot)
{
    const auto ch = suffixArg(r, slot, m_state.channels.size());
    // Converts the 1-based suffix to an element of m_state.channels. The pointer stays valid only
    // while that vector is not resized.
    return ch ? &m_state.channels[*ch - 1] : nullptr;
}

std::optional<unsigned> SimServer::portArg(Request &r, int slot)
{
    return suffixArg(r, slot, m_state.portCount);
}

TraceState *SimServer::traceArg(Request &r, ChannelState &ch, int slot)
{
    // Checks against the channel's current trace count, not against the maximum number of traces.
    const auto t = suffixArg(r, slot, ch.traces.size());
    return t ? &ch.traces[*t - 1] : nullptr;
}

// The command's one parameter, read by `convert`.
template<class T>
std::optional<T> SimServer::singleParam(Request &r, std::optional<T> (*convert)(const QString &))
{
    // Zero parameters and more than one both report -109. Only when there is exactly one does a
    // failed conversion report -104. Callers act only on a filled result, so one error per command
    // is queued.
    if (r.args.size() != 1) {
        pushError(-109, QStringLiteral("Missing parameter"));
        return std::nullopt;
    }
    const auto v = convert(r.args[0]);
    if (!v)
        pushError(-104, QStringLiteral("Data type error"));
    return v;
}

std::optional<double> SimServer::doubleParam(Request &r)
{
    return singleParam(r, Scpi::toDouble);
}

std::optional<bool> SimServer::boolParam(Request &r)
{
    return singleParam(r, Scpi::toBool);
}

std::optional<unsigned> SimServer::unsignedParam(Request &r)
{
    return singleParam(r, Scpi::toUnsigned);
}

// An unsigned parameter that must lie in 1..max.
std::optional<unsigned> SimServer::unsignedParam(Request &r, unsigned max)
{
    const auto v = unsignedParam(r);
    // A failed conversion has already queued its error; only a converted value is range-checked,
    // so max = 0 rejects every value.
    if (v && (*v < 1 || *v > max)) {
        pushError(-222, QStringLiteral("Data out of range"));
        return std::nullopt;
    }
    return v;
}

// The index in `keywords` of the command's one parameter; -1 when it is none of them.
int SimServer::keywordParam(Request &r, const QStringList &keywords)
{
    // Not having exactly one argument is treated like an unknown keyword, giving -1 and error
    // -224. Callers store keywords[k] rather than the text sent, so stored values are always the
    // canonical list entries.
    const int k = r.args.size() == 1 ? Scpi::findKeyword(keywords, r.args[0]) : -1;
    if (k < 0)
        pushError(-224, QStringLiteral("Illegal parameter value"));
    return k;
}

// The path of a file command: the whole parameter text, quotes removed.
std::optional<QString> SimServer::pathParam(Request &r)
{
    // Reads r.params rather than r.args, so a path that contains commas reaches the caller whole.
    const QString path = Scpi::unquote(r.params);
    if (path.isEmpty()) {
        pushError(-109, QStringLiteral("Missing parameter"));
        return std::nullopt;
    }
    return path;
}

// v clamped into [lo, hi]; a value that had to move is reported.
double SimServer::clamped(double v, double lo, double hi)
{
    // An out-of-range value is still applied, moved to the nearer bound, while -222 is queued. For
    // example, clamped(0, 1, max) returns 1 and reports an error.
    const double c = qBound(lo, v, hi);
    if (c != v)
        pushError(-222, QStringLiteral("Data out of range"));
    return c;
}

// A channel's on/off setting: set from a boolean, answered as "1" or "0".
void SimServer::setChannelFlag(Request &r, bool ChannelState::*flag)
{
    ChannelState *ch = channelArg(r);
    // The parameter is parsed only after the channel suffix passed, so a bad suffix yields just
    // the -114 error. The same `ch ? … : std::nullopt` pattern recurs throughout the handlers
    // below.
    if (const auto v = ch ? boolParam(r) : std::nullopt)
        ch->*flag = *v;
}

void SimServer::replyChannelFlag(Request &r, bool ChannelState::*flag)
{
    // With a bad channel suffix no reply is set; the error is left in the queue instead.
    if (ChannelState *ch = channelArg(r))
        r.reply = ch->*flag ? "1" : "0";
}

// ---------------------------------------------------------------- common and system

void S::qIdn(Request &r)
{
    const Identity &id = m_state.identity;
    // Replies with the four identity fields in the order set by SIM:IDENtity.
    r.reply = QStringList{id.manufacturer, id.model, id.serialNumber, id.version}.join(',');
}

// Gives *OPC and *WAI a setter form that has no effect.
void S::sNop(Request &) {}

void S::qOpc(Request &r)
{
    // On a collecting connection the answer is given at once: "0" while a sweep runs or while the
    // OPC stall fault is set, and "1" otherwise. Otherwise no reply is set and waitOpc is raised
    // for the caller to handle.
    if (r.connection.collect)
        r.reply = m_state.sweeping || m_opcStalled ? "0" : "1";
    else
        r.waitOpc = true;
}

void S::sRst(Request &)
{
    preset();
}

void S::sCls(Request &)
{
    // *CLS empties the error queue only; settings stay as they are.
    m_errors.clear();
}

void S::qReady(Request &r)
{
    r.reply = m_state.ready ? "1" : "0";
}

void S::qError(Request &r)
{
    // The queue is first in, first out. An empty queue answers 0 with "No error", and each query
    // removes the entry it reports. For example, a queued (-222, "Data out of range") is answered
    // as -222,"Data out of range".
    if (m_errors.empty()) {
        r.reply = QStringLiteral("0,\"No error\"");
        return;
    }
    const auto [code, text] = m_errors.front();
    m_errors.pop_front();
    r.reply = QStringLiteral("%1,\"%2\"").arg(code).arg(text);
}

void S::qActiveChannel(Request &r)
{
    r.reply = QString::number(m_state.activeChannel);
}

void S::qMaxFrequency(Request &r)
{
    r.reply = Scpi::number(m_state.maxFrequency);
}

void S::qMinFrequency(Request &r)
{
    r.reply = Scpi::number(m_state.minFrequency);
}

void S::qPortCount(Request &r)
{
    r.reply = QString::number(m_state.portCount);
}

// ---------------------------------------------------------------- sweep settings

void S::sSweepType(Request &r)
{
    ChannelState *ch = channelArg(r);
    if (!ch)
        return;
    // Stores the reply form at the matched index, not the text that was sent.
    if (const int k = keywordParam(r, sweepTypes); k >= 0)
        ch->sweepType = sweepTypeReplies[k];
}

void S::qSweepType(Request &r)
{
    if (ChannelState *ch = channelArg(r))
        r.reply = ch->sweepType;
}

void S::sStart(Request &r)
{
    ChannelState *ch = channelArg(r);
    const auto v = ch ? doubleParam(r) : std::nullopt;
    // setStart decides whether the value is accepted, and a false return is reported as -222.
    // Unlike the clamped settings, nothing here moves the value.
    if (v && !setStart(*ch, *v))
        pushError(-222, QStringLiteral("Data out of range"));
}

void S::qStart(Request &r)
{
    if (ChannelState *ch = channelArg(r))
        r.reply = Scpi::number(ch->start);
}

void S::sStop(Request &r)
{
    ChannelState *ch = channelArg(r);
    const auto v = ch ? doubleParam(r) : std::nullopt;
    if (v && !setStop(*ch, *v))
        pushError(-222, QStringLiteral("Data out of range"));
}

void S::qStop(Request &r)
{
    if (ChannelState *ch = channelArg(r))
        r.reply = Scpi::number(ch->stop);
}

void S::qFrequencyData(Request &r)
{
    // Replies with one comma-separated number for each frequency in the channel's grid.
    if (ChannelState *ch = channelArg(r))
        r.reply = numbers(gridOf(*ch));
}

void S::sPoints(Request &r)
{
    ChannelState *ch = channelArg(r);
    // No range is given to unsignedParam; the value is clamped instead. So 0 is stored as 1
    // together with a -222 error, and a value above maxPoints is stored as maxPoints.
    if (const auto v = ch ? unsignedParam(r) : std::nullopt)
        ch->points = unsigned(clamped(*v, 1, Defaults::maxPoints));
}

void S::qPoints(Request &r)
{
    if (ChannelState *ch = channelArg(r))
        r.reply = QString::number(ch->points);
}

void S::sIfBandwidth(Request &r)
{
    ChannelState *ch = channelArg(r);
    // A bandwidth outside the limits is stored at the nearer limit, with -222 queued.
    if (const auto v = ch ? doubleParam(r) : std::nullopt)
        ch->ifBandwidth = clamped(*v, Defaults::minIfBandwidth, Defaults::maxIfBandwidth);
}

void S::qIfBandwidth(Request &r)
{
    if (ChannelState *ch = channelArg(r))
        r.reply = Scpi::number(ch->ifBandwidth);
}

void S::sPower(Request &r)
{
    ChannelState *ch = channelArg(r);
    // Power follows the same clamping rule as the IF bandwidth, within the power limits in
    // Defaults.
    if (const auto v = ch ? doubleParam(r) : std::nullopt)
        ch->power = clamped(*v, Defaults::minPower, Defaults::maxPower);
}

void S::qPower(Request &r)
{
    if (ChannelState *ch = channelArg(r))
        r.reply = Scpi::number(ch->power);
}

// ---------------------------------------------------------------- calibration, ports

void S::qCorrectionType(Request &r)
{
    ChannelState *ch = channelArg(r);
    if (!ch)
        return;
    // With no calibration the reply is "NONE". Otherwise it is the type followed by its ports, for
    // example "SOLT2,1,2".
    if (!ch->calibration) {
        r.reply = QStringLiteral("NONE");
        return;
    }
    QStringList items{ch->calibration->type};
    for (unsigned p : ch->calibration->ports)
        items << QString::number(p);
    r.reply = items.join(',');
}

void S::sCorrectionState(Request &r)
{
    setChannelFlag(r, &ChannelState::correction);
}

void S::qCorrectionState(Request &r)
{
    replyChannelFlag(r, &ChannelState::correction);
}

void S::qCorrectionStatus(Request &r)
{
    // The channel suffix is used raw here, once channelArg has range-checked it.
    if (channelArg(r))
        r.reply = correctionStatus(r.suffix[0].value);
}

void S::sImpedance(Request &r)
{
    // The channel suffix is checked, but impedance is held per port in m_state.impedance and
    // shared by all channels. The value is clamped to 0.001 to 10000.
    const auto port = channelArg(r) ? portArg(r, 1) : std::nullopt;
    if (const auto v = port ? doubleParam(r) : std::nullopt)
        m_state.impedance[*port - 1] = clamped(*v, 0.001, 10000.0);
}

void S::qImpedance(Request &r)
{
    if (const auto port = channelArg(r) ? portArg(r, 1) : std::nullopt)
        r.reply = Scpi::number(m_state.impedance[*port - 1]);
}

void S::sOutput(Request &r)
{
    // Output has no channel suffix; the one flag covers the whole instrument.
    if (const auto v = boolParam(r))
        m_state.outputEnabled = *v;
}

void S::qOutput(Request &r)
{
    r.reply = m_state.outputEnabled ? "1" : "0";
}

// ---------------------------------------------------------------- display

void S::sAutoscale(Request &r)
{
    // Only the channel and trace suffixes are checked, the trace against Defaults::maxTraces; no
    // state changes.
    if (channelArg(r))
        suffixArg(r, 1, Defaults::maxTraces);
}

void S::sSplit(Request &r)
{
    ChannelState *ch = channelArg(r);
    // Any value that converts to unsigned is stored as the layout.
    if (const auto v = ch ? unsignedParam(r) : std::nullopt)
        ch->layout = *v;
}

void S::qSplit(Request &r)
{
    if (ChannelState *ch = channelArg(r))
        r.reply = QString::number(ch->layout);
}

void S::sShow(Request &)
{
    m_state.windowShown = true;
}

void S::sHide(Request &)
{
    m_state.windowShown = false;
}

// ---------------------------------------------------------------- files

void S::sDelete(Request &r)
{
    const auto path = pathParam(r);
    if (!path)
        return;
    // The existence check comes first, so a missing file reports -256 and only a failed removal
    // reports -250.
    if (!QFile::exists(*path))
        return pushError(-256, QStringLiteral("File name not found"));
    if (!QFile::remove(*path))
        pushError(-250, QStringLiteral("Mass storage error"));
}

void S::sSaveType(Request &r)
{
    // The canonical entry from saveTypeKeywords is stored and queried back unchanged.
    if (const int k = keywordParam(r, saveTypes); k >= 0)
        m_state.saveType = saveTypes[k];
}

void S::qSaveType(Request &r)
{
    r.reply = m_state.saveType;
}

namespace {
// The errors of a file that cannot be written or read.
QString storeError(const QString &error)
{
    // The reason filled in by the file routine follows the fixed text after "; ".
    return QStringLiteral("File name error; %1").arg(error);
}

QString loadError(const QString &error)
{
    return QStringLiteral("File name not found; %1").arg(error);
}
} // namespace

void S::sStoreState(Request &r)
{
    QString error;
    // Writing failures report -257 and reading failures report -256, each carrying the text the
    // file routine filled into `error`.
    if (const auto path = pathParam(r); path && !writeStateFile(*path, &error))
        pushError(-257, storeError(error));
}

void S::sLoadState(Request &r)
{
    QString error;
    if (const auto path = pathParam(r); path && !loadStateFile(*path, &error))
        pushError(-256, loadError(error));
}

void S::sStoreCalibration(Request &r)
{
    QString error;
    // The channel suffix is checked before the path, so a bad suffix does not also queue a
    // missing-parameter error.
    const auto path = channelArg(r) ? pathParam(r) : std::nullopt;
    if (path && !writeCalibrationFile(r.suffix[0].value, *path, &error))
        pushError(-257, storeError(error));
}

void S::sLoadCalibration(Request &r)
{
    QString error;
    const auto path = channelArg(r) ? pathParam(r) : std::nullopt;
    if (path && !loadCalibrationFile(r.suffix[0].value, *path, &error))
        pushError(-256, loadError(error));
}

// ---------------------------------------------------------------- traces

void S::sTraceCount(Request &r)
{
    ChannelState *ch = channelArg(r);
    // The count is clamped to 1..maxTraces. Resizing keeps the existing traces up to the new
    // count, adds default ones beyond it, and moves any TraceState pointers into the vector.
    if (const auto v = ch ? unsignedParam(r) : std::nullopt)
        ch->traces.resize(size_t(clamped(*v, 1, Defaults::maxTraces)));
}

void S::qTraceCount(Request &r)
{
    if (ChannelState *ch = channelArg(r))
        r.reply = QString::number(ch->traces.size());
}

void S::sDefine(Request &r)
{
    ChannelState *ch = channelArg(r);
    TraceState *t = ch ? traceArg(r, *ch, 1) : nullptr;
    if (!t)
        return;
    // Several arguments count as none, and the text is upper-cased. "S" with at least two more
    // characters is checked by parseSParameter against the port count; T, R or V must be followed
    // by a port in 1..portCount. For example, "s21" is stored as "S21", "R2" needs at least two
    // ports, and "A1" reports -224.
    const QString p = r.args.size() == 1 ? r.args[0].toUpper() : QString();
    bool ok = false;
    if (p.size() >= 3 && p[0] == QLatin1Char('S')) {
        ok = parseSParameter(p.mid(1), m_state.portCount).has_value();
    } else if (p.size() >= 2 && QStringLiteral("TRV").contains(p[0])) {
        const auto port = Scpi::toUnsigned(p.mid(1));
        ok = port && *port >= 1 && *port <= m_state.portCount;
    }
    if (!ok)
        return pushError(-224, QStringLiteral("Illegal parameter value"));
    t->parameter = p;
}

void S::qDefine(Request &r)
{
    ChannelState *ch = channelArg(r);
    if (TraceState *t = ch ? traceArg(r, *ch, 1) : nullptr)
        r.reply = t->parameter;
}

void S::sSourcePort(Request &r)
{
    ChannelState *ch = channelArg(r);
    TraceState *t = ch ? traceArg(r, *ch, 1) : nullptr;
    // The source port must lie in 1..portCount.
    if (const auto v = t ? unsignedParam(r, m_state.portCount) : std::nullopt)
        t->sourcePort = *v;
}

void S::qSourcePort(Request &r)
{
    ChannelState *ch = channelArg(r);
    if (TraceState *t = ch ? traceArg(r, *ch, 1) : nullptr)
        r.reply = QString::number(t->sourcePort);
}

void S::sFormat(Request &r)
{
    ChannelState *ch = channelArg(r);
    TraceState *t = ch ? traceArg(r, *ch, 1) : nullptr;
    if (!t)
        return;
    if (const int k = keywordParam(r, formats); k >= 0)
        t->format = formats[k];
}

void S::qFormat(Request &r)
{
    ChannelState *ch = channelArg(r);
    if (TraceState *t = ch ? traceArg(r, *ch, 1) : nullptr)
        r.reply = shortForm(t->format);
}

void S::qSData(Request &r)
{
    ChannelState *ch = channelArg(r);
    if (!ch || !traceArg(r, *ch, 1))
        return;
    const unsigned channel = r.suffix[0].value, trace = r.suffix[1].value;
    const auto &snap = m_snapshots[channel - 1];
    // A channel that is not sweeping continuously answers from its last snapshot, but only while
    // that snapshot holds the trace. For example, with two traces captured and the count since
    // raised to four, trace 3 falls through to a fresh measure(channel).
    if (!ch->continuous && snap && trace <= snap->traces.size()) {
        r.reply = pairs(snap->traces[trace - 1]);
        return;
    }
    r.reply = pairs(measure(channel).traces[trace - 1]);
}

// ---------------------------------------------------------------- fixture simulator

void S::sFsim(Request &r)
{
    setChannelFlag(r, &ChannelState::fixtureSimulator);
}

void S::qFsim(Request &r)
{
    replyChannelFlag(r, &ChannelState::fixtureSimulator);
}

void S::sDeembed(Request &r)
{
    setChannelFlag(r, &ChannelState::deembedding);
}

void S::qDeembed(Request &r)
{
    replyChannelFlag(r, &ChannelState::deembedding);
}

void S::sDeembedPort(Request &r)
{
    ChannelState *ch = channelArg(r);
    const auto port = ch ? portArg(r, 1) : std::nullopt;
    // The deembedPorts slot is taken from the 1-based port suffix.
    if (const auto v = port ? boolParam(r) : std::nullopt)
        ch->deembedPorts[*port - 1].enabled = *v;
}

void S::qDeembedPort(Request &r)
{
    ChannelState *ch = channelArg(r);
    if (const auto port = ch ? portArg(r, 1) : std::nullopt)
        r.reply = ch->deembedPorts[*port - 1].enabled ? "1" : "0";
}

void S::sDeembedFile(Request &r)
{
    ChannelState *ch = channelArg(r);
    const auto port = ch ? portArg(r, 1) : std::nullopt;
    if (!port)
        return;
    DeembedPort &dp = ch->deembedPorts[*port - 1];
    // An empty quoted name empties the slot, and the port has nothing left
    // to de-embed.
    const QString given = r.params.trimmed();
    // Checked on the raw text before pathParam, which would report -109 for a name that unquotes
    // to empty.
    if (given == QLatin1String("\"\"") || given == QLatin1String("''")) {
        dp.file.clear();
        // dp.file is set or cleared before loadDeembedFile, which is given only the channel and
        // port numbers. Here it runs on the cleared name.
        loadDeembedFile(r.suffix[0].value, *port);
        dp.enabled = false;
        return;
    }
    const auto path = pathParam(r);
    if (!path)
        return;
    // The name is stored even when loading fails, so a query afterwards returns it.
    dp.file = *path;
    loadDeembedFile(r.suffix[0].value, *port);
    // Loading a user file switches the port's de-embedding on; a file that
    // could not be read leaves the port's state as it was.
    if (dp.loaded)
        dp.enabled = true;
}

void S::qDeembedFile(Request &r)
{
    ChannelState *ch = channelArg(r);
    if (const auto port = ch ? portArg(r, 1) : std::nullopt)
        r.reply = ch->deembedPorts[*port - 1].file;
}

// ---------------------------------------------------------------- trigger

void S::sContinuous(Request &r)
{
    setChannelFlag(r, &ChannelState::continuous);
}

void S::qContinuous(Request &r)
{
    replyChannelFlag(r, &ChannelState::continuous);
}

void S::sInitiate(Request &r)
{
    ChannelState *ch = channelArg(r);
    if (!ch)
        return;
    // Arming always happens. A sweep starts at once only under the internal source when none is
    // running, and then only for this channel; other sources wait for a trigger command.
    ch->armed = true;
    if (m_state.triggerSource == QLatin1String("INTernal") && !m_state.sweeping)
        triggerSweep({r.suffix[0].value});
}

void S::sTriggerSource(Request &r)
{
    if (const int k = keywordParam(r, triggerSources); k >= 0)
        m_state.triggerSource = triggerSources[k];
}

void S::qTriggerSource(Request &r)
{
    // Replies "INT", "EXT", "MAN" or "BUS".
    r.reply = shortForm(m_state.triggerSource);
}

void S::sTrigger(Request &)
{
    // A trigger during a sweep is rejected with -211. Otherwise every armed channel is swept, by
    // 1-based number; for example, channels 1 and 3 armed gives {1, 3}. With none armed, the
    // active channel is swept.
    if (m_state.sweeping)
        return pushError(-211, QStringLiteral("Trigger ignored"));
    std::vector<unsigned> armed;
    for (unsigned i = 0; i < m_state.channels.size(); ++i)
        if (m_state.channels[i].armed)
            armed.push_back(i + 1);
    if (armed.empty())
        armed.push_back(m_state.activeChannel);
    triggerSweep(armed);
}

void S::sAbort(Request &)
{
    abortSweep();
}

// ---------------------------------------------------------------- control root

namespace {
// The two port numbers that lead a scene command.
std::optional<std::pair<unsigned, unsigned>> portPair(const QStringList &args)
{
    // Both leading arguments must convert to unsigned, and the second is read only when the first
    // converted. Port 0 passes here and is left to the scene to refuse.
    const auto a = args.size() >= 2 ? Scpi::toUnsigned(args[0]) : std::nullopt;
    const auto b = a ? Scpi::toUnsigned(args[1]) : std::nullopt;
    if (!b)
        return std::nullopt;
    return std::make_pair(*a, *b);
}

QString sceneConflict()
{
    // Reported when an add on the scene returns false.
    return QStringLiteral("Settings conflict; port 0 or already in the scene");
}
} // namespace

void S::sSceneClear(Request &)
{
    m_scene.clear();
}

void S::sSceneThru(Request &r)
{
    FixtureSpec f;
    // Fixture values start after the two leading arguments.
    int i = 2;
    const auto ports = portPair(r.args);
    if (!ports || !readFixture(r.args, i, f))
        return pushError(-104, QStringLiteral("Data type error"));
    if (!m_scene.addThru(ports->first, ports->second, f))
        pushError(-221, sceneConflict());
}

void S::sSceneReflect(Request &r)
{
    FixtureSpec f;
    int i = 2;
    const auto port = r.args.size() >= 2 ? Scpi::toUnsigned(r.args[0]) : std::nullopt;
    // The second argument must name a termination; the fixture values follow it.
    const int t = port ? Scpi::findKeyword(terminations, r.args[1]) : -1;
    if (t < 0 || !readFixture(r.args, i, f))
        return pushError(-104, QStringLiteral("Data type error"));
    if (!m_scene.addReflect(*port, Termination(t), f))
        pushError(-221, sceneConflict());
}

void S::sSceneDut(Request &r)
{
    FixtureSpec fa, fb;
    DutSpec dut;
    int i = 2;
    const auto ports = portPair(r.args);
    if (!ports || !readFixture(r.args, i, fa))
        return pushError(-104, QStringLiteral("Data type error"));
    // With two ports and at most one fixture group (7 arguments), side B copies side A. Otherwise,
    // unspecified B values keep FixtureSpec defaults, not A's. For example, with 9 arguments B
    // takes only z0 and delay from arguments 7 and 8, and the DUT starts at argument 12.
    if (r.args.size() <= 7)
        fb = fa;
    if (!readFixture(r.args, i, fb) || !readDut(r.args, i, dut))
        return pushError(-104, QStringLiteral("Data type error"));
    if (!m_scene.addDut(ports->first, ports->second, fa, fb, dut))
        pushError(-221, sceneConflict());
}

void S::sSceneFile(Request &r)
{
    // Splits at the first comma only, so the Touchstone path after it may contain commas. `comma >
    // 0` also rejects empty port text.
    const int comma = r.params.indexOf(QLatin1Char(','));
    const auto first = comma > 0 ? Scpi::toUnsigned(r.params.left(comma)) : std::nullopt;
    if (!first)
        return pushError(-104, QStringLiteral("Data type error"));
    QString error;
    auto net = readTouchstone(Scpi::unquote(r.params.mid(comma + 1)), &error);
    if (!net)
        return pushError(-256, loadError(error));
    // Only the first port number is passed; the network read from the file is moved into the
    // scene.
    if (!m_scene.addSampled(*first, std::move(*net)))
        pushError(-221, sceneConflict());
}

void S::qSceneData(Request &r)
{
    // Needs exactly two port numbers. S-parameters are computed on the active channel's frequency
    // grid.
    const auto ports = r.args.size() == 2 ? portPair(r.args) : std::nullopt;
    if (!ports)
        return pushError(-109, QStringLiteral("Missing parameter"));
    r.reply = pairs(sceneS(ports->first, ports->second, frequencyGrid(m_state.activeChannel)));
}

void S::sSweepTime(Request &r)
{
    // Milliseconds, capped at 3600000 without any error, so 5000000 is stored as 3600000.
    if (const auto v = unsignedParam(r))
        setSweepTime(int(qMin(*v, 3600000u)));
}

void S::qSweepDuration(Request &r)
{
    // The channel is only checked; the sweep time is global and is replied in seconds, so 1500 ms
    // reads 1.5.
    if (channelArg(r))
        r.reply = Scpi::number(m_state.sweepTimeMs / 1000.0);
}

void S::sFaultDisconnect(Request &r)
{
    addFaultCommand(r, FaultKind::Disconnect);
}

void S::sFaultWrite(Request &r)
{
    addFaultCommand(r, FaultKind::WriteFail);
}

void S::qSweepTime(Request &r)
{
    // The control-root query answers in whole milliseconds, unlike the SENSe form.
    r.reply = QString::number(m_state.sweepTimeMs);
}

void S::sSimReady(Request &r)
{
    if (const auto v = boolParam(r))
        m_state.ready = *v;
}

void S::sSimActiveChannel(Request &r)
{
    // Accepts 1..channelCount; anything else queues -222 and changes nothing.
    if (const auto v = unsignedParam(r, Defaults::channelCount))
        setActiveChannel(*v);
}

void S::sSimPortCount(Request &r)
{
    if (const auto v = unsignedParam(r, Defaults::maxPortCount))
        setPortCount(*v);
}

void S::sSimMaxFrequency(Request &r)
{
    if (const auto v = doubleParam(r))
        setMaxFrequency(*v);
}

void S::sSimIdentity(Request &r)
{
    // Any count other than four is reported as a missing parameter, too many included.
    if (r.args.size() != 4)
        return pushError(-109, QStringLiteral("Missing parameter"));
    m_state.identity = Identity{r.args[0], r.args[1], r.args[2], r.args[3]};
}

void S::sSimCalibrate(Request &r)
{
    // The first argument is the calibration type and every later one is a port number, for example
    // SOLT2,1,2. The channel suffix is passed straight to calibrate and is not range-checked here.
    if (r.args.isEmpty())
        return pushError(-109, QStringLiteral("Missing parameter"));
    std::vector<unsigned> ports;
    for (int i = 1; i < r.args.size(); ++i) {
        const auto p = Scpi::toUnsigned(r.args[i]);
        if (!p)
            return pushError(-104, QStringLiteral("Data type error"));
        ports.push_back(*p);
    }
    QString error;
    if (!calibrate(r.suffix[0].value, r.args[0], ports, &error))
        pushError(-224, QStringLiteral("Illegal parameter value; %1").arg(error));
}

void S::sSimCalibrationClear(Request &r)
{
    // Clears only after the channel suffix passes its range check.
    if (channelArg(r))
        clearCalibration(r.suffix[0].value);
}

void S::sSimCorrection(Request &r)
{
    // Drives the same flag as SENSe#:CORRection:STATe.
    setChannelFlag(r, &ChannelState::correction);
}

void S::addFaultCommand(Request &r, FaultKind kind)
{
    // Delay, Garbage and Unsolicited need a third field. Delay, Garbage and Unsolicited also carry
    // a value, while all other kinds need only count and header.
    const bool withValue = kind == FaultKind::Delay || kind == FaultKind::Garbage || kind == FaultKind::Unsolicited;
    // count,header[,value]; the value (a text) may hold commas.
    const QStringList parts = r.params.split(QLatin1Char(','));
    // Parameters are split on every comma: the first part is the count and the second the header.
    // The rest is joined again, so a value keeps its commas.
    if (parts.size() < (withValue ? 3 : 2))
        return pushError(-109, QStringLiteral("Missing parameter"));
    bool ok = false;
    Fault f;
    f.kind = kind;
    // Any integer that converts is accepted as the count; the header is unquoted.
    f.count = parts[0].trimmed().toInt(&ok);
    f.header = Scpi::unquote(parts[1]);
    const QString value = Scpi::unquote(QStringList(parts.mid(2)).join(QLatin1Char(',')));
    if (kind == FaultKind::Delay) {
        bool msOk = false;
        // For Delay the value must be an integer number of milliseconds, 0 or more. For example,
        // 2,"SENS1:FREQ:STAR?",250 gives a count of 2 and a delay of 250.
        f.delayMs = value.toInt(&msOk);
        ok = ok && msOk && f.delayMs >= 0;
    } else {
        // For other kinds the remaining text is kept as given, and is empty when there is none.
        f.text = value;
    }
    if (!ok)
        return pushError(-104, QStringLiteral("Data type error"));
    // A fault that parsed but that addFault refuses is reported as naming no such command.
    if (!addFault(f))
        pushError(-224, QStringLiteral("Illegal parameter value; no such command"));
}

void S::sFaultDelay(Request &r)
{
    addFaultCommand(r, FaultKind::Delay);
}

void S::sFaultDrop(Request &r)
{
    addFaultCommand(r, FaultKind::Drop);
}

void S::sFaultGarbage(Request &r)
{
    addFaultCommand(r, FaultKind::Garbage);
}

void S::sFaultClose(Request &r)
{
    addFaultCommand(r, FaultKind::Close);
}

void S::sFaultUnsolicited(Request &r)
{
    addFaultCommand(r, FaultKind::Unsolicited);
}

void S::sFaultTruncate(Request &r)
{
    addFaultCommand(r, FaultKind::Truncate);
}

void S::sFaultClear(Request &)
{
    clearFaults();
}

void S::sFaultOpcStall(Request &r)
{
    if (const auto v = boolParam(r))
        setOpcStalled(*v);
}

void S::sConnectionMax(Request &r)
{
    // Capped at 1000 without an error; 0 passes unchanged because no lower bound is given.
    if (const auto v = unsignedParam(r))
        setMaxConnections(int(qMin(*v, 1000u)));
}

void S::sConnectionClose(Request &r)
{
    // The connection suffix is passed on as an int without a range check here.
    closeConnection(int(r.suffix[0].value));
}

void S::sConnectionSend(Request &r)
{
    // The whole parameter text, unquoted, is sent to the numbered connection.
    sendUnsolicited(int(r.suffix[0].value), Scpi::unquote(r.params));
}

void S::sLogClear(Request &)
{
    clearLog();
}

void S::qLogCount(Request &r)
{
    // Replies with the number of entries currently in the log.
    r.reply = QString::number(log().size());
}

} // namespace AnalyserSim
