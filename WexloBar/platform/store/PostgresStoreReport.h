#pragma once

#include "WexloBar/platform/store/PostgresConnection.h"

#include <QSet>
#include <QString>

// The shared store's console lines, "[DocumentStore] PostgreSQL <where>: …": one for each new
// way the server fails, once until a call succeeds again (then "answers again"), one for each
// kind of message the server sends of its own, and the store's own news. The password of the
// URI never shows, whatever libpq or the server put in a message. Used by one thread at a time.
class PostgresStoreReport
{
public:
    PostgresStoreReport(QString description, QString password);

    void failed(const PostgresFailure &failure);
    void succeeded();
    void noticed(const QString &message);
    void say(const QString &text);

private:
    QString masked(QString line) const;

    QString m_description;
    QString m_password;
    QSet<QString> m_failures;
    QSet<QString> m_notices;
};
