#include "WexloBar/platform/OwnerOnlyFile.h"

#include <QDebug>
#include <QFile>

namespace OwnerOnlyFile {

std::optional<QString> firstLine(const QString &path, const char *tag, const char *consequence)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    if (file.permissions() & others) {
        QString line = QStringLiteral("%1 ignoring %2 : it must be readable by its owner only (chmod 600)").arg(QLatin1String(tag), path);
        if (consequence)
            line += QStringLiteral("; ") + QLatin1String(consequence);
        qWarning().noquote() << line;
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString value = QString::fromUtf8(file.readLine()).trimmed();
    if (value.isEmpty())
        return std::nullopt;
    return value;
}

} // namespace OwnerOnlyFile
