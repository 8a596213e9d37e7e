#pragma once

#include <QObject>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The rules behind a service's logo: its asset name, whether the application ships that
// asset, and the letter drawn when it does not. Assets are looked up only among the
// compiled-in resources, by a name that has been checked to be a plain slug; a service name
// never turns into a file path.
class ServiceIconAsset : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ServiceIconAsset(QObject *parent = nullptr);
    static ServiceIconAsset *create(QQmlEngine *, QJSEngine *);

    // Where the logos live in the resources; a logo is <folder>/<asset name>.png.
    static constexpr const char *resourceFolder = ":/WexloBar/Services/icons/";

    // The name lower-cased, then spaces to hyphens, then full stops removed.
    static QString slug(const QString &name);
    // "icon-" + slug.
    static QString assetName(const QString &name);
    // Whether the resources hold the logo; asked of the resources once per asset name for
    // the life of the process (GUI thread only).
    static bool hasIconAsset(const QString &name);
    // The logo's address for an Image, or an empty URL when there is none.
    static QUrl assetUrl(const QString &name);
    // The first user-perceived character of the name, as written; empty for an empty name.
    static QString initial(const QString &name);
    // How many times the resources were asked (the cache answers the rest).
    static int resourceLookups();

    Q_INVOKABLE QUrl source(const QString &name) const { return assetUrl(name); }
    Q_INVOKABLE QString letter(const QString &name) const { return initial(name); }
};
