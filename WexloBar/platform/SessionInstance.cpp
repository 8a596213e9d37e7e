#include "WexloBar/platform/SessionInstance.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMetaObject>
#include <QPointer>

#include <QCoroDBusPendingCall>
#include <QCoroLocalSocket>
#include <QCoroTimer>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");
const QString busInterface = QStringLiteral("org.freedesktop.DBus");
const QString applicationInterface = QStringLiteral("org.freedesktop.Application");

// RequestName: fail rather than wait in the bus's queue; its answers.
constexpr uint doNotQueue = 4;
constexpr uint primaryOwner = 1;
constexpr uint alreadyOwner = 4;

// How often a relaunched copy looks whether the copy before it has let go.
constexpr std::chrono::milliseconds pollInterval{100};

const QByteArray activateLine = QByteArrayLiteral("activate\n");
const QByteArray answerLine = QByteArrayLiteral("ok\n");
// A hand-over line is short: a peer that sends more without a line break is cut off.
constexpr qint64 longestLine = 64;

int remainingMs(const QElapsedTimer &elapsed, std::chrono::milliseconds budget)
{
    return int(std::max<qint64>(0, budget.count() - elapsed.elapsed()));
}

} // namespace

SessionInstance::SessionInstance(QString name, QDBusConnection bus, QString runtimeFolder, QObject *parent)
    : QObject(parent)
    , m_name(std::move(name))
    , m_bus(std::move(bus))
    , m_runtimeFolder(std::move(runtimeFolder))
{
    if (m_bus.isConnected())
        m_way = Way::bus;
    else if (!m_runtimeFolder.isEmpty())
        m_way = Way::lockFile;
}

SessionInstance::~SessionInstance()
{
    if (m_ownsName) {
        // Not waited for: the bus also frees the name when the connection ends.
        QDBusMessage release = QDBusMessage::createMethodCall(busService, busPath, busInterface, QStringLiteral("ReleaseName"));
        release << m_name;
        m_bus.send(release);
    }
    if (m_objectRegistered)
        m_bus.unregisterObject(objectPath());
    // The socket goes before the lock: once the lock is free, a new owner puts its own socket
    // in the same place, and closing this server would remove it.
    delete m_server;
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString SessionInstance::objectPath() const
{
    QString path = QLatin1Char('/') + m_name;
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    path.replace(QLatin1Char('-'), QLatin1Char('_'));
    return path;
}

QString SessionInstance::lockFilePath() const
{
    return QDir(m_runtimeFolder).filePath(m_name + QStringLiteral(".lock"));
}

QString SessionInstance::socketPath() const
{
    return QDir(m_runtimeFolder).filePath(m_name + QStringLiteral(".socket"));
}

QCoro::Task<SessionInstance::Claim> SessionInstance::claim(qint64 predecessorPid, std::chrono::milliseconds wait)
{
    QPointer<SessionInstance> self(this);
    QElapsedTimer waited;
    waited.start();
    bool triedAgain = false;
    Claim outcome = Claim::notAnswered;
    for (;;) {
        const Attempt attempt = co_await tryOwn();
        if (!self)
            co_return Claim::notAnswered;
        if (attempt.state == Attempt::State::owned)
            co_return Claim::owned;
        if (attempt.state == Attempt::State::unusable) {
            outcome = Claim::unchecked;
            break;
        }
        if (predecessorPid != 0 && attempt.holderPid == predecessorPid) {
            // The copy before this one is on its way out: never hand over to it.
            if (waited.elapsed() >= wait.count()) {
                outcome = Claim::predecessorStayed;
                break;
            }
            co_await QCoro::sleepFor(pollInterval);
            if (!self)
                co_return Claim::notAnswered;
            continue;
        }
        const bool taken = co_await handOver();
        if (!self)
            co_return Claim::notAnswered;
        if (taken) {
            outcome = Claim::handedOver;
            break;
        }
        // The holder may have ended in between: once more from the start.
        if (triedAgain)
            break;
        triedAgain = true;
    }
    if (m_objectRegistered) {
        m_bus.unregisterObject(objectPath());
        m_objectRegistered = false;
    }
    co_return outcome;
}

QCoro::Task<SessionInstance::Attempt> SessionInstance::tryOwn()
{
    if (m_way == Way::bus) {
        const Attempt onBus = co_await ownOnBus();
        if (onBus.state != Attempt::State::unusable)
            co_return onBus;
        // A bus that refuses the name cannot tell the session: the runtime folder does.
        m_way = m_runtimeFolder.isEmpty() ? Way::none : Way::lockFile;
    }
    if (m_way == Way::lockFile)
        co_return ownLockFile();
    co_return Attempt{};
}

QCoro::Task<SessionInstance::Attempt> SessionInstance::ownOnBus()
{
    // Registered first, so that whoever sees this copy own the name can call it.
    if (!m_objectRegistered)
        m_objectRegistered = m_bus.registerObject(objectPath(), this, QDBusConnection::ExportScriptableSlots);
    if (!m_objectRegistered) {
        qWarning().noquote() << "[session] cannot export" << objectPath() << "on the session bus";
        co_return Attempt{};
    }
    QDBusMessage request = QDBusMessage::createMethodCall(busService, busPath, busInterface, QStringLiteral("RequestName"));
    request << m_name << doNotQueue;
    const QDBusPendingCall requested = m_bus.asyncCall(request, int(handOverTimeout.count()));
    const QDBusMessage reply = co_await requested;
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qWarning().noquote() << "[session] the session bus refused" << m_name << ":" << reply.errorMessage();
        co_return Attempt{};
    }
    const uint answer = reply.arguments().value(0).toUInt();
    if (answer == primaryOwner || answer == alreadyOwner) {
        m_ownsName = true;
        co_return Attempt{Attempt::State::owned, QCoreApplication::applicationPid()};
    }
    QDBusMessage whose = QDBusMessage::createMethodCall(busService, busPath, busInterface, QStringLiteral("GetConnectionUnixProcessID"));
    whose << m_name;
    const QDBusPendingCall asked = m_bus.asyncCall(whose, int(handOverTimeout.count()));
    const QDBusMessage holder = co_await asked;
    // No answer: the holder has just gone, and the next try tells.
    const qint64 pid = holder.type() == QDBusMessage::ReplyMessage ? qint64(holder.arguments().value(0).toUInt()) : 0;
    co_return Attempt{Attempt::State::held, pid};
}

