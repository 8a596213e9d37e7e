#pragma once

#include "tests/support/TestServerProcess.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <optional>

// A real PostgreSQL server of the tests' own, from Debian's postgresql package: a fresh
// cluster in a temporary folder, listening on 127.0.0.1 on a free port (and on a unix socket in
// that folder), made on first use and shared by every test of the process. Durability is off;
// it serves at least 300 connections at once.
//
// The superuser "postgres" reaches it through the socket without a password; the application's
// role "wexlobar_app" through TCP with a password (scram-sha-256, its secret derived with few
// iterations so that a login costs little), given to the client through PGPASSWORD or a pgpass
// file, never in the URI.
//
// A watchdog process stops the server (a paused one too) and removes the folder once this process
// is gone, however it ends (a normal exit, a crash, SIGKILL by a time-out); a normal exit waits
// for it.
//
// Everything here blocks (bounded); a failure throws std::runtime_error, which fails the test.
class PostgresTestServer
{
public:
    // What the application's role may do in schema public of a database made without the table.
    enum class SchemaRights { AppMayCreate, AppMayNotCreate };

    static PostgresTestServer &instance();
    // A cluster of its own, apart from the shared instance, whose server processes run with
    // `serverEnvironment` on top of a clean one (a preloaded library, say): for tests that change
    // how the server itself runs. Gone, stopped and removed, with the object.
    explicit PostgresTestServer(const QProcessEnvironment &serverEnvironment);
    ~PostgresTestServer() = default; // the watchdog cleans up, also after a pause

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
    // A paused server is resumed first.
    void stop();
    void start();
    bool isRunning() const { return m_running; }
    // stop() and start(): every session ended, the same port and folder, accepting connections
    // again on return.
    void restartFast();

    // The server goes silent: the postmaster and every process of it (backends and auxiliary
    // processes) are stopped with SIGSTOP until resume(). The kernel still accepts a client's
    // connection, and nothing it sends is answered: a connect waits out its connect_timeout, a
    // statement its client's time-out. While paused, only resume(), stop(), restartFast() and
    // the end of the process may be used (sql() would wait out its time-out).
    void pause();
    void resume();
    bool isPaused() const { return m_paused; }

    // ALTER SYSTEM SET `name` = 'value' (the server checks the value) or RESET, and a reload: on
    // return a new session sees it, an open one from its next statement on. Settings the server
    // takes only at its start (context "postmaster" in pg_settings: max_connections,
    // shared_buffers, ...) need restartFast() after. The server is shared by every test of the
    // process, the superuser's sessions too: what a test sets it resets.
    void setServerSetting(const QString &name, const QString &value);
    void resetServerSetting(const QString &name);

    // Ends every session of the application's role on `database` (pg_terminate_backend) and
    // returns how many, once each has ended.
    int terminateAppSessions(const QString &database);

private:
    PostgresTestServer();

    QString run(const QStringList &command, const QString &what, int timeoutMs, const QByteArray &input = {}) const;
    void startWatchdog();
    void writeSettings();
    bool tryStart(QString *log);
    QString newDatabase();
    pid_t postmasterPid() const;
    void changeServerSetting(const QString &statement);

    QProcessEnvironment m_serverEnvironment;
    QString m_binDir;
    QString m_folder;
    QString m_dataDir;
    quint16 m_port = 0;
    bool m_running = false;
    bool m_paused = false;
    TestServerProcess::ServerUser m_user;
    QString m_appPassword;
    int m_databases = 0;
    std::optional<TestServerProcess::Watchdog> m_watchdog;
};
