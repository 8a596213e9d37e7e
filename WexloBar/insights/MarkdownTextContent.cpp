/*
 * Stores a text and hands it to the row model as its only part.
 */
#include "WexloBar/insights/MarkdownTextContent.h"

void MarkdownTextContent::setText(const QString &text)
{
    m_text = text;
    InsightPart alone;
    alone.text = text;
    m_rows.setParts({alone});
    emit textChanged();
}
