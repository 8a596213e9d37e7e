#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What diagnostics tell about the machine, read from Linux's own sources.
namespace MachineInfo {

// /sys/devices/virtual/dmi/id/product_name; the empty text when it cannot be read.
QString modelName();
// The text of a model-name file: up to the first line break or zero byte, invalid UTF-8
// replaced.
QString modelNameFromBytes(const QByteArray &bytes);

// The distribution's name and version (os-release) with the kernel release.
QString osVersion();

// Physical memory from sysconf (pages × page size).
qint64 physicalMemoryBytes();
// Whole GiB, rounded down.
constexpr qint64 ramGiB(qint64 bytes) { return bytes >> 30; }

// Processors online (sysconf).
int activeProcessorCount();

// Seconds since boot, the first number of /proc/uptime.
std::optional<double> uptimeSeconds();
// Whole hours, truncated.
constexpr qint64 uptimeHours(double seconds) { return qint64(seconds / 3600.0); }

// 0 nominal, 1 fair, 2 serious, 3 critical.
int thermalState();

} // namespace MachineInfo
