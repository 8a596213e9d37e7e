// Keystroke to drawn frame in the Services tab at 1,000 and 10,000 services: the view loaded
// through the QML test harness (offscreen, software rendering), a real key event into the
// search field, and the time until the window has drawn the frame that shows the result.
// "g", "i", "t", "h" typed into the empty field one after the other, and the fuzzy worst case
// "e"; emptying the field again is not timed.

#include "bench/ServicesBenchSupport.h"
#include "tests/support/QmlTestHarness.h"
#include "tests/support/StatusManagerTestAccess.h"
#include "WexloBar/services/ServicesController.h"
#include "WexloBar/ui/ViewEngine.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

namespace {

using namespace ServicesBench;
using Clock = std::chrono::steady_clock;

class TabOnScreen
{
public:
    explicit TabOnScreen(int count)
    {
        StatusManagerTestAccess::setServices(harness.monitor(), catalogue(count));
        harness.loadView(QStringLiteral("WexloBar.Services"), QStringLiteral("ServicesView"), harness.withMonitor(),
                         QSize(310, 460));
        controller = qobject_cast<ServicesController *>(harness.rootObject()->property("controller").value<QObject *>());
        QObject::connect(harness.window(), &QQuickWindow::frameSwapped, [this] { ++frames; });
        harness.findItem(QStringLiteral("searchField"))->forceActiveFocus();
        waitForFrame(frames);
    }

    // One key into the field; returns how long until its frame was drawn.
    Clock::duration type(char key)
    {
        const int before = frames;
        const Clock::time_point started = Clock::now();
        QTest::keyClick(harness.window(), key);
        waitForFrame(before);
        return Clock::now() - started;
    }
    void empty()
    {
        const int before = frames;
        controller->clearSearch();
        harness.window()->update();
        waitForFrame(before);
    }

private:
    void waitForFrame(int before)
    {
        QElapsedTimer limit;
        limit.start();
        while (frames == before && limit.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }

    QmlTestHarness harness;
    ServicesController *controller = nullptr;
    int frames = 0;
};

void typeIntoTheTab(benchmark::State &state, const std::string &what, const char *keys)
{
    const int count = int(state.range(0));
    TabOnScreen tab(count);
    KeystrokeRecord::shared().start(what, count);
    const std::size_t length = std::strlen(keys);
    for (auto _ : state) {
        Clock::duration typing{};
        for (std::size_t k = 0; k < length; ++k) {
            const Clock::duration took = tab.type(keys[k]);
            KeystrokeRecord::shared().add(what, count, took);
            typing += took;
        }
        state.SetIterationTime(std::chrono::duration<double>(typing).count() / double(length));
        tab.empty();
    }
}

void BM_KeystrokeToFrameTyped(benchmark::State &state)
{
    typeIntoTheTab(state, "frame g gi git gith", "gith");
}
BENCHMARK(BM_KeystrokeToFrameTyped)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_KeystrokeToFrameFuzzyWorstCase(benchmark::State &state)
{
    typeIntoTheTab(state, "frame e", "e");
}
BENCHMARK(BM_KeystrokeToFrameFuzzyWorstCase)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    // Settings and data of a run of its own, never the user's.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    QmlTestHarness::useOffscreenSoftwareRendering();
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("WexloBar"));
    ViewEngine::configureProcess();
    return ServicesBench::runBenchmarks(argc, argv);
}
