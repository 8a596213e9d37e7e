#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// A typed key-value store for settings and bookkeeping.
//
// Each value keeps its type across a restart: a Bool stays a Bool, a one-element list stays a
// list, an empty list stays an empty list, a date stays a date. Readers ask for a type and get
// nothing when the key is absent or holds another type. The file is JSON, written atomically
// and synced on every write so that a hard exit loses nothing, and readable by its owner only.
// A write that fails (a full disk) leaves the file as it was and the value in memory, and says
// so on the console once; a file that cannot be read is moved aside to
// "<file>.damaged-<UTC time>" before the first write replaces it.
class UserDefaults : public QObject
{
    Q_OBJECT
public:
    // Supported types: bool, qint64 (and int), double, QString, QDateTime, QByteArray, QStringList.
    // Dates must be valid; any valid date comes back exactly.
    enum class Type { Bool, Integer, Double, Text, Date, Data, TextList };

    explicit UserDefaults(QString filePath, QObject *parent = nullptr);

    // The application's store: <config>/WexloBar/defaults.json, loaded on first use.
    static UserDefaults &standard();
    // Replaces the standard store (tests point it at a fresh file); pass nullptr to reset.
    static void setStandard(UserDefaults *defaults);

    QString filePath() const { return m_filePath; }

    bool contains(const QString &key) const;
    // The typed value, or an invalid QVariant when absent (registered defaults included).
    QVariant object(const QString &key) const;

    std::optional<bool> boolValue(const QString &key) const;
    std::optional<qint64> integerValue(const QString &key) const;
    // Integers read as doubles too.
    std::optional<double> doubleValue(const QString &key) const;
    std::optional<QString> stringValue(const QString &key) const;
    std::optional<QDateTime> dateValue(const QString &key) const;
    std::optional<QByteArray> dataValue(const QString &key) const;
    std::optional<QStringList> stringListValue(const QString &key) const;

    void setBool(const QString &key, bool value);
    void setInteger(const QString &key, qint64 value);
    void setDouble(const QString &key, double value);
    void setString(const QString &key, const QString &value);
    void setDate(const QString &key, const QDateTime &value);
    void setData(const QString &key, const QByteArray &value);
    void setStringList(const QString &key, const QStringList &value);
    // Stores a QVariant of one of the supported types; returns false (and stores nothing) otherwise.
    bool setObject(const QString &key, const QVariant &value);
    void remove(const QString &key);

    // In-memory fall-backs for absent keys; never written to the file.
    void registerDefaults(const QVariantMap &defaults);

    // Reads the file again (another process may have written it).
    void reload();

signals:
    void valueChanged(const QString &key);

private:
    struct Entry {
        Type type;
        QVariant value;
    };

    const Entry *find(const QString &key) const;
    void store(const QString &key, Type type, QVariant value);
    bool writeFile();
    bool moveUnreadableFileAside();
    void reportWriteFailure(const QString &reason);

    QString m_filePath;
    bool m_keepAside = false;    // the file on disk could not be read
    bool m_writeFailing = false; // the last save failed and was reported
    QHash<QString, Entry> m_values;
    QHash<QString, Entry> m_registered;
};
