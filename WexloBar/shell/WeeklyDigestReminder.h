#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>

// The weekly reminder that the digest is ready: every Monday at 09:00 local time.
//
// The next time is worked out from the wall clock and checked against it at least once a
// minute, so neither a suspended machine nor a change of the clock makes it skip a Monday.
class WeeklyDigestReminder : public QObject
{
    Q_OBJECT
public:
    static inline const QString identifier = QStringLiteral("weekly-digest");
    static inline const QString title = QStringLiteral("Weekly Reliability Digest");
    static inline const QString body =
        QStringLiteral("Your weekly infrastructure report is ready — see how your services performed.");

    // The first Monday 09:00 (local time) strictly after `now`. On a day whose 09:00 does not
    // exist (a clock change at that hour), the first valid time after it.
    static QDateTime nextFireTime(const QDateTime &now);

    using Deliver = std::function<void()>;
    explicit WeeklyDigestReminder(Deliver deliver, QObject *parent = nullptr);

    // Arms the reminder for the next Monday 09:00 after the clock's now.
    void schedule();
    QDateTime nextFire() const { return m_next; }
    // Compares the clock with the next time and delivers when it has passed.
    void check();

private:
    Deliver m_deliver;
    QDateTime m_next;
    QTimer m_timer;
};
