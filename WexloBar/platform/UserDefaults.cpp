/*
 * Keeps settings as typed entries in memory and mirrors them to a JSON file holding a "version"
 * number and a "values" object of per-key "type" and "value" pairs. reload() fills m_values from
 * that file and drops entries whose type name or value shape does not fit. Lookups try m_values
 * first, then the in-memory m_registered defaults. Every setter and remove() goes through
 * writeFile(), which rewrites the whole file from m_values after moving aside a file that reload()
 * could not read; m_keepAside and m_writeFailing carry that state between calls.
 */
#include "WexloBar/platform/UserDefaults.h"

#include "WexloBar/platform/AppPaths.h"
#include "WexloBar/platform/AtomicFile.h"
#include "WexloBar/platform/Clock.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <memory>

namespace {

// When set, standard() returns this store instead of building its own; setStandard() does not take
// ownership of it.
UserDefaults *g_override = nullptr;

// Applied to the settings file and to any copy moved aside, so that only the owner can read or
// write either.
constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// ISO 8601 text covers the years 1 to 9999 (in UTC); other dates are kept as signed
// milliseconds since 1970, so that every date comes back as it went in.
bool hasIsoForm(const QDateTime &utc)
{
    const int year = utc.date().year();
    return year >= 1 && year <= 9999;
}

// The names written in each entry's "type" field; typeFromName() inverts this, so renaming one
// makes stored entries of that type drop out at reload().
QString typeName(UserDefaults::Type type)
{
    switch (type) {
    case UserDefaults::Type::Bool: return QStringLiteral("bool");
    case UserDefaults::Type::Integer: return QStringLiteral("integer");
    case UserDefaults::Type::Double: return QStringLiteral("double");
    case UserDefaults::Type::Text: return QStringLiteral("text");
    case UserDefaults::Type::Date: return QStringLiteral("date");
    case UserDefaults::Type::Data: return QStringLiteral("data");
    case UserDefaults::Type::TextList: return QStringLiteral("textList");
    }
    return {};
}

std::optional<UserDefaults::Type> typeFromName(const QString &name)
{
    using T = UserDefaults::Type;
    // An unknown or missing name gives nullopt, and reload() then skips the entry.
    for (T t : {T::Bool, T::Integer, T::Double, T::Text, T::Date, T::Data, T::TextList}) {
        if (typeName(t) == name)
            return t;
    }
    return std::nullopt;
}

QJsonValue encode(UserDefaults::Type type, const QVariant &value)
{
    switch (type) {
    case UserDefaults::Type::Bool: return value.toBool();
    case UserDefaults::Type::Integer: return QString::number(value.toLongLong()); // exact beyond 2^53
    case UserDefaults::Type::Double: return value.toDouble();
    case UserDefaults::Type::Text: return value.toString();
    case UserDefaults::Type::Date: {
        const QDateTime utc = value.toDateTime().toUTC();
        // Out-of-range years become a plain signed integer string, which decode() tells apart from
        // ISO text because ISO text always holds a 'T' and so never matches its digits-only
        // pattern.
        return hasIsoForm(utc) ? utc.toString(Qt::ISODateWithMs) : QString::number(utc.toMSecsSinceEpoch());
    }
    case UserDefaults::Type::Data: return QString::fromLatin1(value.toByteArray().toBase64());
    case UserDefaults::Type::TextList: return QJsonArray::fromStringList(value.toStringList());
    }
    return {};
}

// Returns nullopt when the stored JSON kind does not fit the declared type, for example a Bool
// declared with the value "true" as a string, so one bad entry is dropped rather than misread.
std::optional<QVariant> decode(UserDefaults::Type type, const QJsonValue &json)
{
    switch (type) {
    case UserDefaults::Type::Bool:
        if (json.isBool()) return QVariant(json.toBool());
        break;
    case UserDefaults::Type::Integer:
        if (json.isString()) {
            bool ok = false;
            const qint64 v = json.toString().toLongLong(&ok);
            // A string that does not parse as a qint64, such as "12x" or a number beyond its
            // range, leaves ok false and the entry is dropped.
            if (ok) return QVariant(v);
        }
        break;
    case UserDefaults::Type::Double:
        if (json.isDouble()) return QVariant(json.toDouble());
        break;
    case UserDefaults::Type::Text:
        if (json.isString()) return QVariant(json.toString());
        break;
    case UserDefaults::Type::Date:
        if (json.isString()) {
            static const QRegularExpression milliseconds(QStringLiteral("^-?[0-9]{1,19}$"));
            const QString text = json.toString();
            if (milliseconds.match(text).hasMatch()) {
                // A millisecond string that overflows qint64 or gives an invalid date is rejected
                // here, not retried as ISO text.
                bool ok = false;
                const qint64 ms = text.toLongLong(&ok);
                const QDateTime d = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
                if (ok && d.isValid()) return QVariant(d);
                break;
            }
            const QDateTime d = QDateTime::fromString(text, Qt::ISODateWithMs);
            if (d.isValid()) return QVariant(d);
        }
        break;
    case UserDefaults::Type::Data:
        if (json.isString()) return QVariant(QByteArray::fromBase64(json.toString().toLatin1()));
        break;
    case UserDefaults::Type::TextList:
        if (json.isArray()) {
            QStringList list;
            for (const QJsonValue &item : json.toArray()) {
                // One non-string item rejects the whole list; an empty array gives an empty list.
                if (!item.isString()) return std::nullopt;
                list.append(item.toString());
            }
            return QVariant(list);
        }
        break;
    }
    return std::nullopt;
}

// Maps a QVariant to the stored type and the value to store, for setObject() and
// registerDefaults(); unsigned long long, char and every other unlisted kind give nullopt.
std::optional<std::pair<UserDefaults::Type, QVariant>> classify(const QVariant &value)
{
    using T = UserDefaults::Type;
    switch (value.metaType().id()) {
    case QMetaType::Bool: return std::pair{T::Bool, value};
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong: return std::pair{T::Integer, QVariant(value.toLongLong())};
    case QMetaType::Double:
    case QMetaType::Float: return std::pair{T::Double, QVariant(value.toDouble())};
    case QMetaType::QString: return std::pair{T::Text, value};
    case QMetaType::QDateTime:
        if (!value.toDateTime().isValid()) return std::nullopt; // it could not be read back
        return std::pair{T::Date, value};
    case QMetaType::QByteArray: return std::pair{T::Data, value};
    case QMetaType::QStringList: return std::pair{T::TextList, value};
    // A QVariantList counts as a text list only when every item is a QString; an empty
    // QVariantList gives an empty list.
    case QMetaType::QVariantList: {
        QStringList list;
        for (const QVariant &item : value.toList()) {
            if (item.metaType().id() != QMetaType::QString) return std::nullopt;
            list.append(item.toString());
        }
        return std::pair{T::TextList, QVariant(list)};
    }
    default: return std::nullopt;
    }
}

} // namespace

