#include "tests/support/StatusManagerTestAccess.h"
#include "tests/support/TestEnvironment.h"
#include "WexloBar/shell/MenuBarIconGlyph.h"
#include "WexloBar/shell/MenuBarIconView.h"

#include <QPainter>

#include <cmath>

using namespace std::chrono_literals;

namespace {

class MenuBarIconTest : public IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        monitor = std::make_unique<StatusManager>(StatusManager::StartMode::noTasks);
    }
    void TearDown() override
    {
        monitor.reset();
        IsolatedTest::TearDown();
    }

    // A pixel well inside the glyph's ring (at the left of the ring, mid height).
    static QColor glyphPixel(const QImage &image)
    {
        const double scale = image.width() / double(MenuBarIconView::iconSize);
        const double inset = (MenuBarIconView::iconSize - MenuBarIconGlyph::boxSize) / 2.0;
        const QPointF inRing(inset + 9 - 7.4, inset + 9);
        return image.pixelColor(QPoint(int(inRing.x() * scale), int(inRing.y() * scale)));
    }

    std::unique_ptr<StatusManager> monitor;
};

struct StateCase
{
    const char *name;
    ProxyStatus proxy;
    QStringList statuses; // the active services, in list order
    QColor tint;
    double dim;
    int halfPeriodMs;
};

class MenuBarIconStateTest : public MenuBarIconTest, public ::testing::WithParamInterface<StateCase>
{
protected:
    // The monitor in the case's state: its proxy status and its active services.
    void enterState(const StateCase &c)
    {
        QList<ProxyService> services;
        for (int i = 0; i < c.statuses.size(); ++i)
            services.append(makeService(QStringLiteral("Svc%1").arg(i), c.statuses[i]));
        StatusManagerTestAccess::setServices(*monitor, services);
        StatusManagerTestAccess::setProxyStatus(*monitor, c.proxy);
    }
};

TEST_P(MenuBarIconStateTest, FramesShowTheTintAndTheDimOpacityOfTheState)
{
    const StateCase &c = GetParam();
    enterState(c);

    MenuBarIconView view(monitor.get());
    EXPECT_EQ(view.style().halfPeriod, std::chrono::milliseconds(c.halfPeriodMs));

    // The dimmest frame and the fullest, sampled from the images the tray receives.
    const QColor dim = glyphPixel(view.frameImage(0));
    const QColor full = glyphPixel(view.frameImage(view.schedule().steps()));
    EXPECT_NEAR(dim.alphaF(), c.dim, 0.02) << c.name;
    EXPECT_NEAR(full.alphaF(), 1.0, 0.02) << c.name;
    for (const QColor &sample : {dim, full}) {
        EXPECT_NEAR(sample.red(), c.tint.red(), 3) << c.name;
        EXPECT_NEAR(sample.green(), c.tint.green(), 3) << c.name;
        EXPECT_NEAR(sample.blue(), c.tint.blue(), 3) << c.name;
    }
    // Outside the glyph and its edge nothing is drawn, nor inside the ring's hole below the
    // pulse line.
    const QImage image = view.frameImage(view.schedule().steps());
    const double scale = image.width() / double(MenuBarIconView::iconSize);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(image.pixelColor(int((2 + 6.2) * scale), int((2 + 12.2) * scale)).alpha(), 0);
}

