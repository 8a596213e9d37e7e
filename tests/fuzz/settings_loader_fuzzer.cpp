// The settings file as the loader reads it: whatever it holds, every value it accepts is kept
// exactly, in memory and through a write and a second load, with its type.
#include "tests/fuzz/FuzzSupport.h"
#include "WexloBar/platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> folder;

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        FuzzSupport::fail("cannot write the fuzz input", path);
}

QString describe(const QString &key, const QVariant &value)
{
    return key + QStringLiteral(" = ") + QString::fromLatin1(value.typeName()) + QLatin1Char(' ') + value.toString();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQt();
    // In memory where there is one: every input is written and read twice.
    const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    folder = std::make_unique<QTemporaryDir>(base + QStringLiteral("/wexlobar-settings-fuzz-XXXXXX"));
    if (!folder->isValid())
        FuzzSupport::fail("no temporary folder", base);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray content = FuzzSupport::bytes(data, size);
    const QString inputPath = folder->filePath(QStringLiteral("input.json"));
    const QString writtenPath = folder->filePath(QStringLiteral("written.json"));
    writeFile(inputPath, content);
    QFile::remove(writtenPath);

    const UserDefaults loaded(inputPath);
    // The keys the file names; the loader has accepted those whose value it can read.
    const QStringList keys = QJsonDocument::fromJson(content).object().value(QStringLiteral("values")).toObject().keys();
    UserDefaults written(writtenPath);
    QStringList accepted;
    for (const QString &key : keys) {
        const QVariant value = loaded.object(key);
        if (!value.isValid())
            continue;
        FUZZ_CHECK(written.setObject(key, value), describe(key, value));
        accepted.append(key);
    }
    const UserDefaults reread(writtenPath);
    for (const QString &key : accepted) {
        const QVariant value = loaded.object(key);
        for (const UserDefaults *copy : {static_cast<const UserDefaults *>(&written), &reread}) {
            const QVariant kept = copy->object(key);
            FUZZ_CHECK(kept.metaType() == value.metaType() && kept == value, describe(key, value) + QStringLiteral(" came back as ") + describe(key, kept));
        }
    }
    return 0;
}
