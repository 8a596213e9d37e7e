#include "WexloBar/engine/MachineInfo.h"

#include <QFile>
#include <QSysInfo>

#include <unistd.h>

namespace MachineInfo {

QString modelNameFromBytes(const QByteArray &bytes)
{
    qsizetype end = bytes.size();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\0' || bytes[i] == '\n') {
            end = i;
            break;
        }
    }
    return QString::fromUtf8(bytes.left(end));
}

QString modelName()
{
    // The firmware's product name stands in for the model identifier; containers and some
    // boards give none, and then the text is empty.
    QFile file(QStringLiteral("/sys/devices/virtual/dmi/id/product_name"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return modelNameFromBytes(file.read(256));
}

QString osVersion()
{
    return QSysInfo::prettyProductName() + QStringLiteral(" (kernel ") + QSysInfo::kernelVersion() + QLatin1Char(')');
}

qint64 physicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages < 0 || pageSize < 0)
        return 0;
    return qint64(pages) * qint64(pageSize);
}

int activeProcessorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? int(count) : 1;
}

std::optional<double> uptimeSeconds()
{
    QFile file(QStringLiteral("/proc/uptime"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool ok = false;
    const double seconds = file.readLine().split(' ').value(0).toDouble(&ok);
    return ok ? std::optional(seconds) : std::nullopt;
}

int thermalState()
{
    // Linux has no system-wide thermal state: its thermal zones give temperatures and trip
    // points per sensor, not a pressure level. Sent as 0 (nominal).
    return 0;
}

} // namespace MachineInfo
