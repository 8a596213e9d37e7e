/*
 * Strips only ' ' and '\t' from both ends by moving two indices inward; empty or all-blank text
 * gives an empty string once begin meets end.
 */
#include "WexloBar/settings/TrimSpacesAndTabs.h"

namespace {
bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}
} // namespace

QString trimSpacesAndTabs(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text.at(begin)))
        ++begin;
    while (end > begin && isSpaceOrTab(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}
