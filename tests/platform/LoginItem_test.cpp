/*
 * Tests LoginItem: quoteExecArgument, which quotes a program path for a desktop entry's Exec key,
 * and setRegistered, which writes and removes the autostart entry at entryPath(). In the expected
 * values a plain path passes unchanged, with only % doubled. A path holding a space, quote,
 * backslash, dollar or backtick is put between double quotes, and those characters get escapes
 * whose backslashes are doubled again.
 */
#include "tests/support/TestEnvironment.h"
#include "WexloBar/platform/LoginItem.h"

#include <QFile>

class LoginItemTest : public IsolatedTest {};

// The expected strings are C literals: "\\\\$" in the source is two backslashes in the result, one
// for the quoting rule and one for the entry's string escape.
TEST(LoginItemQuoting, ExecArgumentsFollowTheDesktopEntryRules)
{
    struct Case { const char *in; const char *out; };
    const Case cases[] = {
        {"/usr/bin/wexlobar", "/usr/bin/wexlobar"},
        {"/home/me/My Apps/wexlobar", "\"/home/me/My Apps/wexlobar\""},
        {"/opt/a$(touch x)", "\"/opt/a\\\\$(touch x)\""},
        {"/opt/it's", "\"/opt/it's\""},
        {"/opt/q\"uote", "\"/opt/q\\\\\"uote\""},
        {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
        {"/opt/100%", "/opt/100%%"},
        {"/opt/`cmd`", "\"/opt/\\\\`cmd\\\\`\""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LoginItem::quoteExecArgument(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
}

TEST_F(LoginItemTest, RegisterWritesAndUnregisterRemovesTheEntry)
{
    // With APPIMAGE set, the entry's Exec must name that path, quoted for its space; the variable
    // is unset right away so no later test sees it.
    qputenv("APPIMAGE", "/home/me/Apps/Wexlo Bar.AppImage");
    // setRegistered returns an error only on failure, so no value means the entry was written.
    ASSERT_FALSE(LoginItem::setRegistered(true).has_value());
    qunsetenv("APPIMAGE");
    QFile file(LoginItem::entryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"/home/me/Apps/Wexlo Bar.AppImage\"\n")));
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    file.close();
    EXPECT_FALSE(LoginItem::setRegistered(false).has_value());
    EXPECT_FALSE(LoginItem::isRegistered());
    EXPECT_FALSE(LoginItem::setRegistered(false).has_value()); // removing twice is fine
}
