/*
 * Tests the parser that turns the text of a SCPI command's parameters into typed values: numbers,
 * booleans, enum keywords, quoted strings and port indexes. lexNumber reads one number into a
 * ScpiNumber, which holds a 32-bit mantissa, a decimal exponent and two sign flags, and returns a
 * status code: 0 when the number is accepted, 104 for malformed text and 106 for overflow, as the
 * cases below expect. parseParameters lexes each parameter and converts it to its target type, so
 * a range check can refuse a value that lexed cleanly. The keyword tables, the separator rules and
 * the numeric header suffixes are tested on their own.
 */
#include "automation/server/parameters.h"

#include <QMetaEnum>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>

using namespace Korvel::Automation;
using Method = MeasureEnums::CorrectionMethod;
using Conversion = MeasureEnums::Z0Conversion;

namespace {

// The whole text as the single parameter of a command.
template<typename T>
std::optional<T> parseOne(const std::string &text)
{
    T value{};
    // The end pointer comes from the size and not from a terminator, so an embedded NUL stays
    // inside the range the parser sees.
    if (!parseParameters(text.data(), text.data() + text.size(), value))
        return std::nullopt;
    return value;
}

// Keeps only lexNumber's status code; the number and the count of bytes used are thrown away.
int lexCode(const std::string &text)
{
    ScpiNumber number;
    std::size_t used = 0;
    return lexNumber(text.data(), text.size(), number, used);
}

// Decimal, exponent, hex (#H), binary (#B) and octal (#Q) spellings must all give the same value
// for both int and double. Blanks may stand around the E and around the whole number, and a
// trailing CR counts as a blank.
TEST(ScpiNumbers, SpellingsOfFifteenHundred)
{
    for (const char *text : {"1.5E3", "1500", "+1500", "1.5 E 3", "#H5DC", "#h5dc", "15e2", "1.5e+3", "15000e-1",
                             "#B10111011100", "#Q2734", "  1500  ", "1500.", ".15E4", "0001500", "1500\r"}) {
        EXPECT_EQ(parseOne<int>(text), std::optional<int>(1500)) << text;
        EXPECT_EQ(parseOne<double>(text), std::optional<double>(1500.0)) << text;
    }
}

// An integer parameter takes a whole number only: a fraction, or digits
// that do not fit, would otherwise be cut to another value without a word.
TEST(ScpiNumbers, IntegerConversionRefusesFractionsAndChecksTheRange)
{
    struct Case
    {
        const char *text;
        std::optional<int> expected;
    };
    // The accepted int range is symmetric, -2147483647 to 2147483647, so "-2147483648" is refused.
    // "2.147483647E9" passes because its mantissa is 2147483647 and its net exponent is 0.
    const Case cases[] = {
        {"1.9", std::nullopt},
        {"-1.9", std::nullopt},
        {"0.5", std::nullopt},
        {"50.5", std::nullopt},
        {"1E-1", std::nullopt},
        {"1000000000.5", std::nullopt}, // the fraction digit does not fit the mantissa
        {"1.0", 1},
        {"-1.000", -1},
        {"1.5E1", 15},
        {"2000E-3", 2},
        {"-0", 0},
        {"0.0", 0},
        {"2147483647", 2147483647},
        {"-2147483647", -2147483647},
        {"2147483648", std::nullopt},
        {"-2147483648", std::nullopt},
        {"3E9", std::nullopt},
        {"4294967295", std::nullopt},
        {"2.147483647E9", 2147483647},
        {"#HFFFFFFFF", std::nullopt}, // lexes, but is past the int range
        {"#H7FFFFFFF", 2147483647},
        {"1E-44", std::nullopt}, // too small to hold: not 0
        {"0E-44", 0},
        {"1E9", 1000000000},
        {"1E10", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseOne<int>(c.text), c.expected) << c.text;
    // The range check depends on the target type: the 3E9 that int refuses is fine as a double.
    EXPECT_EQ(parseOne<double>("3E9"), std::optional<double>(3e9));
}

TEST(ScpiNumbers, ExponentLimitsAndMalformedNumbers)
{
    struct Case
    {
        const char *text;
        int code;
    };
    // "10E43" and "0E44" both fail because trailing zeros move into the exponent and a zero
    // mantissa gets no pass. Only large positive exponents overflow; "1E-44" still lexes. Based
    // numbers fail at 33 bits rather than dropping digits: eight hex F's fit but nine do not, and
    // "#Q37777777777" is 32 bits while "#Q77777777777" is 33.
    const Case cases[] = {
        {"1E43", 0},
        {"1E44", 106},
        {"10E43", 106},
        {"0E44", 106},
        {"1E-44", 0},
        {"1E-43", 0},
        {"1E", 104},
        {"1E+", 104},
        {"1E-", 104},
        {"+", 104},
        {"-", 104},
        {".", 104},
        {"#Q9", 104},
        {"#", 104},
        {"#X1", 104},
        {"#H", 104},
        {"", 104},
        {"   ", 104},
        {"- 1", 104},
        {"abc", 104},
        {"1E99999999999", 106},
        {"#HFFFFFFFFF", 106},
        {"#Q77777777777", 106},
        {"#Q37777777777", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lexCode(c.text), c.code) << c.text;
    EXPECT_EQ(lexCode("#B" + std::string(32, '1')), 0);
    EXPECT_EQ(lexCode("#B" + std::string(33, '1')), 106);

    // A relative tolerance is used because scaling by 10^43 need not be exact in binary.
    EXPECT_NEAR(*parseOne<double>("1E43"), 1e43, 1e43 * 1e-14);
    // Unlike the int conversion, which refuses this value, the double conversion lets it underflow
    // to 0.0.
    EXPECT_EQ(parseOne<double>("1E-44"), std::optional<double>(0.0));
    // An overflow or a malformed number makes the parameter parse fail.
    for (const char *text : {"1E44", "1GHZ", "5V", "1E", "1E+", "+", ".", "#Q9", "MAX", "MIN", "DEF"})
        EXPECT_FALSE(parseOne<double>(text)) << text;
}

TEST(ScpiNumbers, BlanksAroundTheNumberAreCounted)
{
    ScpiNumber number;
    std::size_t used = 0;
    // used counts two leading blanks, the four characters of 12.5 and the three blanks after it (9
    // in all), stopping at the x; 12.5 is stored as 125 × 10^-1.
    const std::string text = "  12.5 \t x";
    ASSERT_EQ(lexNumber(text.data(), text.size(), number, used), 0);
    EXPECT_EQ(used, 9u);
    EXPECT_EQ(number.mantissa, 125u);
    EXPECT_EQ(number.exponent, 1u);
    EXPECT_TRUE(number.negativeExponent);

    // A NUL ends the number and is not taken as a blank.
    const char withNul[] = {'7', ' ', '\0', ' ', '1'};
    ASSERT_EQ(lexNumber(withNul, sizeof withNul, number, used), 0);
    EXPECT_EQ(used, 2u);
    EXPECT_EQ(number.mantissa, 7u);

    // Trailing zeros move into the exponent.
    ASSERT_EQ(lexCode("-2500"), 0);
    const std::string minus = "-2500";
    // The text is lexed again here because lexCode discards the ScpiNumber.
    lexNumber(minus.data(), minus.size(), number, used);
    EXPECT_EQ(number.mantissa, 25u);
    EXPECT_EQ(number.exponent, 2u);
    EXPECT_FALSE(number.negativeExponent);
    EXPECT_TRUE(number.negative);
}

TEST(ScpiNumbers, DigitsPastThirtyTwoBitsOnlyRaiseTheExponent)
{
    // 999999999 is the longest run of nines that fits; the rest are dropped,
    // whatever their value.
    EXPECT_EQ(parseOne<double>("99999999999"), std::optional<double>(99999999900.0));
    // 4294967295 is the 32-bit maximum and fits exactly, so each of the three later digits adds
    // one to the exponent.
    EXPECT_EQ(parseOne<double>("4294967295999"), std::optional<double>(4294967295000.0));
    // 4294967296 does not fit, so only 429496729 is kept and the last two digits each raise the
    // exponent.
    EXPECT_EQ(parseOne<double>("42949672969"), std::optional<double>(42949672900.0));
    // Fraction digits that do not fit are dropped without changing the scale.
    const std::optional<double> fraction = parseOne<double>("1.23456789012345");
    ASSERT_TRUE(fraction);
    EXPECT_DOUBLE_EQ(*fraction, 1.23456789);
    // A dropped digit never carries into the kept ones.
    EXPECT_EQ(parseOne<double>("429496729599"), std::optional<double>(429496729500.0));
}

TEST(ScpiNumbers, AgreesWithTheCLibraryOnRandomDecimals)
{
    // A fixed seed keeps the 5000 generated cases the same on every run.
    std::mt19937 random(77);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> length(1, 9);
    std::uniform_int_distribution<int> exponent(-30, 30);
    // At most nine significant digits, which always fit the mantissa.
    for (int i = 0; i < 5000; ++i) {
        std::string text = (i % 3 == 0) ? "-" : (i % 3 == 1 ? "+" : "");
        const int integerDigits = length(random);
        for (int k = 0; k < integerDigits; ++k)
            text += char('0' + digit(random));
        if (i % 2) {
            text += '.';
            // n stays below 10 - integerDigits, so integer and fraction digits together never pass
            // nine.
            for (int k = 0, n = length(random) % (9 - integerDigits + 1); k < n; ++k)
                text += char('0' + digit(random));
        }
        // Exponents are added only when i % 4 == 0, and those i are even, so they never come with
        // a fraction.
        if (i % 4 == 0)
            text += "E" + std::to_string(exponent(random));
        const double expected = std::strtod(text.c_str(), nullptr);
        const std::optional<double> value = parseOne<double>(text);
        ASSERT_TRUE(value) << text;
        // An expected value of 0 gives a zero tolerance, so zero must come back exactly.
        EXPECT_NEAR(*value, expected, std::abs(expected) * 1e-13) << text;

        // Whole numbers of the int range read back exactly as ints.
        if (i % 2 == 0 && i % 4 != 0) {
            const long long whole = std::strtoll(text.c_str(), nullptr, 10);
            EXPECT_EQ(parseOne<int>(text), std::optional<int>(int(whole))) << text;
        }
    }
}

TEST(ScpiParameters, BooleansByNumberOrKeyword)
{
    struct Case
    {
        const char *text;
        std::optional<bool> expected;
    };
    // Any nonzero whole number is true, and "-1" is true as well. "0.5" and "3E9" are refused,
    // just as an int parameter refuses them. Keywords must match in full: "OF" and "ONE" both
    // fail.
    const Case cases[] = {
        {"ON", true}, {"on", true}, {"OFF", false}, {"Off", false}, {"1", true}, {"2", true},
        {"0", false}, {"0.5", {}},  {"-1", true},   {" ON ", true}, {"OF", {}},  {"ONE", {}},
        {"OFFF", {}}, {"", {}},     {"TRUE", {}},   {"3E9", {}},    {"ON,", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseOne<bool>(c.text), c.expected) << c.text;
}

TEST(ScpiParameters, KeywordsTakeTheShortPartAndOnlyAWholeRest)
{
    struct MethodCase
    {
        const char *text;
        std::optional<Method> expected;
    };
    // A keyword needs at least its short part, and anything after that must be the whole rest.
    // FILTER and FILTERING match; FILT (too short) and FILTERI (a partial rest) do not. Case does
    // not matter.
    const MethodCase methods[] = {
        {"FILTER", Method::FILTERING},
        {"FILTERING", Method::FILTERING},
        {"filtering", Method::FILTERING},
        {"FILT", {}},
        {"FILTERI", {}},
        {"BI", Method::BISECT},
        {"BISECT", Method::BISECT},
        {"bisec", {}},
        {"TIME", Method::TIME_GATING},
        {"TIMEGATING", Method::TIME_GATING},
        {"TIMEGATE", {}},
        {"", {}},
        {"GATING", {}},
    };
    for (const MethodCase &c : methods)
        EXPECT_EQ(parseOne<Method>(c.text), c.expected) << c.text;

    struct ConversionCase
    {
        const char *text;
        std::optional<Conversion> expected;
    };
    // "US" and "USER" both give User, while "SYS" falls short of the short part "SYST".
    const ConversionCase conversions[] = {
        {"SYST", Conversion::System},
        {"SYSTEM", Conversion::System},
        {"system", Conversion::System},
        {"USER", Conversion::User},
        {"US", Conversion::User},
        {"FIXT", Conversion::Fixture},
        {"FIXTURE", Conversion::Fixture},
        {"NONE", {}},
        {"SYS", {}},
        {"USE", {}},
    };
    for (const ConversionCase &c : conversions)
        EXPECT_EQ(parseOne<Conversion>(c.text), c.expected) << c.text;
}

TEST(ScpiParameters, KeywordTablesAreBuiltFromTheWrittenForms)
{
    // Table entries hold lowercase parts; the methods table lists BISECT first and FILTERING
    // second.
    const auto &methods = correctionMethodKeywords();
    ASSERT_EQ(methods.size(), 3u);
    EXPECT_EQ(methods[1].shortPart, QByteArray("filter"));
    EXPECT_EQ(methods[1].rest, QByteArray("ing"));
    EXPECT_EQ(methods[0].shortPart, QByteArray("bi"));
    EXPECT_EQ(methods[0].rest, QByteArray("sect"));
    ASSERT_EQ(booleanKeywords().size(), 2u);
    EXPECT_EQ(booleanKeywords()[1].shortPart, QByteArray("off"));
    EXPECT_TRUE(booleanKeywords()[1].rest.isEmpty());
    EXPECT_EQ(z0ConversionKeywords().size(), 3u);
}

// Every method is set and answered by the same keyword: its reply (the
// short form) parses back to it, and a value outside the enum has none.
TEST(ScpiParameters, EveryMethodAnswersTheKeywordThatSetsIt)
{
    using Method = MeasureEnums::CorrectionMethod;
    // The reply for each enum value must be non-empty and uppercase, and it must parse back to the
    // same value.
    const QMetaEnum methods = QMetaEnum::fromType<Method>();
    ASSERT_GT(methods.keyCount(), 0);
    for (int k = 0; k < methods.keyCount(); ++k) {
        const auto method = static_cast<Method>(methods.value(k));
        const QByteArray reply = keywordOf(correctionMethodKeywords(), method);
        ASSERT_FALSE(reply.isEmpty()) << methods.key(k);
        EXPECT_EQ(reply, reply.toUpper()) << methods.key(k);
        EXPECT_EQ(parseOne<Method>(reply.constData()), method) << methods.key(k);
    }
    EXPECT_TRUE(keywordOf(correctionMethodKeywords(), static_cast<Method>(methods.keyCount())).isEmpty());
}

TEST(ScpiParameters, QuotedStrings)
{
    struct Case
    {
        const char *text;
        std::optional<QByteArray> expected;
    };
    // Either quote character may delimit the string, and the other one is then taken literally.
    // UTF-8 bytes pass through unchanged. An unclosed or mismatched quote, an unquoted word, or
    // anything after the closing quote is refused.
    const Case cases[] = {
        {"\"a;b\"", QByteArray("a;b")},
        {"'say \"hi\"'", QByteArray("say \"hi\"")},
        {"\"it's\"", QByteArray("it's")},
        {"  \"C:/tmp/file.s2p\"  ", QByteArray("C:/tmp/file.s2p")},
        {"\"\"", QByteArray("")},
        {"\"caf\xc3\xa9\"", QByteArray("caf\xc3\xa9")},
        {"\"open", {}},
        {"'mixed\"", {}},
        {"plain", {}},
        {"\"a\" x", {}},
        {"\"a\",", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(parseOne<QByteArray>(c.text), c.expected) << c.text;
}

TEST(ScpiParameters, PortIndexIsStoredZeroBased)
{
    EXPECT_EQ(parseOne<PortIndex>("1")->value, 0);
    EXPECT_EQ(parseOne<PortIndex>("4")->value, 3);
    // A 0 is accepted and becomes -1 instead of failing, so the range is left to the command to
    // check.
    EXPECT_EQ(parseOne<PortIndex>("0")->value, -1); // the command checks the range
    EXPECT_FALSE(parseOne<PortIndex>("X"));
}

TEST(ScpiParameters, SeparatorsBetweenAndAfterParameters)
{
    auto two = [](const std::string &text) -> std::optional<std::pair<double, double>> {
        double a = 0, b = 0;
        if (!parseParameters(text.data(), text.data() + text.size(), a, b))
            return std::nullopt;
        return std::make_pair(a, b);
    };
    EXPECT_EQ(two("1,2"), std::make_optional(std::make_pair(1.0, 2.0)));
    EXPECT_EQ(two(" 1.5E3 , -2 "), std::make_optional(std::make_pair(1500.0, -2.0)));
    EXPECT_EQ(two("1, 2"), std::make_optional(std::make_pair(1.0, 2.0)));
    // A blank does not separate parameters. Empty parameters, a trailing comma, a missing
    // parameter and a semicolon are all refused.
    for (const char *bad : {"1 2", "1,,2", "1,2,", "1,", ",1,2", "1", "", "1;2", "1,2 3"})
        EXPECT_FALSE(two(bad)) << bad;

    EXPECT_TRUE(parseOne<int>("5 "));
    EXPECT_FALSE(parseOne<int>("5,"));
    EXPECT_FALSE(parseOne<int>("5 ,"));
    EXPECT_FALSE(parseOne<int>("5 6"));

    const std::string none = " \t\r\n";
    // With no output values, only blanks, which include CR and LF, are accepted; any parameter
    // fails.
    EXPECT_TRUE(parseParameters(none.data(), none.data() + none.size()));
    const std::string extra = " 1";
    EXPECT_FALSE(parseParameters(extra.data(), extra.data() + extra.size()));
}

TEST(ScpiSuffixes, NumericSuffixes)
{
    struct Case
    {
        const char *text;
        std::optional<int> expected; // 0-based
    };
    // An empty suffix means index 0. Leading zeros are allowed ("007" gives 6), but a suffix of
    // zero alone is refused. An overlong number saturates at 2147483646, which is the largest int
    // less one in zero-based form.
    const Case cases[] = {
        {"", 0},       {"1", 0},  {"2", 1},   {"007", 6}, {"2X", {}}, {"1O", {}}, // a letter O for the zero of 10
        {"12ab3", {}}, {"0", {}}, {"00", {}}, {"X2", {}}, {"-1", {}}, {"99999999999999", 2147483646},
    };
    for (const Case &c : cases) {
        const std::string text = c.text;
        NumericIndex index;
        const bool ok = parseNumericIndex(text.data(), text.data() + text.size(), index);
        EXPECT_EQ(ok ? std::optional<int>(index.value) : std::nullopt, c.expected) << c.text;
    }
    int value = 0;
    const std::string empty;
    // An empty range yields the number 1.
    ASSERT_TRUE(parseSuffixNumber(empty.data(), empty.data(), value));
    EXPECT_EQ(value, 1);
}

} // namespace
