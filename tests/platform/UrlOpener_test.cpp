/*
 * Checks that UrlOpener::openWebLink accepts only http and https links that name a host, whatever
 * the scheme's case. A RecordingUrlOpener is installed as the current opener so that each link it
 * accepts lands in its `opened` list, and it is uninstalled at the end.
 */
#include "WexloBar/platform/UrlOpener.h"

#include <gtest/gtest.h>

namespace {

TEST(UrlOpener, OnlyHttpAndHttpsLinksWithAHostAreOpened)
{
    struct Case
    {
        const char *text;
        bool opened;
    };
    const Case cases[] = {
        {"https://status.example.com/incidents/1", true},
        {"http://status.example.com", true},
        {"HTTPS://status.example.com", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://files.example.com", false},
        {"https:no-host", false},
        {"https://", false},
        {"", false},
        {"status.example.com", false},
    };
    RecordingUrlOpener opener;
    UrlOpener::setCurrent(&opener);
    for (const Case &c : cases) {
        // Cleared per case so the size check below counts only this link.
        opener.opened.clear();
        const QUrl url(QString::fromUtf8(c.text));
        EXPECT_EQ(UrlOpener::openWebLink(url), c.opened) << c.text;
        // An accepted link must be handed on exactly once; a refused one never.
        EXPECT_EQ(opener.opened.size(), c.opened ? 1 : 0) << c.text;
    }
    UrlOpener::setCurrent(nullptr);
}

} // namespace
