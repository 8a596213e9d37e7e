#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

// The measuring and the scrolling loop of a one-line text that slides sideways when it does
// not fit: after a first pause the text pair moves left at a steady speed by the text's width
// plus the gap, then jumps back unseen and goes on, without end. One linear animation and two
// changes of `offset` per cycle. The loop starts again whenever `containerWidth` changes.
class MarqueeScroller : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(qreal containerWidth READ containerWidth WRITE setContainerWidth NOTIFY containerWidthChanged)
    Q_PROPERTY(qreal textWidth READ textWidth NOTIFY textWidthChanged)
    Q_PROPERTY(bool widerThanThreshold READ widerThanThreshold NOTIFY textWidthChanged)
    Q_PROPERTY(bool needsScroll READ needsScroll NOTIFY needsScrollChanged)
    Q_PROPERTY(qreal offset READ offset NOTIFY offsetChanged)
    Q_PROPERTY(qreal gap READ gap CONSTANT)
    Q_PROPERTY(qreal capHeight READ capHeight NOTIFY fontChanged)
    // False while nothing shows the text (its window is hidden): the loop stops and starts
    // afresh when it is shown again.
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)

public:
    // Texts up to this width never scroll, whatever their room.
    static constexpr qreal scrollThreshold = 220.0;
    static constexpr qreal gapWidth = 32.0;
    static constexpr qreal pointsPerSecond = 42.0;
    static constexpr int initialPauseMs = 1200;

    static bool exceedsThreshold(qreal textWidth) { return textWidth > scrollThreshold; }
    static bool needsScroll(qreal textWidth, qreal containerWidth)
    {
        return textWidth > containerWidth && containerWidth > 0;
    }
    // One cycle moves the pair by the text and the gap, at the steady speed.
    static qreal cycleDistance(qreal textWidth) { return textWidth + gapWidth; }
    static int cycleDurationMs(qreal textWidth);
    static qreal measure(const QString &text, const QFont &font);

    explicit MarqueeScroller(QObject *parent = nullptr);
    ~MarqueeScroller() override;

    QString text() const { return m_text; }
    void setText(const QString &text);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    qreal containerWidth() const { return m_containerWidth; }
    void setContainerWidth(qreal width);
    qreal textWidth() const { return measure(m_text, m_font); }
    bool widerThanThreshold() const { return exceedsThreshold(textWidth()); }
    bool needsScroll() const { return needsScroll(textWidth(), m_containerWidth); }
    qreal offset() const { return m_offset; }
    qreal gap() const { return gapWidth; }
    qreal capHeight() const;
    // True while the loop is between its first pause and its end.
    bool isLooping() const { return m_looping; }
    bool isActive() const { return m_active; }
    void setActive(bool active);

signals:
    void textChanged();
    void fontChanged();
    void containerWidthChanged();
    void textWidthChanged();
    void needsScrollChanged();
    void offsetChanged();
    void activeChanged();

private:
    void restartLoop();
    void stopLoop();
    void startCycle();
    void finishCycle();
    void setOffset(qreal offset);

    QString m_text;
    QFont m_font;
    qreal m_containerWidth = 0;
    qreal m_offset = 0;
    bool m_looping = false;
    bool m_active = true;
    QTimer m_pauseTimer;
    QTimer m_cycleTimer;
    QVariantAnimation m_slide;
};