// Loads the file at once, so a missing or unreadable file yields an empty store; the directory is
// only prepared at the first write.
UserDefaults::UserDefaults(QString filePath, QObject *parent)
    : QObject(parent), m_filePath(std::move(filePath))
{
    reload();
}

// The built-in store is created on the first call made while no override is set and lives until
// exit; an override set later hides it without destroying it.
UserDefaults &UserDefaults::standard()
{
    if (g_override)
        return *g_override;
    static std::unique_ptr<UserDefaults> instance;
    if (!instance)
        instance = std::make_unique<UserDefaults>(AppPaths::configDir() + QStringLiteral("/defaults.json"));
    return *instance;
}

void UserDefaults::setStandard(UserDefaults *defaults)
{
    g_override = defaults;
}

void UserDefaults::reload()
{
    m_values.clear();
    m_keepAside = false;
    QFile file(m_filePath);
    if (!file.exists())
        return;
    // A file that cannot be read is moved aside before the first write, so that nothing in
    // it is lost.
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "[defaults] cannot read" << m_filePath << ":" << file.errorString()
                             << "- it is kept as a copy before the next save";
        m_keepAside = true;
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // doc.object() is empty when the document is not an object, so valuesField is then undefined
    // and the check below fails either way.
    const QJsonValue valuesField = doc.object().value(QStringLiteral("values"));
    if (!doc.isObject() || !valuesField.isObject()) {
        const QString reason = doc.isObject() ? QStringLiteral("no \"values\" object") : error.errorString();
        qWarning().noquote() << "[defaults] ignoring unreadable settings file" << m_filePath << ":" << reason
                             << "- it is kept as a copy before the next save";
        m_keepAside = true;
        return;
    }
    const QJsonObject values = valuesField.toObject();
    // Entries whose type name is unknown or whose value does not decode are skipped, and since
    // writeFile() writes only m_values, the next save leaves them out of the file.
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const auto type = typeFromName(entry.value(QStringLiteral("type")).toString());
        if (!type)
            continue;
        if (auto value = decode(*type, entry.value(QStringLiteral("value"))))
            m_values.insert(it.key(), Entry{*type, *value});
    }
}

