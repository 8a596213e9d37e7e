#pragma once

#include <QStringView>

// True when `a` comes before `b` in Unicode code-point order, the order of plain
// case-sensitive comparison. (QString's own < compares UTF-16 units, which puts characters
// above U+FFFF before those from U+E000 to U+FFFF.)
bool codePointLess(QStringView a, QStringView b);
