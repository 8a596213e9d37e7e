/*
 * Runs QML views under test inside a real engine and fails the running test on any warning seen
 * while the harness lives. Each harness makes itself the single current instance and the Qt
 * message handler, so engine warnings (through the warnings signal) and other non-debug, non-info
 * Qt messages collect in one mutex-guarded list. The load functions all pass a QQmlComponent to
 * show(), which unloads any earlier view, creates the root, wraps a root Item in a window painted
 * with the theme backdrop, waits for exposure and settles. Lookup, input and grab helpers then act
 * on that window and root, and each input call settles afterwards. The destructor tears down the
 * view and the engine, drains events and reports every remaining warning before restoring the
 * previous handler.
 */
#include "tests/support/QmlTestHarness.h"

#include "WexloBar/ui/ViewEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlError>
#include <QSGRendererInterface>
#include <QTest>

#include <QtMath>

#include <cstdio>
#include <cstdlib>
#include <utility>

// Read by the static message handler, which has no other way to reach the harness; it is set in
// the constructor and cleared last in the destructor.
QmlTestHarness *QmlTestHarness::s_current = nullptr;

namespace {

QString describe(const QList<QQmlError> &errors)
{
    QStringList lines;
    for (const QQmlError &error : errors)
        lines.append(error.toString());
    return lines.join(QLatin1Char('\n'));
}

// A negative coordinate in either axis means no point was given, so the centre is used: a 200×40
// item is hit at (100, 20) in its own coordinates, then mapped to the scene, where window events
// are addressed.
QPointF pointIn(QQuickItem *item, QPointF at)
{
    if (at.x() < 0 || at.y() < 0)
        at = QPointF(item->width() / 2, item->height() / 2);
    return item->mapToScene(at);
}

// The backdrop the views are drawn on in the popover, from the theme.
QColor windowBackground(QQmlEngine &engine)
{
    // Compiles a tiny inline object that reads Theme.windowBackground, so the colour comes from
    // the same module the views use; if the module does not load, the test fails and black is used
    // instead.
    QQmlComponent probe(&engine);
    probe.setData("import QtQuick\nimport WexloBar.Ui\nQtObject { readonly property color backdrop: Theme.windowBackground }",
                  QUrl(QStringLiteral("qrc:/wexlobar-test-inline/Backdrop.qml")));
    // The unique_ptr deletes the probe object once the colour has been read.
    std::unique_ptr<QObject> object(probe.create());
    if (!object) {
        ADD_FAILURE() << "the WexloBar.Ui module does not load:\n" << describe(probe.errors()).toStdString();
        return Qt::black;
    }
    return object->property("backdrop").value<QColor>();
}

} // namespace

