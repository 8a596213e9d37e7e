// The program as a user starts it, on a real desktop (scripts/desktop-runner.sh): the README's
// run command across a restart, a copy of the program moved into the Applications folder, and
// two starts in one desktop session.
// The program runs in processes of its own; it is driven through the display (xdotool) and read
// back from the screen (tesseract reads the words and where they are).
#include "tests/desktop/DesktopTestSupport.h"
#include "WexloBar/shell/Relauncher.h"
#include "WexloBar/shell/WexloBarApp.h"

#include <QDBusConnection>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <csignal>
#include <iostream>
#include <sys/prctl.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

QString snapshot(const QString &name)
{
    return saveScreenshot(QStringLiteral("run-command-") + trayProtocol() + QLatin1Char('-') + name);
}

// ---- Processes: this test adopts every orphan below it, so a relaunched copy (whose parent,
// the first copy, is gone) is found among this process's own descendants.

QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    QDirIterator tasks(QStringLiteral("/proc/%1/task").arg(pid), QDir::Dirs | QDir::NoDotAndDotDot);
    while (tasks.hasNext()) {
        const QByteArray list = fileContents(tasks.next() + QStringLiteral("/children"));
        for (const QByteArray &child : list.split(' ')) {
            if (!child.trimmed().isEmpty())
                children.append(child.trimmed().toLongLong());
        }
    }
    return children;
}

QList<qint64> descendantsOf(qint64 pid)
{
    QList<qint64> all;
    for (qint64 child : childrenOf(pid))
        all << child << descendantsOf(child);
    return all;
}

// The living processes below this one that run `program` (a zombie has no executable).
QList<qint64> runningCopiesOf(const QString &program)
{
    const QString wanted = QFileInfo(program).canonicalFilePath();
    QList<qint64> copies;
    if (wanted.isEmpty())
        return copies; // no such file
    for (qint64 pid : descendantsOf(QCoreApplication::applicationPid())) {
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == wanted)
            copies.append(pid);
    }
    return copies;
}

bool isAlive(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0 && !fileContents(QStringLiteral("/proc/%1/stat").arg(pid)).contains(") Z ");
}

// ---- The network.

bool portAnswers(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(1000);
}

// The service names of the feed at the port, or none when it does not answer.
QStringList feedServiceNames(quint16 port)
{
    QNetworkAccessManager network;
    QNetworkReply *reply = network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/v1/status").arg(port))));
    waitUntil([&] { return reply->isFinished(); }, 5s);
    QStringList names;
    if (reply->isFinished() && reply->error() == QNetworkReply::NoError) {
        for (const QJsonValue &service : QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("services")).toArray())
            names.append(service.toObject().value(QStringLiteral("name")).toString());
    }
    delete reply;
    return names;
}

// ---- The screen.

struct Word
{
    QString text;
    QRect box; // on the screen
};

// The words tesseract reads in an area of the screen. The popover is light text on a dark
// face: the grab is made gray, inverted and enlarged three times first.
QList<Word> wordsOnScreen(QRect area)
{
    constexpr int scale = 3;
    QImage image = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
    image = image.convertToFormat(QImage::Format_Grayscale8);
    image.invertPixels();
    image = image.scaled(image.size() * scale, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("screen.png"));
    image.save(file);
    QProcess tesseract;
    // One thread: tesseract's OpenMP threads crawl on a machine that is busy with other work.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    tesseract.setProcessEnvironment(environment);
    tesseract.start(QStringLiteral("tesseract"), {file, QStringLiteral("stdout"), QStringLiteral("--psm"), QStringLiteral("11"), QStringLiteral("tsv")});
    tesseract.waitForFinished(60000);
    QList<Word> words;
    const QStringList lines = QString::fromUtf8(tesseract.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &line : lines.mid(1)) {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() < 12 || f[11].trimmed().isEmpty())
            continue;
        const QRect box(f[6].toInt() / scale, f[7].toInt() / scale, f[8].toInt() / scale, f[9].toInt() / scale);
        words.append({f[11].trimmed(), box.translated(area.topLeft())});
    }
    return words;
}

