#include "WexloBar/ui/CodePointOrder.h"
#include "WexloBar/ui/SpacesAndTabs.h"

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
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) { return codePointLess(a, b); });
    EXPECT_EQ(names, QStringList({QStringLiteral("Alpha"), QStringLiteral("Zed"), QStringLiteral("alpha"), QStringLiteral("beta"),
                                  QStringLiteral("Émile"), QStringLiteral("Ａpp"), QStringLiteral("𝒜pp")}));
    EXPECT_TRUE(QStringLiteral("𝒜pp") < QStringLiteral("Ａpp")) << "what QString's own order says";

    struct Case
    {
        const char *what;
        QString a;
        QString b;
        bool less;
    };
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
