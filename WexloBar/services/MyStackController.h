#pragma once

#include "WexloBar/engine/StatusMonitor.h"
#include "WexloBar/services/MyStackSheetController.h"
#include "WexloBar/services/StackHealthScoreValue.h"
#include "WexloBar/ui/MonitorObserver.h"

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// What the My Stack tab shows of the status manager: the stack's names as chips in code-point
// order with their count, the stack-health score while the stack is not empty and a score is
// there, and the My Stack sheet, one controller per presentation. It keeps the score current:
// a computation each time the tab comes on screen (for the stack as it is then) and one for
// every change of the stack to a set other than the last one seen (the manager announces every
// assignment, also of an equal set). The computations run on the manager, so a tab that goes
// while one waits is not touched by it.
class MyStackController : public MonitorObserver
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasStack READ hasStack NOTIFY stackChanged)
    Q_PROPERTY(QStringList chips READ chips NOTIFY stackChanged)
    Q_PROPERTY(int count READ count NOTIFY stackChanged)
    Q_PROPERTY(QString editText READ editText NOTIFY stackChanged)
    Q_PROPERTY(bool showsHealth READ showsHealth NOTIFY healthChanged)
    Q_PROPERTY(StackHealthScoreValue healthScore READ healthScore NOTIFY healthChanged)
    Q_PROPERTY(bool showMyStackSheet READ showMyStackSheet WRITE setShowMyStackSheet NOTIFY showMyStackSheetChanged)
    // The sheet's controller while the sheet is presented, else null.
    Q_PROPERTY(MyStackSheetController *sheet READ sheet NOTIFY showMyStackSheetChanged)

public:
    explicit MyStackController(QObject *parent = nullptr);

    bool hasStack() const { return !m_chips.isEmpty(); }
    QStringList chips() const { return m_chips; }
    int count() const { return int(m_chips.size()); }
    // "Edit (<count> selected)", the same wording for one.
    QString editText() const;
    bool showsHealth() const { return m_showsHealth; }
    StackHealthScoreValue healthScore() const { return m_healthScore; }
    bool showMyStackSheet() const { return m_sheet != nullptr; }
    // True presents the sheet with an empty search; false ends the presentation.
    void setShowMyStackSheet(bool show);
    MyStackSheetController *sheet() const { return m_sheet; }

    // The set-up ("my_stack_setup") and edit ("my_stack_edit") buttons: counts the event
    // first, then presents the sheet. Any other name is not counted.
    Q_INVOKABLE void openStackSheet(const QString &event);
    // The tab came on screen (built while shown, or shown again): computes the health of the
    // stack as it is when the computation starts.
    Q_INVOKABLE void tabAppeared();

signals:
    void stackChanged();
    void healthChanged();
    void showMyStackSheetChanged();

protected:
    void observe(StatusManager &monitor) override;
    void monitorReplaced() override;

private:
    void stackReplaced();
    void syncChips();
    void syncHealth();
    // Starts a computation on the manager, for `stack` or, without one, for the stack as the
    // manager holds it when the computation starts.
    void computeHealth(std::optional<QSet<QString>> stack);

    QStringList m_chips;
    QSet<QString> m_seenStack;
    bool m_showsHealth = false;
    StackHealthScoreValue m_healthScore;
    QPointer<MyStackSheetController> m_sheet;
};
