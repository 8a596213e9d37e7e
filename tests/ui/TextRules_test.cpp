/*
 * Table-driven checks of three text rules. SpacesAndTabs::trimmed strips only Unicode space
 * separators and tabs from both ends. codePointLess orders strings by code point rather than by
 * UTF-16 unit. TypedText::storable drops NULs and unpaired surrogates, and keep() stores the
 * cleaned text and says whether a bound field must be told. Each case carries a label that gtest
 * prints on failure.
 */
#include "WexloBar/ui/CodePointOrder.h"
#include "WexloBar/ui/SpacesAndTabs.h"
#include "WexloBar/ui/TypedText.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

TEST(SpacesAndTabsTest, OnlySpaceSeparatorsAndTabsAtTheEndsGo)
{
    struct Case
    {
        const char *what;
        QString text;
        QString trimmed;
    };
    // A line break stops the trim, so in " \n " the spaces on either side go but the newline
    // stays. A form feed is no space separator, so it stays too.
    const Case cases[] = {
        {"spaces and tabs", QStringLiteral("\tDatadog  "), QStringLiteral("Datadog")},
        {"inner white space stays", QStringLiteral(" Pager \t Duty "), QStringLiteral("Pager \t Duty")},
        {"line breaks stay", QStringLiteral("\nDatadog\r\n"), QStringLiteral("\nDatadog\r\n")},
        {"a line break inside the spaces", QStringLiteral(" \n "), QStringLiteral("\n")},
        {"other space separators go too", QStringLiteral("\u00a0x\u2003"), QStringLiteral("x")},
        {"a form feed stays", QStringLiteral("\fx"), QStringLiteral("\fx")},
        {"only spaces and tabs", QStringLiteral(" \t "), QString()},
        {"empty", QString(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SpacesAndTabs::trimmed(c.text), c.trimmed) << c.what;
}

TEST(CodePointOrderTest, NamesSortByCodePointNotByUtf16Unit)
{
    // U+FF21 (one UTF-16 unit) comes before U+1D49C (a surrogate pair starting at U+D835),
    // which comparing UTF-16 units gets the wrong way round.
    QStringList names{QStringLiteral("beta"), QStringLiteral("Alpha"), QStringLiteral("Émile"), QStringLiteral("Zed"),
                      QStringLiteral("alpha"), QStringLiteral("Ａpp"), QStringLiteral("𝒜pp")};
    // Expected order: ASCII upper case, then lower case, then É (U+00C9), then U+FF21, then
    // U+1D49C.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return codePointLess(a, b); });
    EXPECT_EQ(names, QStringList({QStringLiteral("Alpha"), QStringLiteral("Zed"), QStringLiteral("alpha"), QStringLiteral("beta"),
                                  QStringLiteral("Émile"), QStringLiteral("Ａpp"), QStringLiteral("𝒜pp")}));
    // QString's operator< compares UTF-16 units, so it puts the pair starting at 0xD835 before
    // U+FF21, which is the order codePointLess must reverse.
    EXPECT_TRUE(QStringLiteral("𝒜pp") < QStringLiteral("Ａpp")) << "what QString's own order says";

    struct Case
    {
        const char *what;
        QString a;
        QString b;
        bool less;
    };
    // A lone surrogate compares as its own value, 0xD835, which is below U+FF21.
    const Case cases[] = {
        {"equal", QStringLiteral("abc"), QStringLiteral("abc"), false},
        {"a prefix first", QStringLiteral("ab"), QStringLiteral("abc"), true},
        {"not after itself", QStringLiteral("abc"), QStringLiteral("ab"), false},
        {"empty first", QString(), QStringLiteral("a"), true},
        {"upper case before lower case", QStringLiteral("Z"), QStringLiteral("a"), true},
        {"a lone surrogate as itself", QString(QChar(0xD835)), QStringLiteral("Ａ"), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(codePointLess(c.a, c.b), c.less) << c.what;
}

TEST(TypedTextTest, OnlyNulAndSurrogatesWithoutTheirOtherHalfGo)
{
    const QChar high(0xD83D);
    const QChar low(0xDE00); // with `high`: U+1F600
    const QString pair = QString(high) + low;
    struct Case
    {
        const char *what;
        QString typed;
        QString stored;
    };
    // Pairing is decided unit by unit: a high half stays only when a low half follows it directly.
    // So in high, high, low the first high goes and the pair stays, while a NUL between the halves
    // leaves both unpaired, and both go.
    const Case cases[] = {
        {"plain text", QStringLiteral("Datadog"), QStringLiteral("Datadog")},
        {"a NUL inside", QStringLiteral("Data") + QChar(0) + QStringLiteral("dog"), QStringLiteral("Datadog")},
        {"NULs at both ends", QChar(0) + QStringLiteral("x") + QChar(0) + QChar(0), QStringLiteral("x")},
        {"only NULs", QString(3, QChar(0)), QString()},
        {"a whole pair stays", QStringLiteral("a") + pair + QStringLiteral("b"), QStringLiteral("a") + pair + QStringLiteral("b")},
        {"a high half at the end", QStringLiteral("ab") + high, QStringLiteral("ab")},
        {"a low half at the start", low + QStringLiteral("ab"), QStringLiteral("ab")},
        {"halves the wrong way round", QStringLiteral("a") + low + high + QStringLiteral("b"), QStringLiteral("ab")},
        {"two high halves, the second paired", QString(high) + pair, pair},
        {"halves parted by a NUL stay parted", QString(high) + QChar(0) + low, QString()},
        {"other control characters stay", QStringLiteral("a\tb\nc\x01"), QStringLiteral("a\tb\nc\x01")},
        {"empty", QString(), QString()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TypedText::storable(c.typed), c.stored) << c.what;
        // Cleaning text that is already clean must change nothing.
        EXPECT_EQ(TypedText::storable(c.stored), c.stored) << c.what << ": again";
    }
}

// What a field bound to the kept text learns: it is told whenever it holds something else.
TEST(TypedTextTest, AFieldIsToldWhenItHoldsOtherThanWhatIsKept)
{
    struct Case
    {
        const char *what;
        QString kept;
        QString typed;
        QString keptAfter;
        bool told;
    };
    const QString nul(QChar(0));
    // In these cases told is true whenever the field holds something other than the kept text
    // afterwards. Typing a NUL into "ab" leaves "ab" kept, but the field shows "a", NUL, "b" and
    // must be told.
    const Case cases[] = {
        {"the same text again", QStringLiteral("ab"), QStringLiteral("ab"), QStringLiteral("ab"), false},
        {"a new text", QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("ab"), true},
        {"a new text with a NUL", QStringLiteral("a"), QStringLiteral("a") + nul + QStringLiteral("b"), QStringLiteral("ab"), true},
        {"only a NUL more", QStringLiteral("ab"), QStringLiteral("a") + nul + QStringLiteral("b"), QStringLiteral("ab"), true},
        {"emptied", QStringLiteral("ab"), QString(), QString(), true},
    };
    for (const Case &c : cases) {
        QString kept = c.kept;
        // keep() changes kept in place and returns whether the field must be told.
        EXPECT_EQ(TypedText::keep(kept, c.typed), c.told) << c.what;
        EXPECT_EQ(kept, c.keptAfter) << c.what;
    }
}