QString textOf(const QList<Word> &words)
{
    QStringList texts;
    for (const Word &word : words)
        texts << word.text;
    return texts.join(QLatin1Char(' '));
}

// The X windows of a process that are shown, with their place on the screen; only its dialogs
// when asked.
QList<QRect> shownWindowsOf(qint64 pid, bool dialogsOnly = false)
{
    QList<QRect> windows;
    const QString ids = runProgram(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(pid)});
    for (const QString &id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (dialogsOnly
            && !runProgram(QStringLiteral("xprop"), {QStringLiteral("-id"), id.trimmed(), QStringLiteral("_NET_WM_WINDOW_TYPE")})
                    .contains(QStringLiteral("_NET_WM_WINDOW_TYPE_DIALOG")))
            continue;
        const QRect rect = windowGeometry(id);
        if (!rect.isEmpty())
            windows.append(rect);
    }
    return windows;
}

// Where the tray shows the icon of the process, once it does.
std::optional<QPoint> trayIconOf(qint64 pid)
{
    if (trayProtocol() == QLatin1String("sni")) {
        for (const QString &item : sniItems()) {
            const QString service = item.section(QLatin1Char('/'), 0, 0);
            if (QDBusConnection::sessionBus().interface()->servicePid(service).value() == quint32(pid)) {
                const std::optional<QRect> host = sniHostGeometry();
                if (host)
                    return QPoint(host->right() - host->height() / 2, host->center().y());
            }
        }
        return std::nullopt;
    }
    // XEmbed: the icon is the process's one small window inside the tray bar.
    for (const QRect &window : shownWindowsOf(pid)) {
        if (window.height() <= 40 && window.width() <= 40 && window.top() < 40)
            return window.center();
    }
    return std::nullopt;
}

std::optional<QPoint> waitForTrayIcon(qint64 pid, std::chrono::milliseconds timeout = 15s)
{
    std::optional<QPoint> at;
    waitUntil([&] { return (at = trayIconOf(pid)).has_value(); }, timeout);
    if (at)
        spinEventLoop(2s); // the host has laid it out and read its menu
    return at ? trayIconOf(pid) : std::nullopt;
}

// The popover of the process (its one big window), while the X server shows it.
std::optional<QRect> popoverOf(qint64 pid)
{
    std::optional<QRect> popover;
    for (const QRect &window : shownWindowsOf(pid)) {
        if (window.width() >= 300 && window.height() >= 300)
            popover = window;
    }
    return popover;
}

// The process that owns the application's name on the session bus (0: nobody): the session's
// running copy.
qint64 sessionOwner()
{
    const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(QString::fromLatin1(WexloBarApp::sessionName));
    return pid.isValid() ? qint64(pid.value()) : 0;
}

