/*
 * Tests a StatusManager's stored settings and service selection without network, each manager
 * built in noTasks mode on an IsolatedTest fixture. The manager reads the standard UserDefaults
 * when constructed and writes back through its setters, which the tests confirm by reopening the
 * defaults file. Service lists are injected through StatusManagerTestAccess to check the rule that
 * keeps at least ten services on, disableAll, the menu-bar status and change signals.
 */
#include "tests/support/StatusManagerTestAccess.h"
#include "tests/support/TestEnvironment.h"
#include "WexloBar/engine/SettingsKeys.h"
#include "WexloBar/platform/LoginItem.h"

#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>

namespace {

class StatusManagerState : public IsolatedTest
{
protected:
    std::unique_ptr<StatusManager> makeManager() { return std::make_unique<StatusManager>(StatusManager::StartMode::noTasks); }
};

// Builds a QSet from UTF-8 literals for comparing with the manager's set-valued getters; duplicate
// names collapse into one entry.
QSet<QString> set(std::initializer_list<const char *> names)
{
    QSet<QString> s;
    for (const char *n : names)
        s.insert(QString::fromUtf8(n));
    return s;
}

} // namespace

// With nothing stored, every getter gives its default and the defaults file is still absent
// afterwards, so reading settings creates no file.
TEST_F(StatusManagerState, NoSettingsGivesDefaultsAndWritesNothing)
{
    auto m = makeManager();
    EXPECT_EQ(m->refreshInterval(), RefreshInterval::fiveMinutes);
    EXPECT_TRUE(m->notificationsEnabled());
    EXPECT_FALSE(m->launchAtLogin());
    EXPECT_TRUE(m->webhookURL().isEmpty());
    EXPECT_TRUE(m->webhookServiceFilter().isEmpty());
    EXPECT_TRUE(m->myStack().isEmpty());
    EXPECT_TRUE(m->disabledNames().isEmpty());
    EXPECT_TRUE(m->savedOrder().isEmpty());
    EXPECT_EQ(m->proxyStatus(), ProxyStatus::connected);
    EXPECT_EQ(m->updateState(), UpdateState::upToDate());
    EXPECT_FALSE(m->healthScore().has_value());
    EXPECT_FALSE(m->lastSuccessfulRefresh().has_value());
    // The proxy URL is the WEXLOBAR_PROXY_BASE value, or the compiled test default when unset,
    // followed by "/v1/status".
    EXPECT_EQ(m->proxyURL().toString(), qEnvironmentVariable("WEXLOBAR_PROXY_BASE", QStringLiteral(WEXLOBAR_TEST_DEFAULT_PROXY_BASE)) + QStringLiteral("/v1/status"));
    EXPECT_FALSE(QFile::exists(defaults->filePath()));
}

