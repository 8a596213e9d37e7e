#pragma once

#include <QString>

// The text without the spaces and tabs at either end. Line breaks and other white space stay
// (QString::trimmed would take them too).
QString trimSpacesAndTabs(const QString &text);
