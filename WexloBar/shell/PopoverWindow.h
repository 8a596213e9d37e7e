#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <optional>

class QQmlEngine;
#include <QQuickView>

// The main popover: a frameless Qt Quick window of 380 × 500 that hangs under the tray icon
// (or the cursor), inside the screen's free area. It closes when it loses focus, as a popover
// does when the user clicks elsewhere. Its window and QML are made at the first opening.
class PopoverWindow : public QObject
{
    Q_OBJECT
public:
    static constexpr QSize contentSize{380, 500};
    // A tray click that arrives this soon after a focus-loss close is the click that closed it.
    static constexpr int closingClickWindowMs = 400;

    using EngineSource = std::function<QQmlEngine *()>;

    PopoverWindow(EngineSource engine, QUrl source, QVariantMap initialProperties, QObject *parent = nullptr);
    ~PopoverWindow() override;

    bool isShown() const;
    // Places the window (see PopoverPlacement), shows it and makes it the active window.
    void show(const std::optional<QRect> &iconGeometry, QPoint cursor);
    void close();
    void raise();
    // True when the last close came from a loss of focus less than closingClickWindowMs ago
    // and, where the icon's place is known, the pointer was on the icon then (a click on
    // another window followed quickly by one on the icon is a real opening).
    bool justClosedByFocusLoss(const std::optional<QRect> &iconGeometry = std::nullopt) const;

    // The window, once made (nullptr before the first opening).
    QQuickView *window() const { return m_view; }

signals:
    void closedByFocusLoss();

private:
    void ensureWindow();

    EngineSource m_engine;
    QPoint m_cursorAtFocusClose;
    QUrl m_source;
    QVariantMap m_initialProperties;
    QPointer<QQuickView> m_view;
    QElapsedTimer m_sinceFocusClose;
};