// Values of the wrong form fall back to defaults. "10m" gives fiveMinutes, and the text "false"
// stored for notifications is not a Bool, so notifications stay on. Well-formed lists and flags
// are taken as stored.
TEST_F(StatusManagerState, StoredValuesAreReadWithTheirFallbacks)
{
    defaults->setString(SettingsKeys::refreshInterval, QStringLiteral("10m"));
    defaults->setString(SettingsKeys::notificationsEnabled, QStringLiteral("false")); // a text is no Bool
    defaults->setBool(SettingsKeys::launchAtLogin, true);
    defaults->setString(SettingsKeys::webhookURL, QStringLiteral("https://hooks.example.com/x"));
    defaults->setStringList(SettingsKeys::webhookServiceFilter, {QStringLiteral("GitHub")}); // plain array
    defaults->setStringList(SettingsKeys::myStack, {QStringLiteral("AWS"), QStringLiteral("Neon")});
    defaults->setStringList(SettingsKeys::disabledServiceNames, {QStringLiteral("Slack")});
    defaults->setStringList(SettingsKeys::serviceOrder, {QStringLiteral("Stripe"), QStringLiteral("AWS")});
    // The raw file bytes are taken before construction, so the comparison below proves the manager
    // wrote nothing back.
    const QByteArray before = [&] { QFile f(defaults->filePath()); f.open(QIODevice::ReadOnly); return f.readAll(); }();

    auto m = makeManager();
    EXPECT_EQ(m->refreshInterval(), RefreshInterval::fiveMinutes);
    EXPECT_TRUE(m->notificationsEnabled());
    EXPECT_TRUE(m->launchAtLogin());
    EXPECT_EQ(m->webhookURL(), QStringLiteral("https://hooks.example.com/x"));
    EXPECT_EQ(m->webhookServiceFilter(), set({"GitHub"}));
    EXPECT_EQ(m->myStack(), set({"AWS", "Neon"}));
    EXPECT_EQ(m->disabledNames(), set({"Slack"}));
    EXPECT_EQ(m->savedOrder(), (QStringList{QStringLiteral("Stripe"), QStringLiteral("AWS")}));

    // Construction wrote nothing back: "10m" stays until the user picks an interval.
    QFile f(defaults->filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// Stored JSON data is read as the filter. An array of numbers, such as [1,2], yields an empty
// filter rather than numeric names.
TEST_F(StatusManagerState, WebhookFilterPrefersJsonData)
{
    defaults->setData(SettingsKeys::webhookServiceFilter, QByteArray("[\"Stripe\",\"Slack\"]"));
    EXPECT_EQ(makeManager()->webhookServiceFilter(), set({"Stripe", "Slack"}));

    defaults->setData(SettingsKeys::webhookServiceFilter, QByteArray("[1,2]"));
    EXPECT_TRUE(makeManager()->webhookServiceFilter().isEmpty());
}

// Each setter writes straight away, and a new manager over a reopened file reads the same values.
// The interval is stored as the text "30m", the filter as JSON data and the stack as a string
// list.
TEST_F(StatusManagerState, SettingsAreWrittenOnEveryAssignmentAndSurviveANewProcess)
{
    auto m = makeManager();
    QSignalSpy spy(m.get(), &StatusManager::notificationsEnabledChanged);
    m->setNotificationsEnabled(true); // unchanged value still notifies and writes
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(reopenDefaults()->boolValue(SettingsKeys::notificationsEnabled), true);

    m->setNotificationsEnabled(false);
    m->setRefreshInterval(RefreshInterval::thirtyMinutes);
    m->setWebhookURL(QStringLiteral("https://hooks.example.com/y"));
    m->setWebhookServiceFilter(set({"GitHub"}));
    m->setMyStack(set({"AWS"}));
    // Only the two notification assignments emit notificationsEnabledChanged; the other setters in
    // between leave the spy at 2.
    EXPECT_EQ(spy.count(), 2);

    auto reread = reopenDefaults();
    EXPECT_EQ(reread->boolValue(SettingsKeys::notificationsEnabled), false);
    EXPECT_EQ(reread->stringValue(SettingsKeys::refreshInterval), QStringLiteral("30m"));
    EXPECT_EQ(reread->dataValue(SettingsKeys::webhookServiceFilter), QByteArray("[\"GitHub\"]"));
    EXPECT_EQ(reread->stringListValue(SettingsKeys::myStack), QStringList{QStringLiteral("AWS")});

    // Swapping the standard defaults to the reopened file mimics a new process. The fixture's own
    // defaults are put back at the end so later code uses them.
    UserDefaults::setStandard(reread.get());
    auto again = makeManager();
    EXPECT_FALSE(again->notificationsEnabled());
    EXPECT_EQ(again->refreshInterval(), RefreshInterval::thirtyMinutes);
    EXPECT_EQ(again->myStack(), set({"AWS"}));
    EXPECT_EQ(again->webhookServiceFilter(), set({"GitHub"}));
    UserDefaults::setStandard(defaults.get());
}

// Switching launch at login registers and removes the autostart entry, and the choice is stored
// each time.
TEST_F(StatusManagerState, LaunchAtLoginWritesTheAutostartEntry)
{
    auto m = makeManager();
    m->setLaunchAtLogin(true);
    EXPECT_TRUE(LoginItem::isRegistered());
    EXPECT_EQ(reopenDefaults()->boolValue(SettingsKeys::launchAtLogin), true);
    m->setLaunchAtLogin(false);
    EXPECT_FALSE(LoginItem::isRegistered());
    EXPECT_EQ(reopenDefaults()->boolValue(SettingsKeys::launchAtLogin), false);
}

// When registration cannot create its folder, the manager still reports and stores launch at login
// as true.
TEST_F(StatusManagerState, FailedLoginItemKeepsTheChoice)
{
    // A file where the autostart folder should be makes the registration fail.
    const QString autostart = home->path() + QStringLiteral("/config/autostart");
    QFile blocker(autostart);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto m = makeManager();
    m->setLaunchAtLogin(true);
    EXPECT_TRUE(m->launchAtLogin());
    EXPECT_EQ(reopenDefaults()->boolValue(SettingsKeys::launchAtLogin), true);
}

// Switching a service off is refused once only ten are on. Going from 11 to 10 is accepted, but
// switching off at 10 is not. The active list keeps list order, so S1 leads once S0 is off, and
// switching S0 back on stores an empty disabled list.
TEST_F(StatusManagerState, ToggleKeepsAtLeastTen)
{
    auto m = makeManager();
    StatusManagerTestAccess::setServices(*m, makeServices(11));
    EXPECT_EQ(m->enabledCount(), 11);

    m->toggle(QStringLiteral("S0")); // 11 on: accepted
    EXPECT_EQ(m->enabledCount(), 10);
    EXPECT_EQ(m->activeServices().size(), 10);
    EXPECT_EQ(m->activeServiceIDs().first(), QStringLiteral("S1"));

    m->toggle(QStringLiteral("S1")); // 10 on: refused
    EXPECT_EQ(m->enabledCount(), 10);
    EXPECT_FALSE(m->disabledNames().contains(QStringLiteral("S1")));

    m->toggle(QStringLiteral("S0")); // switching on always works
    EXPECT_EQ(m->enabledCount(), 11);
    EXPECT_EQ(reopenDefaults()->stringListValue(SettingsKeys::disabledServiceNames), QStringList());
}

// S10 to S99 are 90 listed names; the five Gone names match no service. So 100 - 90 = 10 are on,
// and switching off S3 is refused at that floor.
TEST_F(StatusManagerState, EnabledCountIgnoresNamesOfUnlistedServices)
{
    // 100 listed, 95 stored names of which 5 are not listed: 10 are really on.
    defaults->setStringList(SettingsKeys::disabledServiceNames, [] {
        QStringList names;
        for (int i = 10; i < 100; ++i) names << QStringLiteral("S%1").arg(i);
        for (int i = 0; i < 5; ++i) names << QStringLiteral("Gone%1").arg(i);
        return names;
    }());
    auto m = makeManager();
    EXPECT_EQ(m->enabledCount(), 0); // before the first refresh nothing is listed
    StatusManagerTestAccess::setServices(*m, makeServices(100));
    EXPECT_EQ(m->enabledCount(), 10);
    EXPECT_EQ(m->activeServices().size(), 10);
    m->toggle(QStringLiteral("S3"));
    EXPECT_EQ(m->activeServices().size(), 10); // refused
}

// disableAll keeps the first ten enabled services in list order, skipping the already disabled S1
// and S4. That leaves S0, S2, S3 and S5 to S11 on and stores the other 20 of 30 as disabled,
// dropping the unlisted name. With only 7 services, all stay on.
TEST_F(StatusManagerState, DisableAllKeepsTheFirstTenEnabledInListOrder)
{
    auto m = makeManager();
    StatusManagerTestAccess::setServices(*m, makeServices(30));
    StatusManagerTestAccess::setDisabledNames(*m, {QStringLiteral("S1"), QStringLiteral("S4"), QStringLiteral("Unlisted")});
    m->disableAll();
    EXPECT_EQ(m->activeServiceIDs(), (QStringList{"S0", "S2", "S3", "S5", "S6", "S7", "S8", "S9", "S10", "S11"}));
    EXPECT_FALSE(m->disabledNames().contains(QStringLiteral("Unlisted")));
    EXPECT_EQ(reopenDefaults()->stringListValue(SettingsKeys::disabledServiceNames)->size(), 20);

    StatusManagerTestAccess::setServices(*m, makeServices(7));
    StatusManagerTestAccess::setDisabledNames(*m, {});
    m->disableAll();
    EXPECT_EQ(m->activeServices().size(), 7);
}

// With no services listed yet, disableAll leaves nothing disabled, clearing the stored "A", and
// the active list is empty.
TEST_F(StatusManagerState, DisableAllBeforeFirstRefreshEmptiesTheSet)
{
    defaults->setStringList(SettingsKeys::disabledServiceNames, {QStringLiteral("A")});
    auto m = makeManager();
    m->disableAll();
    EXPECT_TRUE(m->disabledNames().isEmpty());
    EXPECT_TRUE(m->activeServices().isEmpty());
}

// The first partial or major outage in list order sets the status. B's partial outage beats C's
// major one. An unrecognised status such as "weird" is passed over, and degraded or unknown alone
// give operational.
TEST_F(StatusManagerState, MenuBarStatusPicksTheFirstOutageInListOrder)
{
    auto m = makeManager();
    EXPECT_EQ(m->menuBarStatus(), ServiceStatus::operational);

    StatusManagerTestAccess::setServices(*m, {makeService("A", "degraded"), makeService("B", "partial_outage"), makeService("C", "major_outage")});
    EXPECT_EQ(m->menuBarStatus(), ServiceStatus::partialOutage);

    StatusManagerTestAccess::setServices(*m, {makeService("A", "degraded"), makeService("B", "weird"), makeService("C", "major_outage")});
    EXPECT_EQ(m->menuBarStatus(), ServiceStatus::majorOutage);

    StatusManagerTestAccess::setServices(*m, {makeService("A", "degraded"), makeService("B", "unknown")});
    EXPECT_EQ(m->menuBarStatus(), ServiceStatus::operational);

    // Switched-off services do not count.
    StatusManagerTestAccess::setServices(*m, {makeService("A", "major_outage"), makeService("B", "operational")});
    StatusManagerTestAccess::setDisabledNames(*m, {QStringLiteral("A")});
    // Changing the disabled names alone does not change the result; updateActiveServices rebuilds
    // the active list that menuBarStatus reads.
    m->updateActiveServices();
    EXPECT_EQ(m->menuBarStatus(), ServiceStatus::operational);
}

// requestOpenDigest notifies on each assignment even when the value is unchanged (2 signals).
// Assigning the same upToDate state notifies once.
TEST_F(StatusManagerState, PublishedFlagsNotifyOnEveryAssignment)
{
    auto m = makeManager();
    QSignalSpy digest(m.get(), &StatusManager::requestOpenDigestChanged);
    QSignalSpy update(m.get(), &StatusManager::updateStateChanged);
    m->setRequestOpenDigest(false);
    m->setRequestOpenDigest(false);
    m->setUpdateState(UpdateState::upToDate());
    EXPECT_EQ(digest.count(), 2);
    EXPECT_EQ(update.count(), 1);
}