// The first word read on the screen that starts `text`, once it shows.
std::optional<Word> waitForWord(const QString &text, QRect area, std::chrono::milliseconds timeout = 8s)
{
    std::optional<Word> found;
    waitUntil(
        [&] {
            for (const Word &word : wordsOnScreen(area)) {
                if (word.text.startsWith(text)) {
                    found = word;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

QRect wholeScreen()
{
    return QGuiApplication::primaryScreen()->geometry();
}

// Picks an entry of the tray icon's menu with a real click, where the screen shows its word.
// The id of the first entry of a com.canonical.dbusmenu layout, (ia{sv}av), whose label begins
// with `word`, or 0.
int entryIn(const QDBusArgument &layout, const QString &word)
{
    int id = 0;
    QVariantMap properties;
    int found = 0;
    layout.beginStructure();
    layout >> id >> properties;
    layout.beginArray();
    while (!layout.atEnd()) {
        QDBusVariant child;
        layout >> child;
        const int inChild = entryIn(child.variant().value<QDBusArgument>(), word);
        if (!found)
            found = inChild;
    }
    layout.endArray();
    layout.endStructure();
    if (properties.value(QStringLiteral("label")).toString().startsWith(word))
        found = id;
    return found;
}

// Clicks the entry of the process's StatusNotifierItem menu whose label begins with `word`,
// the way the tray host reports a click on it (com.canonical.dbusmenu Event "clicked").
bool clickSniMenuEntry(qint64 pid, const QString &word)
{
    for (const QString &item : sniItems()) {
        const QString service = item.section(QLatin1Char('/'), 0, 0);
        if (QDBusConnection::sessionBus().interface()->servicePid(service).value() != quint32(pid))
            continue;
        QDBusInterface sni(service, QLatin1Char('/') + item.section(QLatin1Char('/'), 1), QStringLiteral("org.kde.StatusNotifierItem"));
        const QString menuPath = sni.property("Menu").value<QDBusObjectPath>().path();
        QDBusInterface menu(service, menuPath, QStringLiteral("com.canonical.dbusmenu"));
        menu.call(QStringLiteral("AboutToShow"), 0);
        const QDBusMessage layout = menu.call(QStringLiteral("GetLayout"), 0, -1, QStringList());
        if (layout.arguments().size() < 2)
            return false;
        const int id = entryIn(layout.arguments().at(1).value<QDBusArgument>(), word);
        if (id == 0)
            return false;
        menu.call(QStringLiteral("Event"), id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u);
        return true;
    }
    return false;
}

// Like the popover, the menu may need a second click on a StatusNotifierItem host.
bool chooseFromTrayMenu(QPoint icon, const QString &word)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The pointer comes in over the icon first, as a hand moves it there.
        xdotool({QStringLiteral("mousemove"), QString::number(icon.x() - 40), QString::number(icon.y() + 200)});
        spinEventLoop(200ms);
        xdotool({QStringLiteral("mousemove"), QString::number(icon.x()), QString::number(icon.y())});
        spinEventLoop(300ms);
        clickAt(icon, 3);
        spinEventLoop(800ms);
        // The menu opens beside the icon.
        const QRect nearIcon = QRect(icon.x() - 500, icon.y() - 400, 1000, 800) & wholeScreen();
        if (const std::optional<Word> entry = waitForWord(word, nearIcon, 3s)) {
            clickAt(entry->box.center());
            return true;
        }
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        spinEventLoop(1s);
    }
    snapshot(QStringLiteral("menu-without-") + word);
    return false;
}

// The entry of the tray menu of the process: clicked where the screen shows it; on a
// StatusNotifierItem host that shows no menu for the clicks (gtk-sni-tray-standalone at times
// shows none after the popover was open), clicked as the host would report it.
bool chooseFromTrayMenuOf(qint64 pid, QPoint icon, const QString &word)
{
    if (chooseFromTrayMenu(icon, word))
        return true;
    if (trayProtocol() != QLatin1String("sni"))
        return false;
    std::cerr << "[run-command test] the tray host showed no menu; its " << qPrintable(word) << " entry is clicked over D-Bus\n";
    return clickSniMenuEntry(pid, word);
}

// Adopts orphans below this process for the fixture's life.
class OrphanAdoptingTest : public IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a display with a tray (scripts/desktop-runner.sh)";
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    }
    void TearDown() override
    {
        // Whatever still runs below this test stops with it.
        for (qint64 pid : descendantsOf(QCoreApplication::applicationPid()))
            ::kill(pid_t(pid), SIGTERM);
        waitUntil([] { return descendantsOf(QCoreApplication::applicationPid()).isEmpty(); }, 5s);
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        IsolatedTest::TearDown();
    }
};

// ---- The README's run command.

class RunCommandDesktopTest : public OrphanAdoptingTest
{
protected:
    void SetUp() override
    {
        OrphanAdoptingTest::SetUp();
        if (IsSkipped())
            return;
        skipReviewPrompt(*defaults);
        port = freePort();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("WEXLOBAR_BUILD_DIR"), QStringLiteral(WEXLOBAR_BUILD_ROOT));
        environment.insert(QStringLiteral("WEXLOBAR_STANDIN_PORT"), QString::number(port));
        for (const char *name : {"WEXLOBAR_PROXY_BASE", "WEXLOBAR_API_BASE", "WEXLOBAR_API_KEY"})
            environment.remove(QString::fromLatin1(name));
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        // A process group of its own, as a terminal gives the command it runs.
        run.setChildProcessModifier([] { ::setpgid(0, 0); });
        run.start(QStringLiteral(WEXLOBAR_RUN_SCRIPT), {});
        ASSERT_TRUE(run.waitForStarted(5000));
    }
    void TearDown() override
    {
        if (run.state() != QProcess::NotRunning) {
            run.terminate();
            run.waitForFinished(5000);
        }
        OrphanAdoptingTest::TearDown();
    }

    // The one copy of the program running now, once there is exactly one other than `not`.
    qint64 waitForCopy(qint64 other = 0, std::chrono::milliseconds timeout = 60s)
    {
        qint64 found = 0;
        waitUntil(
            [&] {
                const QList<qint64> copies = runningCopiesOf(QStringLiteral(WEXLOBAR_APP));
                found = copies.size() == 1 && copies[0] != other ? copies[0] : 0;
                return found != 0;
            },
            timeout);
        return found;
    }

    // Opens the popover from the icon and reads it: the stand-in's services listed and no
    // connection banner.
    void expectTheFeedShown(qint64 pid, QPoint icon, const QString &name)
    {
        const QStringList answered = feedServiceNames(port);
        EXPECT_FALSE(answered.isEmpty()) << "the stand-in does not answer";
        if (services.isEmpty())
            services = answered;
        ASSERT_FALSE(services.isEmpty());
        QRect popover;
        const auto popoverShown = [&] {
            popover = popoverOf(pid).value_or(QRect());
            return !popover.isEmpty();
        };
        // A StatusNotifierItem host can let the first click after the icon came go by, as a
        // user then clicks again.
        bool opened = false;
        for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
            clickAt(icon, 1);
            opened = waitUntil(popoverShown, 3s);
        }
        if (!opened)
            snapshot(name + QStringLiteral("-no-popover"));
        ASSERT_TRUE(opened) << "no popover after a click at " << icon.x() << "," << icon.y();
        QString text;
        int listed = 0;
        // The feed arrives a moment after the start.
        waitUntil(
            [&] {
                text = textOf(wordsOnScreen(popover));
                listed = 0;
                for (const QString &service : services)
                    listed += text.contains(service) ? 1 : 0;
                return listed >= 3 && !text.contains(QStringLiteral("Connection"));
            },
            15s);
        snapshot(name);
        EXPECT_GE(listed, 3) << "the Monitor tab lists too few of the stand-in's services: " << qPrintable(text);
        EXPECT_FALSE(text.contains(QStringLiteral("Connection issue")) || text.contains(QStringLiteral("Showing data from")))
            << "a connection banner shows: " << qPrintable(text);
        clickAt(icon, 1); // closes it
        spinEventLoop(700ms);
    }

    // Whether the run command has ended, within the time.
    bool runEnds(std::chrono::milliseconds within)
    {
        return waitUntil([&] { return run.state() == QProcess::NotRunning; }, within);
    }

    QProcess run;
    quint16 port = 0;
    QStringList services; // the stand-in's, as it first answered
};

