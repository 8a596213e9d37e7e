#include "tests/support/PostgresTestServer.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

#include <unistd.h>

// Starts the PostgreSQL test server and prints "<folder> <port>". With "exit" it then returns
// from main; otherwise it waits until it is killed.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    try {
        PostgresTestServer &server = PostgresTestServer::instance();
        std::printf("%s %u\n", server.folder().toLocal8Bit().constData(), unsigned(server.port()));
        std::fflush(stdout);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    if (argc > 1 && QByteArray(argv[1]) == "exit")
        return 0;
    for (;;)
        ::pause();
}
