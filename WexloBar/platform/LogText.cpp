#include "WexloBar/platform/LogText.h"

#include <algorithm>

namespace {

// Characters a terminal acts on or that make a line look like two: C0 and C1 controls
// (ESC, CSI), DEL, format characters (bidirectional overrides, zero-width marks) and the
// Unicode line and paragraph separators.
bool needsEscape(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

void appendEscaped(QString &out, char16_t unit)
{
    out += QStringLiteral("\\u%1").arg(uint(unit), 4, 16, QLatin1Char('0'));
}

} // namespace

namespace LogText {

QString quoted(QStringView text, qsizetype maxLength)
{
    qsizetype end = std::min(text.size(), std::max<qsizetype>(0, maxLength));
    // Never cut a surrogate pair in two.
    if (end > 0 && end < text.size() && text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
        --end;

    QString out;
    out.reserve(end + 8);
    out += QLatin1Char('"');
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < end && text.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, text.at(i + 1));
            if (needsEscape(code)) {
                appendEscaped(out, c.unicode());
                appendEscaped(out, text.at(i + 1).unicode());
            } else {
                out += c;
                out += text.at(i + 1);
            }
            ++i;
            continue;
        }
        switch (c.unicode()) {
        case u'"': out += QStringLiteral("\\\""); break;
        case u'\\': out += QStringLiteral("\\\\"); break;
        case u'\n': out += QStringLiteral("\\n"); break;
        case u'\r': out += QStringLiteral("\\r"); break;
        case u'\t': out += QStringLiteral("\\t"); break;
        default:
            if (c.isSurrogate() || needsEscape(c.unicode()))
                appendEscaped(out, c.unicode());
            else
                out += c;
        }
    }
    if (end < text.size())
        out += QChar(0x2026); // …
    out += QLatin1Char('"');
    return out;
}

} // namespace LogText
