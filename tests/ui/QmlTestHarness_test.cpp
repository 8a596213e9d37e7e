/*
 * Checks that the QML test harness turns each kind of QML problem into a non-fatal gtest failure
 * that carries the offending text. The problems covered are a console warning, a broken binding, a
 * component that fails to compile and an unknown initial property. It also checks that
 * takeWarnings() takes expected warnings away, and that a loaded view can be grabbed, saved as
 * PNG, searched by objectName, clicked and given the monitor. The failure tests use IsolatedTest
 * and build their own harness inside EXPECT_NONFATAL_FAILURE, so loading and destroying it both
 * happen within the checked block. The view tests use ViewTest's `harness`.
 */
#include "tests/support/QmlTestHarness.h"

#include <gtest/gtest-spi.h>

#include <QFileInfo>
#include <QImage>

class QmlTestHarnessTest : public IsolatedTest
{
};

TEST_F(QmlTestHarnessTest, AWarningFromQmlFailsTheTest)
{
    // EXPECT_NONFATAL_FAILURE passes only when the block yields exactly one non-fatal failure
    // whose message contains "boom", so the warning must be reported once and nothing else may
    // fail.
    EXPECT_NONFATAL_FAILURE(
        {
            QmlTestHarness harness;
            harness.loadInline("import QtQuick\nItem { width: 10; height: 10; Component.onCompleted: console.warn('boom') }");
        },
        "boom");
}

TEST_F(QmlTestHarnessTest, ABrokenBindingFailsTheTest)
{
    // A name that cannot be resolved in a binding must be reported with the identifier itself in
    // the message.
    EXPECT_NONFATAL_FAILURE(
        {
            QmlTestHarness harness;
            harness.loadInline("import QtQuick\nItem { width: noSuchThing.width; height: 10 }");
        },
        "noSuchThing");
}

TEST_F(QmlTestHarnessTest, AComponentThatDoesNotCompileFailsTheTest)
{
    // The inner EXPECT_EQ checks the null return for a component that does not compile. It passes,
    // so the single failure caught is the harness's own report, which names the property.
    EXPECT_NONFATAL_FAILURE(
        {
            QmlTestHarness harness;
            EXPECT_EQ(harness.loadInline("import QtQuick\nItem { width: 10; notAProperty: 3 }"), nullptr);
        },
        "notAProperty");
}

TEST_F(QmlTestHarnessTest, AnUnknownInitialPropertyFailsTheTest)
{
    // The key "monitr" is not declared on the Item, and the failure message must contain it.
    EXPECT_NONFATAL_FAILURE(
        {
            QmlTestHarness harness;
            harness.loadInline("import QtQuick\nItem { width: 10; height: 10 }", {{QStringLiteral("monitr"), 1}});
        },
        "monitr");
}

TEST_F(QmlTestHarnessTest, ExpectedWarningsCanBeTakenAway)
{
    QmlTestHarness harness;
    harness.loadInline("import QtQuick\nItem { width: 10; height: 10; Component.onCompleted: console.warn('expected') }");
    // No EXPECT_NONFATAL_FAILURE wraps this test, so taking the warning must also stop the harness
    // from failing on it.
    const QStringList warnings = harness.takeWarnings();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings.first().contains(QLatin1String("expected")));
}

class QmlTestHarnessViewTest : public ViewTest
{
};

TEST_F(QmlTestHarnessViewTest, SavesAPngWhosePixelsCanBeRead)
{
    ASSERT_NE(harness->loadInline(R"(
        import QtQuick
        Item {
            width: 40; height: 30
            Rectangle { x: 0; width: 20; height: 30; color: "#ff0000" }
            Rectangle { x: 20; width: 20; height: 30; color: "#0000ff" }
        }
    )"),
              nullptr);
    // saveSnapshot returns the path it wrote, which is printed if the file is missing.
    const QString path = harness->saveSnapshot(QStringLiteral("harness-two-halves"));
    ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();

    const QImage image(path);
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.size(), QSize(40, 30));
    // Pixel (5, 15) lies in the red half (x 0 to 19) and pixel (34, 15) in the blue half (x 20 to
    // 39). colorNear leaves room for small rendering differences.
    EXPECT_TRUE(colorNear(image.pixelColor(5, 15), QColor(0xff, 0, 0)));
    EXPECT_TRUE(colorNear(image.pixelColor(34, 15), QColor(0, 0, 0xff)));
}