TEST_F(RunCommandDesktopTest, ARestartFromTheTrayMenuKeepsTheStandInUntilTheLastCopyQuits)
{
    const qint64 first = waitForCopy();
    ASSERT_NE(first, 0) << "the run command started no program";
    std::optional<QPoint> icon = waitForTrayIcon(first);
    ASSERT_TRUE(icon) << "the first copy never showed its icon";
    expectTheFeedShown(first, *icon, QStringLiteral("first"));
    if (HasFatalFailure())
        return;

    ASSERT_TRUE(chooseFromTrayMenuOf(first, *icon, QStringLiteral("Restart"))) << "no Restart in the tray menu";
    const qint64 second = waitForCopy(first, 10s);
    ASSERT_NE(second, 0) << "no new process after the restart";
    EXPECT_FALSE(isAlive(first));
    // The new copy is the session's, and stays the one copy.
    EXPECT_TRUE(waitUntil([&] { return sessionOwner() == second; }, 10s)) << "the session's copy is " << sessionOwner();
    spinEventLoop(1s);
    EXPECT_TRUE(portAnswers(port)) << "the stand-in stopped with the first copy";
    EXPECT_EQ(run.state(), QProcess::Running) << "the run command ended with the first copy";
    icon = waitForTrayIcon(second);
    ASSERT_TRUE(icon) << "the new copy never showed its icon";
    EXPECT_EQ(runningCopiesOf(QStringLiteral(WEXLOBAR_APP)), QList<qint64>{second});
    expectTheFeedShown(second, *icon, QStringLiteral("restarted"));

    ASSERT_TRUE(chooseFromTrayMenuOf(second, *icon, QStringLiteral("Quit"))) << "no Quit in the tray menu";
    EXPECT_TRUE(waitUntil([&] { return !isAlive(second); }, 10s));
    EXPECT_TRUE(runEnds(10s)) << "the run command outlived the last copy";
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);
    EXPECT_FALSE(portAnswers(port)) << "the stand-in still listens";
}