SessionInstance::Attempt SessionInstance::ownLockFile()
{
    if (m_lockFd >= 0)
        return {Attempt::State::owned, QCoreApplication::applicationPid()};
    const QByteArray path = QFile::encodeName(lockFilePath());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        qWarning().noquote() << "[session] cannot open" << lockFilePath() << ":" << qt_error_string(errno);
        return {};
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        // The holder's process id, for a relaunched copy to tell its predecessor.
        const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid()) + '\n';
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.constData(), size_t(pid.size()), 0) != pid.size())
            qWarning().noquote() << "[session] cannot write" << lockFilePath() << ":" << qt_error_string(errno);
        m_lockFd = fd;
        listenOnSocket();
        return {Attempt::State::owned, QCoreApplication::applicationPid()};
    }
    const int lockError = errno;
    char written[32] = {};
    const ssize_t length = ::pread(fd, written, sizeof written - 1, 0);
    // Closing this descriptor leaves the holder's lock: an flock belongs to the holder's own open.
    ::close(fd);
    if (lockError != EWOULDBLOCK) {
        qWarning().noquote() << "[session] cannot lock" << lockFilePath() << ":" << qt_error_string(lockError);
        return {};
    }
    const qint64 pid = length > 0 ? QByteArray(written, int(length)).trimmed().toLongLong() : 0;
    return {Attempt::State::held, pid};
}

void SessionInstance::listenOnSocket()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Whatever is there was left by a copy that ended: this one holds the lock.
    QLocalServer::removeServer(socketPath());
    if (!m_server->listen(socketPath())) {
        qWarning().noquote() << "[session] cannot listen on" << socketPath() << ":" << m_server->errorString();
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (!peer->canReadLine()) {
                    if (peer->bytesAvailable() > longestLine)
                        peer->abort();
                    return;
                }
                if (peer->readLine() == activateLine) {
                    peer->write(answerLine);
                    announceActivation();
                }
                peer->disconnectFromServer(); // after the answer is written
            });
        }
    });
}

QCoro::Task<bool> SessionInstance::handOver()
{
    if (m_way == Way::bus)
        co_return co_await handOverOnBus();
    co_return co_await handOverOnSocket();
}

QCoro::Task<bool> SessionInstance::handOverOnBus()
{
    QDBusMessage activate = QDBusMessage::createMethodCall(m_name, objectPath(), applicationInterface, QStringLiteral("Activate"));
    activate << QVariantMap();
    const QDBusPendingCall called = m_bus.asyncCall(activate, int(handOverTimeout.count()));
    const QDBusMessage reply = co_await called;
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

QCoro::Task<bool> SessionInstance::handOverOnSocket()
{
    QElapsedTimer elapsed;
    elapsed.start();
    QLocalSocket socket;
    // The holder listens a moment after it took the lock.
    for (;;) {
        socket.connectToServer(socketPath());
        if (co_await qCoro(socket).waitForConnected(remainingMs(elapsed, handOverTimeout)))
            break;
        if (remainingMs(elapsed, handOverTimeout) == 0)
            co_return false;
        co_await QCoro::sleepFor(50ms);
    }
    socket.write(activateLine);
    while (!socket.canReadLine()) {
        if (!co_await qCoro(socket).waitForReadyRead(remainingMs(elapsed, handOverTimeout)))
            co_return false;
    }
    co_return socket.readLine() == answerLine;
}

void SessionInstance::Activate(const QVariantMap &)
{
    announceActivation();
}

void SessionInstance::announceActivation()
{
    // Queued: the caller's answer goes out first.
    QMetaObject::invokeMethod(this, &SessionInstance::activationRequested, Qt::QueuedConnection);
}
