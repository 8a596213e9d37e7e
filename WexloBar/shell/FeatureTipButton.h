#pragma once

#include <QString>
#include <QStringView>

// The button of a feature tip's card, chosen by an exact match of the tip's action.
namespace FeatureTipButton {

// "my_stack", "webhooks" and "history" have texts of their own; "none" has no button (the
// empty text); any other action, an empty one included, reads "Learn more →".
QString label(QStringView action);

} // namespace FeatureTipButton
