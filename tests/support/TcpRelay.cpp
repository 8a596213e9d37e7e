/*
 * A relay for tests that listens on a free localhost port and pairs each accepted connection with
 * a new socket to the target, copying bytes both ways and counting them in the owning TcpRelay's
 * atomics. TcpRelay owns a QThread and a TcpRelayWorker moved onto it. Every public call is a
 * blocking queued invocation, so the worker's pair list and cut flags are only touched on that
 * thread. A pair is taken out of the list before its sockets are aborted or closed, and release
 * then drops the open count once and schedules both sockets for deletion.
 */
#include "tests/support/TcpRelay.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <list>
#include <stdexcept>

// Lives on the relay's thread; everything below runs there.
class TcpRelayWorker : public QObject
{
public:
    TcpRelayWorker(TcpRelay &relay, const QString &host, quint16 port)
        : m_relay(relay)
        , m_host(host)
        , m_targetPort(port)
    {
    }

    // Port 0 asks the system for a free port; a return of 0 means listening failed, which the
    // constructor turns into an exception.
    quint16 listen()
    {
        // This is created inside a call that runs on the relay thread, so the server lives on that
        // thread, with the worker as its parent.
        m_server = new QTcpServer(this);
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            return 0;
        connect(m_server, &QTcpServer::newConnection, this, &TcpRelayWorker::accept);
        return m_server->serverPort();
    }

    // The server is deleted after the pairs are cut, so no connection is accepted once the relay
    // is going away.
    void shutdown()
    {
        cutAll();
        delete m_server;
        m_server = nullptr;
    }

    // The server keeps listening, so connections made after a cut are relayed as usual.
    void cutAll()
    {
        // Taken out first: aborting emits disconnected, which removes pairs as well.
        std::list<Pair> pairs;
        pairs.swap(m_pairs);
        for (Pair &pair : pairs)
            close(pair);
    }

    // accept reads this once per connection, so a change only affects connections accepted after
    // it.
    void setSilent(bool silent) { m_silent = silent; }

    void cutAfterClientBytes(qint64 bytes) { m_cutBudget = bytes; }
    void cutAtNextServerBytes() { m_cutAtServerBytes = true; }

private:
    // QPointer fields read as null once a socket is deleted, so a pair never holds a dangling
    // socket.
    struct Pair
    {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> target; // none for a silent connection
    };

    void accept()
    {
        // One newConnection signal can stand for several pending connections, so all of them are
        // taken.
        while (QTcpSocket *client = m_server->nextPendingConnection()) {
            ++m_relay.m_accepted;
            ++m_relay.m_open;
            // Reparented away from the server, so deleting m_server in shutdown does not also
            // delete sockets still held in pairs.
            client->setParent(this);
            m_pairs.push_back({client, nullptr});
            // std::list iterators stay valid while other pairs are added or erased.
            auto pair = std::prev(m_pairs.end());
            if (m_silent) {
                // Whatever it sends is read and dropped, so that it never blocks on a full window.
                connect(client, &QTcpSocket::readyRead, client, [client] { client->readAll(); });
                connect(client, &QTcpSocket::disconnected, this, [this, client] { closeOf(client); });
                continue;
            }
            auto *target = new QTcpSocket(this);
            pair->target = target;
            connect(client, &QTcpSocket::readyRead, this, [this, client] { forwardFromClient(client); });
            // Bytes the client sent before the target connected were left in the client's buffer,
            // so they are forwarded once the target connects.
            connect(target, &QTcpSocket::connected, this, [this, client] { forwardFromClient(client); });
            connect(target, &QTcpSocket::readyRead, this, [this, client, target] {
                const QByteArray data = target->readAll();
                // The dropped bytes are never added to serverBytes.
                if (m_cutAtServerBytes) {
                    // The target's answer is lost on its way: it has done what it answers.
                    m_cutAtServerBytes = false;
                    // The pair is erased before close aborts its sockets, so disconnected handlers
                    // fired by the abort find nothing and return.
                    if (auto pair = find(target); pair != m_pairs.end()) {
                        Pair taken = *pair;
                        m_pairs.erase(pair);
                        close(taken);
                    }
                    return;
                }
                m_relay.m_serverBytes += data.size();
                client->write(data);
            });
            connect(client, &QTcpSocket::disconnected, this, [this, client] { closeOf(client); });
            connect(target, &QTcpSocket::disconnected, this, [this, target] { closeOf(target); });
            // A failed connect to the target ends the pair here. closeOf returns early for a pair
            // that is already gone, so a later signal for the same socket does nothing.
            connect(target, &QTcpSocket::errorOccurred, this, [this, target](QAbstractSocket::SocketError) { closeOf(target); });
            target->connectToHost(m_host, m_targetPort);
        }
    }

