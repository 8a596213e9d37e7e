#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

// The popover's ways out: a download page in the browser, a restart, quitting.
class PopoverActions : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QuitHandler = std::function<void()>;

    explicit PopoverActions(QObject *parent = nullptr);
    static PopoverActions *create(QQmlEngine *, QJSEngine *);

    // Opens a download address from the version manifest, but only a well-formed http or
    // https one; returns whether it was opened.
    Q_INVOKABLE bool openDownload(const QString &downloadURL) const;
    // Posts "WexloBarRestart"; the application delegate relaunches the application.
    Q_INVOKABLE void requestRestart() const;
    // Ends the application through its normal quit path, without asking.
    Q_INVOKABLE void quitApplication() const;

    // Replaces how quitting is done for the whole process (an empty function restores the
    // application's quit).
    static void setQuitHandler(QuitHandler handler);
};
