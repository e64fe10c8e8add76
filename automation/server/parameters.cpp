/*
 * Reads the typed parameters of remote-control commands from raw bytes. Numbers go through
 * lexNumber, whose NumberLexer takes one lowercased character at a time. It builds a ScpiNumber: a
 * 32-bit decimal mantissa, a decimal exponent, two signs and an inexact flag. scpiNumberToInt and
 * scpiNumberToDouble turn that into a value. Header suffixes go through parseSuffixNumber, and
 * keywords are matched against static tables by matchKeyword. Each readParameter overload moves
 * its cursor past what it read only on success, so after a failure another reader can try the same
 * text.
 */
#include "automation/server/parameters.h"

#include <QTextCodec>

#include <climits>
#include <cstdint>

namespace Korvel {
namespace Automation {

namespace {

// The mantissa never goes above 2^32 - 1, so it always fits the 32-bit field of ScpiNumber.
constexpr quint32 kMantissaMax = 0xFFFFFFFFu;
// Once trailing zeros have moved into it, an exponent above 43 is an overflow, and one below -43
// reads as zero.
constexpr int kExponentLimit = 43;

bool isBlank(unsigned char c)
{
    // NUL is not a blank, so a NUL ends a number.
    return c >= 1 && c <= 32;
}

bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

unsigned char toLowerAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

bool startsWithNoCase(const char *cursor, const char *end, const QByteArray &part)
{
    // Only the text side is lowered, so part can match only where it is lowercase itself. A part
    // longer than the remaining text never matches.
    if (end - cursor < part.size())
        return false;
    for (int i = 0; i < part.size(); ++i) {
        if (toLowerAscii(static_cast<unsigned char>(cursor[i])) != static_cast<unsigned char>(part.at(i)))
            return false;
    }
    return true;
}

enum class LexState {
    Start,
    Sign,
    Integer,
    Point,
    Fraction,
    Trailing,
    Exponent,
    ExponentSign,
    ExponentDigits,
    Radix,
    Base2,
    Base8,
    Base16,
};

// What one character did to the number: taken, the end of the number (the
// character is not part of it), or a fault that refuses the whole text.
enum class LexStep {
    Take,
    End,
    DataTypeError,
    Overflow,
};

// The lexer's running state: one call of step() a character, then finish().
// The decimal mantissa keeps at most 32 bits; digits past that only move the
// exponent (integer digits) or are dropped (fraction digits).
class NumberLexer
{
public:
    LexStep step(unsigned char c)
    {
        // lexNumber passes the character already lowercased, so 'e', 'b', 'q', 'h' and the hex
        // letters are tested in lowercase only.
        const bool digit = isDigit(c);
        const unsigned value = digit ? unsigned(c - '0') : 0u;
        switch (m_state) {
        case LexState::Start:
        case LexState::Sign:
        case LexState::Integer:
        case LexState::Point:
        case LexState::Fraction:
        case LexState::Trailing:
            return stepDecimal(c, digit, value);
        case LexState::Exponent:
        case LexState::ExponentSign:
        case LexState::ExponentDigits:
            return stepExponent(c, digit, value);
        case LexState::Radix:
        case LexState::Base2:
        case LexState::Base8:
        case LexState::Base16:
            return stepRadix(c, digit, value);
        }
        return LexStep::DataTypeError;
    }

