/*
 * Mirrors the status manager's stack and health score into the tab's chip and health properties,
 * and owns the sheet's controller while the sheet is shown. observe connects the manager's stack
 * and score signals, and monitorReplaced reseeds and resyncs everything, including an open sheet.
 * stackReplaced always resyncs, but starts a health computation only for a set other than
 * m_seenStack, while tabAppeared always starts one. Each computation is a task holding a QPointer
 * to the manager, so it returns early if the manager is gone.
 */
#include "WexloBar/services/MyStackController.h"

#include "WexloBar/engine/AnalyticsTracker.h"
#include "WexloBar/platform/Tasks.h"
#include "WexloBar/services/StackNameOrder.h"

MyStackController::MyStackController(QObject *parent) : MonitorObserver(parent) {}

void MyStackController::observe(StatusManager &monitor)
{
    connect(&monitor, &StatusManager::myStackChanged, this, &MyStackController::stackReplaced);
    connect(&monitor, &StatusManager::healthScoreChanged, this, &MyStackController::syncHealth);
}

void MyStackController::monitorReplaced()
{
    // Seeding the seen set with the new manager's stack means its first announcement of that same
    // set starts no computation; without a manager the seen set is empty.
    m_seenStack = monitor() ? monitor()->myStack() : QSet<QString>();
    syncChips();
    syncHealth();
    // An open sheet follows the swap so its marks and count read the new manager.
    if (m_sheet)
        m_sheet->setMonitor(monitor());
}

QString MyStackController::editText() const
{
    return QStringLiteral("Edit (") + QString::number(count()) + QStringLiteral(" selected)");
}

void MyStackController::setShowMyStackSheet(bool show)
{
    if (show == showMyStackSheet())
        return;
    if (show) {
        // A new controller for each presentation, owned by this one, so every opening starts with
        // an empty search.
        m_sheet = new MyStackSheetController(this);
        m_sheet->setMonitor(monitor());
    } else {
        // m_sheet is cleared before the signal, so anything reading sheet on
        // showMyStackSheetChanged already sees null.
        MyStackSheetController *sheet = m_sheet;
        m_sheet = nullptr;
        // The closing sheet may still read it while it goes.
        sheet->deleteLater();
    }
    emit showMyStackSheetChanged();
}

void MyStackController::openStackSheet(const QString &event)
{
    // An unknown name yields an empty optional, equal to neither event, so nothing is tracked but
    // the sheet still opens.
    const std::optional<AnalyticsEvent> counted = AnalyticsEvents::fromRawValue(event);
    if (counted == AnalyticsEvent::myStackSetup || counted == AnalyticsEvent::myStackEdit)
        AnalyticsTracker::track(*counted);
    setShowMyStackSheet(true);
}

void MyStackController::tabAppeared()
{
    // No set given: the task reads the manager's stack when it runs.
    computeHealth(std::nullopt);
}

void MyStackController::stackReplaced()
{
    // Both syncs run on every announcement, even of an equal set; they emit only when their values
    // really differ.
    syncChips();
    syncHealth();
    const QSet<QString> &stack = monitor()->myStack();
    // For example, assigning {A, B} twice computes once; assigning {A} afterwards computes again.
    if (stack == m_seenStack)
        return;
    m_seenStack = stack;
    computeHealth(stack);
}

void MyStackController::syncChips()
{
    // Sorting makes equal sets give equal lists, so the comparison below catches a repeated set.
    const QStringList chips = monitor() ? StackNameOrder::sorted(monitor()->myStack()) : QStringList();
    if (chips == m_chips)
        return;
    m_chips = chips;
    emit stackChanged();
}

void MyStackController::syncHealth()
{
    const std::optional<StackHealthScore> score = monitor() ? monitor()->healthScore() : std::nullopt;
    // The score stays hidden while the stack is empty, even if the manager still holds one.
    const bool shows = hasStack() && score.has_value();
    const StackHealthScoreValue value = score ? StackHealthScoreValue(*score) : StackHealthScoreValue();
    if (shows == m_showsHealth && value == m_healthScore)
        return;
    m_showsHealth = shows;
    m_healthScore = value;
    emit healthChanged();
}

void MyStackController::computeHealth(std::optional<QSet<QString>> stack)
{
    // The task captures this QPointer rather than the manager itself, so the check inside it sees
    // null if the manager is destroyed first.
    QPointer<StatusManager> manager = monitor();
    if (!manager)
        return;
    startTask(manager, [manager, stack]() -> QCoro::Task<> {
        if (!manager)
            co_return;
        // Named first: GCC 12 may destroy a ?: of class values or a lambda with captures twice
        // when it is written inside a co_await.
        QSet<QString> services = stack ? *stack : manager->myStack();
        co_await manager->computeStackHealth(std::move(services));
    });
}
