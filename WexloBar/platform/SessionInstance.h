#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <chrono>

class QLocalServer;

// One running copy per desktop session. The first start claims the session; a later start in
// the same session hands over to it, and the first is told (activationRequested).
//
// The session is its D-Bus session bus: the copy that owns the well-known `name` there is the
// session's, and it answers org.freedesktop.Application.Activate at the name's object path
// (app.example.Tool: /app/example/Tool), as a running desktop application does. Without a bus,
// it is the runtime folder ($XDG_RUNTIME_DIR): the copy holding an flock on <name>.lock there is
// the session's, and the hand-over goes through a local socket beside it, <name>.socket. The
// kernel drops the lock of a copy that ended however it ended, so a leftover file never
// blocks. With neither, there is no check.
//
// A relaunch (a restart, a move) starts the new copy while the copy before it may still own
// the session: given that copy's process id, the claim waits for it to let go instead of
// handing over to it.
class SessionInstance : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    enum class Claim {
        owned,             // this copy is the session's
        unchecked,         // no bus and no runtime folder: runs without the check
        handedOver,        // another copy is the session's and took the hand-over
        notAnswered,       // another copy is the session's and did not take it
        predecessorStayed, // the copy before this one still owns the session after the wait
    };

    // How long a relaunched copy waits for the copy before it, and how long a hand-over may take.
    static constexpr std::chrono::milliseconds predecessorWait{5000};
    static constexpr std::chrono::milliseconds handOverTimeout{3000};

    // `bus` may be disconnected; `runtimeFolder` may be empty.
    SessionInstance(QString name, QDBusConnection bus, QString runtimeFolder, QObject *parent = nullptr);
    ~SessionInstance() override;

    // Claims the session, once. `predecessorPid` is the process id of the copy this one replaces
    // (0: none). `wait` bounds the wait for it.
    QCoro::Task<Claim> claim(qint64 predecessorPid = 0, std::chrono::milliseconds wait = predecessorWait);

    // The object path of the hand-over on the bus, and the files without one.
    QString objectPath() const;
    QString lockFilePath() const;
    QString socketPath() const;

public Q_SLOTS:
    // The hand-over on the bus; `platformData` is not read.
    Q_SCRIPTABLE void Activate(const QVariantMap &platformData);

signals:
    // Another start in this session handed over to this copy. Emitted after the hand-over was
    // answered, so that the other start ends without waiting for what this copy then opens.
    void activationRequested();

private:
    // One try at owning the session: owned, held (by the process, when known), or the way is
    // not usable (the bus refused the request, the lock file cannot be opened).
    struct Attempt
    {
        enum class State { owned, held, unusable } state = State::unusable;
        qint64 holderPid = 0;
    };
    enum class Way { bus, lockFile, none };

    QCoro::Task<Attempt> ownOnBus();
    Attempt ownLockFile();
    QCoro::Task<Attempt> tryOwn();
    QCoro::Task<bool> handOver();
    QCoro::Task<bool> handOverOnBus();
    QCoro::Task<bool> handOverOnSocket();
    void listenOnSocket();
    void announceActivation();

    QString m_name;
    QDBusConnection m_bus;
    QString m_runtimeFolder;
    Way m_way = Way::none;
    bool m_objectRegistered = false;
    bool m_ownsName = false;
    int m_lockFd = -1;
    QLocalServer *m_server = nullptr;
};
