/*
 * Removes NUL characters and unpaired surrogates: dropped judges one UTF-16 unit against its
 * neighbours, storable copies only once something must go, and keep stores the result and reports
 * whether the field needs telling.
 */
#include "WexloBar/ui/TypedText.h"

namespace TypedText {

namespace {
bool dropped(const QString &text, qsizetype at)
{
    const QChar c = text.at(at);
    if (c.isNull())
        return true;
    if (c.isHighSurrogate())
        return at + 1 == text.size() || !text.at(at + 1).isLowSurrogate();
    if (c.isLowSurrogate())
        return at == 0 || !text.at(at - 1).isHighSurrogate();
    return false;
}
} // namespace

QString storable(const QString &text)
{
    qsizetype first = 0;
    while (first < text.size() && !dropped(text, first))
        ++first;
    if (first == text.size())
        return text; // the common case: nothing to drop, no copy
    QString kept = text.left(first);
    // At least one unit, the one at first, is dropped, so size - 1 is an upper bound.
    kept.reserve(text.size() - 1);
    for (qsizetype at = first + 1; at < text.size(); ++at) {
        if (!dropped(text, at))
            kept.append(text.at(at));
    }
    return kept;
}

bool keep(QString &kept, const QString &typed)
{
    QString next = storable(typed);
    const bool cut = next.size() != typed.size();
    // Text equal to kept but shortened still returns true, so a field that just received a lone
    // NUL is reset to kept.
    if (next == kept)
        return cut;
    kept = std::move(next);
    return true;
}

} // namespace TypedText
