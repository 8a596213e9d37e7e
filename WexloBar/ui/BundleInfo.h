#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// What the views show of the application itself.
class BundleInfo : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString shortVersion READ shortVersion CONSTANT)

public:
    explicit BundleInfo(QObject *parent = nullptr);
    static BundleInfo *create(QQmlEngine *, QJSEngine *);

    // The running version ("1.4.2"), the empty text when none is known.
    static QString shortVersion();
};
