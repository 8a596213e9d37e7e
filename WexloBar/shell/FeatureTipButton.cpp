/*
 * Matches a QStringView against UTF-16 literals, with the same texts as FeatureTip::buttonLabel,
 * so both give one label for one action.
 */
#include "WexloBar/shell/FeatureTipButton.h"

namespace FeatureTipButton {

QString label(QStringView action)
{
    if (action == u"none")
        return QString();
    if (action == u"my_stack")
        return QStringLiteral("Set up My Stack →");
    if (action == u"webhooks")
        return QStringLiteral("Configure Webhooks →");
    if (action == u"history")
        return QStringLiteral("View History →");
    return QStringLiteral("Learn more →");
}

} // namespace FeatureTipButton