// WCAG contrast ratio of two opaque colours (1 to 21).
double contrast(const QColor &a, const QColor &b)
{
    auto luminance = [](const QColor &c) {
        auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The most contrasting pixel darker (or lighter) than the panel along the row through the
// glyph's centre, once the frame is drawn on a panel of `panel`.
double strongestContrast(const QImage &frame, const QColor &panel, bool darker)
{
    QImage shown(frame.size(), QImage::Format_RGB32);
    shown.fill(panel);
    QPainter painter(&shown);
    painter.drawImage(0, 0, frame);
    painter.end();
    double strongest = 1;
    for (int x = 0; x < shown.width(); ++x) {
        const QColor pixel = shown.pixelColor(x, shown.height() / 2);
        if ((pixel.lightnessF() < panel.lightnessF()) == darker)
            strongest = std::max(strongest, contrast(pixel, panel));
    }
    return strongest;
}

TEST_P(MenuBarIconStateTest, TheGlyphReadsOnLightAndDarkPanels)
{
    const StateCase &c = GetParam();
    enterState(c);
    MenuBarIconView view(monitor.get());

    const QColor lightPanel(0xdc, 0xda, 0xd5); // trayer's own grey; many Xfce and LXQt panels
    const QColor darkPanel(0x30, 0x30, 0x30);
    const double full = view.schedule().opacity(view.schedule().steps());
    for (const int size : {MenuBarIconView::iconSize, MenuBarIconView::mediumPixelSize}) {
        const QImage frame = MenuBarIconView::renderFrame(view.style().color(), full, size);
        // On a light panel the dark edge carries the outline; on a dark one the tint does.
        EXPECT_GE(strongestContrast(frame, lightPanel, true), 4.5) << c.name << " at " << size << " px";
        EXPECT_GE(strongestContrast(frame, darkPanel, false), 3.0) << c.name << " at " << size << " px";
    }
}

const QColor grey(0x8e, 0x8e, 0x93);
const QColor orange(0xff, 0x95, 0x00);
const QColor red(0xff, 0x3b, 0x30);
const QColor white(0xff, 0xff, 0xff);

INSTANTIATE_TEST_SUITE_P(
    States, MenuBarIconStateTest,
    ::testing::Values(
        StateCase{"unreachableWhateverTheServices", ProxyStatus::unreachable, {"major_outage"}, grey, 0.3, 4000},
        StateCase{"stale", ProxyStatus::stale, {"operational"}, grey, 0.45, 6000},
        StateCase{"major", ProxyStatus::connected, {"operational", "major_outage"}, red, 0.25, 350},
        StateCase{"partialListedBeforeMajor", ProxyStatus::connected, {"partial_outage", "major_outage"}, orange, 0.55, 850},
        StateCase{"degradedAloneIsOperational", ProxyStatus::connected, {"degraded", "unknown"}, white, 0.7, 2500},
        StateCase{"operational", ProxyStatus::connected, {"operational"}, white, 0.7, 2500}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BreathingScheduleTest, FrameRateFollowsTheBreathingSpeedAndStaysCapped)
{
    struct Case
    {
        ProxyStatus proxy;
        ServiceStatus overall;
    };
    double fastestFps = 0;
    double operationalFps = 0;
    for (const Case &c : {Case{ProxyStatus::connected, ServiceStatus::operational},
                          Case{ProxyStatus::connected, ServiceStatus::partialOutage},
                          Case{ProxyStatus::connected, ServiceStatus::majorOutage},
                          Case{ProxyStatus::unreachable, ServiceStatus::operational},
                          Case{ProxyStatus::stale, ServiceStatus::operational}}) {
        const MenuBarIconStyle style = MenuBarIconStyle::forState(c.proxy, c.overall);
        const BreathingSchedule schedule(style);
        const double fps = 1000.0 / schedule.frameInterval().count();
        EXPECT_LE(fps, BreathingSchedule::maxFramesPerSecond + 0.01);
        EXPECT_LE(schedule.frameCount(), BreathingSchedule::maxSteps + 1);
        EXPECT_GE(schedule.steps(), 2);
        // One half-period spans the steps.
        EXPECT_NEAR(schedule.frameInterval().count() * schedule.steps(), style.halfPeriod.count(), schedule.steps());
        fastestFps = std::max(fastestFps, fps);
        if (c.overall == ServiceStatus::operational && c.proxy == ProxyStatus::connected)
            operationalFps = fps;
    }
    EXPECT_LT(operationalFps, 3.0);
    EXPECT_GT(fastestFps, 2 * operationalFps);

    // Ping-pong from dim to full and back; eased, so the ends move slower than the middle.
    const BreathingSchedule schedule(MenuBarIconStyle::forState(ProxyStatus::connected, ServiceStatus::operational));
    const int n = schedule.steps();
    EXPECT_EQ(schedule.frameAtTick(0), 0);
    EXPECT_EQ(schedule.frameAtTick(n), n);
    EXPECT_EQ(schedule.frameAtTick(n + 1), n - 1);
    EXPECT_EQ(schedule.frameAtTick(2 * n), 0);
    EXPECT_DOUBLE_EQ(schedule.opacity(0), 0.7);
    EXPECT_DOUBLE_EQ(schedule.opacity(n), 1.0);
    EXPECT_LT(schedule.opacity(1) - schedule.opacity(0), schedule.opacity(n / 2 + 1) - schedule.opacity(n / 2));
}

TEST_F(MenuBarIconTest, OnlyAChangeOfTheOverallStatusRestartsTheBreathing)
{
    StatusManagerTestAccess::setServices(*monitor, {makeService("A", "partial_outage"), makeService("B")});
    MenuBarIconView view(monitor.get());
    int iconsHanded = 0;
    QObject::connect(&view, &MenuBarIconView::iconChanged, [&] { ++iconsHanded; });
    view.appear();
    EXPECT_TRUE(view.pulsing());
    ASSERT_TRUE(waitUntil([&] { return view.frameIndex() >= 2; }, 2s));

    // The proxy state alone: new look, no restart.
    StatusManagerTestAccess::setProxyStatus(*monitor, ProxyStatus::stale);
    EXPECT_EQ(view.restartCount(), 0);
    EXPECT_EQ(view.style().tint, MenuBarIconStyle::Tint::tertiary);
    EXPECT_TRUE(view.pulsing());
    StatusManagerTestAccess::setProxyStatus(*monitor, ProxyStatus::connected);
    EXPECT_EQ(view.restartCount(), 0);

    // The same services again: the overall status stays, nothing restarts.
    StatusManagerTestAccess::setServices(*monitor, {makeService("A", "partial_outage"), makeService("B")});
    EXPECT_EQ(view.restartCount(), 0);

    // Partial → major: the breathing stops at the dim frame and starts again 50 ms later.
    StatusManagerTestAccess::setServices(*monitor, {makeService("A", "major_outage"), makeService("B")});
    EXPECT_EQ(view.restartCount(), 1);
    EXPECT_FALSE(view.pulsing());
    EXPECT_EQ(view.frameIndex(), 0);
    EXPECT_EQ(view.style().tint, MenuBarIconStyle::Tint::red);
    ASSERT_TRUE(waitUntil([&] { return view.pulsing(); }, 1s));
    ASSERT_TRUE(waitUntil([&] { return view.frameIndex() == view.schedule().steps(); }, 2s));
    EXPECT_GT(iconsHanded, 3);
}

TEST_F(MenuBarIconTest, HandsOutReusedFramesOnlyWhenThePictureChanges)
{
    StatusManagerTestAccess::setServices(*monitor, {makeService("A", "major_outage")});
    MenuBarIconView view(monitor.get());
    QList<qint64> keys;
    QObject::connect(&view, &MenuBarIconView::iconChanged, [&](const QIcon &icon) { keys.append(icon.cacheKey()); });
    view.appear();
    // Two full cycles of the fast breathing.
    const int frames = 4 * view.schedule().steps();
    ASSERT_TRUE(waitUntil([&] { return keys.size() >= frames; }, 3s));
    // Every frame handed out is one of the few rendered ones, and no two in a row are the same.
    const QSet<qint64> distinct(keys.begin(), keys.end());
    EXPECT_EQ(distinct.size(), view.schedule().frameCount());
    for (int i = 1; i < keys.size(); ++i)
        EXPECT_NE(keys[i], keys[i - 1]);

    // Each frame carries its own medium size, so the tray export does not scale it up.
    const QList<QSize> sizes = view.icon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(MenuBarIconView::mediumPixelSize, MenuBarIconView::mediumPixelSize))) << sizes.size();
    for (const QSize &size : sizes)
        EXPECT_LE(size.width(), 64);
}

} // namespace
