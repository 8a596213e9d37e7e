#pragma once

#include <QMetaType>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>

// One Incident Pulse analysis: the four texts the sheet shows as sections.
struct PulseResult
{
    Q_GADGET
    QML_VALUE_TYPE(pulseResult)
    Q_PROPERTY(QString summary MEMBER summary)
    Q_PROPERTY(QString analysis MEMBER analysis)
    Q_PROPERTY(QString eta MEMBER eta)
    Q_PROPERTY(QString advice MEMBER advice)

public:
    QString summary;
    QString analysis;
    QString eta;
    QString advice;

    bool operator==(const PulseResult &) const = default;
};

Q_DECLARE_METATYPE(PulseResult)
