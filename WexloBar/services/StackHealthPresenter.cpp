/*
 * Derives the card's text, ring colour, ring share and detail line from one score through static
 * functions that QML can also call; the instance holds a single score value and emits one signal
 * when it changes.
 */
#include "WexloBar/services/StackHealthPresenter.h"

#include "WexloBar/ui/FixedDecimal.h"

#include <algorithm>
#include <cmath>

QString StackHealthPresenter::formatScore(double score)
{
    return FixedDecimal::text(score, 1);
}

QString StackHealthPresenter::tone(double score)
{
    // The thresholds compare the unrounded score, so 99.46 is yellow although its one-decimal text
    // reads 99.5.
    if (score >= 99.5)
        return QStringLiteral("green");
    if (score >= 97)
        return QStringLiteral("yellow");
    if (score >= 95)
        return QStringLiteral("orange");
    return QStringLiteral("red");
}

double StackHealthPresenter::fractionOf(double score)
{
    // NaN and both infinities draw an empty ring; finite scores above 100 or below 0 clamp to a
    // full or an empty ring.
    if (!std::isfinite(score))
        return 0;
    return std::clamp(score / 100.0, 0.0, 1.0);
}

QString StackHealthPresenter::title()
{
    // The window is always the last seven days, whatever the score says of its period.
    return QStringLiteral("Stack Health · Last 7 days");
}

StackHealthPresenter::Detail StackHealthPresenter::detail(const StackHealthScore &score)
{
    // Zero downtime wins over any worst service; downtime without a named worst service leaves the
    // line empty.
    if (score.totalMinutesDown == 0)
        return Perfect;
    return score.worstService ? Downtime : NoDetail;
}

QString StackHealthPresenter::detailText(const StackHealthScore &score)
{
    switch (detail(score)) {
    case Perfect:
        return QStringLiteral("Perfect — zero downtime across your stack");
    case Downtime:
        // detail() returns Downtime only when worstService is set, so the dereference holds; 42
        // worst minutes give "<name> had 42m of downtime".
        return *score.worstService + QStringLiteral(" had ") + QString::number(score.worstMinutes)
               + QStringLiteral("m of downtime");
    case NoDetail:
        break;
    }
    return QString();
}

StackHealthPresenter::StackHealthPresenter(QObject *parent) : QObject(parent) {}

void StackHealthPresenter::setScore(const StackHealthScoreValue &score)
{
    // The defaulted comparison covers every field, so an equal score emits nothing and no bound
    // property is reread.
    if (score == m_score)
        return;
    m_score = score;
    emit scoreChanged();
}