// Written values shadow registered defaults of the same key; the returned pointer points into a
// hash and must not be kept past the next change to it.
const UserDefaults::Entry *UserDefaults::find(const QString &key) const
{
    auto it = m_values.constFind(key);
    if (it != m_values.constEnd())
        return &it.value();
    auto reg = m_registered.constFind(key);
    if (reg != m_registered.constEnd())
        return &reg.value();
    return nullptr;
}

bool UserDefaults::contains(const QString &key) const
{
    return find(key) != nullptr;
}

QVariant UserDefaults::object(const QString &key) const
{
    const Entry *e = find(key);
    return e ? e->value : QVariant();
}

std::optional<bool> UserDefaults::boolValue(const QString &key) const
{
    const Entry *e = find(key);
    if (e && e->type == Type::Bool) return e->value.toBool();
    return std::nullopt;
}

std::optional<qint64> UserDefaults::integerValue(const QString &key) const
{
    const Entry *e = find(key);
    if (e && e->type == Type::Integer) return e->value.toLongLong();
    return std::nullopt;
}

std::optional<double> UserDefaults::doubleValue(const QString &key) const
{
    const Entry *e = find(key);
    if (e && (e->type == Type::Double || e->type == Type::Integer)) return e->value.toDouble();
    return std::nullopt;
}

std::optional<QString> UserDefaults::stringValue(const QString &key) const
{
    const Entry *e = find(key);
    if (e && e->type == Type::Text) return e->value.toString();
    return std::nullopt;
}

std::optional<QDateTime> UserDefaults::dateValue(const QString &key) const
{
    const Entry *e = find(key);
    if (e && e->type == Type::Date) return e->value.toDateTime();
    return std::nullopt;
}

std::optional<QByteArray> UserDefaults::dataValue(const QString &key) const
{
    const Entry *e = find(key);
    if (e && e->type == Type::Data) return e->value.toByteArray();
    return std::nullopt;
}

std::optional<QStringList> UserDefaults::stringListValue(const QString &key) const
{
    const Entry *e = find(key);
    if (e && e->type == Type::TextList) return e->value.toStringList();
    return std::nullopt;
}

void UserDefaults::setBool(const QString &key, bool value) { store(key, Type::Bool, value); }
void UserDefaults::setInteger(const QString &key, qint64 value) { store(key, Type::Integer, value); }
void UserDefaults::setDouble(const QString &key, double value) { store(key, Type::Double, value); }
void UserDefaults::setString(const QString &key, const QString &value) { store(key, Type::Text, value); }
void UserDefaults::setDate(const QString &key, const QDateTime &value)
{
    // Nothing is stored, written or signalled for an invalid date; the caller only sees the
    // warning.
    if (!value.isValid()) {
        qWarning().noquote() << "[defaults] not storing" << key << ": not a valid date";
        return;
    }
    store(key, Type::Date, value);
}
void UserDefaults::setData(const QString &key, const QByteArray &value) { store(key, Type::Data, value); }
void UserDefaults::setStringList(const QString &key, const QStringList &value) { store(key, Type::TextList, value); }