TEST_F(RunCommandDesktopTest, CtrlCInTheTerminalStopsTheRelaunchedCopyAndTheStandIn)
{
    const qint64 first = waitForCopy();
    ASSERT_NE(first, 0);
    std::optional<QPoint> icon = waitForTrayIcon(first);
    ASSERT_TRUE(icon);
    ASSERT_TRUE(chooseFromTrayMenuOf(first, *icon, QStringLiteral("Restart")));
    const qint64 second = waitForCopy(first, 10s);
    ASSERT_NE(second, 0);
    ASSERT_TRUE(waitForTrayIcon(second));

    // A terminal's Ctrl+C: SIGINT to its foreground process group, the run command's.
    ASSERT_EQ(::getpgid(pid_t(run.processId())), pid_t(run.processId())) << "the run command has ended";
    ::kill(-pid_t(run.processId()), SIGINT);
    EXPECT_TRUE(waitUntil([&] { return !isAlive(second); }, 10s)) << "the relaunched copy kept running";
    EXPECT_TRUE(runEnds(10s));
    EXPECT_FALSE(portAnswers(port));
}

// ---- The program in a home of its own.

// Starts the program as the home's user would, against the stand-in.
class OwnHomeDesktopTest : public OrphanAdoptingTest
{
protected:
    void SetUp() override
    {
        OrphanAdoptingTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(standin.start());
        ASSERT_TRUE(userHome.isValid());
    }
    void TearDown() override
    {
        standin.stop();
        OrphanAdoptingTest::TearDown();
    }

    QString inHome(const QString &path) const { return userHome.filePath(path); }

    // Every folder the program writes comes from the home; /usr/bin, /usr/local/bin and /opt
    // stand in the home too. The move prompt is asked.
    QProcessEnvironment homeEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("WEXLOBAR_NO_MOVE_PROMPT"));
        environment.insert(QStringLiteral("HOME"), userHome.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), inHome(QStringLiteral(".config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), inHome(QStringLiteral(".local/share")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), inHome(QStringLiteral(".cache")));
        environment.insert(QStringLiteral("WEXLOBAR_SYSTEM_APP_FOLDERS"),
                           QStringList{inHome(QStringLiteral("usr/bin")), inHome(QStringLiteral("usr/local/bin")), inHome(QStringLiteral("opt"))}
                               .join(QLatin1Char(':')));
        return environment;
    }

    // The started program's process (kept by the fixture), or null when it did not start.
    QProcess *launch(const QString &program, const QProcessEnvironment &environment, QProcess::ProcessChannelMode channels)
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->setWorkingDirectory(userHome.path());
        process->setProcessChannelMode(channels);
        process->start(program, {});
        const bool started = process->waitForStarted(5000);
        processes.push_back(std::move(process));
        return started ? processes.back().get() : nullptr;
    }
    qint64 start(const QString &program)
    {
        QProcess *process = launch(program, homeEnvironment(), QProcess::ForwardedChannels);
        return process ? process->processId() : 0;
    }

    QTemporaryDir userHome;
    StandIn standin;
    std::vector<std::unique_ptr<QProcess>> processes;
};