TEST_F(QmlTestHarnessViewTest, FindsItemsAndClicksThem)
{
    ASSERT_NE(harness->loadInline(R"(
        import QtQuick
        Item {
            width: 100; height: 50
            property int leftClicks: 0
            property int rightClicks: 0
            Column {
                Text { objectName: "label"; text: "clicks " + leftClicks; textFormat: Text.PlainText }
                Rectangle {
                    objectName: "button"; width: 40; height: 20
                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        onClicked: (mouse) => mouse.button === Qt.RightButton ? rightClicks++ : leftClicks++
                    }
                }
            }
        }
    )"),
              nullptr);
    EXPECT_EQ(harness->text(QStringLiteral("label")), QStringLiteral("clicks 0"));
    // click accepts an objectName or an item, with the button given or left out. The MouseArea
    // sends the right button to rightClicks, so each counter ends at 1.
    harness->click(QStringLiteral("button"));
    harness->click(harness->item(QStringLiteral("button")), Qt::RightButton);
    EXPECT_EQ(harness->rootItem()->property("leftClicks").toInt(), 1);
    EXPECT_EQ(harness->rootItem()->property("rightClicks").toInt(), 1);
    // The label is bound to leftClicks only, so it reads "clicks 1" after one left click and one
    // right click.
    EXPECT_EQ(harness->text(QStringLiteral("label")), QStringLiteral("clicks 1"));
    // findItem gives null for an objectName that matches nothing.
    EXPECT_EQ(harness->findItem(QStringLiteral("nothing")), nullptr);
}

TEST_F(QmlTestHarnessViewTest, ViewsSeeTheMonitorInItsChosenState)
{
    // The monitor's state is set before loading, and withMonitor() passes it in as the required
    // `monitor` property.
    StatusManagerTestAccess::setServices(harness->monitor(), {makeService(QStringLiteral("Alpha"), QStringLiteral("major_outage"))});
    StatusManagerTestAccess::setProxyStatus(harness->monitor(), ProxyStatus::stale);
    ASSERT_NE(harness->loadInline(R"(
        import QtQuick
        Item {
            width: 100; height: 20
            required property QtObject monitor
            Text { objectName: "proxy"; text: "proxy " + monitor.proxyStatus; textFormat: Text.PlainText }
        }
    )",
                                  harness->withMonitor()),
              nullptr);
    // proxyStatus shows as its integer value: stale reads 2 here and connected reads 0 below.
    EXPECT_EQ(harness->text(QStringLiteral("proxy")), QStringLiteral("proxy 2"));

    StatusManagerTestAccess::setProxyStatus(harness->monitor(), ProxyStatus::connected);
    // settle() lets the binding pick up the changed status before the text is read again.
    harness->settle();
    EXPECT_EQ(harness->text(QStringLiteral("proxy")), QStringLiteral("proxy 0"));
}

TEST_F(QmlTestHarnessViewTest, LoadsARootWindow)
{
    ASSERT_NE(harness->loadInline(R"(
        import QtQuick
        Window { width: 60; height: 40; color: "#00ff00" }
    )"),
              nullptr);
    // With a Window as root, window() is non-null and grab() captures at the Window's own 60×40
    // size.
    ASSERT_NE(harness->window(), nullptr);
    const QImage image = harness->grab();
    EXPECT_EQ(image.size(), QSize(60, 40));
    EXPECT_TRUE(colorNear(image.pixelColor(30, 20), QColor(0, 0xff, 0)));
}

TEST_F(QmlTestHarnessViewTest, ItemsAreDrawnOnThePopoverBackdrop)
{
    ASSERT_NE(harness->loadInline("import QtQuick\nItem { width: 12; height: 12 }"), nullptr);
    // A bare Item paints nothing, so the pixel at its centre shows the backdrop the harness draws
    // behind items.
    EXPECT_TRUE(colorNear(harness->grab().pixelColor(6, 6), QColor(0x1e, 0x1e, 0x20)));
}
