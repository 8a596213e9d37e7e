/*
 * Checks LogText::quoted, which puts outside text on one console line between double quotes.
 * Control characters, DEL, C1 codes, line and paragraph separators, bidirectional overrides and
 * lone surrogates become escapes; quotes and backslashes get a backslash. Letters of any script
 * are kept as they are. A value longer than 64 UTF-16 units is cut and ends with an ellipsis.
 */
#include "WexloBar/platform/LogText.h"

#include <gtest/gtest.h>

TEST(LogText, QuotesOutsideTextOnOneLineWithControlsEscaped)
{
    struct Case { const char *what; QString in; const char *out; };
    // 70 units is past the 64 limit: the expected text keeps the first 64 and adds U+2026.
    const QString cut = QString(70, QLatin1Char('a'));
    const Case cases[] = {
        {"plain", QStringLiteral("Acme Cloud"), "\"Acme Cloud\""},
        {"empty", QString(), "\"\""},
        {"escape sequence and line break", QStringLiteral("Evil\x1b[2J\n[incidents] forged"),
         "\"Evil\\u001b[2J\\n[incidents] forged\""},
        {"quotes and backslashes", QStringLiteral("a\"b\\c"), "\"a\\\"b\\\\c\""},
        {"carriage return and tab", QStringLiteral("a\rb\tc"), "\"a\\rb\\tc\""},
        {"DEL and a C1 CSI", QStringLiteral("a\x7f" "b") + QChar(0x9b) + QStringLiteral("31m"), "\"a\\u007fb\\u009b31m\""},
        {"line separator and bidirectional override", QStringLiteral("a") + QChar(0x2028) + QChar(0x202e) + QStringLiteral("b"),
         "\"a\\u2028\\u202eb\""},
        {"lone surrogate", QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b"), "\"a\\ud800b\""},
        {"letters of other scripts stay", QStringLiteral("Caf\u00e9 \u6771\u4eac \U0001F600"), "\"Caf\u00e9 \u6771\u4eac \U0001F600\""},
        {"a long value is cut with an ellipsis", cut, "\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\u2026\""},
        {"exactly the limit is whole", QString(64, QLatin1Char('b')), "\"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\""},
        {"a pair at the cut is not split", QString(63, QLatin1Char('c')) + QStringLiteral("\U0001F600z"),
         "\"ccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc\u2026\""},
    };
    // In the pair case the emoji's two units would sit at positions 64 and 65, so keeping 64 would
    // split it; the expected text drops the whole pair and keeps 63 letters.
    for (const Case &c : cases)
        EXPECT_EQ(LogText::quoted(c.in).toStdString(), c.out) << c.what;

    EXPECT_EQ(LogText::quoted(QStringLiteral("Connection refused"), LogText::errorLength), QStringLiteral("\"Connection refused\""));
    // Five million ESC characters would each grow to six characters if escaped whole; the output
    // staying under 1024 shows that its size is bounded whatever the input's length.
    EXPECT_LT(LogText::quoted(QString(5'000'000, QLatin1Char('\x1b'))).size(), 1024);
}