// ---- The move to Applications.

class MoveDesktopTest : public OwnHomeDesktopTest
{
protected:
    // A copy of the program at `path` below the home.
    QString installCopy(const QString &path)
    {
        const QString file = inHome(path);
        QDir().mkpath(QFileInfo(file).absolutePath());
        EXPECT_TRUE(QFile::copy(QStringLiteral(WEXLOBAR_APP), file));
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return file;
    }

    // The move prompt of the process (its one dialog), when it shows one.
    std::optional<QRect> promptOf(qint64 pid, std::chrono::milliseconds timeout)
    {
        std::optional<QRect> prompt;
        waitUntil(
            [&] {
                const QList<QRect> dialogs = shownWindowsOf(pid, true);
                if (!dialogs.isEmpty())
                    prompt = dialogs.first();
                return prompt.has_value();
            },
            timeout);
        return prompt;
    }
};

TEST_F(MoveDesktopTest, ACopyInBinMovesIntoApplicationsAndRunsFromThereWithoutAskingAgain)
{
    const QString program = installCopy(QStringLiteral("bin/wexlobar"));
    const qint64 first = start(program);
    ASSERT_NE(first, 0);
    const std::optional<QRect> prompt = promptOf(first, 10s);
    ASSERT_TRUE(prompt) << "no move prompt for a copy in ~/bin";
    const std::optional<Word> question = waitForWord(QStringLiteral("Applications?"), *prompt);
    EXPECT_TRUE(question) << qPrintable(textOf(wordsOnScreen(*prompt)));
    snapshot(QStringLiteral("move-prompt"));
    EXPECT_FALSE(trayIconOf(first)) << "the icon shows before the answer";

    // "Move to Applications", clicked where the screen shows it: the first of the two "Move" words
    // is the question's, the button's lies below it.
    std::optional<Word> button;
    for (const Word &word : wordsOnScreen(*prompt)) {
        if (word.text == QLatin1String("Move") && (!button || word.box.top() > button->box.top()))
            button = word;
    }
    ASSERT_TRUE(button);
    clickAt(button->box.center());

    const QString moved = inHome(QStringLiteral("Applications/wexlobar"));
    ASSERT_TRUE(waitUntil([&] { return !isAlive(first); }, 10s)) << "the first copy did not end";
    qint64 relaunched = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QList<qint64> copies = runningCopiesOf(moved);
            relaunched = copies.value(0);
            return relaunched != 0;
        },
        10s))
        << "nothing runs from ~/Applications";
    EXPECT_TRUE(waitUntil([&] { return sessionOwner() == relaunched; }, 10s)) << "the moved copy is not the session's";
    EXPECT_TRUE(QFileInfo(moved).isExecutable());
    EXPECT_FALSE(QFile::exists(program)) << "a copy is left in ~/bin";
    EXPECT_TRUE(QDir(inHome(QStringLiteral("bin"))).isEmpty());

    // It runs with its icon, and its start asked nothing.
    EXPECT_TRUE(waitForTrayIcon(relaunched)) << "the moved copy shows no icon";
    EXPECT_FALSE(promptOf(relaunched, 1s)) << "the moved copy asked again";
    snapshot(QStringLiteral("moved"));
}

TEST_F(MoveDesktopTest, ACopyInASystemFolderIsNotOffered)
{
    const QString cases[] = {QStringLiteral("usr/bin/wexlobar"), QStringLiteral("opt/wexlobar/bin/wexlobar")};
    for (const QString &path : cases) {
        SCOPED_TRACE(path.toStdString());
        const QString program = installCopy(path);
        const qint64 pid = start(program);
        ASSERT_NE(pid, 0);
        EXPECT_TRUE(waitForTrayIcon(pid)) << "no icon";
        EXPECT_FALSE(promptOf(pid, 1s)) << "a prompt shows";
        EXPECT_TRUE(QFile::exists(program));
        EXPECT_FALSE(QFile::exists(inHome(QStringLiteral("Applications"))));
        ::kill(pid_t(pid), SIGTERM);
        waitUntil([&] { return !isAlive(pid); }, 5s);
    }
}

