#pragma once

#include "WexloBar/engine/StatusManagerTypes.h"
#include "WexloBar/services/StackHealthScoreValue.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What the stack-health card shows of one score: the number with one decimal, rounded as C's
// "%.1f" rounds (a half to even, where Qt's own formatting rounds it up) but with a decimal
// point whatever the locale, as every number of the application has; the colour of the ring
// from the unrounded score, how far the ring is drawn, the title and the detail line.
class StackHealthPresenter : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(StackHealthScoreValue score READ score WRITE setScore NOTIFY scoreChanged)
    Q_PROPERTY(QString scoreText READ scoreText NOTIFY scoreChanged)
    // The Theme colour of the ring: "green", "yellow", "orange" or "red".
    Q_PROPERTY(QString tone READ tone NOTIFY scoreChanged)
    // The share of the ring drawn, clockwise from the top: 0 to 1.
    Q_PROPERTY(double fraction READ fraction NOTIFY scoreChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(Detail detail READ detail NOTIFY scoreChanged)
    Q_PROPERTY(QString detailText READ detailText NOTIFY scoreChanged)

public:
    // The line under the title: none, the perfect week, or the worst service's downtime.
    enum Detail { NoDetail, Perfect, Downtime };
    Q_ENUM(Detail)

    // Also for the numbers the card passes through while it moves to a new score.
    Q_INVOKABLE static QString formatScore(double score);
    static QString tone(double score);
    Q_INVOKABLE static double fractionOf(double score);
    static QString title();
    static Detail detail(const StackHealthScore &score);
    // Empty for NoDetail.
    static QString detailText(const StackHealthScore &score);

    explicit StackHealthPresenter(QObject *parent = nullptr);

    StackHealthScoreValue score() const { return m_score; }
    void setScore(const StackHealthScoreValue &score);
    QString scoreText() const { return formatScore(m_score.score); }
    QString tone() const { return tone(m_score.score); }
    double fraction() const { return fractionOf(m_score.score); }
    Detail detail() const { return detail(m_score.toScore()); }
    QString detailText() const { return detailText(m_score.toScore()); }

signals:
    void scoreChanged();

private:
    StackHealthScoreValue m_score;
};
