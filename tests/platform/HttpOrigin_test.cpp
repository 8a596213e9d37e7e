/*
 * Checks that two URLs give equal HttpOrigin values exactly when scheme, host (in any letter case)
 * and effective port match, so a default port written out or left implicit makes no difference.
 */
#include "WexloBar/platform/http/HttpOrigin.h"

#include <gtest/gtest.h>

TEST(HttpOriginTest, ADefaultPortIsTheSameWrittenOutOrNot)
{
    struct Case {
        const char *what;
        const char *a;
        const char *b;
        bool same;
    };
    // Each row pairs URLs whose paths differ, so only scheme, host and port can decide the result;
    // the `what` text labels a failing row.
    const Case cases[] = {
        {"http with 80 written out", "http://h/x", "http://h:80/y", true},
        {"https with 443 written out", "https://h:443/x", "https://h/", true},
        {"host names in any case", "https://Example.COM/", "https://example.com:443/", true},
        {"another port", "http://h/", "http://h:8080/", false},
        {"the other scheme's default port", "http://h:443/", "https://h/", false},
        {"another scheme", "http://h/", "https://h/", false},
        {"another host", "http://h/", "http://g/", false},
        {"a loopback address and a port", "http://127.0.0.1:8080/a", "http://127.0.0.1:8080/b", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HttpOrigin::of(QUrl(c.a)) == HttpOrigin::of(QUrl(c.b)), c.same) << c.what;
}
