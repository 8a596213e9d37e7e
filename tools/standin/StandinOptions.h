#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// The stand-in's command line.
struct StandinOptions
{
    quint16 port = 8787;
    int stepSeconds = 40;      // something changes every step
    std::uint64_t variant = 1; // the same variant gives the same schedule
    QString latestVersion;     // "/api/version"
    bool critical = false;
    QString downloadURL = QStringLiteral("https://example.com/wexlobar/download");
    std::optional<QString> releaseNotes; // none: the key is left out
    bool weeklyDigestOnce = false;       // "/api/weekly-digest": 429 to a device's later requests

    // No value, and a message on the console, for a bad command line.
    static std::optional<StandinOptions> parse(const QStringList &arguments);

    // The stand-in's own address, e.g. http://127.0.0.1:8787
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
};
