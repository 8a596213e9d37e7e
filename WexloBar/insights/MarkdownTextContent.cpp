#include "WexloBar/insights/MarkdownTextContent.h"

void MarkdownTextContent::setText(const QString &text)
{
    m_text = text;
    m_rows.setParts({InsightPart{QString(), QString(), QString(), QString(), text, {}}});
    emit textChanged();
}