bool UserDefaults::setObject(const QString &key, const QVariant &value)
{
    const auto typed = classify(value);
    if (!typed)
        return false;
    store(key, typed->first, typed->second);
    return true;
}

void UserDefaults::remove(const QString &key)
{
    // Only a key held in m_values is written and signalled; removing a key that only has a
    // registered default does nothing, and after a removal the registered default is what readers
    // see.
    if (m_values.remove(key) > 0) {
        writeFile();
        emit valueChanged(key);
    }
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    // Values that classify() rejects are dropped without notice, a later call replaces an earlier
    // registration of the same key, and nothing is written or signalled.
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
        if (const auto typed = classify(it.value()))
            m_registered.insert(it.key(), Entry{typed->first, typed->second});
    }
}

void UserDefaults::store(const QString &key, Type type, QVariant value)
{
    // Stored in memory first so the value survives a failed save; valueChanged is emitted whether
    // or not writeFile() succeeded.
    m_values.insert(key, Entry{type, std::move(value)});
    writeFile();
    emit valueChanged(key);
}

bool UserDefaults::moveUnreadableFileAside()
{
    if (!m_keepAside)
        return true;
    if (!QFile::exists(m_filePath)) { // someone else moved or removed it
        m_keepAside = false;
        return true;
    }
    // Example: defaults.json becomes defaults.json.damaged- followed by the UTC stamp, and if that
    // name exists the loop tries -2, -3 and so on until a free name turns up.
    const QString stem = m_filePath + QStringLiteral(".damaged-")
        + Clock::current().now().toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    QString aside = stem;
    for (int n = 2; QFile::exists(aside); ++n)
        aside = stem + QLatin1Char('-') + QString::number(n);
    // A rename keeps the file byte for byte, and cannot fail half-way.
    if (!QFile::rename(m_filePath, aside)) {
        // m_keepAside stays true, so writeFile() does not overwrite the unreadable file and the
        // next write tries the move again.
        reportWriteFailure(QStringLiteral("the unreadable file cannot be moved aside to %1").arg(aside));
        return false;
    }
    QFile::setPermissions(aside, ownerOnly);
    qWarning().noquote() << "[defaults] moved the unreadable settings file aside to" << aside;
    m_keepAside = false;
    return true;
}

void UserDefaults::reportWriteFailure(const QString &reason)
{
    // Once while the cause lasts (a full disk fails every write); a save that works re-arms it.
    if (m_writeFailing)
        return;
    m_writeFailing = true;
    qWarning().noquote() << "[defaults] cannot save the settings to" << m_filePath << ":" << reason
                         << "- the file keeps its earlier contents; changes stay in memory until a save succeeds";
}

bool UserDefaults::writeFile()
{
    QJsonObject values;
    for (auto it = m_values.begin(); it != m_values.end(); ++it) {
        values.insert(it.key(), QJsonObject{{QStringLiteral("type"), typeName(it->type)},
                                            {QStringLiteral("value"), encode(it->type, it->value)}});
    }
    const QJsonObject root{{QStringLiteral("version"), 1}, {QStringLiteral("values"), values}};

    AppPaths::ensurePrivateDir(QFileInfo(m_filePath).absolutePath());
    // The unreadable file has to be moved away before the replace below writes over its path; a
    // failed move ends the save here.
    if (!moveUnreadableFileAside())
        return false;
    if (const auto error = AtomicFile::replace(m_filePath, QJsonDocument(root).toJson(QJsonDocument::Indented), ownerOnly)) {
        reportWriteFailure(*error);
        return false;
    }
    QFile::setPermissions(m_filePath, ownerOnly);
    m_writeFailing = false;
    return true;
}
