#include "WexloBar/services/ServiceSearch.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <array>

namespace {

// Plain ASCII without a carriage return: every UTF-16 unit is a character of its own (only
// CR LF joins two ASCII units into one character).
bool eachUnitIsACharacter(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80 && c != QLatin1Char('\r'); });
}

} // namespace

SearchText::SearchText(const QString &text)
    : m_text(text.toLower().normalized(QString::NormalizationForm_C))
{
    if (eachUnitIsACharacter(m_text))
        return;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_text);
    m_starts.append(0);
    for (qsizetype next = finder.toNextBoundary(); next > 0; next = finder.toNextBoundary())
        m_starts.append(int(next));
}

qsizetype SearchText::characterCount() const
{
    return m_starts.isEmpty() ? m_text.size() : m_starts.size() - 1;
}

QStringView SearchText::character(qsizetype i) const
{
    if (m_starts.isEmpty())
        return QStringView(m_text).mid(i, 1);
    return QStringView(m_text).mid(m_starts.at(i), m_starts.at(i + 1) - m_starts.at(i));
}

bool SearchText::isBoundary(qsizetype offset) const
{
    if (m_starts.isEmpty())
        return offset >= 0 && offset <= m_text.size();
    return std::binary_search(m_starts.begin(), m_starts.end(), int(offset));
}

namespace ServiceSearch {

namespace {

// The query as a contiguous run of whole characters of the name, starting at `from` or later.
bool containsFrom(const SearchText &query, const SearchText &name, qsizetype from)
{
    const QString &q = query.text();
    const QString &n = name.text();
    for (qsizetype at = n.indexOf(q, from); at >= 0; at = n.indexOf(q, at + 1)) {
        if (name.isBoundary(at) && name.isBoundary(at + q.size()))
            return true;
    }
    return false;
}

} // namespace

int matchScore(const SearchText &query, const SearchText &name)
{
    const QString &q = query.text();
    const QString &n = name.text();
    // Every way of matching needs at least the query's UTF-16 units in the name.
    if (n.size() < q.size())
        return noScore;
    if (n == q)
        return exactScore;
    if (n.startsWith(q)) {
        if (name.isBoundary(q.size()))
            return prefixScore;
        if (containsFrom(query, name, 1))
            return substringScore;
    } else if (containsFrom(query, name, 0)) {
        return substringScore;
    }
    return isFuzzyMatch(query, name) ? fuzzyScore : noScore;
}

bool isFuzzyMatch(const SearchText &query, const SearchText &name)
{
    const qsizetype wanted = query.characterCount();
    const qsizetype available = name.characterCount();
    qsizetype cursor = 0;
    for (qsizetype i = 0; i < available && cursor < wanted; ++i) {
        if (name.character(i) == query.character(cursor))
            ++cursor;
    }
    return cursor == wanted;
}

QList<qsizetype> rank(const SearchText &query, const QList<SearchText> &names)
{
    // One bucket per score, filled in the names' order: a stable sort by score in one pass.
    std::array<QList<qsizetype>, 4> buckets;
    for (qsizetype i = 0; i < names.size(); ++i) {
        switch (matchScore(query, names.at(i))) {
        case exactScore: buckets[0].append(i); break;
        case prefixScore: buckets[1].append(i); break;
        case substringScore: buckets[2].append(i); break;
        case fuzzyScore: buckets[3].append(i); break;
        default: break;
        }
    }
    QList<qsizetype> ranked;
    ranked.reserve(buckets[0].size() + buckets[1].size() + buckets[2].size() + buckets[3].size());
    for (const QList<qsizetype> &bucket : buckets)
        ranked.append(bucket);
    return ranked;
}

} // namespace ServiceSearch
