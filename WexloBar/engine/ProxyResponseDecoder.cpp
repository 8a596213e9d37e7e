/*
 * Turns the proxy's JSON body into either a ProxyResponse or a DecodingError that names the
 * failing path, and writes a ProxyResponse back as compact JSON. decode checks the document, then
 * decodeService and decodeComponent descend into each array element, extending a path such as
 * services[2].components[0] as they go. A failure anywhere in that walk is thrown as a private
 * Failure and caught once in decode, so the first problem ends decoding and no partial response is
 * returned. encode writes the same keys that decode requires.
 */
#include "WexloBar/engine/ProxyResponseDecoder.h"

#include "WexloBar/platform/LogText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ProxyResponseDecoder {

namespace {

// Having its own type lets decode's catch take exactly the errors these helpers raise and nothing
// else.
struct Failure
{
    DecodingError error;
};

QString typeOf(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a Bool");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: return QStringLiteral("missing");
    }
    return {};
}

// A present key whose value is null counts as a type mismatch, not as absent, so {"name": null}
// fails with "expected a string, found null". The path is joined with a dot, so at the top level,
// where the path is empty, it begins with '.'.
QString requireString(const QJsonObject &object, QLatin1String key, const QString &path)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        throw Failure{{path + QLatin1Char('.') + key, QStringLiteral("key not found")}};
    if (!it->isString())
        throw Failure{{path + QLatin1Char('.') + key, QStringLiteral("expected a string, found ") + typeOf(*it)}};
    return it->toString();
}

ServiceComponent decodeComponent(const QJsonValue &value, const QString &path)
{
    if (!value.isObject())
        throw Failure{{path, QStringLiteral("expected an object, found ") + typeOf(value)}};
    const QJsonObject object = value.toObject();
    ServiceComponent component;
    component.name = requireString(object, QLatin1String("name"), path);
    component.status = requireString(object, QLatin1String("status"), path);
    return component;
}

// Fields are read in a fixed order, so when several are faulty the error names the first of name,
// status, message, incidentURL and category.
ProxyService decodeService(const QJsonValue &value, const QString &path)
{
    if (!value.isObject())
        throw Failure{{path, QStringLiteral("expected an object, found ") + typeOf(value)}};
    const QJsonObject object = value.toObject();
    ProxyService service;
    service.name = requireString(object, QLatin1String("name"), path);
    service.status = requireString(object, QLatin1String("status"), path);
    service.message = requireString(object, QLatin1String("message"), path);
    service.incidentURL = requireString(object, QLatin1String("incidentURL"), path);
    const QString category = requireString(object, QLatin1String("category"), path);
    // The category must equal a display name exactly, for example "Payments"; a mismatch quotes
    // the received text through LogText.
    const auto parsed = ServiceCategories::fromRawValue(category);
    if (!parsed)
        throw Failure{{path + QStringLiteral(".category"), QStringLiteral("cannot initialise ServiceCategory from invalid value ") + LogText::quoted(category)}};
    service.category = *parsed;

    const auto components = object.constFind(QLatin1String("components"));
    // An absent or null components key leaves components unset, which differs from an empty array,
    // since that yields an empty list.
    if (components != object.constEnd() && !components->isNull()) {
        if (!components->isArray())
            throw Failure{{path + QStringLiteral(".components"), QStringLiteral("expected an array, found ") + typeOf(*components)}};
        QList<ServiceComponent> list;
        const QJsonArray array = components->toArray();
        list.reserve(array.size());
        for (qsizetype j = 0; j < array.size(); ++j)
            list.append(decodeComponent(array.at(j), path + QStringLiteral(".components[%1]").arg(j)));
        service.components = std::move(list);
    }
    return service;
}

} // namespace

std::variant<ProxyResponse, DecodingError> decode(const QByteArray &body)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // Parse errors and a non-object root are returned directly with an empty path, so
    // description() shows only the reason.
    if (parseError.error != QJsonParseError::NoError)
        return DecodingError{{}, QStringLiteral("the data is not valid JSON: ") + parseError.errorString()};
    if (!document.isObject())
        return DecodingError{{}, QStringLiteral("expected an object at the top level")};

    try {
        const QJsonObject root = document.object();
        ProxyResponse response;
        // last_updated is taken as text only; its date format is not checked here.
        response.lastUpdated = requireString(root, QLatin1String("last_updated"), QString());
        const auto services = root.constFind(QLatin1String("services"));
        if (services == root.constEnd())
            throw Failure{{QStringLiteral("services"), QStringLiteral("key not found")}};
        if (!services->isArray())
            throw Failure{{QStringLiteral("services"), QStringLiteral("expected an array, found ") + typeOf(*services)}};
        const QJsonArray array = services->toArray();
        response.services.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i)
            response.services.append(decodeService(array.at(i), QStringLiteral("services[%1]").arg(i)));
        return response;
    } catch (const Failure &failure) {
        DecodingError error = failure.error;
        // A top-level requireString call builds ".last_updated" from the empty path, and dropping
        // the leading dot turns it into "last_updated".
        if (error.path.startsWith(QLatin1Char('.')))
            error.path.remove(0, 1);
        return error;
    }
}

QByteArray encode(const ProxyResponse &response)
{
    QJsonArray services;
    for (const ProxyService &s : response.services) {
        QJsonObject object{{QStringLiteral("name"), s.name},
                           {QStringLiteral("status"), s.status},
                           {QStringLiteral("message"), s.message},
                           {QStringLiteral("incidentURL"), s.incidentURL},
                           {QStringLiteral("category"), ServiceCategories::rawValue(s.category)}};
        // components is written only when set, so an unset list stays absent in the output instead
        // of becoming null or [].
        if (s.components) {
            QJsonArray components;
            for (const ServiceComponent &c : *s.components)
                components.append(QJsonObject{{QStringLiteral("name"), c.name}, {QStringLiteral("status"), c.status}});
            object.insert(QStringLiteral("components"), components);
        }
        services.append(object);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("last_updated"), response.lastUpdated},
                                     {QStringLiteral("services"), services}})
        .toJson(QJsonDocument::Compact);
}

} // namespace ProxyResponseDecoder
