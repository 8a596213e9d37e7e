#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// A text as the service search compares it: lower-cased with QString::toLower() (the full
// Unicode mapping, no locale), in normalisation form C, and cut into user-perceived characters
// (grapheme clusters), so that "é" and "e" + U+0301 are the same one character and "e" never
// matches the first half of "é". Preparing costs a pass with a boundary finder; the search
// prepares every service name once per change of the services and the query once per keystroke.
class SearchText
{
public:
    SearchText() = default;
    explicit SearchText(const QString &text);

    // The prepared text (lower-cased, NFC).
    const QString &text() const { return m_text; }
    bool isEmpty() const { return m_text.isEmpty(); }
    // How many user-perceived characters it has.
    qsizetype characterCount() const;
    // The i-th user-perceived character.
    QStringView character(qsizetype i) const;
    // Whether a user-perceived character starts at this UTF-16 offset (the end counts too).
    bool isBoundary(qsizetype offset) const;

private:
    QString m_text;
    // The UTF-16 offset at which each character starts, then the length; left empty when
    // every UTF-16 unit is a character of its own (plain ASCII text, the common case).
    QList<int> m_starts;
};

// The ranking of the Services tab's search: a name equal to the query scores 100, one that
// starts with it 80, one that contains it 60, one that holds its characters in order 40,
// anything else 0. Nothing is trimmed or folded beyond SearchText's preparation.
namespace ServiceSearch {

inline constexpr int exactScore = 100;
inline constexpr int prefixScore = 80;
inline constexpr int substringScore = 60;
inline constexpr int fuzzyScore = 40;
inline constexpr int noScore = 0;

int matchScore(const SearchText &query, const SearchText &name);
// Whether every character of the query occurs in the name in the same order, compared as
// whole user-perceived characters. An empty query matches any name.
bool isFuzzyMatch(const SearchText &query, const SearchText &name);
// The positions in `names` of the names scoring above 0, best first; names of equal score
// keep their order in `names`. No limit on the count.
QList<qsizetype> rank(const SearchText &query, const QList<SearchText> &names);

} // namespace ServiceSearch
