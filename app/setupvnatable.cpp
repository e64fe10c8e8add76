/*
 * Table model of the analyser settings shown for setup, each row a TableParameter with a getter
 * that reads the device proxy, an optional setter that parses the edited cell, units, and a
 * recommendation made of a label, a check returning Correct, Warning or Error, and messages keyed
 * by result. buildRows creates the seven rows once; connectRefreshes then ties every proxy change
 * signal to a refresh of the rows it affects. Checks built in buildRows read the proxy each time
 * they run, but rebuildPointsCheck and rebuildStepCheck bake in values computed at rebuild time,
 * so they are rerun whenever those inputs or the low pass switch change.
 */
#include "app/setupvnatable.h"

#include "algorithms/vectorhelpers.h"
#include "app/siformat.h"
#include "device/syncedvnadevice.h"

#include <QQmlEngine>

#include <cmath>
#include <limits>

namespace {

using Result = CoreMeasureEnums::RecommendedResult;

// Shown in place of any value the proxy does not report.
const QString absentText = QStringLiteral("---");
const QString hertz = QStringLiteral("Hz");
const QString dbm = QStringLiteral(" dBm");

// Points below 10 are an error and below 100 a warning; IF bandwidth above 10 kHz and power
// outside -30 to 0 dBm are warnings.
constexpr unsigned minPoints = 10;
constexpr unsigned recommendedPoints = 100;
constexpr double maxIfBandwidth = 10e3;
constexpr double minPower = -30.0;
constexpr double maxPower = 0.0;

QVariant frequencyText(const std::optional<double> &value)
{
    return value ? QVariant(formatSi(*value, 6)) : QVariant(absentText);
}

// The cell editor hands back the shown text with its units.
double parseWithout(const QVariant &value, const QString &units)
{
    // The units are cut out wherever they appear: "1.5 GHz" leaves "1.5 G" and "-10 dBm" leaves
    // "-10" for parseSi.
    return parseSi(value.toString().remove(units).trimmed());
}

// Recommendation messages are keyed by the result's int value.
int key(Result result)
{
    return static_cast<int>(result);
}

// Shared by buildRows and rebuildPointsCheck so the Error text stays the same after a rebuild.
QString pointsErrorMessage()
{
    return QStringLiteral(
        "The plug-in cannot correctly calculate the fixture parameters for the number of points below 10.");
}

const QString lowPassMessageEnd =
    QStringLiteral("The low pass mode requires that the start frequency is equal to the step frequency.");

} // namespace

SetupVnaTableModel::SetupVnaTableModel(SyncedVnaDevice *device, QObject *parent)
    : BaseDeviceVnaTableModel(device, parent)
{
    qmlRegisterUncreatableType<SetupVnaTableModel>("SetupVnaTable", 1, 0, "SetupVnaTable", QString());
    qRegisterMetaType<SetupVnaTableModel *>("sv_table_model");
    // Rows must exist before connections are made, since the rebuild slots reach rows through
    // parameterAt.
    buildRows();
    connectRefreshes();
}

void SetupVnaTableModel::setLowPassCheck(bool lowPassCheck)
{
    // Emits only on a real change; the signal drives both rebuild slots.
    if (m_lowPassCheck == lowPassCheck)
        return;
    m_lowPassCheck = lowPassCheck;
    emit lowPassCheckChanged();
}

