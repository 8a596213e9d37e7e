#include "WexloBar/insights/IncidentPulseView.h"

#include <gtest/gtest.h>

TEST(IncidentPulseCopyTextTest, SevenLinesNamingThePlatform)
{
    const QString text = IncidentPulseView::copyText(QStringLiteral("GitHub"), PulseResult{"S", "A", "", "D"});
    EXPECT_EQ(text.split(QLatin1Char('\n')),
              QStringList({QStringLiteral("🚨 WexloBar Incident Pulse: GitHub"), QStringLiteral("• Status: S"),
                           QStringLiteral("• Pattern: A"), QStringLiteral("• ETA: "), QStringLiteral("• Advice: D"),
                           QStringLiteral("---"), QStringLiteral("Generated via WexloBar for Linux")}));
    EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
}

TEST(IncidentPulseCopyTextTest, AiTextsAreCopiedAsTheyCame)
{
    const QString text = IncidentPulseView::copyText(QStringLiteral("X"), PulseResult{"**S**\n- one", "A", "E", "D"});
    EXPECT_TRUE(text.contains(QStringLiteral("\n• Status: **S**\n- one\n• Pattern: A\n")));
}

TEST(IncidentPulseBadgeTest, BadgeFollowsTheStack)
{
    using IncidentPulseView::StackBadge;
    EXPECT_EQ(IncidentPulseView::stackBadge({}, QStringLiteral("GitHub")), StackBadge::none);
    EXPECT_EQ(IncidentPulseView::stackBadge({"GitHub", "Slack"}, QStringLiteral("GitHub")), StackBadge::personalized);
    EXPECT_EQ(IncidentPulseView::stackBadge({"Slack"}, QStringLiteral("GitHub")), StackBadge::stackAware);
    EXPECT_EQ(IncidentPulseView::stackBadge({"github"}, QStringLiteral("GitHub")), StackBadge::stackAware);
    EXPECT_EQ(IncidentPulseView::stackBadgeText(StackBadge::personalized), QStringLiteral("Personalized"));
    EXPECT_EQ(IncidentPulseView::stackBadgeText(StackBadge::stackAware), QStringLiteral("Stack-aware"));
    EXPECT_EQ(IncidentPulseView::stackBadgeText(StackBadge::none), QString());
}