void QmlTestHarness::useOffscreenSoftwareRendering()
{
    // A platform chosen explicitly in the environment is kept, while the software backend is
    // forced both through the environment variable and through setGraphicsApi.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

QmlTestHarness::QmlTestHarness()
{
    // A second harness still takes over s_current and the handler, so the overlap shows only as a
    // failure.
    if (s_current)
        ADD_FAILURE() << "only one QmlTestHarness may exist at a time";
    s_current = this;
    // The previous handler is kept so that messages are still forwarded to it, and so the
    // destructor can put it back.
    m_previousHandler = qInstallMessageHandler(&QmlTestHarness::messageHandler);

    m_engine = std::make_unique<QQmlEngine>();
    // Configured before the backdrop probe below compiles, so the probe sees the same engine setup
    // as the views.
    ViewEngine::configure(*m_engine);
    // Engine warnings arrive through the signal only, so each is counted once.
    m_engine->setOutputWarningsToStandardError(false);
    // The lambda captures this, and its context object is the engine, so the connection goes with
    // the engine, which the destructor resets before the harness ends.
    QObject::connect(m_engine.get(), &QQmlEngine::warnings, m_engine.get(), [this](const QList<QQmlError> &warnings) {
        for (const QQmlError &warning : warnings)
            recordWarning(warning.toString());
    });
    m_backdrop = windowBackground(*m_engine);
}

QmlTestHarness::~QmlTestHarness()
{
    // Order matters: the view goes while the engine still exists, then the engine and the status
    // manager go; the event pass lets deferred deletions and queued warnings arrive before the
    // check, and the handler is restored only after that, so late messages are still recorded.
    unload();
    m_engine.reset();
    m_monitor.reset();
    QCoreApplication::processEvents();
    checkWarnings();
    qInstallMessageHandler(m_previousHandler);
    s_current = nullptr;
}

StatusManager &QmlTestHarness::monitor()
{
    // Created lazily, so tests that never ask for a monitor build no status manager.
    if (!m_monitor)
        m_monitor = std::make_unique<StatusManager>(StatusManager::StartMode::noTasks);
    return *m_monitor;
}

QVariantMap QmlTestHarness::withMonitor(QVariantMap properties)
{
    // Stored as a QObject pointer so that QML receives an object reference.
    properties.insert(QStringLiteral("monitor"), QVariant::fromValue(static_cast<QObject *>(&monitor())));
    return properties;
}

QQuickItem *QmlTestHarness::load(const QUrl &url, const QVariantMap &initialProperties, QSize size)
{
    // Synchronous loading is only preferred; a url that still loads asynchronously is waited out
    // in show().
    QQmlComponent component(m_engine.get(), url, QQmlComponent::PreferSynchronous);
    return show(component, initialProperties, size);
}

QQuickItem *QmlTestHarness::loadView(const QString &uri, const QString &typeName, const QVariantMap &initialProperties,
                                     QSize size)
{
    // Dots become slashes, so ("WexloBar.Ui", "SymbolImage") gives
    // qrc:/WexloBar/Ui/SymbolImage.qml.
    QString path = uri;
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    return load(QUrl(QStringLiteral("qrc:/%1/%2.qml").arg(path, typeName)), initialProperties, size);
}

QQuickItem *QmlTestHarness::loadInline(const QByteArray &qml, const QVariantMap &initialProperties, QSize size)
{
    QQmlComponent component(m_engine.get());
    // A qrc: address keeps compilation synchronous; nothing is looked up there.
    component.setData(qml, QUrl(QStringLiteral("qrc:/wexlobar-test-inline/Probe.qml")));
    return show(component, initialProperties, size);
}

QQuickItem *QmlTestHarness::show(QQmlComponent &component, const QVariantMap &initialProperties, QSize size)
{
    // Any previous view is destroyed first, so there is never more than one root and one window.
    unload();
    // A component still loading after the wait is recorded as a failure, but the ready check below
    // still decides whether to go on.
    if (component.isLoading() && !waitUntil([&component] { return !component.isLoading(); }))
        ADD_FAILURE() << "QML component still loading";
    if (component.isError() || !component.isReady()) {
        ADD_FAILURE() << "QML component failed to load:\n" << describe(component.errors()).toStdString();
        return nullptr;
    }
    // Initial properties are applied during creation rather than set afterwards.
    QObject *object = component.createWithInitialProperties(initialProperties, m_engine->rootContext());
    if (component.isError() || !object) {
        ADD_FAILURE() << "QML component failed to create:\n" << describe(component.errors()).toStdString();
        // Deleting a null pointer does nothing, so this covers both a null result and an object
        // created alongside errors.
        delete object;
        return nullptr;
    }
    // Recorded before the type checks; when the last branch deletes the object, the QPointer reads
    // null again.
    m_rootObject = object;

    // The window is then both the root object and m_window; unload() notices this and deletes it
    // only once.
    if (auto *window = qobject_cast<QQuickWindow *>(object)) {
        m_window = window;
        m_ownsWindow = true;
        m_rootItem = window->contentItem();
        if (!size.isEmpty())
            window->resize(size);
    } else if (auto *item = qobject_cast<QQuickItem *>(object)) {
        // The harness makes this window itself and only reparents the item visually, so unload()
        // deletes the item and the window separately.
        auto *window = new QQuickWindow;
        window->setColor(m_backdrop);
        m_window = window;
        m_ownsWindow = true;
        m_rootItem = item;
        item->setParentItem(window->contentItem());
        // With no size requested, an explicit width or height wins over the implicit one, rounded
        // up and at least 1: width 0 with implicitWidth 120.2 and height 0 with implicitHeight 0
        // give a 121×1 window.
        if (size.isEmpty()) {
            const qreal w = item->width() > 0 ? item->width() : item->implicitWidth();
            const qreal h = item->height() > 0 ? item->height() : item->implicitHeight();
            size = QSize(qMax(1, qCeil(w)), qMax(1, qCeil(h)));
        }
        item->setSize(size);
        window->resize(size);
    } else {
        ADD_FAILURE() << "the QML root is neither an Item nor a Window";
        delete object;
        return nullptr;
    }

    // Waiting for exposure ensures a frame exists before any input or grab; if exposure fails, the
    // failure is recorded but the root is still returned.
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.data()))
        ADD_FAILURE() << "the view's window was not exposed";
    settle();
    return m_rootItem;
}