    // The number once its text has ended: an SCPI error code, result set
    // only when it is kScpiNumberOk.
    int finish(ScpiNumber &result) const
    {
        // Text with no digit, such as ".", "-" or "#H", is a data type error.
        if (!m_digitsSeen)
            return kScpiDataTypeError;
        // Text may not stop right after a sign, an 'E', the exponent's sign or a '#'. Stopping
        // after a point is allowed, so "5." reads as 5.
        if (m_state == LexState::Start || m_state == LexState::Sign || m_state == LexState::Exponent
            || m_state == LexState::ExponentSign || m_state == LexState::Radix)
            return kScpiDataTypeError;

        quint64 mantissa = m_mantissa;
        // "12.50" arrives with mantissa 1250 and two fraction digits kept, so the exponent is -2,
        // and the loop below strips it to 125 and -1. Integer digits dropped for want of room
        // raise the exponent: "4294967296" keeps 429496729 with exponent 1 and is inexact.
        qint64 exponent = (m_negativeExponent ? -m_writtenExponent : m_writtenExponent) - m_fractionDigitsKept
                          + m_integerDigitsDropped;
        // Trailing zeros move into the exponent, so "50.0" becomes 5 with exponent 1. A zero
        // mantissa is left alone.
        while (mantissa != 0 && mantissa % 10 == 0) {
            mantissa /= 10;
            ++exponent;
        }
        if (exponent > kExponentLimit)
            return kScpiNumericOverflow;
        if (exponent < -kExponentLimit) {
            // A value too small stays the zeroed result, flagged inexact unless the mantissa was
            // already zero.
            result.inexact = mantissa != 0; // too small: zero
            return kScpiNumberOk;
        }
        result.inexact = m_nonZeroDropped;
        result.mantissa = static_cast<quint32>(mantissa);
        result.exponent = static_cast<quint32>(exponent < 0 ? -exponent : exponent);
        result.negative = m_negative;
        result.negativeExponent = exponent < 0;
        return kScpiNumberOk;
    }

private:
    // Sign, integer digits, point, fraction digits and the blanks that may
    // stand before the exponent's "E".
    LexStep stepDecimal(unsigned char c, bool digit, unsigned value)
    {
        // Blanks before the number are taken. A blank after integer or fraction digits leads to
        // Trailing, which still accepts an 'E', so "5 E3" and "5 e 3" both read as 5000.
        switch (m_state) {
        case LexState::Start:
            if (digit)
                return startInteger(value);
            // A radix number can only begin the text, because Sign does not accept '#'.
            if (c == '#')
                return moveTo(LexState::Radix);
            if (c == '+' || c == '-') {
                m_negative = c == '-';
                return moveTo(LexState::Sign);
            }
            // A leading point is allowed: ".5" reads as 5 with exponent -1.
            if (c == '.')
                return moveTo(LexState::Point);
            return isBlank(c) ? LexStep::Take : LexStep::DataTypeError;
        case LexState::Sign:
            if (digit)
                return startInteger(value);
            return c == '.' ? moveTo(LexState::Point) : LexStep::DataTypeError;
        case LexState::Integer:
            if (digit) {
                appendInteger(value);
                return LexStep::Take;
            }
            if (c == '.')
                return moveTo(LexState::Point);
            if (c == 'e')
                return moveTo(LexState::Exponent);
            // Any other character ends the number without being taken, and the caller decides
            // whether it may follow.
            return isBlank(c) ? moveTo(LexState::Trailing) : LexStep::End;
        case LexState::Point:
        case LexState::Fraction:
            if (digit) {
                appendFraction(value);
                return moveTo(LexState::Fraction);
            }
            if (c == 'e')
                return moveTo(LexState::Exponent);
            if (m_state == LexState::Fraction && isBlank(c))
                return moveTo(LexState::Trailing);
            return LexStep::End;
        default: // LexState::Trailing
            if (c == 'e')
                return moveTo(LexState::Exponent);
            return isBlank(c) ? LexStep::Take : LexStep::End;
        }
    }

    // "E", its sign and its digits; an exponent past INT_MAX overflows.
    LexStep stepExponent(unsigned char c, bool digit, unsigned value)
    {
        switch (m_state) {
        case LexState::Exponent:
            if (digit) {
                m_writtenExponent = value;
                return moveTo(LexState::ExponentDigits);
            }
            if (c == '+' || c == '-') {
                m_negativeExponent = c == '-';
                return moveTo(LexState::ExponentSign);
            }
            return isBlank(c) ? LexStep::Take : LexStep::DataTypeError;
        case LexState::ExponentSign:
            if (!digit)
                return LexStep::DataTypeError;
            m_writtenExponent = value;
            return moveTo(LexState::ExponentDigits);
        default: // LexState::ExponentDigits
            if (!digit)
                return LexStep::End;
            m_writtenExponent = m_writtenExponent * 10 + value;
            // The exponent's digits add up in 64 bits and fail as soon as they pass INT_MAX, so a
            // long run of digits cannot wrap.
            return m_writtenExponent > INT_MAX ? LexStep::Overflow : LexStep::Take;
        }
    }

