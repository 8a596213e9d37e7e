/*
 * Prints the shared store's console lines with the password masked, saying each failure message
 * once until a later success clears them, and each distinct server notice once.
 */
#include "WexloBar/platform/store/PostgresStoreReport.h"

#include <QDebug>

PostgresStoreReport::PostgresStoreReport(QString description, QString password)
    : m_description(std::move(description)), m_password(std::move(password))
{
}

QString PostgresStoreReport::masked(QString line) const
{
    if (m_password.size() >= 4)
        line.replace(m_password, QStringLiteral("***"));
    return line;
}

void PostgresStoreReport::failed(const PostgresFailure &failure)
{
    if (!failure.reportable || m_failures.contains(failure.message))
        return;
    m_failures.insert(failure.message);
    say(failure.message);
}

void PostgresStoreReport::succeeded()
{
    // Only after a failure was said is "answers again" printed; clearing the set lets the same
    // failure show again later.
    if (m_failures.isEmpty())
        return;
    m_failures.clear();
    qInfo().noquote() << masked(QStringLiteral("[DocumentStore] PostgreSQL %1 answers again").arg(m_description));
}

void PostgresStoreReport::noticed(const QString &message)
{
    // Notices are never cleared, so a repeated message prints only once.
    if (m_notices.contains(message))
        return;
    m_notices.insert(message);
    say(QStringLiteral("the server says: ") + message);
}

void PostgresStoreReport::say(const QString &text)
{
    qWarning().noquote() << masked(QStringLiteral("[DocumentStore] PostgreSQL %1: %2").arg(m_description, text));
}
