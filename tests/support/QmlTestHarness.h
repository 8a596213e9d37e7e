#pragma once

#include "tests/support/StatusManagerTestAccess.h"
#include "tests/support/TestEnvironment.h"
#include "WexloBar/engine/StatusMonitor.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>

// Loads views in a real QML engine and shows them in a window on the offscreen platform
// (software rendering). Every QML warning or error, and every other Qt warning, seen while
// the harness lives fails the running test when the harness goes (or at checkWarnings()).
// One harness at a time.
class QmlTestHarness
{
public:
    QmlTestHarness();
    ~QmlTestHarness();

    // Before the application object is made: the offscreen platform (unless QT_QPA_PLATFORM
    // names another) and the software scene graph, so views need no display and no GPU.
    static void useOffscreenSoftwareRendering();
    QmlTestHarness(const QmlTestHarness &) = delete;
    QmlTestHarness &operator=(const QmlTestHarness &) = delete;

    QQmlEngine &engine() { return *m_engine; }

    // The status manager the views observe: created on first use without its start-up tasks
    // (no refresh, no polling, no version check). Put it in a state with its setters and
    // StatusManagerTestAccess before loading the view.
    StatusManager &monitor();
    // `properties` with "monitor" set to monitor().
    QVariantMap withMonitor(QVariantMap properties = {});

    // Creates the component with its initial properties and shows it. A root Item goes into
    // a window of `size` (its own size when empty) filled with the popover's backdrop colour;
    // a root Window is shown as it is. Returns
    // the root item (the window's content item for a Window), or nullptr after reporting
    // the component's errors as failures.
    QQuickItem *load(const QUrl &url, const QVariantMap &initialProperties = {}, QSize size = {});
    // qrc:/<uri as a path>/<typeName>.qml, e.g. loadView("WexloBar.Ui", "SymbolImage").
    QQuickItem *loadView(const QString &uri, const QString &typeName, const QVariantMap &initialProperties = {},
                         QSize size = {});
    // QML text, for probes and small compositions of views.
    QQuickItem *loadInline(const QByteArray &qml, const QVariantMap &initialProperties = {}, QSize size = {});

    QQuickWindow *window() const { return m_window; }
    QQuickItem *rootItem() const { return m_rootItem; }
    QObject *rootObject() const { return m_rootObject; }

    // The first object below the root (the root included) with this objectName, searched
    // through visual children and QObject children; nullptr when there is none.
    QQuickItem *findItem(const QString &objectName) const;
    QObject *findObject(const QString &objectName) const;
    // findItem that fails the test when nothing has the name.
    QQuickItem *item(const QString &objectName) const;
    // A property of the named object; invalid (and a failure) when the object is missing.
    QVariant property(const QString &objectName, const char *name) const;
    // The named item's text, as shown (the "text" property).
    QString text(const QString &objectName) const { return property(objectName, "text").toString(); }

    // Mouse input through the window, at `at` in the item's coordinates (its centre when left
    // out). Events are processed afterwards.
    void click(QQuickItem *target, Qt::MouseButton button = Qt::LeftButton, QPointF at = QPointF(-1, -1));
    void click(const QString &objectName, Qt::MouseButton button = Qt::LeftButton);
    void hover(QQuickItem *target, QPointF at = QPointF(-1, -1));
    // Keyboard input to the window's focused item, one character at a time (printable ASCII).
    void type(const QString &text);
    void press(Qt::Key key);

    // Processes events for `duration` (at least one pass) so bindings, timers and animations run.
    void settle(std::chrono::milliseconds duration = std::chrono::milliseconds(0));

    // Renders the window as it stands now.
    QImage grab();
    // Saves a grab as <test build folder>/view-snapshots/<name>.png and returns the path.
    QString saveSnapshot(const QString &name);
    QString savePng(const QImage &image, const QString &name) const;
    static QString snapshotFolder();

    // The warnings seen so far, taken away so that they do not fail the test.
    QStringList takeWarnings();
    QStringList warnings() const;
    // Reports the warnings seen so far as failures and forgets them.
    void checkWarnings();

private:
    static void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    void recordWarning(const QString &text);
    QQuickItem *show(QQmlComponent &component, const QVariantMap &initialProperties, QSize size);
    void unload();

    static QmlTestHarness *s_current;
    QtMessageHandler m_previousHandler = nullptr;
    // Qt may warn from its own threads.
    mutable std::mutex m_warningsMutex;
    QStringList m_warnings;
    std::unique_ptr<StatusManager> m_monitor;
    std::unique_ptr<QQmlEngine> m_engine;
    QPointer<QObject> m_rootObject;
    QPointer<QQuickItem> m_rootItem;
    QPointer<QQuickWindow> m_window;
    bool m_ownsWindow = false;
    QColor m_backdrop;
};

// A test with isolated folders and settings and a QML harness.
class ViewTest : public IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        harness = std::make_unique<QmlTestHarness>();
    }
    void TearDown() override
    {
        harness.reset();
        IsolatedTest::TearDown();
    }

    std::unique_ptr<QmlTestHarness> harness;
};

// True when two colours differ by at most `tolerance` in each channel.
bool colorNear(QColor actual, QColor expected, int tolerance = 3);
