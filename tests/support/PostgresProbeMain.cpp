#include "tests/support/PgBouncerTestServer.h"
#include "tests/support/PostgresTestServer.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <exception>

#include <unistd.h>

// Starts the PostgreSQL test server and prints "<folder> <port>". With "pause" it pauses the
// server first; with "pgbouncer" it also starts PgBouncer and prints its folder and port
// instead. With "exit" it then returns from main; otherwise it waits until it is killed.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList words = app.arguments().mid(1);
    try {
        PostgresTestServer &server = PostgresTestServer::instance();
        QString folder = server.folder();
        quint16 port = server.port();
        if (words.contains(QLatin1String("pgbouncer"))) {
            PgBouncerTestServer &pooler = PgBouncerTestServer::instance();
            folder = pooler.folder();
            port = pooler.port();
        }
        if (words.contains(QLatin1String("pause")))
            server.pause();
        std::printf("%s %u\n", folder.toLocal8Bit().constData(), unsigned(port));
        std::fflush(stdout);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    if (words.contains(QLatin1String("exit")))
        return 0;
    for (;;)
        ::pause();
}
