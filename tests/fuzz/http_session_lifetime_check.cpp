// Not a fuzzer: a case only a sanitizer sees for sure. Sessions are destroyed while their
// request waits, and the event loop runs on past every timer the exchange had; a handler left
// on the freed reply is a use after free here. Every caller must also be resumed with a failure.
#include "tests/support/DestroyedSessionCheck.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    HttpTestServer server;
    auto spin = [](std::chrono::milliseconds duration) {
        QEventLoop loop;
        QTimer::singleShot(duration, &loop, &QEventLoop::quit);
        loop.exec();
    };
    int failed = 0;
    for (const DestroyedSessionCase &c : destroySessionsWhileTheyWait(server, spin)) {
        std::printf("%s: %s\n", c.what.c_str(), c.resumedWithAFailure ? "resumed with a failure" : "not resumed with a failure");
        failed += c.resumedWithAFailure ? 0 : 1;
    }
    return failed == 0 ? 0 : 1;
}