// A plain table of the rows, one entry per analyser setting in the order
// shown.
// NOLINTNEXTLINE(readability-function-size)
void SetupVnaTableModel::buildRows()
{
    // Copied so the lambdas capture the pointer itself rather than this.
    SyncedVnaDevice *proxy = device;

    TableParameter sweepType(tr("Sweep type"), [proxy]() -> QVariant {
        const auto type = proxy->sweepType();
        if (!type)
            return absentText;
        // In the language of the row's name and recommendation.
        switch (*type) {
        case SweepType::Linear:
            return tr("Linear freq");
        case SweepType::Logarithmic:
            return tr("Log freq");
        case SweepType::Segment:
            return tr("Segment freq");
        case SweepType::Power:
            return tr("Power freq");
        }
        // A value no sweep type has: shown as unknown, not as another type.
        return absentText;
    });
    // Only a known Linear type is Correct; a missing or any other type is an Error, the only
    // result with a message.
    sweepType.setRecommendation(
        tr("Linear freq"),
        [proxy] {
            const auto type = proxy->sweepType();
            return type && *type == SweepType::Linear ? Result::Correct : Result::Error;
        },
        {{key(Result::Error), QStringLiteral("The plug-in does not support this sweep type, change it to linear.")}});

    // Start and stop share one check: they must not be equal.
    const auto startDiffersFromStop = [proxy] {
        const auto start = proxy->startFreq();
        const auto stop = proxy->stopFreq();
        if (!start || !stop || Algorithms::fuzzyEqual(*start, *stop))
            return Result::Error;
        return Result::Correct;
    };
    const QMap<int, QString> singleFrequency = {
        {key(Result::Error), QStringLiteral("The plug-in is not able to calculate the fixture parameters at a single "
                                            "frequency.  Set the start and stop frequencies to differ.")}};

    TableParameter start(tr("Start frequency"), [proxy] { return frequencyText(proxy->startFreq()); });
    start.setUnits(hertz);
    start.setSetter([proxy](const QVariant &value) { proxy->setStartFreq(parseWithout(value, hertz)); });
    start.setRecommendation(tr("Start ≠ Stop"), startDiffersFromStop, singleFrequency);
    // Only the start row gets a validator: digits, one blank and a single prefix letter from the
    // listed set.
    start.setValidator(QRegularExpression(QStringLiteral("\\d+\\s[afpnmcdDHKMGTPE]")));

    TableParameter stop(tr("Stop frequency"), [proxy] { return frequencyText(proxy->stopFreq()); });
    stop.setUnits(hertz);
    stop.setSetter([proxy](const QVariant &value) { proxy->setStopFreq(parseWithout(value, hertz)); });
    stop.setRecommendation(tr("Start ≠ Stop"), startDiffersFromStop, singleFrequency);

    TableParameter points(tr("Sweep points"), [proxy]() -> QVariant {
        const auto count = proxy->pointsCount();
        return count ? QVariant(*count) : QVariant(absentText);
    });
    // Text that is not an unsigned number sets 0 points, which the check then shows as an Error.
    points.setSetter([proxy](const QVariant &value) {
        bool ok = false;
        const uint count = value.toUInt(&ok);
        proxy->setPointsCount(ok ? count : 0u);
    });
    // 5 points give Error, 50 Warning, 200 Correct; this first check carries only the Error
    // message.
    points.setRecommendation(tr("≥ 100"),
                             [proxy] {
                                 const auto count = proxy->pointsCount();
                                 if (!count || *count < minPoints)
                                     return Result::Error;
                                 return *count < recommendedPoints ? Result::Warning : Result::Correct;
                             },
                             {{key(Result::Error), pointsErrorMessage()}});

    // Read-only with no setter, and no recommendation until rebuildStepCheck gives it one.
    TableParameter step(tr("Step frequency"), [proxy] { return frequencyText(proxy->stepFreq()); });
    step.setUnits(hertz);

    TableParameter ifBandwidth(tr("IF bandwidth"), [proxy] { return frequencyText(proxy->ifBandwidth()); });
    ifBandwidth.setUnits(hertz);
    ifBandwidth.setSetter([proxy](const QVariant &value) { proxy->setIfBandwidth(parseWithout(value, hertz)); });
    ifBandwidth.setRecommendation(
        tr("≤ 10 kHz"),
        [proxy] {
            const auto bandwidth = proxy->ifBandwidth();
            if (!bandwidth)
                return Result::Error;
            // Exactly 10 kHz is still Correct; only values above it warn.
            return *bandwidth > maxIfBandwidth ? Result::Warning : Result::Correct;
        },
        {{key(Result::Warning), QStringLiteral("It is recommended to use an IF bandwidth value below 10 kHz to reduce "
                                               "the impact of VNA trace noise.")}});

    TableParameter power(tr("Output power"), [proxy]() -> QVariant {
        const auto level = proxy->outputPower();
        return level ? QVariant(*level) : QVariant(absentText);
    });
    power.setUnits(dbm);
    power.setSetter([proxy](const QVariant &value) { proxy->setOutputPower(parseWithout(value, dbm)); });
    power.setRecommendation(
        tr("-30 to 0 dBm"),
        [proxy] {
            const auto level = proxy->outputPower();
            if (!level)
                return Result::Error;
            // Both limits are inclusive: -30 and 0 dBm are Correct, -31 dBm warns.
            return *level < minPower || *level > maxPower ? Result::Warning : Result::Correct;
        },
        {{key(Result::Warning), QStringLiteral("It is recommended to stay within -30 to 0 dBm of the output power "
                                               "range to achieve stable results.")}});

    setParameters<Row>({
        {Row::SweepTypeRow, sweepType},
        {Row::StartFreqRow, start},
        {Row::StopFreqRow, stop},
        {Row::PointsRow, points},
        {Row::StepFreqRow, step},
        {Row::IfBandwidthRow, ifBandwidth},
        {Row::OutputPowerRow, power},
    });
}

