#include "WexloBar/shell/FeatureTipList.h"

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
    static const QString json = QString::fromUtf8(R"json([
  {"id": "my_stack", "title": "Personalize your AI advice",
   "body": "Set up My Stack in the Pro tab — Incident Pulse and Weekly Digest will reference your actual services instead of giving generic advice.",
   "icon": "square.stack.3d.up.fill", "action": "navigate:myStack", "showAfterDays": 1, "enabled": true},
  {"id": "incident_pulse", "title": "AI-powered incident analysis",
   "body": "When a service goes orange or red, tap the glowing ✦ sparkle for an instant breakdown — summary, root cause, ETA, and what to do next.",
   "icon": "sparkles", "action": "none", "showAfterDays": 2, "enabled": true},
  {"id": "component_drilldown", "title": "See exactly what's broken",
   "body": "When a service goes orange or red, tap the row to expand and see which sub-components are affected — API, dashboard, webhooks, storage.",
   "icon": "list.bullet.indent", "action": "none", "showAfterDays": 4, "enabled": true},
  {"id": "copy_for_team", "title": "Share incidents with your team",
   "body": "During an outage, open Incident Pulse and tap \"Copy for Team\" — it formats the AI analysis as a Slack-ready message you can paste directly.",
   "icon": "doc.on.clipboard", "action": "none", "showAfterDays": 5, "enabled": true},
  {"id": "webhooks", "title": "Automate your incident response",
   "body": "Set up a webhook URL in the Pro tab — WexloBar will POST a JSON payload to your endpoint the instant any service changes status.",
   "icon": "arrow.up.left.and.arrow.down.right", "action": "webhooks", "showAfterDays": 7, "enabled": true},
  {"id": "incident_history", "title": "Browse your incident timeline",
   "body": "Open the History tab to see every status change across all 100+ services. Ask the AI anything about patterns, frequency, or correlations.",
   "icon": "clock.arrow.circlepath", "action": "navigate:history", "showAfterDays": 10, "enabled": true},
  {"id": "weekly_digest", "title": "Your weekly reliability report",
   "body": "Every Monday morning, WexloBar sends you a digest — how many incidents, which services, patterns detected. Zero effort, pure signal.",
   "icon": "calendar.badge.clock", "action": "none", "showAfterDays": 14, "enabled": true}
])json");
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
