#include "WexloBar/shell/WeeklyDigestReminder.h"

#include "WexloBar/platform/Clock.h"

#include <algorithm>

// 09:00 local time on `day`; when a clock change skips that hour, the first minute after it.
static QDateTime atNineOn(const QDate &day)
{
    for (int minutes = 0; minutes <= 180; ++minutes) {
        const QTime time = QTime(9, 0).addSecs(60 * minutes);
        const QDateTime at(day, time, Qt::LocalTime);
        if (at.isValid() && at.time() == time)
            return at;
    }
    return QDateTime(day, QTime(9, 0), Qt::LocalTime);
}

QDateTime WeeklyDigestReminder::nextFireTime(const QDateTime &now)
{
    const QDateTime local = now.toLocalTime();
    QDate day = local.date();
    // Qt: Monday is 1.
    day = day.addDays((Qt::Monday - day.dayOfWeek() + 7) % 7);
    QDateTime candidate = atNineOn(day);
    if (candidate <= now)
        candidate = atNineOn(day.addDays(7));
    return candidate.toLocalTime();
}

WeeklyDigestReminder::WeeklyDigestReminder(Deliver deliver, QObject *parent)
    : QObject(parent)
    , m_deliver(std::move(deliver))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &WeeklyDigestReminder::check);
}

void WeeklyDigestReminder::schedule()
{
    m_next = nextFireTime(Clock::current().now());
    check();
}

void WeeklyDigestReminder::check()
{
    const QDateTime now = Clock::current().now();
    if (m_next.isValid() && now >= m_next) {
        m_next = nextFireTime(now);
        if (m_deliver)
            m_deliver();
    }
    // A timer's time stops while the machine sleeps; the wall clock does not. Waking at least
    // once a minute keeps the reminder on time after a suspend.
    const qint64 untilNext = std::max<qint64>(0, now.msecsTo(m_next));
    m_timer.start(int(std::min<qint64>(untilNext + 50, 60'000)));
}