void SetupVnaTableModel::connectRefreshes()
{
    // The proxy emits on its worker thread; the table as context object
    // makes every connection a queued call on the GUI thread.
    const auto refresh = [this](Row row) { return [this, row] { refreshRow(row); }; };
    // Signals connected more than once run their slots in connection order, so a start change
    // refreshes its row before the checks are rebuilt.
    connect(device, &SyncedVnaDevice::sweepTypeChanged, this, refresh(Row::SweepTypeRow));
    connect(device, &SyncedVnaDevice::startFreqChanged, this, refresh(Row::StartFreqRow));
    connect(device, &SyncedVnaDevice::stopFreqChanged, this, refresh(Row::StopFreqRow));
    connect(device, &SyncedVnaDevice::pointsCountChanged, this, refresh(Row::PointsRow));
    connect(device, &SyncedVnaDevice::stepFreqChanged, this, refresh(Row::StepFreqRow));
    connect(device, &SyncedVnaDevice::ifBandwidthChanged, this, refresh(Row::IfBandwidthRow));
    connect(device, &SyncedVnaDevice::outputPowerChanged, this, refresh(Row::OutputPowerRow));

    connect(device, &SyncedVnaDevice::startFreqChanged, this, &SetupVnaTableModel::rebuildPointsCheck);
    connect(device, &SyncedVnaDevice::pointsCountChanged, this, &SetupVnaTableModel::rebuildPointsCheck);
    connect(device, &SyncedVnaDevice::stepFreqChanged, this, &SetupVnaTableModel::rebuildPointsCheck);
    // Turning the low pass switch swaps the points check between its two forms.
    connect(this, &SetupVnaTableModel::lowPassCheckChanged, this, &SetupVnaTableModel::rebuildPointsCheck);

    // The start-versus-stop check of both rows depends on both frequencies.
    const auto refreshBoth = [this] {
        refreshRow(Row::StartFreqRow);
        refreshRow(Row::StopFreqRow);
    };
    connect(device, &SyncedVnaDevice::startFreqChanged, this, refreshBoth);
    connect(device, &SyncedVnaDevice::stopFreqChanged, this, refreshBoth);

    connect(device, &SyncedVnaDevice::stepFreqChanged, this, &SetupVnaTableModel::rebuildStepCheck);
    connect(this, &SetupVnaTableModel::lowPassCheckChanged, this, &SetupVnaTableModel::rebuildStepCheck);
    // The step check holds the start frequency of its last rebuild: a start
    // that moves together with the stop leaves the step as it was, and the
    // check must still follow the new start.
    connect(device, &SyncedVnaDevice::startFreqChanged, this, &SetupVnaTableModel::rebuildStepCheck);
}

