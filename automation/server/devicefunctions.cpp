/*
 * Splits a remote-control message into commands, matches each command against the command table
 * and runs its handler, in order. forEachCommand drives the walk for two callers. runsAtOnce only
 * parses, to learn whether the commands may run on the current thread. ParseMessage parses each
 * command and then invokes it. nextCommand cuts the next command out of the text, and findCommand
 * matches its header, with the path kept from earlier commands in headerPrefix, against each
 * pattern through matchHeaderPattern. A handler keeps what parsing left in it until reset, so each
 * caller resets the handler it parsed into. Query answers gather in the reply, joined by
 * semicolons.
 */
#include "automation/server/devicefunctions.h"

#include "automation/server/automationexception.h"
#include "automation/server/commandtable.h"
#include "automation/server/logging.h"
#include "automation/server/remoteclient.h"

#include <QDebug>

#include <algorithm>
#include <cstring>
#include <utility>

namespace Korvel {
namespace Automation {

namespace {

// nextCommand returns 199 when no further command is left, and ParseMessage takes it as the normal
// end of a message.
constexpr int kNoCommand = 199;
constexpr int kDataTypeError = 104;
constexpr int kHeaderError = 110;
constexpr int kQueryTruncated = 404;

bool isBlankOrControl(unsigned char c)
{
    // NUL is not a blank here, because NUL ends the message.
    return c >= 1 && c <= 32;
}

bool isLower(char c)
{
    return c >= 'a' && c <= 'z';
}

bool isAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char toLower(char c)
{
    // Only ASCII letters change, so header matching ignores case for letters alone and leaves
    // bytes 128 to 255 as they are.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Resets a handler when the command leaves, normally or by an exception.
struct ResetOnExit
{
    ScpiHandlerBase *handler;
    // The handler is reset even when invoke throws, so the next message finds it as reset leaves
    // it.
    ~ResetOnExit() { handler->reset(); }
};

} // namespace

// A null table means the program's shared command table.
DeviceFunctions::DeviceFunctions(QByteArray *reply, RemoteClientBase *client, const CommandTable *table, Thread thread)
    : reply(reply),
      client(client),
      table(table ? table : &commandTable()),
      thread(thread)
{}

namespace {

// The message the thread is running, for queueCode.
thread_local DeviceFunctions *runningMessage = nullptr;

} // namespace

void DeviceFunctions::queueCode(int code)
{
    // The code goes to the client of the message that ParseMessage is running on this thread;
    // outside a message, or without a client, the code is dropped.
    if (runningMessage && runningMessage->client)
        runningMessage->client->queueCode(code);
}

ScpiHandlerBase *DeviceFunctions::handlerAt(std::size_t k) const
{
    return thread == Thread::Gui ? table->guiHandler(k) : table->handler(k);
}

template<typename Visit>
int DeviceFunctions::forEachCommand(const QByteArray &message, Visit &&visit)
{
    // The path kept from an earlier message is dropped, so each message starts from the root.
    headerPrefix.clear();
    const char *cursor = message.constData();
    const char *end = cursor + qstrnlen(cursor, static_cast<uint>(message.size()));
    // A NUL ends the message. NULs and blanks after it (a padded buffer)
    // are nothing; commands after it would be dropped without a word, so
    // such a message is refused whole before any of it runs.
    const char *messageEnd = message.constData() + message.size();
    if (std::any_of(end, messageEnd,
                    [](char c) { return c != '\0' && !isBlankOrControl(static_cast<unsigned char>(c)); }))
        return kDataTypeError;
    // Only the first command counts as absolute; later ones extend the kept path unless they begin
    // with a colon.
    for (bool first = true;; first = false) {
        int index = -1;
        missingHandler = false;
        const int code = nextCommand(cursor, end, first, index);
        // Any non-zero code ends the walk, 199 included, and the commands before it have already
        // been visited.
        if (code != 0)
            return code;
        if (!visit(static_cast<std::size_t>(index)))
            return 0;
    }
}

bool DeviceFunctions::runsAtOnce(const QByteArray &message)
{
    bool atOnce = true;
    forEachCommand(message, [this, &atOnce](std::size_t k) {
        if (missingHandler) {
            atOnce = false;
            return false;
        }
        // Parsing filled the handler, and this pass runs nothing, so the handler is reset at once.
        handlerAt(k)->reset();
        // The walk stops at the first command that may not run at once.
        atOnce = table->runsAtOnce(k);
        return atOnce;
    });
    // A command without a handler here goes elsewhere. No command left, or
    // one that does not parse: the message ends there, having run only what
    // came before.
    return atOnce && !missingHandler;
}

void DeviceFunctions::ParseMessage(const QByteArray &message)
{
    struct Running
    {
        DeviceFunctions *previous;
        ~Running() { runningMessage = previous; }
    } running{std::exchange(runningMessage, this)};
    const int code = forEachCommand(message, [this](std::size_t k) {
        ScpiHandlerBase *handler = handlerAt(k);
        ResetOnExit resetOnExit{handler};
        handler->setDeviceFunctions(this);
        // An exception from invoke leaves the walk at once, and the commands after it never run.
        handler->invoke();
        return true;
    });
    // Any code but 199 is the parse error where parsing stopped; it is thrown after the commands
    // before it have run.
    if (code != kNoCommand)
        throw AutomationException(code);
}

int DeviceFunctions::nextCommand(const char *&cursor, const char *end, bool first, int &index)
{
    // Empty commands are skipped: "A 1;;B 2" gives "A 1" and then "B 2".
    while (cursor != end && (isBlankOrControl(static_cast<unsigned char>(*cursor)) || *cursor == ';'))
        ++cursor;
    const char *start = cursor;
    char quote = 0;
    // A semicolon inside single or double quotes does not split a command, and an unclosed quote
    // runs to the end of the message. The cursor stops on the semicolon, and the next call skips
    // it.
    for (; cursor != end; ++cursor) {
        const char c = *cursor;
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            break;
        }
    }
    if (cursor == start)
        return kNoCommand;
    return findCommand(start, static_cast<int>(cursor - start), first, index);
}

int DeviceFunctions::findCommand(const char *command, int length, bool first, int &index)
{
    // A leading colon, or being first in the message, makes the header absolute and drops the kept
    // path.
    bool absolute = first;
    if (length > 0 && command[0] == ':') {
        ++command;
        --length;
        absolute = true;
    }
    if (absolute)
        headerPrefix.clear();

    // The header run: bytes from "!" upward (128 to 255 included).
    int runBegin = 0;
    while (runBegin < length && isBlankOrControl(static_cast<unsigned char>(command[runBegin])))
        ++runBegin;
    int runEnd = runBegin;
    // The header is the run of bytes above 32 after any leading blanks. The rest of the text is
    // the parameters, handed unparsed to the handler.
    while (runEnd<length &&static_cast<unsigned char>(command[runEnd])> 32)
        ++runEnd;
    const QByteArray ownHeader(command + runBegin, runEnd - runBegin);
    const char *parametersBegin = command + runEnd;
    const char *parametersEnd = command + length;

    const bool common = ownHeader.startsWith('*');
    // Common commands, which begin with '*', are matched from after the prefix, so the kept path
    // has no effect on them.
    const QByteArray header = headerPrefix + ownHeader;
    // Common commands ignore the retained path.
    const int start = common ? headerPrefix.size() : 0;

    int best = kHeaderError;
    // Patterns are tried in table order up to the first empty one. The first pattern whose header
    // matches and whose parameters parse wins.
    for (std::size_t k = 0; k < CommandTable::maxCommands && !table->pattern(k).isEmpty(); ++k) {
        ScpiHandlerBase *handler = handlerAt(k);
        if (!handler) {
            // Only the GUI thread lacks handlers (one that cannot be copied):
            // its messages then go to the parser thread.
            missingHandler = true;
            return kHeaderError;
        }
        int code = kHeaderError;
        // A handler given nothing is still as reset left it; most patterns
        // fail on the header before that, and need no reset.
        bool touched = false;
        // An exception counts as a mismatch for this pattern only, and the next pattern is still
        // tried.
        try {
            code = matchHeaderPattern(static_cast<int>(k), header, start, touched);
            if (code == 0) {
                touched = true;
                if (!handler->parseParameters(parametersBegin, parametersEnd))
                    code = kDataTypeError;
            }
        } catch (const std::exception &e) {
            qCDebug(lcAutomation) << "Exception while matching" << table->pattern(k) << e.what();
            code = kHeaderError;
        } catch (...) {
            qCDebug(lcAutomation) << "Exception while matching" << table->pattern(k);
            code = kHeaderError;
        }
        if (code == 0) {
            // For ":SENS:FREQ 1;POW 2" the path becomes "SENS:", so the second header is matched
            // as "SENS:POW". A header without a colon clears the path.
            if ((absolute || headerPrefix.isEmpty()) && !common) {
                const int colon = ownHeader.lastIndexOf(':');
                headerPrefix = colon < 0 ? QByteArray() : ownHeader.left(colon + 1);
            }
            index = static_cast<int>(k);
            return 0;
        }
        if (touched)
            handler->reset();
        // A header mismatch gives 110 and a parameter failure gives 104, so a header that matched
        // a pattern but failed its parameters reports 104.
        best = std::min(best, code);
    }
    return best;
}

int DeviceFunctions::matchHeaderPattern(int k, const QByteArray &header, int start, bool &touched)
{
    const QByteArray &pattern = table->pattern(static_cast<std::size_t>(k));
    ScpiHandlerBase *handler = handlerAt(static_cast<std::size_t>(k));
    const int headerLength = header.size();
    const int patternLength = pattern.size();

    int position = start;
    bool lowercase = false;
    bool bracket = false;
    int saved = 0;

    auto headerAt = [&](int i) { return i < headerLength ? header.at(i) : '\0'; };

    // Uppercase letters must match. A run of lowercase letters is a long form, and once its first
    // letter matches, the rest of the run must match too. '[' to ']' is optional, '#' takes a
    // numeric suffix, and ':' starts a new node.
    for (int i = 0; i < patternLength; ++i) {
        const char p = pattern.at(i);
        if (p == '[') {
            saved = position;
            bracket = true;
            continue;
        }
        if (p == ']') {
            bracket = false;
            continue;
        }
        if (p == '#') {
            int runEnd = position;
            while (runEnd < headerLength && isAlnum(header.at(runEnd)))
                ++runEnd;
            touched = true;
            // The suffix is the run of letters and digits here, possibly empty, and the handler
            // judges it. touched makes the caller reset the handler if the command fails later.
            if (!handler->addSuffix(header.constData() + position, header.constData() + runEnd))
                return kHeaderError;
            position = runEnd;
            continue;
        }
        if (p == ':')
            lowercase = false;
        const char c = headerAt(position);
        if (c != '\0' && toLower(p) == toLower(c)) {
            ++position;
            if (isLower(p))
                lowercase = true;
            continue;
        }
        // With pattern "SENSe:FREQuency", "SENS:FREQ" skips "e" and "uency" here and matches, and
        // "SENSE:FREQ" matches the 'e'. "SENS:FREQU" matches the 'u' but not the 'e' after it, so
        // it gets 110.
        if (isLower(p) && !lowercase) {
            // The header stops before this long-form tail: skip the rest of it.
            while (i + 1 < patternLength && isLower(pattern.at(i + 1)))
                ++i;
            continue;
        }
        if (!bracket)
            return kHeaderError;
        // The optional part does not match: go on after it from where it began.
        position = saved;
        bracket = false;
        // i stops on ']', and the loop's increment steps past it.
        while (i < patternLength && pattern.at(i) != ']')
            ++i;
    }
    // A header with bytes left over after the pattern fails.
    return position == headerLength ? 0 : kHeaderError;
}

int DeviceFunctions::takeError()
{
    return client ? client->takeError() : 0;
}

void DeviceFunctions::sendAnswer(const QByteArray &message)
{
    if (!reply)
        return;
    // The first answer always goes in, whatever its size. A later answer that would pass
    // maxReplyLength, its ';' counted, throws 404 and leaves the reply unchanged.
    if (!reply->isEmpty() && reply->size() + 1 + message.size() > maxReplyLength)
        throw AutomationException(kQueryTruncated);
    if (!reply->isEmpty())
        reply->append(';');
    reply->append(message);
}

void DeviceFunctions::sendAnswer(const QString &message)
{
    sendAnswer(message.toUtf8());
}

} // namespace Automation
} // namespace Korvel