void QmlTestHarness::unload()
{
    // The root object owns the view; the window we made owns nothing but the scene.
    if (m_rootObject && m_rootObject.data() != m_window.data())
        delete m_rootObject.data();
    // For a Window root, the check above skipped it, so it is deleted here exactly once.
    if (m_window && m_ownsWindow)
        delete m_window.data();
    m_rootObject = nullptr;
    m_rootItem = nullptr;
    m_window = nullptr;
    m_ownsWindow = false;
    // Flushes deleteLater requests raised by the teardown, so the old scene is gone before the
    // next view loads.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QObject *QmlTestHarness::findObject(const QString &objectName) const
{
    // Order of the search: the root first, then a breadth-first walk of visual children, then
    // QObject children as a fallback, so a shallower item wins over a deeper one with the same
    // name.
    if (!m_rootObject)
        return nullptr;
    if (m_rootObject->objectName() == objectName)
        return m_rootObject;
    // Visual children first (items placed by repeaters and loaders are not QObject children).
    QList<QQuickItem *> pending;
    if (m_rootItem)
        pending.append(m_rootItem);
    while (!pending.isEmpty()) {
        QQuickItem *current = pending.takeFirst();
        if (current->objectName() == objectName)
            return current;
        // Children are queued behind the current level, which keeps the walk breadth first.
        pending.append(current->childItems());
    }
    // Reached only when no visual item matches; findChild searches all QObject descendants
    // recursively, which finds non-visual objects.
    return m_rootObject->findChild<QObject *>(objectName);
}

QQuickItem *QmlTestHarness::findItem(const QString &objectName) const
{
    // Null both when nothing has the name and when the named object is not an item.
    return qobject_cast<QQuickItem *>(findObject(objectName));
}

QQuickItem *QmlTestHarness::item(const QString &objectName) const
{
    QQuickItem *found = findItem(objectName);
    if (!found)
        ADD_FAILURE() << "no item named \"" << objectName.toStdString() << "\"";
    return found;
}

QVariant QmlTestHarness::property(const QString &objectName, const char *name) const
{
    QObject *object = findObject(objectName);
    if (!object) {
        ADD_FAILURE() << "no object named \"" << objectName.toStdString() << "\"";
        // The invalid QVariant also makes the caller's comparison fail, besides the failure
        // recorded here.
        return {};
    }
    return object->property(name);
}

void QmlTestHarness::click(QQuickItem *target, Qt::MouseButton button, QPointF at)
{
    // m_window is a QPointer, so an unloaded view, or a window deleted from QML, also counts as
    // missing.
    if (!target || !m_window) {
        ADD_FAILURE() << "click on a missing item";
        return;
    }
    // toPoint rounds to whole pixels, since QTest takes integer window coordinates.
    QTest::mouseClick(m_window.data(), button, Qt::NoModifier, pointIn(target, at).toPoint());
    settle();
}

void QmlTestHarness::click(const QString &objectName, Qt::MouseButton button)
{
    // item() already records a failure for an unknown name; the null it returns then also hits the
    // missing-item check.
    click(item(objectName), button);
}

void QmlTestHarness::hover(QQuickItem *target, QPointF at)
{
    if (!target || !m_window) {
        ADD_FAILURE() << "hover over a missing item";
        return;
    }
    QTest::mouseMove(m_window.data(), pointIn(target, at).toPoint());
    settle();
}

void QmlTestHarness::type(const QString &text)
{
    if (!m_window) {
        ADD_FAILURE() << "typing without a loaded view";
        return;
    }
    for (const QChar c : text) {
        // Printable ASCII keys are named by their upper-case character.
        const auto key = Qt::Key(c.toUpper().unicode());
        // The character goes both as the key and as the event text, so text fields receive the
        // character itself.
        QTest::sendKeyEvent(QTest::Click, m_window.data(), key, QString(c), Qt::NoModifier);
        // As keys arrive, the event loop turns between them.
        settle();
    }
}

void QmlTestHarness::press(Qt::Key key)
{
    if (!m_window) {
        ADD_FAILURE() << "a key press without a loaded view";
        return;
    }
    // keyClick sends both the press and the release.
    QTest::keyClick(m_window.data(), key);
    settle();
}

void QmlTestHarness::settle(std::chrono::milliseconds duration)
{
    // One pass always runs, even for a zero duration; a positive duration then hands over to
    // spinEventLoop for that time.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (duration.count() > 0)
        spinEventLoop(duration);
}

QImage QmlTestHarness::grab()
{
    if (!m_window) {
        ADD_FAILURE() << "grab without a loaded view";
        return {};
    }
    // Settled first, so events still pending are handled before the frame is rendered.
    settle();
    return m_window->grabWindow();
}

QString QmlTestHarness::snapshotFolder()
{
    // The test build folder from the environment is used when set, else the system temporary
    // folder, for example /tmp/view-snapshots.
    QString base = qEnvironmentVariable("WEXLOBAR_TEST_BINARY_DIR");
    if (base.isEmpty())
        base = QDir::tempPath();
    return base + QStringLiteral("/view-snapshots");
}

QString QmlTestHarness::savePng(const QImage &image, const QString &name) const
{
    const QString folder = snapshotFolder();
    // The result of mkpath is not checked; if the folder is missing, the save below fails and
    // reports it.
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    // A null image, such as one from grab() without a view, is reported rather than written; the
    // path is returned either way.
    if (image.isNull() || !image.save(path, "PNG"))
        ADD_FAILURE() << "could not save " << path.toStdString();
    return path;
}

QString QmlTestHarness::saveSnapshot(const QString &name)
{
    return savePng(grab(), name);
}

QStringList QmlTestHarness::warnings() const
{
    // Returns a copy under the lock, since the message handler may append from another thread.
    std::lock_guard lock(m_warningsMutex);
    return m_warnings;
}

QStringList QmlTestHarness::takeWarnings()
{
    // Processing events first lets queued engine warnings arrive before the list is emptied.
    QCoreApplication::processEvents();
    std::lock_guard lock(m_warningsMutex);
    return std::exchange(m_warnings, {});
}

void QmlTestHarness::checkWarnings()
{
    // Taking the warnings empties the list, so a later call, such as the destructor's after an
    // explicit check, reports nothing twice.
    for (const QString &warning : takeWarnings())
        ADD_FAILURE() << "warning while the view was loaded: " << warning.toStdString();
}

void QmlTestHarness::recordWarning(const QString &text)
{
    std::lock_guard lock(m_warningsMutex);
    m_warnings.append(text);
}

void QmlTestHarness::messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Debug and info messages are passed on but not counted; warnings, criticals and fatals are
    // all recorded and fail the test.
    if (s_current && type != QtDebugMsg && type != QtInfoMsg)
        s_current->recordWarning(message);
    // Messages are always passed on: to the previous handler when there is one, otherwise printed
    // in Qt's format to stderr.
    if (s_current && s_current->m_previousHandler)
        s_current->m_previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

bool colorNear(QColor actual, QColor expected, int tolerance)
{
    // Each of the four channels, alpha included, must be within tolerance on its own: with the
    // default 3, (10,10,10,255) matches (13,8,10,255) but not (14,10,10,255).
    return std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance
        && std::abs(actual.alpha() - expected.alpha()) <= tolerance;
}