void SetupVnaTableModel::rebuildPointsCheck()
{
    SyncedVnaDevice *proxy = device;
    QMap<int, QString> messages = {{key(Result::Error), pointsErrorMessage()}};
    // The row is edited in place; only its recommendation is replaced.
    TableParameter &row = parameterAt(Row::PointsRow);

    if (m_lowPassCheck) {
        const auto count = proxy->pointsCount();
        const auto start = proxy->startFreq();
        const auto stop = proxy->stopFreq();
        const auto step = proxy->stepFreq();
        // The count whose step equals the start frequency. A start of zero
        // or a grid that gives no count of at least one point has none.
        std::optional<uint> recommended;
        // All four values must be known and the start positive, the start being used as the step.
        if (count && start && stop && step && *start > 0.0) {
            // Start 1 MHz and stop 100 MHz give 99 + 1 = 100 points, so the grid steps by exactly
            // the start frequency.
            const double n = std::round((*stop - *start) / *start + 1.0);
            // A stop below the start gives a count rounding under 1, e.g. start 10, stop 1 gives
            // 0.1 and then 0, so no recommendation.
            if (std::isfinite(n) && n >= 1.0 && n <= double(std::numeric_limits<uint>::max()))
                recommended = static_cast<uint>(n);
        }
        if (recommended) {
            messages.insert(key(Result::Warning),
                            lowPassMessageEnd + QStringLiteral(" Set sweep points to the recommended value."));
            const uint n = *recommended;
            row.setRecommendation(
                QString::number(n),
                [proxy, n] {
                    const auto points = proxy->pointsCount();
                    if (!points || *points < minPoints)
                        return Result::Error;
                    return *points == n ? Result::Correct : Result::Warning;
                },
                messages);
        } else {
            // Without a recommended count the row shows a fixed Error and has no message to show
            // with it.
            row.setRecommendation(tr("Error"), [] { return Result::Error; }, {});
        }
    } else {
        messages.insert(key(Result::Warning),
                        QStringLiteral("It is recommended to use 100 or more sweep points to achieve stable results."));
        row.setRecommendation(
            tr("≥ 100"),
            [proxy] {
                const auto points = proxy->pointsCount();
                if (!points || *points < minPoints)
                    return Result::Error;
                return *points < recommendedPoints ? Result::Warning : Result::Correct;
            },
            messages);
    }
    // Refreshed so the view runs the new check at once rather than at the next value change.
    refreshRow(Row::PointsRow);
}

void SetupVnaTableModel::rebuildStepCheck()
{
    SyncedVnaDevice *proxy = device;
    TableParameter &row = parameterAt(Row::StepFreqRow);

    if (m_lowPassCheck) {
        const auto start = proxy->startFreq();
        if (start) {
            const double startFreq = *start;
            // The label is the start frequency at rebuild time with the start row's units, e.g. "1
            // MHz" style text followed by "Hz".
            row.setRecommendation(formatSi(startFreq, 6) + parameterAt(Row::StartFreqRow).units(),
                                  [proxy, startFreq] {
                                      const auto step = proxy->stepFreq();
                                      if (!step)
                                          return Result::Error;
                                      // Within 1 Hz counts as equal: start 1e6 Hz and step 1e6 +
                                      // 0.5 Hz are Correct.
                                      return std::abs(startFreq - *step) < 1.0 ? Result::Correct : Result::Warning;
                                  },
                                  {{key(Result::Warning),
                                    lowPassMessageEnd + QStringLiteral(" Disable the low pass check to ignore it.")}});
        } else {
            // Low pass on with no known start leaves nothing to compare against, so the row shows
            // a fixed Error.
            row.setRecommendation(tr("Error"), [] { return Result::Error; }, {});
        }
    } else {
        // With low pass off the step row carries no recommendation at all.
        row.clearRecommendation();
    }
    refreshRow(Row::StepFreqRow);
}
