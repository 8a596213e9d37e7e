#pragma once

#include "WexloBar/insights/HistoryRange.h"
#include "WexloBar/insights/IncidentChatManager.h"
#include "WexloBar/insights/IncidentHistoryModel.h"
#include "WexloBar/insights/IncidentRecord.h"
#include "WexloBar/ui/MonitorObserver.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// What the History tab shows: the incident log of the chosen range as a list by day, its
// loading and failure states, and the question box about it with the tab's chat manager.
// The tab loads each time it comes on screen (its view's ViewAppearance), without a usage event.
class IncidentHistoryController : public MonitorObserver
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList ranges READ ranges CONSTANT)
    Q_PROPERTY(QString range READ rangeText NOTIFY rangeChanged)
    // "loading", "failed", "list" or "empty": the first that holds.
    Q_PROPERTY(QString phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString errorMsg READ errorText NOTIFY phaseChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY rangeChanged)
    Q_PROPERTY(IncidentHistoryModel *incidents READ incidents CONSTANT)
    Q_PROPERTY(int recordCount READ recordCount NOTIFY recordsChanged)
    Q_PROPERTY(IncidentChatManager *chatManager READ chatManager CONSTANT)
    Q_PROPERTY(QString question READ question WRITE setQuestion NOTIFY questionChanged)
    // The trimmed question is not empty.
    Q_PROPERTY(bool canSend READ canSend NOTIFY questionChanged)
    Q_PROPERTY(QStringList suggestionLabels READ suggestionLabels NOTIFY suggestionsChanged)
    // The question box's panel: "coolingDown", "loading", "error", "answer", or "" while idle
    // (when the suggestions show).
    Q_PROPERTY(QString chatPanel READ chatPanel NOTIFY chatPanelChanged)
    Q_PROPERTY(QString loadingLine READ loadingLine NOTIFY recordsChanged)

public:
    struct Suggestion
    {
        QString label;
        QString question;
        bool operator==(const Suggestion &) const = default;
    };
    // "Most downtime", "Correlated?", then "My stack trend" with a stack or "Worst day" without.
    static QList<Suggestion> suggestionsFor(bool hasStack);
    // "Analyzing 1 incident…", "Analyzing 2 incidents…".
    static QString loadingLineFor(qsizetype recordCount);
    static QString emptyTextFor(HistoryRange range);

    explicit IncidentHistoryController(QObject *parent = nullptr);

    QStringList ranges() const { return HistoryRanges::rawValues(); }
    HistoryRange range() const { return m_range; }
    QString rangeText() const { return HistoryRanges::rawValue(m_range); }
    bool loading() const { return m_loading; }
    const std::optional<QString> &errorMsg() const { return m_errorMsg; }
    QString errorText() const { return m_errorMsg.value_or(QString()); }
    const QList<IncidentRecord> &records() const { return m_records; }
    QString phase() const { return m_phase; }
    QString emptyText() const { return emptyTextFor(m_range); }
    IncidentHistoryModel *incidents() { return &m_incidents; }
    int recordCount() const { return int(m_records.size()); }
    IncidentChatManager *chatManager() { return &m_chat; }
    QString question() const { return m_question; }
    void setQuestion(const QString &question);
    bool canSend() const;
    QList<Suggestion> suggestions() const;
    QStringList suggestionLabels() const;
    QString chatPanel() const { return m_chatPanel; }
    QString loadingLine() const { return loadingLineFor(m_records.size()); }

    // One query of the log for the current range; only the newest load's answer is applied.
    Q_INVOKABLE void loadHistory();

    // A segment of the picker: another range clears the question box, loads and counts the
    // range's use; the range already shown does nothing.
    Q_INVOKABLE void selectRange(const QString &range);
    // "Try again" after a failed load.
    Q_INVOKABLE void tryAgain();
    // Sends the question (Return or the send button) unless it is blank or one is loading;
    // the field keeps its text and gives up the focus (questionSent).
    Q_INVOKABLE void submitQuestion();
    // A suggestion chip: its question goes into the field and is sent.
    Q_INVOKABLE void askSuggestion(int index);
    // The answer card's ✕: the box goes idle and the field is emptied.
    Q_INVOKABLE void clearAnswer();

signals:
    void rangeChanged();
    void phaseChanged();
    void recordsChanged();
    void questionChanged();
    void suggestionsChanged();
    void chatPanelChanged();
    void questionSent();

protected:
    void observe(StatusManager &monitor) override;
    void monitorReplaced() override;

private:
    void applyLoad(const std::optional<QList<DocumentSnapshot>> &documents, const std::optional<QString> &failure);
    void updatePhase();
    void updateChatPanel();

    HistoryRange m_range = HistoryRange::week;
    bool m_loading = false;
    std::optional<QString> m_errorMsg;
    QList<IncidentRecord> m_records;
    QString m_phase;
    quint64 m_loadToken = 0; // the newest load
    IncidentHistoryModel m_incidents;
    IncidentChatManager m_chat;
    QString m_question;
    QString m_chatPanel;
};
