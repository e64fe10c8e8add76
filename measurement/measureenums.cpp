/*
 * Maps the QML-facing measurement enums to the algorithm enums and back, builds the open/short
 * flag value, and registers the enums with QML.
 */
#include "measurement/measureenums.h"

#include <QQmlEngine>

#include <stdexcept>
#include <string>

// Both switches name every value without a default, so a value added to
// either enum fails to compile (-Wswitch) until it is given its partner.
std::optional<Algorithms::CalcMethod> MeasureEnums::toCalcMethod(CorrectionMethod method)
{
    // Returning nullopt is reached only for a value cast from outside the enum, so callers get no
    // method instead of a wrong one.
    switch (method) {
    case CorrectionMethod::TIME_GATING:
        return Algorithms::CalcMethod::TimeGate;
    case CorrectionMethod::BISECT:
        return Algorithms::CalcMethod::Bisection;
    case CorrectionMethod::FILTERING:
        return Algorithms::CalcMethod::Filtering;
    }
    return std::nullopt;
}

MeasureEnums::CorrectionMethod MeasureEnums::fromCalcMethod(Algorithms::CalcMethod method)
{
    switch (method) {
    case Algorithms::CalcMethod::TimeGate:
        return CorrectionMethod::TIME_GATING;
    case Algorithms::CalcMethod::Bisection:
        return CorrectionMethod::BISECT;
    case Algorithms::CalcMethod::Filtering:
        return CorrectionMethod::FILTERING;
    }
    // Throws only for a CalcMethod outside its three values. FixtureSetups::getCorrectionMethod
    // passes its stored method here.
    throw std::invalid_argument("MeasureEnums::fromCalcMethod: unknown correction method "
                                + std::to_string(static_cast<int>(method)));
}

Algorithms::Z0ConversionType MeasureEnums::toZ0ConversionType(Z0Conversion conversion)
{
    return toZ0ConversionType(int(conversion));
}

// The int overload serves values that come as plain ints. Any int other than the three
// Z0Conversion values maps to None.
Algorithms::Z0ConversionType MeasureEnums::toZ0ConversionType(int conversion)
{
    switch (conversion) {
    case int(Z0Conversion::System):
        return Algorithms::Z0ConversionType::System;
    case int(Z0Conversion::Fixture):
        return Algorithms::Z0ConversionType::Fixture;
    case int(Z0Conversion::User):
        return Algorithms::Z0ConversionType::User;
    default:
        return Algorithms::Z0ConversionType::None;
    }
}

MeasureEnums::MeasureStatus MeasureEnums::fromMeasurerStatus(Status status)
{
    switch (status) {
    case Status::Done:
        return MeasureStatus::MEASURED;
    case Status::NotMeasured:
        return MeasureStatus::NONE;
    case Status::Failed:
        return MeasureStatus::Error;
    }
    // No other status exists; a value outside the enum is no success.
    return MeasureStatus::Error;
}

// Starts from NONE's value and ORs in the bit of each enabled standard. With both enabled, the
// result holds both the OPEN and SHORT bits.
MeasureEnums::FixturePossibleState MeasureEnums::possibleState(bool openEnabled, bool shortEnabled)
{
    int state = int(FixturePossibleState::NONE);
    if (openEnabled)
        state |= int(FixturePossibleState::OPEN);
    if (shortEnabled)
        state |= int(FixturePossibleState::SHORT);
    return FixturePossibleState(state);
}

// Both enum holders are readable from QML but cannot be created there; the reason string is what
// QML reports when creation is tried. CorrectionMethod is registered by name so that it can be
// carried in queued signals.
void MeasureEnums::registerTypes()
{
    const QString reason = QStringLiteral("Enum type");
    qmlRegisterUncreatableMetaObject(MeasureEnums::staticMetaObject, "MeasureEnums", 1, 0, "MeasureEnums", reason);
    qmlRegisterUncreatableMetaObject(CoreMeasureEnums::staticMetaObject, "CoreMeasureEnums", 1, 0, "CoreMeasureEnums",
                                     reason);
    qRegisterMetaType<MeasureEnums::CorrectionMethod>("CorrectionMethod");
}
