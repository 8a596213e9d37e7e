#pragma once

#include "WexloBar/shell/FeatureTip.h"

#include <QList>
#include <QString>

#include <optional>

// The feature-tip list as remote configuration carries it under "feature_tips": a JSON array
// of objects, each with every field of FeatureTip under its own name and JSON type.
namespace FeatureTipList {

// The list built into the application (seven tips, BuiltInFeatureTips.json), the in-app
// default of "feature_tips".
const QString &builtInJson();

// The tips in their JSON order, or no value when the text is not such a list: bad JSON, not
// an array, or any one object lacking a field or holding one of another type ("1" or 1.5 for
// showAfterDays, 1 for enabled, null anywhere), an id or icon name longer than 256
// characters, or a title or body longer than 16,384 (characters are UTF-16 code units, as
// QString counts them). showAfterDays takes any whole number of 64 bits. Keys beyond the
// fields are ignored.
std::optional<QList<FeatureTip>> decode(const QString &json);

} // namespace FeatureTipList
