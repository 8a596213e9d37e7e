// The Settings tab on a real desktop (scripts/desktop-runner.sh): the application's own
// start-up against the local stand-in, a tray host, dunst, and xdotool for the clicks and keys.
#include "tests/support/TestEnvironment.h"
#include "WexloBar/shell/AppDelegate.h"
#include "WexloBar/shell/HostedStartupServices.h"
#include "WexloBar/shell/PopoverWindow.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTcpServer>

using namespace std::chrono_literals;

namespace {

QString run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

void xdotool(const QStringList &args)
{
    run(QStringLiteral("xdotool"), args);
}

void clickAt(QPoint at)
{
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QStringLiteral("1")});
}

QString snapshot(const QString &name)
{
    const QString folder = qEnvironmentVariable("WEXLOBAR_TEST_BINARY_DIR", QDir::tempPath()) + QStringLiteral("/desktop-snapshots");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/settings-") + name + QStringLiteral(".png");
    if (QScreen *screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(path);
    return path;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The "Service Added" notifications dunst has shown, by their bodies. Shown ones are closed
// first, so that they are in its history too.
QStringList serviceAddedBodies()
{
    run(QStringLiteral("dunstctl"), {QStringLiteral("close-all")});
    const QJsonDocument history = QJsonDocument::fromJson(run(QStringLiteral("dunstctl"), {QStringLiteral("history")}).toUtf8());
    QStringList bodies;
    for (const QJsonValue &group : history.object().value(QStringLiteral("data")).toArray()) {
        for (const QJsonValue &entry : group.toArray()) {
            const QJsonObject n = entry.toObject();
            if (n.value(QStringLiteral("summary")).toObject().value(QStringLiteral("data")).toString() == QStringLiteral("Service Added"))
                bodies.append(n.value(QStringLiteral("body")).toObject().value(QStringLiteral("data")).toString());
        }
    }
    return bodies;
}

class SettingsDesktopTest : public IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a display with a tray (scripts/desktop-runner.sh)";
        const quint16 port = freePort();
        standin.setProgram(QStringLiteral(WEXLOBAR_STANDIN));
        standin.setArguments({QStringLiteral("--port"), QString::number(port)});
        standin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        standin.start();
        ASSERT_TRUE(standin.waitForStarted(5000));
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        qputenv("WEXLOBAR_PROXY_BASE", base.toUtf8());
        qputenv("WEXLOBAR_API_BASE", base.toUtf8());
        spinEventLoop(500ms); // the stand-in opens its port
        launch();
    }
    void TearDown() override
    {
        quit();
        if (standin.state() != QProcess::NotRunning) {
            standin.terminate();
            standin.waitForFinished(3000);
        }
        qunsetenv("WEXLOBAR_PROXY_BASE");
        qunsetenv("WEXLOBAR_API_BASE");
        IsolatedTest::TearDown();
    }

    // Starts the application as a launch does, on the same folders.
    void launch()
    {
        AppDelegate::Options options;
        options.services = &services;
        delegate = std::make_unique<AppDelegate>(options);
        delegate->applicationDidFinishLaunching();
        ASSERT_TRUE(waitUntil([&] { return !delegate->statusItem()->geometry().isEmpty(); }, 10s))
            << "the tray never showed the icon";
        ASSERT_TRUE(waitUntil([&] { return delegate->monitor()->didStartAfterAuth(); }, 10s));
        spinEventLoop(500ms);
    }
    void quit()
    {
        if (!delegate)
            return;
        StatusManager *m = delegate->monitor();
        waitUntil([m] { return !m->isRefreshing(); }, 5s);
        delegate.reset();
        spinEventLoop(200ms);
    }

    // Any item of the popover, its overlay included, by its objectName.
    QQuickItem *find(const QString &name) const
    {
        QQuickView *view = delegate->popover() ? delegate->popover()->window() : nullptr;
        if (!view)
            return nullptr;
        QList<QQuickItem *> pending{view->contentItem()};
        while (!pending.isEmpty()) {
            QQuickItem *current = pending.takeFirst();
            if (current->objectName() == name && current->isVisible())
                return current;
            pending.append(current->childItems());
        }
        return nullptr;
    }
    QQuickItem *waitFor(const QString &name)
    {
        QQuickItem *item = nullptr;
        waitUntil([&] { return (item = find(name)) != nullptr; }, 5s);
        return item;
    }
    // A real click, through the display, at the middle of the item.
    void click(QQuickItem *item)
    {
        ASSERT_NE(item, nullptr);
        clickAt(item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        spinEventLoop(300ms);
    }
    void openSettings()
    {
        clickAt(delegate->statusItem()->geometry().center());
        ASSERT_TRUE(waitUntil([&] { return delegate->popover()->isShown(); }, 5s));
        spinEventLoop(300ms);
        click(waitFor(QStringLiteral("sidebarButton_settings")));
        ASSERT_NE(waitFor(QStringLiteral("settingsColumn")), nullptr) << "the Settings tab did not show";
        spinEventLoop(300ms);
    }
    void closePopover()
    {
        clickAt(delegate->statusItem()->geometry().center());
        ASSERT_TRUE(waitUntil([&] { return !delegate->popover()->isShown(); }, 5s));
        spinEventLoop(700ms); // not a double click
    }
    QString sqlite(const QString &statement) const
    {
        return run(QStringLiteral("sqlite3"), {dataDir() + QStringLiteral("/documents.sqlite"), statement});
    }

    HostedStartupServices services;
    QProcess standin;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(SettingsDesktopTest, ARequestIsFiledListedMarkedAddedAndAnnouncedOnceAtTheNextLaunch)
{
    openSettings();
    click(waitFor(QStringLiteral("newRequestButton")));
    QQuickItem *field = waitFor(QStringLiteral("serviceNameField"));
    ASSERT_NE(field, nullptr) << "the request sheet did not open";
    click(field);
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("Datadog")});
    ASSERT_TRUE(waitUntil([&] { return field->property("text").toString() == QStringLiteral("Datadog"); }, 5s));
    snapshot(QStringLiteral("request-sheet"));
    click(find(QStringLiteral("sheetSubmitButton")));

    // The confirmation shows for 1.2 s, then the sheet closes and the card lists the request.
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("sheetStatusText")) != nullptr; }, 5s));
    EXPECT_EQ(find(QStringLiteral("sheetStatusText"))->property("text").toString(), QStringLiteral("Request submitted — thanks!"));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("serviceNameField")) == nullptr; }, 5s));
    QQuickItem *card = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (card = find(QStringLiteral("myRequestsCard"))) && find(QStringLiteral("requestBadge")); }, 5s));
    EXPECT_EQ(find(QStringLiteral("requestName"))->property("text").toString(), QStringLiteral("Datadog"));
    EXPECT_EQ(find(QStringLiteral("requestBadge"))->property("label").toString(), QStringLiteral("Pending"));
    snapshot(QStringLiteral("request-listed"));

    const QString stored = sqlite(QStringLiteral("SELECT json_extract(data, '$.serviceName'), json_extract(data, '$.status') "
                                                 "FROM documents WHERE collection = 'user_requests'"));
    EXPECT_EQ(stored.trimmed(), QStringLiteral("Datadog|pending"));

    // The maker adds it; the next appearance of the tab shows the green badge.
    sqlite(QStringLiteral("UPDATE documents SET data = json_set(data, '$.status', 'added') WHERE collection = 'user_requests'"));
    closePopover();
    clickAt(delegate->statusItem()->geometry().center());
    ASSERT_TRUE(waitUntil([&] { return delegate->popover()->isShown(); }, 5s));
    ASSERT_TRUE(waitUntil(
        [&] {
            QQuickItem *badge = find(QStringLiteral("requestBadge"));
            return badge && badge->property("label").toString() == QStringLiteral("Added");
        },
        5s));
    EXPECT_EQ(find(QStringLiteral("requestBadge"))->property("badgeColor").value<QColor>(), QColor("#30d158"));
    snapshot(QStringLiteral("request-added"));
    closePopover();

    // The next launch announces it, once; the one after that does not again.
    EXPECT_TRUE(serviceAddedBodies().isEmpty());
    quit();
    launch();
    ASSERT_TRUE(waitUntil([&] { return !serviceAddedBodies().isEmpty(); }, 10s)) << "no Service Added notification";
    quit();
    launch();
    spinEventLoop(2s);
    EXPECT_EQ(serviceAddedBodies(), QStringList{QStringLiteral("Datadog has been added to WexloBar.")});
}

} // namespace
