#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// A real PostgreSQL server of the tests' own, from Debian's postgresql package: a fresh
// cluster in a temporary folder, listening on 127.0.0.1 on a free port (and on a unix socket in
// that folder), made on first use and shared by every test of the process. Durability is off;
// it serves at least 300 connections at once.
//
// The superuser "postgres" reaches it through the socket without a password; the application's
// role "wexlobar_app" through TCP with a password (scram-sha-256), given to the client through
// PGPASSWORD or a pgpass file, never in the URI.
//
// A watchdog process stops the server and removes the folder once this process is gone, however
// it ends (a normal exit, a crash, SIGKILL by a time-out); a normal exit waits for it.
//
// Everything here blocks (bounded); a failure throws std::runtime_error, which fails the test.
class PostgresTestServer
{
public:
    // What the application's role may do in schema public of a database made without the table.
    enum class SchemaRights { AppMayCreate, AppMayNotCreate };

    static PostgresTestServer &instance();

    PostgresTestServer(const PostgresTestServer &) = delete;
    PostgresTestServer &operator=(const PostgresTestServer &) = delete;

    quint16 port() const { return m_port; }
    // The cluster's folder (its data, socket and log); gone once the process is.
    QString folder() const { return m_folder; }
    // The folder of the unix socket.
    QString socketFolder() const { return m_folder; }

    // A new database with the application's schema, applied by the superuser; the application's
    // role may connect and SELECT, INSERT and UPDATE on `documents`, and nothing else (no
    // DELETE, no DDL, no temporary tables).
    QString createDatabase();
    // A new database without the table. With AppMayCreate the role may CREATE in schema public
    // (the application makes its own table); with AppMayNotCreate it may only use the schema
    // (an administrator has to apply the SQL file).
    QString createEmptyDatabase(SchemaRights rights = SchemaRights::AppMayCreate);

    static QString appRole() { return QStringLiteral("wexlobar_app"); }
    QString appPassword() const { return m_appPassword; }
    // postgresql://wexlobar_app@127.0.0.1:PORT/DATABASE, without the password.
    QString appUri(const QString &database) const;
    // The same with the password in it, for a client that takes no PGPASSWORD.
    QString appUriWithPassword(const QString &database) const;
    // The superuser through the unix socket (no password).
    QString superuserUri(const QString &database) const;

    // Runs `statement` (one or more, ended by ';') on `database` as the superuser with psql and
    // returns its output (unaligned, tuples only, without the last line break).
    QString sql(const QString &database, const QString &statement);

    // The client programs (psql), and an environment for them without the caller's PG*
    // variables, so that only what a test sets reaches them.
    QString programPath(const QString &name) const;
    static QProcessEnvironment cleanClientEnvironment();

    // Stops the server (fast shutdown: sessions ended, the port free) and starts it again on the
    // same port and folder, for tests of the server going away while the application runs.
    void stop();
    void start();
    bool isRunning() const { return m_running; }

private:
    PostgresTestServer();
    ~PostgresTestServer();

    QStringList runAs(const QString &program) const; // the command line, as the server's user
    QString run(const QStringList &command, const QString &what, int timeoutMs, const QByteArray &input = {}) const;
    void startWatchdog();
    void writeSettings();
    bool tryStart(QString *log);
    QString newDatabase();

    QString m_binDir;
    QString m_folder;
    QString m_dataDir;
    quint16 m_port = 0;
    bool m_running = false;
    bool m_asRoot = false;
    uid_t m_serverUid = 0;
    gid_t m_serverGid = 0;
    QString m_appPassword;
    int m_databases = 0;
    int m_watchdogPipe = -1; // our end: the watchdog acts once it closes
    pid_t m_watchdog = -1;
};
