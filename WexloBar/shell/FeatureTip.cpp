/*
 * Gives the card's button text for the tip's action by exact match. "none" yields an empty text,
 * three known actions have their own, and any other action reads "Learn more →".
 */
#include "WexloBar/shell/FeatureTip.h"

QString FeatureTip::buttonLabel() const
{
    if (action == QLatin1String("none"))
        return QString();
    if (action == QLatin1String("my_stack"))
        return QStringLiteral("Set up My Stack →");
    if (action == QLatin1String("webhooks"))
        return QStringLiteral("Configure Webhooks →");
    if (action == QLatin1String("history"))
        return QStringLiteral("View History →");
    return QStringLiteral("Learn more →");
}
