/*
 * Trims tabs and Unicode space separators from both ends, leaving line breaks and inner text
 * alone.
 */
#include "WexloBar/ui/SpacesAndTabs.h"

namespace SpacesAndTabs {

namespace {
bool isBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}
} // namespace

QString trimmed(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    // Stops at begin, so an all-blank string yields an empty one.
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace SpacesAndTabs
