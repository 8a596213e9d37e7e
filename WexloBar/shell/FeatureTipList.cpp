#include "WexloBar/shell/FeatureTipList.h"

#include "WexloBar/platform/JsonNumber.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace FeatureTipList {

namespace {

// An identifier longer than this is refused like a wrong type: the id of a dismissed tip is
// kept in the settings for good and read back at every evaluation, and a symbol name is
// looked up in the symbol table; no real one comes near it.
constexpr qsizetype maxNameLength = 256;
// A title or body longer than this is refused the same way: the card lays its text out in
// full when it appears, which for a megabyte stalls the popover for seconds; a real tip is a
// sentence or two.
constexpr qsizetype maxTextLength = 16 * 1024;

std::optional<QString> textField(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// A text of at most `maxLength` characters (UTF-16 code units, as QString counts them).
std::optional<QString> boundedTextField(const QJsonObject &object, const QString &key, qsizetype maxLength)
{
    std::optional<QString> text = textField(object, key);
    if (text && text->size() > maxLength)
        return std::nullopt;
    return text;
}

std::optional<bool> boolField(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<FeatureTip> decodeTip(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<QString> id = boundedTextField(object, QStringLiteral("id"), maxNameLength);
    const std::optional<QString> title = boundedTextField(object, QStringLiteral("title"), maxTextLength);
    const std::optional<QString> body = boundedTextField(object, QStringLiteral("body"), maxTextLength);
    const std::optional<QString> icon = boundedTextField(object, QStringLiteral("icon"), maxNameLength);
    const std::optional<QString> action = textField(object, QStringLiteral("action"));
    const std::optional<qint64> showAfterDays = JsonNumber::wholeNumber(object.value(QStringLiteral("showAfterDays")));
    const std::optional<bool> enabled = boolField(object, QStringLiteral("enabled"));
    if (!id || !title || !body || !icon || !action || !showAfterDays || !enabled)
        return std::nullopt;
    FeatureTip tip;
    tip.id = *id;
    tip.title = *title;
    tip.body = *body;
    tip.icon = *icon;
    tip.action = *action;
    tip.showAfterDays = *showAfterDays;
    tip.enabled = *enabled;
    return tip;
}

} // namespace

const QString &builtInJson()
{
    static const QString json = [] {
        QFile file(QStringLiteral(":/WexloBar/Shell/BuiltInFeatureTips.json"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return json;
}

std::optional<QList<FeatureTip>> decode(const QString &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<FeatureTip> tips;
    for (const QJsonValue &element : document.array()) {
        std::optional<FeatureTip> tip = decodeTip(element);
        if (!tip)
            return std::nullopt; // one bad object spoils the whole list
        tips.append(std::move(*tip));
    }
    return tips;
}

} // namespace FeatureTipList