    // m_cutBudget of -1 means no cut is pending. A value of 0 or more is the number of client
    // bytes still allowed through. Example: a budget of 10, then reads of 6 and 7 bytes: the first
    // leaves 4, the second is cut down to 4 and its pair is cut, for 10 bytes forwarded.
    void forwardFromClient(QTcpSocket *client)
    {
        const auto pair = find(client);
        // Nothing is read here, so the client's data waits in its buffer for the target's
        // connected signal.
        if (pair == m_pairs.end() || !pair->target || pair->target->state() != QAbstractSocket::ConnectedState)
            return; // kept in the client's buffer until the target connects
        QByteArray data = client->readAll();
        bool cut = false;
        if (m_cutBudget >= 0 && data.size() >= m_cutBudget) {
            data.truncate(m_cutBudget);
            m_cutBudget = -1;
            cut = true;
        } else if (m_cutBudget >= 0) {
            m_cutBudget -= data.size();
        }
        // Only the bytes actually forwarded are counted, after truncation.
        m_relay.m_clientBytes += data.size();
        pair->target->write(data);
        if (cut) {
            // The truncated bytes are pushed toward the target before close aborts the socket,
            // which drops whatever is still buffered.
            pair->target->flush();
            Pair taken = *pair;
            m_pairs.erase(pair);
            close(taken);
        }
    }

    // Matches either side of a pair, so one lookup serves client and target signals alike.
    std::list<Pair>::iterator find(QTcpSocket *socket)
    {
        for (auto it = m_pairs.begin(); it != m_pairs.end(); ++it) {
            if (it->client == socket || it->target == socket)
                return it;
        }
        return m_pairs.end();
    }

    // One side went away: what it had sent still goes out to the other side, which then
    // closes too.
    void closeOf(QTcpSocket *socket)
    {
        auto pair = find(socket);
        if (pair == m_pairs.end())
            return;
        if (socket == pair->client && pair->target) {
            forwardFromClient(socket); // may cut the pair itself
            // forwardFromClient may have erased the pair, leaving the old iterator invalid, so it
            // is looked up again.
            pair = find(socket);
            if (pair == m_pairs.end())
                return;
        } else if (socket == pair->target && pair->client) {
            // Whatever the target still had for the client is passed on and counted before the
            // client side closes.
            const QByteArray data = socket->readAll();
            m_relay.m_serverBytes += data.size();
            pair->client->write(data);
        }
        Pair taken = *pair;
        m_pairs.erase(pair);
        for (QTcpSocket *side : {taken.client.data(), taken.target.data()}) {
            if (side && side != socket) {
                // A target that is still connecting has nothing to send, so it is aborted. A
                // connected side is disconnected gracefully, so what was just written to it still
                // goes out.
                if (side == taken.target && side->state() != QAbstractSocket::ConnectedState)
                    side->abort();
                else
                    side->disconnectFromHost();
            }
        }
        release(taken);
    }

    // Abort drops buffered data in both directions. This is the hard cut, unlike the graceful
    // close in closeOf.
    void close(Pair &pair)
    {
        for (QTcpSocket *side : {pair.client.data(), pair.target.data()}) {
            if (side)
                side->abort();
        }
        release(pair);
    }

    // Called once per pair removed, which matches the single m_open increment in accept.
    void release(Pair &pair)
    {
        --m_relay.m_open;
        for (QTcpSocket *side : {pair.client.data(), pair.target.data()}) {
            if (side) {
                // The worker's handlers are disconnected first, so signals a dying socket still
                // emits never reach closeOf or the forwarders. deleteLater is used because this
                // may run inside that socket's own signal.
                side->disconnect(this);
                side->deleteLater();
            }
        }
    }

    TcpRelay &m_relay;
    QString m_host;
    quint16 m_targetPort;
    QTcpServer *m_server = nullptr;
    std::list<Pair> m_pairs;
    bool m_silent = false;
    qint64 m_cutBudget = -1;
    bool m_cutAtServerBytes = false;
};

// The thread runs before the worker moves to it, and listen runs there as a blocking call, so
// m_port is set when invokeMethod returns. On failure the worker and thread are cleaned up here,
// because a constructor that throws runs no destructor.
TcpRelay::TcpRelay(const QString &targetHost, quint16 targetPort)
{
    m_thread.setObjectName(QStringLiteral("TcpRelay"));
    m_thread.start();
    m_worker = new TcpRelayWorker(*this, targetHost, targetPort);
    m_worker->moveToThread(&m_thread);
    QMetaObject::invokeMethod(m_worker, [this] { m_port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
    if (m_port == 0) {
        QMetaObject::invokeMethod(m_worker, [this] { m_worker->deleteLater(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
        throw std::runtime_error("the TCP relay does not listen on 127.0.0.1");
    }
}

TcpRelay::~TcpRelay()
{
    QMetaObject::invokeMethod(m_worker, [this] {
        m_worker->shutdown();
        m_worker->deleteLater(); // on its own thread, as its thread finishes
    }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    // Waiting makes sure the worker's deferred deletion has run before m_thread is destroyed.
    m_thread.wait();
}

void TcpRelay::cutAll()
{
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->cutAll(); }, Qt::BlockingQueuedConnection);
}

void TcpRelay::setSilent(bool silent)
{
    QMetaObject::invokeMethod(m_worker, [this, silent] { m_worker->setSilent(silent); }, Qt::BlockingQueuedConnection);
}

void TcpRelay::cutAfterClientBytes(qint64 bytes)
{
    // A negative count is clamped to 0 because -1 means no cut in the worker. With 0, the next
    // client read cuts its pair and forwards nothing.
    QMetaObject::invokeMethod(m_worker, [this, bytes] { m_worker->cutAfterClientBytes(std::max<qint64>(0, bytes)); },
                              Qt::BlockingQueuedConnection);
}

void TcpRelay::cutAtNextServerBytes()
{
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->cutAtNextServerBytes(); }, Qt::BlockingQueuedConnection);
}
