/*
 * Checks ServiceSearch's scoring, fuzzy matching and ranking on SearchText values built from plain
 * strings. The score table pins one tier per way of matching: 100 for equal, 80 for a prefix, 60
 * for containing, 40 for characters found in order and 0 for none. Matching ignores case, treats
 * composed and decomposed accents alike and steps over whole characters rather than code units.
 * Ranking drops names that score 0, orders by score and keeps the list's order among equal scores.
 */
#include "WexloBar/services/ServiceSearch.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Wraps both strings in SearchText, the form matchScore takes, so each case can be written as
// plain text.
int score(const QString &query, const QString &name)
{
    return ServiceSearch::matchScore(SearchText(query), SearchText(name));
}

// rank returns indices into the prepared list, best first. Mapping them back through names gives
// the visible order, and a name that rank leaves out, such as "Ba" for "AB", is simply absent.
QStringList ranked(const QString &query, const QStringList &names)
{
    QList<SearchText> prepared;
    for (const QString &name : names)
        prepared.append(SearchText(name));
    QStringList list;
    for (qsizetype i : ServiceSearch::rank(SearchText(query), prepared))
        list.append(names.at(i));
    return list;
}

// The same accented e written two ways: here one precomposed code point, below a plain e followed
// by a combining acute. Several cases expect the two to compare equal.
const QString eAcute = QString(QChar(0x00e9));
const QString eWithAccent = QStringLiteral("e") + QChar(0x0301);

} // namespace

TEST(ServiceSearchTest, ScoresEachWayOfMatching)
{
    struct Case { const char *what; QString query; QString name; int score; };
    // Worked from the table: "g" against g, combining acute, x, g scores 60 rather than 0 or 40.
    // The first g carries its mark and is one character unlike "g", but the last g is a whole
    // character contained in the name. Against g, mark, x alone, nothing matches.
    const Case cases[] = {
        {"equal, whatever the case", QStringLiteral("AB"), QStringLiteral("Ab"), 100},
        {"starts with", QStringLiteral("AB"), QStringLiteral("Abc"), 80},
        {"contains", QStringLiteral("AB"), QStringLiteral("Cab"), 60},
        {"in order with a gap", QStringLiteral("AB"), QStringLiteral("A-b"), 40},
        {"out of order", QStringLiteral("AB"), QStringLiteral("Ba"), 0},
        {"longer than the name", QStringLiteral("GitHubs"), QStringLiteral("GitHub"), 0},
        {"spaces are not trimmed", QStringLiteral(" git"), QStringLiteral("GitHub"), 0},
        {"a space inside", QStringLiteral(" "), QStringLiteral("Google Cloud"), 60},
        {"punctuation is not folded", QStringLiteral("flyio"), QStringLiteral("Fly.io"), 40},
        {"composed equals decomposed", eAcute, eWithAccent, 100},
        {"decomposed equals composed", QStringLiteral("caf") + eWithAccent, QStringLiteral("Caf") + eAcute, 100},
        {"accents are not folded", QStringLiteral("cafe"), QStringLiteral("Caf") + eAcute, 0},
        {"half a character is no prefix", QStringLiteral("cafe"), QStringLiteral("cafe") + QChar(0x0301) + QStringLiteral("s"), 0},
        {"an accented letter upper-cased", QStringLiteral("CAF") + QChar(0x00c9), QStringLiteral("caf") + eAcute, 100},
        {"a letter without a composed form keeps its mark",
         QStringLiteral("g"), QStringLiteral("g") + QChar(0x0301) + QStringLiteral("x"), 0},
        {"contained after a false start", QStringLiteral("g"), QStringLiteral("g") + QChar(0x0301) + QStringLiteral("xg"), 60},
        {"a letter outside the BMP", QStringLiteral("\U0001D4D0"), QStringLiteral("x\U0001D4D0y"), 60},
        {"a flag is one character", QStringLiteral("\U0001F1E9"), QStringLiteral("\U0001F1E9\U0001F1EA Cloud"), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(score(c.query, c.name), c.score) << c.what;
}

TEST(ServiceSearchTest, FuzzyMatchWalksWholeCharactersInOrder)
{
    struct Case { const char *what; QString query; QString name; bool matches; };
    // An empty query matches any name, while a non-empty query never matches an empty name. An
    // accented letter counts as one character to step over, whether it is composed or decomposed.
    const Case cases[] = {
        {"every letter in order", QStringLiteral("gth"), QStringLiteral("github"), true},
        {"letters out of order", QStringLiteral("hg"), QStringLiteral("github"), false},
        {"a letter used once only", QStringLiteral("tt"), QStringLiteral("github"), false},
        {"the empty query", QString(), QStringLiteral("github"), true},
        {"the empty name", QStringLiteral("g"), QString(), false},
        {"an accented letter is not its base", QStringLiteral("e"), QStringLiteral("caf") + eAcute, false},
        {"a decomposed accent is one character", eAcute, QStringLiteral("cafe") + QChar(0x0301), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ServiceSearch::isFuzzyMatch(SearchText(c.query), SearchText(c.name)), c.matches) << c.what;
}

TEST(ServiceSearchTest, RanksByScoreAndKeepsTheListOrderWithin)
{
    struct Case { const char *what; QString query; QStringList names; QStringList expected; };
    // In the second case GitLab, GitHub and Gitea start with "git" and score 80. DigitalOcean only
    // contains it and scores 60, so it comes last although it is listed second.
    const Case cases[] = {
        {"one of each score", QStringLiteral("AB"), {"Ba", "A-b", "Cab", "Abc", "Ab"}, {"Ab", "Abc", "Cab", "A-b"}},
        {"equal scores keep the list's order, not the alphabet", QStringLiteral("git"),
         {"GitLab", "DigitalOcean", "GitHub", "Gitea"}, {"GitLab", "GitHub", "Gitea", "DigitalOcean"}},
        {"one space lists exactly the names with a space", QStringLiteral(" "),
         {"AWS", "Google Cloud", "Fly.io", "Mistral AI", "Azure"}, {"Google Cloud", "Mistral AI"}},
        {"longer than every name", QStringLiteral("a much longer query"), {"AWS", "Azure"}, {}},
        {"nothing to search", QStringLiteral("a"), {}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ranked(c.query, c.names), c.expected) << c.what;

    // No limit on the count.
    QStringList many;
    // Five hundred names that all start with "Service" each score 80, and every one comes back, so
    // rank cuts nothing off.
    for (int i = 0; i < 500; ++i)
        many.append(QStringLiteral("Service %1").arg(i));
    EXPECT_EQ(ranked(QStringLiteral("service"), many).size(), 500);
}
