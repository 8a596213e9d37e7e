#pragma once

#include <QSemaphore>
#include <QThreadPool>

// Holds Qt's global thread pool: its one thread waits until release(), so work handed to the
// pool meanwhile waits too. The pool's own thread count comes back on destruction.
class HeldThreadPool
{
public:
    HeldThreadPool() : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        QThreadPool::globalInstance()->start([this] { m_released.acquire(); });
    }
    ~HeldThreadPool()
    {
        release();
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(m_threads);
    }
    HeldThreadPool(const HeldThreadPool &) = delete;
    HeldThreadPool &operator=(const HeldThreadPool &) = delete;

    void release()
    {
        if (m_held) {
            m_held = false;
            m_released.release();
        }
    }

private:
    const int m_threads;
    QSemaphore m_released;
    bool m_held = true;
};
