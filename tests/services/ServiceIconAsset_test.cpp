/*
 * Covers the mapping from a service name to a compiled-in logo. It checks the slug that forms the
 * asset name and the resource lookup that refuses names leaving the icon folder or not forming a
 * plain slug. It also checks the per-asset-name cache, seen through the resourceLookups counter,
 * and the first grapheme cluster used as the fallback letter.
 */
#include "WexloBar/services/ServiceIconAsset.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {
std::string s(const QString &text) { return text.toStdString(); }
} // namespace

TEST(ServiceIconAssetTest, AssetNameFollowsTheSlugRule)
{
    struct Case { const char *name; const char *asset; };
    // The rule as these cases show it: lowercase everything, turn each space into a hyphen (so a
    // double space gives two), drop dots, and keep every other character, slashes, ampersands and
    // accented letters included; an empty name still gets the prefix.
    const Case cases[] = {
        {"Acme Relay 2.0", "icon-acme-relay-20"},
        {"BLUE", "icon-blue"},
        {"blue", "icon-blue"},
        {"Cloud Run", "icon-cloud-run"},
        {"a.b.c", "icon-abc"},
        {"CI/CD & Co", "icon-ci/cd-&-co"},
        {"Café  Bar", "icon-café--bar"},
        {"", "icon-"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(s(ServiceIconAsset::assetName(QString::fromUtf8(c.name))), c.asset) << c.name;
}

TEST(ServiceIconAssetTest, FindsOnlyCompiledInLogosWithPlainNames)
{
    // The test program compiles one logo into the logo folder.
    ASSERT_TRUE(QFile::exists(QStringLiteral(":/WexloBar/Services/icons/icon-test-logo.png")));
    EXPECT_TRUE(ServiceIconAsset::hasIconAsset(QStringLiteral("Test Logo")));
    // With the dot dropped the two words join, so the slug misses the hyphenated file that "Test
    // Logo" finds.
    EXPECT_FALSE(ServiceIconAsset::hasIconAsset(QStringLiteral("TEST.LOGO"))); // "icon-testlogo"
    EXPECT_EQ(ServiceIconAsset::assetUrl(QStringLiteral("test logo")),
              QUrl(QStringLiteral("qrc:/WexloBar/Services/icons/icon-test-logo.png")));
    // A name with no compiled file yields an empty URL rather than a path that does not exist.
    EXPECT_FALSE(ServiceIconAsset::hasIconAsset(QStringLiteral("Nobody Ships This")));
    EXPECT_TRUE(ServiceIconAsset::assetUrl(QStringLiteral("Nobody Ships This")).isEmpty());
    // Names that would reach outside the folder, or are no plain slug, find nothing.
    for (const char *name : {"../icons/icon-test-logo", "x/../../test logo", "test-logo.png/..", "", "test logo\n"})
        EXPECT_FALSE(ServiceIconAsset::hasIconAsset(QString::fromUtf8(name))) << name;
}

TEST(ServiceIconAssetTest, AsksTheResourcesOncePerAssetName)
{
    // Read as a difference from the value here, so lookups made earlier in the program do not
    // matter; the unusual name makes the first call a lookup.
    const int before = ServiceIconAsset::resourceLookups();
    ServiceIconAsset::hasIconAsset(QStringLiteral("Lookup Once Service"));
    EXPECT_EQ(ServiceIconAsset::resourceLookups(), before + 1);
    ServiceIconAsset::hasIconAsset(QStringLiteral("Lookup Once Service"));
    ServiceIconAsset::hasIconAsset(QStringLiteral("LOOKUP ONCE SERVICE")); // the same asset name
    // Different casings share one asset name, and assetUrl uses the same cache as hasIconAsset, so
    // none of these three calls asks the resources again.
    ServiceIconAsset::assetUrl(QStringLiteral("lookup once service"));
    EXPECT_EQ(ServiceIconAsset::resourceLookups(), before + 1);
}

TEST(ServiceIconAssetTest, InitialIsTheFirstGraphemeClusterAsWritten)
{
    struct Case { QString name; QString initial; };
    // Case is kept as written, an empty name gives an empty initial, and a whole grapheme cluster
    // is taken, so a combining accent, a joined emoji and a flag's two regional symbols stay
    // together; an angle bracket comes back as the bare character.
    const Case cases[] = {
        {QStringLiteral("blue"), QStringLiteral("b")},
        {QStringLiteral("Blue"), QStringLiteral("B")},
        {QString(), QString()},
        {QStringLiteral("e\u0301clair"), QStringLiteral("e\u0301")},           // letter with a combining accent
        {QStringLiteral("\U0001F469\u200D\U0001F4BB Dev"), QStringLiteral("\U0001F469\u200D\U0001F4BB")}, // one emoji of three code points
        {QStringLiteral("\U0001F1E9\U0001F1EA Bank"), QStringLiteral("\U0001F1E9\U0001F1EA")}, // a flag
        {QStringLiteral("<b>x"), QStringLiteral("<")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(s(ServiceIconAsset::initial(c.name)), s(c.initial)) << s(c.name);
}
