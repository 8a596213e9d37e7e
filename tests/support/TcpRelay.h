#pragma once

#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

class TcpRelayWorker;

// A TCP relay on 127.0.0.1 with a free port that forwards every connection to a target
// host:port, for tests of a connection that breaks: every relayed connection cut at once, a cut
// after so many bytes from the client (a write cut in its middle), or a silent peer that accepts
// connections and never answers.
//
// It runs on a thread of its own, so it keeps relaying while a test blocks (a psql process
// waited for) as well as while it runs an event loop. Every call may come from any thread and
// has taken effect when it returns.
class TcpRelay
{
public:
    TcpRelay(const QString &targetHost, quint16 targetPort);
    ~TcpRelay();
    TcpRelay(const TcpRelay &) = delete;
    TcpRelay &operator=(const TcpRelay &) = delete;

    quint16 port() const { return m_port; }

    // Aborts every connection open through the relay, on both sides; new ones are relayed again.
    void cutAll();
    // While silent, connections are accepted and held open, and nothing they send is forwarded
    // or answered. Those already relayed keep going; silent ones stay silent until cut.
    void setSilent(bool silent);
    // Once clients have sent `bytes` more bytes (counted from now, across connections), the
    // connection that sends past it has forwarded exactly that many and is cut on both sides.
    // Happens once; a later call sets a new mark.
    void cutAfterClientBytes(qint64 bytes);
    // The next bytes the target sends on any connection are not forwarded: that connection is
    // cut on both sides instead (an answer lost on its way back). Happens once.
    void cutAtNextServerBytes();

    int acceptedCount() const { return m_accepted.load(); } // connections accepted, silent ones too
    int openCount() const { return m_open.load(); }         // connections open through the relay now
    qint64 clientBytes() const { return m_clientBytes.load(); } // forwarded from clients, in all
    qint64 serverBytes() const { return m_serverBytes.load(); } // forwarded from the target, in all

private:
    friend class TcpRelayWorker;

    QThread m_thread;
    TcpRelayWorker *m_worker = nullptr;
    quint16 m_port = 0;
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_open{0};
    std::atomic<qint64> m_clientBytes{0};
    std::atomic<qint64> m_serverBytes{0};
};
