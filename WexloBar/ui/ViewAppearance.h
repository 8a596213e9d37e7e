#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

// Tells when a view comes on screen: once it has been built into a shown window (right after
// its creation has finished, from the event loop), and again every time its window is shown
// after having been hidden (the popover keeps its views while closed). `active` is bound to
// the view's `WindowActivity.active`; views reload on `appeared`.
class ViewAppearance : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)

public:
    explicit ViewAppearance(QObject *parent = nullptr);

    bool isActive() const { return m_active; }
    void setActive(bool active);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void activeChanged();
    void appeared();

private:
    bool m_active = false;
    bool m_built = false;
};