    // "#B", "#Q" and "#H" numbers: an integer of at most 32 bits.
    LexStep stepRadix(unsigned char c, bool digit, unsigned value)
    {
        switch (m_state) {
        case LexState::Radix:
            if (c == 'b')
                return moveTo(LexState::Base2);
            if (c == 'q')
                return moveTo(LexState::Base8);
            if (c == 'h')
                return moveTo(LexState::Base16);
            return LexStep::DataTypeError;
        case LexState::Base2:
            // A digit outside the base ends the number: "#B102" reads as 2 and stops at the '2'.
            if (c != '0' && c != '1')
                return LexStep::End;
            return appendRadix(value, 2, 2147483647u);
        case LexState::Base8:
            if (c < '0' || c > '7')
                return LexStep::End;
            return appendRadix(value, 8, 536870911u);
        default: // LexState::Base16
            if (!digit && (c < 'a' || c > 'f'))
                return LexStep::End;
            return appendRadix(digit ? value : unsigned(c - 'a' + 10), 16, 268435455u);
        }
    }

    LexStep moveTo(LexState state)
    {
        m_state = state;
        return LexStep::Take;
    }

    LexStep startInteger(unsigned value)
    {
        m_mantissa = value;
        m_digitsSeen = true;
        return moveTo(LexState::Integer);
    }

    void appendInteger(unsigned digit)
    {
        // Once one digit has not fitted, m_full stays set, so every later digit is dropped too,
        // even a small one that would have fitted.
        if (!m_full && m_mantissa * 10 + digit <= kMantissaMax) {
            m_mantissa = m_mantissa * 10 + digit;
        } else {
            m_full = true;
            ++m_integerDigitsDropped;
            m_nonZeroDropped = m_nonZeroDropped || digit != 0;
        }
    }

    void appendFraction(unsigned digit)
    {
        m_digitsSeen = true;
        // A fraction digit that does not fit is dropped without moving the exponent, because it
        // lies below every digit kept.
        if (!m_full && m_mantissa * 10 + digit <= kMantissaMax) {
            m_mantissa = m_mantissa * 10 + digit;
            ++m_fractionDigitsKept;
        } else {
            m_full = true;
            m_nonZeroDropped = m_nonZeroDropped || digit != 0;
        }
    }

    LexStep appendRadix(unsigned digit, unsigned base, quint64 limit)
    {
        m_digitsSeen = true;
        // The value must stay within 32 bits. "#HFFFFFFFF" is the largest, and one more hex digit
        // overflows.
        if (m_mantissa > limit || m_mantissa * base + digit > kMantissaMax)
            return LexStep::Overflow;
        m_mantissa = m_mantissa * base + digit;
        return LexStep::Take;
    }

