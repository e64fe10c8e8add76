/*
 * Tests the error-code table, the text each code maps to, the error query's answer format, the log
 * line for a command error, and the bounded queue that hands codes out oldest first. The table is
 * built twice before it is read, so building it is checked to be repeatable. The queue tests cover
 * reading an empty queue, keeping duplicate codes, and marking an overflow in the queue's last
 * place instead of losing codes without trace.
 */
#include "automation/server/errorcodes.h"
#include "automation/server/errorqueue.h"

#include "tests/support/logcapture.h"

#include <gtest/gtest.h>

using namespace Korvel::Automation;

namespace {

// Every key must fall in 100–199, 200–292, exactly 350, or 400–410, and must carry a non-empty
// text; a failing code is printed with the expectation.
TEST(ErrorCodes, TableHoldsEightyTwoCodesInTheirFamilies)
{
    buildErrorMessages();
    buildErrorMessages(); // a second build changes nothing
    const QHash<int, QString> &table = errorMessages();
    EXPECT_EQ(table.size(), 82);
    for (auto it = table.begin(); it != table.end(); ++it) {
        const int code = it.key();
        EXPECT_TRUE((code >= 100 && code <= 199) || (code >= 200 && code <= 292) || code == 350
                    || (code >= 400 && code <= 410))
            << code;
        EXPECT_FALSE(it.value().isEmpty()) << code;
    }
}

TEST(ErrorCodes, EveryCodeTheProgramRaisesHasItsText)
{
    struct Case
    {
        int code;
        const char *text;
    };
    const Case cases[] = {
        {104, "Data type error"},
        {110, "Command header error"},
        {130, "Suffix eror"},
        {195, "DESIGN ERROR: Too many numeric suffices in Command Spec"},
        {220, "Parameter error"},
        {221, "Invalid port index"},
        {240, "Analyzer not ready"},
        {260, "Invalid setup index"},
        {268, "Step type is not defined in the scpi automation module"},
        {281, "Invalid Z0 error"},
        {286, "Delete error"},
        {288, "Root application error"},
        {289, "Fixture model has notices"},
        {410, "Query INTERRUPTED"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorText(c.code), QString(c.text)) << c.code;
    // Every code from 260 through 286 has a text, while 287 and 0 get an empty one, which is what
    // the lookup gives a code with no entry.
    for (int code = 260; code <= 286; ++code)
        EXPECT_FALSE(errorText(code).isEmpty()) << code;
    EXPECT_TRUE(errorText(287).isEmpty());
    EXPECT_TRUE(errorText(0).isEmpty());
}

TEST(ErrorCodes, ErrorQueryAnswerFormats)
{
    // Code 0 answers without a sign; any other code gets a leading minus, and an unknown one such
    // as 999 still keeps the comma and space with nothing after them.
    EXPECT_EQ(errorQueryAnswer(0), QString("0, No error"));
    EXPECT_EQ(errorQueryAnswer(110), QString("-110, Command header error"));
    EXPECT_EQ(errorQueryAnswer(104), QString("-104, Data type error"));
    EXPECT_EQ(errorQueryAnswer(999), QString("-999, "));
}

TEST(ErrorCodes, LogLineCarriesTheCodeAndItsText)
{
    LogCapture log;
    // A known code logs its text after the number; the unknown 999 logs only "CMD error 999" with
    // no trailing space.
    logCommandError(104);
    logCommandError(999);
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QString("CMD error 104 Data type error"));
    EXPECT_EQ(lines[1], QString("CMD error 999"));
}

TEST(ErrorQueue, HandsOutCodesOldestFirstAndThenZero)
{
    ErrorQueue queue;
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(queue.takeError(), 0);
    EXPECT_EQ(queue.takeErrorAnswer(), QString("0, No error"));

    // 240 is pushed twice and both copies are kept; takeErrorAnswer removes the code it formats,
    // so the next takeError gives 104, not 240.
    queue.push(240);
    queue.push(104);
    queue.push(240);
    EXPECT_EQ(queue.size(), 3);
    EXPECT_EQ(queue.takeErrorAnswer(), QString("-240, Analyzer not ready"));
    EXPECT_EQ(queue.takeError(), 104);
    EXPECT_EQ(queue.takeError(), 240);
    EXPECT_EQ(queue.takeError(), 0);
    EXPECT_EQ(queue.takeErrorAnswer(), QString("0, No error"));
}

// A full queue keeps its oldest codes and tells, in its newest place, that
// codes were dropped: a client reading it never takes a lossy queue for a
// complete one.
TEST(ErrorQueue, KeepsTheOldestCodesUpToItsBoundAndMarksTheOverflow)
{
    ErrorQueue first;
    ErrorQueue second;
    // Pushes maxCodes + 500 codes cycling through 100..104. The first maxCodes - 1 come back in
    // push order, and the last place holds 350 instead of the maxCodes-th code pushed.
    const int pushed = ErrorQueue::maxCodes + 500;
    for (int i = 0; i < pushed; ++i)
        first.push(100 + i % 5);
    // A separate queue with one code, so the checks below show that the first queue's overflow and
    // draining leave it untouched.
    second.push(288);
    EXPECT_EQ(first.size(), ErrorQueue::maxCodes);
    for (int i = 0; i < ErrorQueue::maxCodes - 1; ++i)
        ASSERT_EQ(first.takeError(), 100 + i % 5) << i;
    EXPECT_EQ(first.takeErrorAnswer(), QString("-350, Queue overflow"));
    EXPECT_EQ(first.takeError(), 0);

    // Filled exactly, nothing was lost: no mark.
    for (int i = 0; i < ErrorQueue::maxCodes; ++i)
        first.push(221);
    // Exactly maxCodes pushes fit with no 350 mark; the mark appears only when a push finds the
    // queue already full.
    for (int i = 0; i < ErrorQueue::maxCodes; ++i)
        ASSERT_EQ(first.takeError(), 221) << i;
    EXPECT_EQ(first.takeError(), 0);
    EXPECT_EQ(second.takeError(), 288);
    // Room again once read.
    first.push(221);
    EXPECT_EQ(first.takeError(), 221);
}

} // namespace
