/*
 * Reads the first line of a file that may hold a secret, but only when group and others have
 * neither read nor write permission. A missing file gives no value silently; an existing file that
 * is refused is named on the console with the caller's tag and reason.
 */
#include "WexloBar/platform/OwnerOnlyFile.h"

#include <QDebug>
#include <QFile>

namespace OwnerOnlyFile {

namespace {
// One console line for a file that is there and still not used: a user who made it expects it
// to count.
void sayIgnored(const QString &path, const char *tag, const char *consequence, const QString &why)
{
    QString line = QStringLiteral("%1 ignoring %2 : %3").arg(QLatin1String(tag), path, why);
    if (consequence)
        line += QStringLiteral("; ") + QLatin1String(consequence);
    qWarning().noquote() << line;
}
} // namespace

std::optional<QString> firstLine(const QString &path, const char *tag, const char *consequence)
{
    QFile file(path);
    // Missing is silent: only a file the user made and that is then not used is worth a console
    // line.
    if (!file.exists())
        return std::nullopt;
    // Execute bits are not checked; only reading and writing by group or others make the file
    // refused.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    if (file.permissions() & others) {
        sayIgnored(path, tag, consequence, QStringLiteral("it must be readable by its owner only (chmod 600)"));
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        sayIgnored(path, tag, consequence, QStringLiteral("it cannot be read (%1)").arg(file.errorString()));
        return std::nullopt;
    }
    // readLine keeps the line break; trimmed() removes it and surrounding blanks, so a file
    // holding only a newline counts as empty.
    const QString value = QString::fromUtf8(file.readLine()).trimmed();
    if (value.isEmpty()) {
        sayIgnored(path, tag, consequence, QStringLiteral("its first line is empty"));
        return std::nullopt;
    }
    return value;
}

} // namespace OwnerOnlyFile
