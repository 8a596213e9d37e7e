#pragma once

#include "tests/support/TestServerProcess.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// A real PgBouncer (Debian's pgbouncer) of the tests' own in front of the PostgreSQL test
// server, in transaction pooling mode: a server connection serves a client for one transaction,
// then the next client. It listens on 127.0.0.1 on a free port (and on a unix socket in its
// folder), started on first use and shared by every test of the process; every database of the
// server is reachable through it.
//
// The application's role logs in with its password on the server (scram-sha-256): PgBouncer
// holds the server's SCRAM secret of the role and logs in to the server with the client's proof.
// The admin console (database "pgbouncer") is for adminQuery().
//
// A watchdog process stops PgBouncer and removes its folder once this process is gone, however
// it ends; a normal exit waits for it.
//
// Everything here blocks (bounded); a failure throws std::runtime_error, which fails the test.
class PgBouncerTestServer
{
public:
    // What it starts with and restoreSettings() goes back to. max_client_conn is room for 1,000
    // clients at once and more.
    static constexpr int kDefaultPoolSize = 20;
    static constexpr int kMaxClientConnections = 2000;

    static PgBouncerTestServer &instance();

    PgBouncerTestServer(const PgBouncerTestServer &) = delete;
    PgBouncerTestServer &operator=(const PgBouncerTestServer &) = delete;

    quint16 port() const { return m_port; }
    // Its settings, password file, log (pgbouncer.log), pid file and socket; gone once the
    // process is.
    QString folder() const { return m_folder; }

    // postgresql://wexlobar_app@127.0.0.1:PORT/DATABASE, without the password (PostgresTestServer's
    // appPassword() is the one).
    QString appUri(const QString &database) const;
    // The same with the password in it, for a client that takes no PGPASSWORD.
    QString appUriWithPassword(const QString &database) const;

    // Runs `command` (SHOW POOLS, SHOW SERVERS, ...) on the admin console and returns its output
    // (unaligned, '|' between fields, tuples only, without the last line break).
    QString adminQuery(const QString &command);
    // The rows of a SHOW command, each by its column names.
    QList<QHash<QString, QString>> adminRows(const QString &command);
    // Server connections PgBouncer holds to `database` now, in use or idle (SHOW SERVERS).
    int serverConnectionCount(const QString &database);

    // Settings, written to its configuration and reloaded: in effect on return. PgBouncer is
    // shared by every test of the process: what a test changes it restores.
    void setDefaultPoolSize(int size);          // server connections per database and user
    void setMaxClientConnections(int count);    // up to what its open-file limit allows
    void setClientIdleTimeout(int seconds);     // a client idle this long is cut; 0: never
    // Where it reaches the server from now on (a TcpRelay in front of it, say), for databases it
    // has not served yet; 0: the server itself.
    void setServerPort(quint16 port);
    void restoreSettings();

private:
    PgBouncerTestServer();
    ~PgBouncerTestServer() = default; // the watchdog stops it and removes the folder

    struct Settings
    {
        int defaultPoolSize = kDefaultPoolSize;
        int maxClientConnections = kMaxClientConnections;
        int clientIdleTimeout = 0;
        quint16 serverPort = 0; // 0: the server's own
    };

    void startWatchdog();
    void writeAuthFile();
    void writeConfig();
    void writeOwnedFile(const QString &path, const QByteArray &content);
    bool tryStart(QString *log);
    void stopAfterFailedStart();
    std::optional<pid_t> runningPid() const;
    void apply(const Settings &settings);
    QString runAdmin(const QStringList &arguments, const QString &what);

    QString m_folder;
    quint16 m_port = 0;
    quint16 m_serverPort = 0;
    TestServerProcess::ServerUser m_user;
    QString m_adminPassword;
    int m_fileLimit = 0; // the open-file limit it runs with
    Settings m_settings;
    std::optional<TestServerProcess::Watchdog> m_watchdog;
};