// ---- Two starts in one desktop session.

class SecondStartDesktopTest : public OwnHomeDesktopTest
{
protected:
    void SetUp() override
    {
        OwnHomeDesktopTest::SetUp();
        if (IsSkipped())
            return;
        environment = homeEnvironment();
        environment.insert(QStringLiteral("WEXLOBAR_NO_MOVE_PROMPT"), QStringLiteral("1"));
        QProcess *process = launch(QStringLiteral(WEXLOBAR_APP), environment, QProcess::ForwardedChannels);
        ASSERT_TRUE(process);
        first = process->processId();
        ASSERT_TRUE(waitForTrayIcon(first)) << "the first copy never showed its icon";
        ASSERT_TRUE(waitUntil([&] { return sessionOwner() == first; }, 5s)) << "the first copy is not the session's";
        ASSERT_FALSE(popoverOf(first));
    }

    QProcessEnvironment environment;
    qint64 first = 0;
};

TEST_F(SecondStartDesktopTest, ASecondStartEndsWithOneLineAndTheFirstCopyOpensItsPopoverWithTheChecksOfAClick)
{
    QProcess *second = launch(QStringLiteral(WEXLOBAR_APP), environment, QProcess::SeparateChannels);
    ASSERT_TRUE(second);
    EXPECT_TRUE(waitUntil([&] { return second->state() == QProcess::NotRunning; }, 5s)) << "the second start kept running";
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(second->readAllStandardError().toStdString(), "[App] WexloBar is already running in this session; its popover opens there\n");
    EXPECT_TRUE(second->readAllStandardOutput().isEmpty());

    // The first copy's popover is on the screen, and so is the review card that the checks of
    // an opening by a click raise on a fresh profile 0.8 s later.
    std::optional<QRect> popover;
    EXPECT_TRUE(waitUntil([&] { return (popover = popoverOf(first)).has_value(); }, 5s)) << "no popover of the first copy";
    if (popover) {
        const std::optional<Word> card = waitForWord(QStringLiteral("Enjoying"), *popover);
        snapshot(QStringLiteral("second-start"));
        EXPECT_TRUE(card) << "the screen shows: " << qPrintable(textOf(wordsOnScreen(*popover)));
    }
    EXPECT_EQ(runningCopiesOf(QStringLiteral(WEXLOBAR_APP)), QList<qint64>{first});
    EXPECT_EQ(sessionOwner(), first);
}

TEST_F(SecondStartDesktopTest, ACopyStartedByTheFirstWaitsForItToEndAndNeverHandsOverToIt)
{
    // As a restart or a move starts it, while the first still runs.
    QProcessEnvironment relaunch = environment;
    relaunch.insert(QString::fromLatin1(Relauncher::predecessorVariable), QString::number(first));
    QProcess *next = launch(QStringLiteral(WEXLOBAR_APP), relaunch, QProcess::ForwardedChannels);
    ASSERT_TRUE(next);
    const qint64 nextPid = next->processId();
    spinEventLoop(1500ms);
    EXPECT_EQ(next->state(), QProcess::Running) << "it ended, as a second start does";
    EXPECT_FALSE(popoverOf(first)) << "it handed over to the copy before it";
    EXPECT_FALSE(trayIconOf(nextPid)) << "it runs beside the copy before it";

    // The first ends as a restart ends it: the new copy takes over.
    ::kill(pid_t(first), SIGKILL);
    EXPECT_TRUE(waitUntil([&] { return sessionOwner() == nextPid; }, 5s)) << "the session's copy is " << sessionOwner();
    EXPECT_TRUE(waitForTrayIcon(nextPid)) << "the new copy shows no icon";
    EXPECT_EQ(runningCopiesOf(QStringLiteral(WEXLOBAR_APP)), QList<qint64>{nextPid});
}

} // namespace
