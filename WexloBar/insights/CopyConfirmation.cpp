/*
 * Handles a copy button's press: counts the usage event when its raw name is known, puts the text
 * on the clipboard and raises the copied flag, which a delayed task lowers again.
 */
#include "WexloBar/insights/CopyConfirmation.h"

#include "WexloBar/engine/AnalyticsTracker.h"
#include "WexloBar/platform/Clock.h"
#include "WexloBar/platform/Tasks.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

CopyConfirmation::CopyConfirmation(QObject *parent) : QObject(parent) {}

void CopyConfirmation::copy(const QString &usageEvent, const QString &text)
{
    if (const std::optional<AnalyticsEvent> event = AnalyticsEvents::fromRawValue(usageEvent))
        AnalyticsTracker::track(*event);
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(text);
    }
    setCopied(true);

    // The guard lets the delayed reset do nothing when the object was destroyed during the sleep.
    QPointer<CopyConfirmation> self(this);
    startTaskNow([self]() -> QCoro::Task<> {
        co_await Clock::current().sleepFor(std::chrono::milliseconds(confirmationMs));
        if (self)
            self->setCopied(false);
    });
}

void CopyConfirmation::setCopied(bool copied)
{
    m_copied = copied;
    emit copiedChanged();
}
