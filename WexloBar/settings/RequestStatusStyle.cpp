/*
 * Formats a custom-service request's status for QML. displayText rebuilds the string one character
 * at a time, so a surrogate pair is cased as one code point, for example "iN rEVIEW" becomes "In
 * Review". tone compares the raw status exactly with the record's constants to pick a colour name.
 * The QML singleton's invokables forward to these static functions.
 */
#include "WexloBar/settings/RequestStatusStyle.h"

#include "WexloBar/engine/ServiceRequestRecord.h"

RequestStatusStyle::RequestStatusStyle(QObject *parent)
    : QObject(parent)
{
}

RequestStatusStyle *RequestStatusStyle::create(QQmlEngine *, QJSEngine *)
{
    return new RequestStatusStyle;
}

QString RequestStatusStyle::displayText(const QString &status)
{
    QString text;
    text.reserve(status.size());
    bool wordStart = true;
    for (qsizetype i = 0; i < status.size();) {
        // One character at a time; a surrogate pair is one character.
        const bool pair = status.at(i).isHighSurrogate() && i + 1 < status.size() && status.at(i + 1).isLowSurrogate();
        const QString character = status.mid(i, pair ? 2 : 1);
        i += character.size();
        if (!pair && character.at(0).isSpace()) {
            text += character;
            wordStart = true;
            continue;
        }
        // Casing a whole character can change its length, as Qt upper-cases "ß" to "SS", so the
        // result may grow past the reserved size.
        text += wordStart ? character.toUpper() : character.toLower();
        wordStart = false;
    }
    return text;
}

QString RequestStatusStyle::tone(const QString &status)
{
    if (status == ServiceRequestRecord::addedStatus)
        return QStringLiteral("green");
    if (status == ServiceRequestRecord::rejectedStatus)
        return QStringLiteral("red");
    return QStringLiteral("orange");
}
