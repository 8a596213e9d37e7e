#include "WexloBar/ui/CodePointOrder.h"

namespace {
// The code point at `i`, which moves past it; a lone surrogate stands for itself.
char32_t nextCodePoint(QStringView text, qsizetype &i)
{
    const QChar c = text.at(i++);
    if (c.isHighSurrogate() && i < text.size() && text.at(i).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(i++));
    return c.unicode();
}
} // namespace

bool codePointLess(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = nextCodePoint(a, i);
        const char32_t y = nextCodePoint(b, j);
        if (x != y)
            return x < y;
    }
    // A prefix comes first.
    return i == a.size() && j < b.size();
}
