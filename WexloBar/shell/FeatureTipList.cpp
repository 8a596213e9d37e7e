#include "WexloBar/shell/FeatureTipList.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace FeatureTipList {

namespace {

std::optional<QString> textField(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// A JSON number with no fractional part that fits the field.
std::optional<int> wholeNumberField(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (std::trunc(number) != number || number < double(std::numeric_limits<int>::min())
        || number > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(number);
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
    const std::optional<QString> id = textField(object, QStringLiteral("id"));
    const std::optional<QString> title = textField(object, QStringLiteral("title"));
    const std::optional<QString> body = textField(object, QStringLiteral("body"));
    const std::optional<QString> icon = textField(object, QStringLiteral("icon"));
    const std::optional<QString> action = textField(object, QStringLiteral("action"));
    const std::optional<int> showAfterDays = wholeNumberField(object, QStringLiteral("showAfterDays"));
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
