/*
 * Serves parameters as a table model in which row 0 is a header row and model row r shows
 * parameter r − 1, with one column per key of Columns. Each role is answered from the row's
 * TableParameter: display texts, an editable flag, units, enumeration values and a validator
 * pattern, and any other role gets the check result of a row with a recommendation. getError folds
 * those results into one page state, and refreshRow emits dataChanged for a parameter, which the
 * constructor also forwards as hasErrorChanged.
 */
#include "app/basetablemodel.h"

#include <QMetaEnum>
#include <QQmlEngine>

#include <stdexcept>
#include <string>

using Result = CoreMeasureEnums::RecommendedResult;

BaseTableModel::BaseTableModel(QObject *parent) : QAbstractTableModel(parent)
{
    qmlRegisterUncreatableType<BaseTableModel>("BaseVnaTable", 1, 0, "BaseVnaTable", QString());
    qRegisterMetaType<BaseTableModel *>("bv_table_model");
    // Any row refresh may change the page's error state.
    connect(this, &QAbstractItemModel::dataChanged, this, &BaseTableModel::hasErrorChanged);
}

// A table has no children: a valid parent has no rows or columns, so views
// and item walkers never descend into a cell.
int BaseTableModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // The extra row is the header, so a model with no parameters still has one row.
    return parameters.size() + 1;
}

int BaseTableModel::columnCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    // Adding a key to Columns adds a column.
    return QMetaEnum::fromType<Columns>().keyCount();
}

QVariant BaseTableModel::data(const QModelIndex &index, int role) const
{
    // A size hint must be a size: neither a header text nor a check result
    // stands for one, so views lay the cells out themselves.
    if (role == Qt::SizeHintRole && index.isValid())
        return QVariant();
    // Row 0 answers every role except a size hint with the header texts.
    if (index.isValid() && index.row() == 0)
        return headerRowData(index, role);

    // An invalid index or a row past the parameters gives false, not an empty value.
    if (!index.isValid())
        return QVariant(false);
    const int position = index.row() - 1;
    if (position < 0 || position >= parameters.size())
        return QVariant(false);
    const TableParameter &parameter = parameters.at(position);
    const int column = index.column();

    if (role == Qt::DisplayRole) {
        switch (column) {
        case NAME_COLUMN:
            return parameter.name();
        case RECOMMENDED_COLUMN:
            return parameter.hasRecommendation() ? parameter.recommendation()->recommendedText : QStringLiteral("---");
        case VALUE_COLUMN:
            return parameter.value();
        case ERROR_COLUMN:
            return parameter.message();
        default:
            break;
        }
    } else if (role == Qt::EditRole) {
        // EditRole tells whether the cell may be edited rather than giving its value: true only in
        // the value column of a row with a setter.
        return column == VALUE_COLUMN && parameter.hasSetter();
    } else if (role == UnitsRole) {
        return parameter.units();
    } else if (role == EnumerationValuesRole) {
        return parameter.enumerationValues().value_or(QStringList());
    } else if (role == ValidatorRole && parameter.validator()) {
        // The row's input pattern, for an editor that wants it.
        return parameter.validator()->pattern();
    }

    // Every role not answered above ends here, including RecommendedRole, a ValidatorRole on a row
    // without a validator and DisplayRole in a column outside the switch. All of them get the
    // check result as an int, or an empty value when the row has no recommendation.
    if (!parameter.hasRecommendation())
        return QVariant();
    return static_cast<int>(parameter.checkResult());
}

bool BaseTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only DisplayRole edits, only in the value column, and never the header row. An invalid index
    // has row −1, so the first test already refuses it.
    if (index.row() < 1 || !index.isValid() || role != Qt::DisplayRole || index.column() != VALUE_COLUMN)
        return false;
    const int position = index.row() - 1;
    if (position >= parameters.size())
        return false;
    // No signal here: the owner of the value reports the change, and that
    // refreshes the row.
    return parameters.at(position).set(value);
}

QHash<int, QByteArray> BaseTableModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractTableModel::roleNames();
    names.insert(ValidatorRole, QByteArrayLiteral("validator"));
    names.insert(UnitsRole, QByteArrayLiteral("units"));
    names.insert(RecommendedRole, QByteArrayLiteral("recommended"));
    names.insert(EnumerationValuesRole, QByteArrayLiteral("enumerationValues"));
    return names;
}

QVariant BaseTableModel::headerRowData(const QModelIndex &index, int role) const
{
    Q_UNUSED(role)
    switch (index.column()) {
    case ERROR_COLUMN:
        return QString();
    case NAME_COLUMN:
        return tr("Settings");
    case VALUE_COLUMN:
        return tr("Current value");
    case RECOMMENDED_COLUMN:
        return tr("Recommended");
    }
    return {};
}

// Rows without a recommendation are skipped. An Error returns at once, whereas a Warning is only
// noted: results Warning then Error give Error, Warning alone gives Warning, and none gives an
// empty value.
QVariant BaseTableModel::getError()
{
    bool warning = false;
    for (const TableParameter &parameter : qAsConst(parameters)) {
        if (!parameter.hasRecommendation())
            continue;
        const Result result = parameter.checkResult();
        if (result == Result::Error)
            return static_cast<int>(Result::Error);
        if (result == Result::Warning)
            warning = true;
    }
    return warning ? QVariant(static_cast<int>(Result::Warning)) : QVariant();
}

TableParameter &BaseTableModel::parameterAt(int parameterRow)
{
    // parameterRow counts parameters from 0 and excludes the header row.
    if (parameterRow < 0 || parameterRow >= parameters.size())
        throw std::out_of_range("BaseTableModel: no parameter row " + std::to_string(parameterRow));
    return parameters[parameterRow];
}

// Requires the enum's keys to be valued 0, 1, … in declaration order and named to list exactly
// those values in that order. Keys A=0, B=2 throw at i = 1 with "B is 2".
void BaseTableModel::checkRowOrder(const QMetaEnum &keys, const std::vector<int> &named)
{
    const auto fault = [&keys](const std::string &what) {
        return std::logic_error(std::string("BaseTableModel: the rows of ") + keys.scope() + "::" + keys.name() + " "
                                + what);
    };
    if (static_cast<int>(named.size()) != keys.keyCount())
        throw fault("number " + std::to_string(keys.keyCount()) + ", the list " + std::to_string(named.size()));
    for (int i = 0; i < keys.keyCount(); ++i) {
        if (keys.value(i) != i)
            throw fault("are not numbered 0, 1, ...: " + std::string(keys.key(i)) + " is "
                        + std::to_string(keys.value(i)));
        if (named[static_cast<std::size_t>(i)] != i)
            throw fault("are listed out of order: position " + std::to_string(i) + " names row "
                        + std::to_string(named[static_cast<std::size_t>(i)]));
    }
}

void BaseTableModel::refreshRow(int parameterRow)
{
    // Shifts past the header row: parameter 0 is model row 1.
    const int row = parameterRow + 1;
    emit dataChanged(index(row, ERROR_COLUMN), index(row, RECOMMENDED_COLUMN),
                     {Qt::DisplayRole, Qt::BackgroundRole, Qt::ForegroundRole, RecommendedRole});
}

BaseDeviceVnaTableModel::BaseDeviceVnaTableModel(SyncedVnaDevice *device, QObject *parent)
    : BaseTableModel(parent),
      device(device)
{}
