#pragma once

#include "WexloBar/insights/HistoryRange.h"
#include "WexloBar/insights/MakerApiClient.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QSet>
#include <QString>

#include <optional>
#include <variant>

// Asks the maker API one question about the incident history and publishes the outcome of the
// latest request. Owned by the History tab, which clears it when the range changes. A request
// is never cancelled; the reply of one that a reset or a newer question has superseded
// changes nothing, so a cleared answer never comes back and an older reply never ends a newer
// question's loading. Nothing is recorded with the crash reporter.
class IncidentChatManager : public MakerApiClient
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The History tab's controller owns its chat manager")
    Q_PROPERTY(bool hasAnswer READ hasAnswer NOTIFY answerChanged)
    Q_PROPERTY(QString answer READ answerText NOTIFY answerChanged)

public:
    static inline const QString connectionFailureText = QStringLiteral("Could not reach Incident Chat. Check your connection.");

    // The reply of a 200: "answer" must be a text (an empty one included); other keys are
    // ignored.
    struct ChatResponse
    {
        QString answer;
    };
    struct DecodingFailure
    {
        QString description;
    };
    static std::variant<ChatResponse, DecodingFailure> decode(const QByteArray &body);

    // {"question": the question without its leading and trailing spaces and tabs, "range"}.
    static MakerApiBody requestBody(const QString &question, HistoryRange range);

    explicit IncidentChatManager(QObject *parent = nullptr);

    const std::optional<QString> &answer() const { return m_answer; }

    // Starts one request unless one is loading or the question is only spaces and tabs (line
    // breaks count as text); returns at once.
    void ask(const QString &question, HistoryRange range, const QSet<QString> &myStack);
    // Back to idle at once; a request still out is left to end unseen.
    Q_INVOKABLE void reset();

    bool hasAnswer() const { return m_answer.has_value(); }
    QString answerText() const { return m_answer.value_or(QString()); }

signals:
    void answerChanged();

private:
    // The decoded answer of an ok reply, or none for a reply that brought none.
    void apply(MakerApiReply::Outcome outcome, const std::optional<QString> &answer);
    void setAnswer(std::optional<QString> answer);

    std::optional<QString> m_answer;
    // Bumped by every question and reset: only the newest question's reply is applied.
    quint64 m_generation = 0;
};