    LexState m_state = LexState::Start;
    // The mantissa is 64 bits wide so that mantissa * base + digit can be tested against
    // kMantissaMax before it is stored.
    quint64 m_mantissa = 0;
    bool m_full = false;
    bool m_nonZeroDropped = false;
    bool m_digitsSeen = false;
    bool m_negative = false;
    bool m_negativeExponent = false;
    qint64 m_writtenExponent = 0;
    // 64-bit: both counts grow with the length of the text.
    qint64 m_fractionDigitsKept = 0;
    qint64 m_integerDigitsDropped = 0;
};

} // namespace

int lexNumber(const char *text, std::size_t length, ScpiNumber &result, std::size_t &used)
{
    // Result and used are cleared first, so a failure leaves a zero number with nothing used.
    result = ScpiNumber{};
    used = 0;

    NumberLexer lexer;
    std::size_t i = 0;
    for (; i < length; ++i) {
        const LexStep step = lexer.step(toLowerAscii(static_cast<unsigned char>(text[i])));
        if (step == LexStep::DataTypeError)
            return kScpiDataTypeError;
        if (step == LexStep::Overflow)
            return kScpiNumericOverflow;
        // On End, i stays on the character that ended the number.
        if (step == LexStep::End)
            break;
    }

    // Blanks after the number belong to it; a NUL is no blank.
    while (i < length && isBlank(static_cast<unsigned char>(text[i])))
        ++i;

    // "1.5E3 ," stops at the blank after '3'. The blanks are then skipped, and used points at the
    // comma.
    const int status = lexer.finish(result);
    if (status == kScpiNumberOk)
        used = i;
    return status;
}

int scpiNumberToInt(const ScpiNumber &number, int &value)
{
    // A negative exponent divides with truncation, so mantissa 125 with exponent -1 would give 12;
    // readParameter refuses such numbers before they get here.
    quint64 magnitude = number.mantissa;
    for (quint32 i = 0; i < number.exponent; ++i) {
        if (number.negativeExponent) {
            magnitude /= 10;
        } else {
            // 429496729 is the largest magnitude that can be multiplied by 10 within 32 bits. The
            // result must also be at most INT_MAX, so values run from -2147483647 to 2147483647.
            if (magnitude > 429496729u)
                return kScpiNumericOverflow;
            magnitude *= 10;
        }
    }
    if (magnitude > 2147483647u)
        return kScpiNumericOverflow;
    value = number.negative ? -static_cast<int>(magnitude) : static_cast<int>(magnitude);
    return kScpiNumberOk;
}

double scpiNumberToDouble(const ScpiNumber &number)
{
    double magnitude = number.mantissa;
    // For a number from lexNumber this loop runs at most 43 times, since finish bounds the
    // exponent.
    for (quint32 i = 0; i < number.exponent; ++i) {
        if (number.negativeExponent)
            magnitude /= 10.0;
        else
            magnitude *= 10.0;
    }
    // Subtracting from 0.0 makes "-0" come out as +0.0, not -0.0.
    return number.negative ? 0.0 - magnitude : magnitude;
}

bool parseSuffixNumber(const char *begin, const char *end, int &value)
{
    if (begin == end) {
        // A header without a suffix counts as 1.
        value = 1;
        return true;
    }
    if (!isDigit(static_cast<unsigned char>(*begin)))
        return false;
    qint64 number = 0;
    for (const char *p = begin; p != end; ++p) {
        if (!isDigit(static_cast<unsigned char>(*p)))
            return false;
        number = number * 10 + (*p - '0');
        // The value saturates at INT_MAX instead of wrapping. 0 is refused, and leading zeros are
        // fine: "007" gives 7.
        if (number > INT_MAX)
            number = INT_MAX; // saturates, and the remaining digits cannot lower it
    }
    if (number == 0)
        return false;
    value = static_cast<int>(number);
    return true;
}

bool parseNumericIndex(const char *begin, const char *end, NumericIndex &index)
{
    int number = 0;
    if (!parseSuffixNumber(begin, end, number))
        return false;
    // Suffixes count from 1 and indices from 0, so no suffix, or "1", gives index 0.
    index.value = number - 1;
    return true;
}

const std::vector<KeywordEntry<MeasureEnums::CorrectionMethod>> &correctionMethodKeywords()
{
    using M = MeasureEnums::CorrectionMethod;
    // The tables are static, built once on first use.
    static const std::vector<KeywordEntry<M>> table = {
        makeKeyword("BIsect", M::BISECT),
        makeKeyword("FILTERing", M::FILTERING),
        makeKeyword("TIMEgating", M::TIME_GATING),
    };
    return table;
}

const std::vector<KeywordEntry<MeasureEnums::Z0Conversion>> &z0ConversionKeywords()
{
    using Z = MeasureEnums::Z0Conversion;
    static const std::vector<KeywordEntry<Z>> table = {
        makeKeyword("FIXTure", Z::Fixture),
        makeKeyword("SYSTem", Z::System),
        makeKeyword("USer", Z::User),
    };
    return table;
}

const std::vector<KeywordEntry<bool>> &booleanKeywords()
{
    static const std::vector<KeywordEntry<bool>> table = {
        makeKeyword("ON", true),
        makeKeyword("OFF", false),
    };
    return table;
}

template<typename T>
bool matchKeyword(const char *&cursor, const char *end, const std::vector<KeywordEntry<T>> &table, T &value)
{
    if (cursor == end)
        return false;
    // The first entry whose short part matches wins. Its rest is consumed only when all of it
    // follows, so a partial long form leaves its tail at the cursor for the caller.
    for (const KeywordEntry<T> &entry : table) {
        if (!startsWithNoCase(cursor, end, entry.shortPart))
            continue;
        cursor += entry.shortPart.size();
        if (!entry.rest.isEmpty() && startsWithNoCase(cursor, end, entry.rest))
            cursor += entry.rest.size();
        value = entry.value;
        return true;
    }
    return false;
}

// Explicit instantiations for the three keyword types used here; any other type needs its own.
template bool
matchKeyword<MeasureEnums::CorrectionMethod>(const char *&, const char *,
                                             const std::vector<KeywordEntry<MeasureEnums::CorrectionMethod>> &,
                                             MeasureEnums::CorrectionMethod &);
template bool matchKeyword<MeasureEnums::Z0Conversion>(const char *&, const char *,
                                                       const std::vector<KeywordEntry<MeasureEnums::Z0Conversion>> &,
                                                       MeasureEnums::Z0Conversion &);
template bool matchKeyword<bool>(const char *&, const char *, const std::vector<KeywordEntry<bool>> &, bool &);

const char *skipWhiteSpace(const char *cursor, const char *end)
{
    // Only the six C white-space characters are skipped, a narrower set than the blanks 1 to 32
    // that the number lexer takes.
    while (cursor != end
           && (*cursor == ' ' || *cursor == '\t' || *cursor == '\n' || *cursor == '\v' || *cursor == '\f'
               || *cursor == '\r'))
        ++cursor;
    return cursor;
}

namespace {

bool lexAt(const char *&cursor, const char *end, ScpiNumber &number)
{
    // Empty text is refused before lexNumber sees it, and the cursor moves only on success.
    if (cursor == end)
        return false;
    std::size_t used = 0;
    if (lexNumber(cursor, static_cast<std::size_t>(end - cursor), number, used) != kScpiNumberOk)
        return false;
    cursor += used;
    return true;
}

} // namespace

// An integer parameter (a count, a port, an impedance, a switch) takes only
// a whole number: a fraction such as 50.5 is refused rather than cut to 50,
// and so is a number whose digits did not all fit.
bool readParameter(const char *&cursor, const char *end, int &value)
{
    const char *position = cursor;
    ScpiNumber number;
    int converted = 0;
    if (!lexAt(position, end, number))
        return false;
    // "50.0" arrives as 5 with exponent 1 and is accepted, while "50.5" keeps a negative exponent
    // and is refused. "1e-50" comes back as zero but inexact, and is refused too. "0.0" passes,
    // since its mantissa is zero.
    if (number.inexact || (number.negativeExponent && number.mantissa != 0))
        return false;
    if (scpiNumberToInt(number, converted) != kScpiNumberOk)
        return false;
    value = converted;
    cursor = position;
    return true;
}

bool readParameter(const char *&cursor, const char *end, double &value)
{
    const char *position = cursor;
    ScpiNumber number;
    if (!lexAt(position, end, number))
        return false;
    value = scpiNumberToDouble(number);
    cursor = position;
    return true;
}

namespace {

bool isUtf8(const char *begin, int length)
{
    // The UTF-8 codec is looked up once and kept for every later call.
    static QTextCodec *const codec = QTextCodec::codecForMib(106);
    QTextCodec::ConverterState state;
    codec->toUnicode(begin, length, &state);
    // remainingChars is non-zero when a multi-byte sequence is cut off by the closing quote.
    return state.invalidChars == 0 && state.remainingChars == 0;
}

} // namespace

// A quoted text must be UTF-8: a name in another encoding (a Windows code
// page) would otherwise turn into replacement characters, and different
// names into the same one.
bool readParameter(const char *&cursor, const char *end, QByteArray &value)
{
    if (cursor == end || (*cursor != '"' && *cursor != '\''))
        return false;
    const char quote = *cursor;
    const char *close = cursor + 1;
    // The text ends at the first copy of the opening quote, with no escape, so a single quote
    // inside double quotes is kept as text.
    while (close != end && *close != quote)
        ++close;
    // An unclosed quote refuses the parameter and leaves the cursor where it was.
    if (close == end)
        return false;
    const int length = static_cast<int>(close - cursor - 1);
    if (!isUtf8(cursor + 1, length))
        return false;
    value = QByteArray(cursor + 1, length);
    cursor = close + 1;
    return true;
}

bool readParameter(const char *&cursor, const char *end, bool &value)
{
    int number = 0;
    // The number is tried first, and any non-zero whole number is true, so 2 reads as ON. A
    // fraction fails here without moving the cursor and then fails the keyword match too.
    if (readParameter(cursor, end, number)) {
        value = number != 0;
        return true;
    }
    return matchKeyword(cursor, end, booleanKeywords(), value);
}

bool readParameter(const char *&cursor, const char *end, PortIndex &value)
{
    int number = 0;
    if (!readParameter(cursor, end, number))
        return false;
    // The port is written from 1 and kept from 0. 0 gives -1, and no range test is made here.
    value.value = number - 1;
    return true;
}

bool readParameter(const char *&cursor, const char *end, MeasureEnums::CorrectionMethod &value)
{
    return matchKeyword(cursor, end, correctionMethodKeywords(), value);
}

bool readParameter(const char *&cursor, const char *end, MeasureEnums::Z0Conversion &value)
{
    return matchKeyword(cursor, end, z0ConversionKeywords(), value);
}

bool parseParameters(const char *begin, const char *end)
{
    // True when nothing but white space remains in the text.
    return skipWhiteSpace(begin, end) == end;
}

} // namespace Automation
} // namespace Korvel
