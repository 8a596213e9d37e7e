#include "tests/support/TestEnvironment.h"

#include "WexloBar/platform/store/PostgresDocumentStore.h"

#include <QCoreApplication>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

const char *codeName(HostedServiceError::Code code)
{
    switch (code) {
    case HostedServiceError::Code::invalidArgument:
        return "invalidArgument";
    case HostedServiceError::Code::notFound:
        return "notFound";
    case HostedServiceError::Code::unavailable:
        return "unavailable";
    case HostedServiceError::Code::dataLoss:
        return "dataLoss";
    case HostedServiceError::Code::internal:
        break;
    }
    return "internal";
}

// One call to its end: what the caller was told.
QString answer(PostgresDocumentStore &store, const QStringList &words)
{
    if (words.size() < 3)
        return QStringLiteral("failed usage: ") + words.join(QLatin1Char(' '));
    const DocumentPath path{words[1], words[2]};
    const FieldMap data{{QStringLiteral("n"), FieldValue::integer(words.value(3).toLongLong())}};
    try {
        if (words[0] == QLatin1String("read"))
            runTask(store.getDocument(path));
        else if (words[0] == QLatin1String("now"))
            runTask(store.setData(path, data, SetMode::merge, WriteDelivery::now));
        else if (words[0] == QLatin1String("kept"))
            runTask(store.setData(path, data, SetMode::merge, WriteDelivery::kept));
        else
            return QStringLiteral("failed usage: ") + words.join(QLatin1Char(' '));
    } catch (const HostedServiceError &error) {
        return QStringLiteral("failed %1: %2").arg(QLatin1String(codeName(error.code())), error.message());
    }
    return QStringLiteral("ok");
}

} // namespace

// A copy of the shared store in a process of its own, for tests that run it on another clock
// than their own: store_copy URI KEPT_FILE STATEMENT_MS. It takes a call a line on its standard
// input and answers each with a line once the call is over, "ok" or "failed <code>: <message>":
//   read <collection> <id>       a read of the document
//   now <collection> <id> <n>    a merge of {"n": n} its caller waits on (WriteDelivery::now)
//   kept <collection> <id> <n>   the same, kept should the server not take it now
// The store's console lines go to standard error. It ends at the end of its input.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: store_copy URI KEPT_FILE STATEMENT_MS\n");
        return 2;
    }
    PostgresConnection::Timeouts timeouts;
    timeouts.statement = std::chrono::milliseconds(arguments[3].toLongLong());
    timeouts.connect = timeouts.statement;
    timeouts.retry = std::chrono::milliseconds(100);
    timeouts.retryMost = std::chrono::milliseconds(400);
    PostgresDocumentStore store(arguments[1], timeouts, arguments[2]);
    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList words = QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        std::cout << answer(store, words).toStdString() << std::endl;
    }
    return 0;
}
