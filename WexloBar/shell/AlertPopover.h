#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QQmlEngine;
#include <QQuickView>

// The small alert card, "<name> is DOWN": a frameless window of 280 × 68 that stays on top and
// never takes the focus. Only the application closes it. The card draws its own shadow inside
// the window, so it looks the same without a compositor. One card serves every alert: a new
// alert only replaces the name it shows, so a burst of alerts costs one window.
class AlertPopover : public QObject
{
    Q_OBJECT
public:
    static constexpr QSize contentSize{280, 68};

    AlertPopover(QQmlEngine *engine, const QString &serviceName, std::function<void()> onDismiss,
                 QObject *parent = nullptr);
    ~AlertPopover() override;

    QString serviceName() const { return m_serviceName; }
    // The card shows the latest name: the names set in one turn of the event loop reach the
    // view once, at the next turn.
    void setServiceName(const QString &serviceName);
    // Shows the card at `topLeft`, above every window of the application, without taking the
    // focus.
    void showAt(QPoint topLeft);
    void close();
    bool isShown() const;
    QQuickView *window() const { return m_view; }

private slots:
    void handleDismiss();

private:
    void showServiceName();
    void bringToTop();

    QString m_serviceName;
    bool m_nameChangePending = false;
    bool m_raisePending = false;
    std::function<void()> m_onDismiss;
    QPointer<QQuickView> m_view;
};
