#include "standin/StandinOptions.h"

#include <QCommandLineParser>
#include <QTextStream>

std::optional<StandinOptions> StandinOptions::parse(const QStringList &arguments)
{
    StandinOptions options;
    // Set before parsing so that --latest-version can replace it.
    options.latestVersion = QStringLiteral(WEXLOBAR_STANDIN_DEFAULT_VERSION);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Local stand-in for the WexloBar status proxy and maker API. Serves on 127.0.0.1 only.\n"
        "Point the application at it with WEXLOBAR_PROXY_BASE and WEXLOBAR_API_BASE."));
    parser.addHelpOption();
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (default 8787)."), QStringLiteral("port"), QStringLiteral("8787"));
    const QCommandLineOption step(QStringLiteral("step"), QStringLiteral("Seconds between status changes (default 40)."), QStringLiteral("seconds"), QStringLiteral("40"));
    const QCommandLineOption variant(QStringLiteral("variant"), QStringLiteral("Which of the change schedules to play (default 1)."), QStringLiteral("number"), QStringLiteral("1"));
    const QCommandLineOption latest(QStringLiteral("latest-version"), QStringLiteral("\"latestVersion\" of /api/version (default: this build's version, so no update)."), QStringLiteral("version"));
    const QCommandLineOption critical(QStringLiteral("critical"), QStringLiteral("Mark the latest version as a required update."));
    const QCommandLineOption download(QStringLiteral("download-url"), QStringLiteral("\"downloadURL\" of /api/version."), QStringLiteral("url"));
    const QCommandLineOption notes(QStringLiteral("release-notes"), QStringLiteral("\"releaseNotes\" of /api/version (default: none)."), QStringLiteral("text"));
    const QCommandLineOption digestOnce(QStringLiteral("weekly-digest-once"),
                                        QStringLiteral("Answer /api/weekly-digest with 429 to a \"deviceId\"'s later requests, as the maker API does within a week."));
    parser.addOptions({port, step, variant, latest, critical, download, notes, digestOnce});
    parser.process(arguments); // prints help or the error and exits

    QTextStream err(stderr);
    bool ok = false;
    const uint portValue = parser.value(port).toUInt(&ok);
    // toUInt fails on text and on numbers beyond uint. Zero and values above 65535 are rejected so
    // the quint16 cast below never wraps; 70000, for instance, would become 4464.
    if (!ok || portValue == 0 || portValue > 65535) {
        err << "--port must be a number from 1 to 65535\n";
        return std::nullopt;
    }
    options.port = quint16(portValue);
    options.stepSeconds = parser.value(step).toInt(&ok);
    // At least 1, because StatusEndpoint divides the elapsed seconds by this value.
    if (!ok || options.stepSeconds < 1) {
        err << "--step must be a whole number of seconds, at least 1\n";
        return std::nullopt;
    }
    // Any unsigned 64-bit number is accepted, since it only seeds the schedule's hash.
    options.variant = parser.value(variant).toULongLong(&ok);
    if (!ok) {
        err << "--variant must be a non-negative number\n";
        return std::nullopt;
    }
    if (parser.isSet(latest))
        options.latestVersion = parser.value(latest);
    options.critical = parser.isSet(critical);
    if (parser.isSet(download))
        options.downloadURL = parser.value(download);
    // The key appears only when the flag is given, and --release-notes "" still sends an empty
    // "releaseNotes".
    if (parser.isSet(notes))
        options.releaseNotes = parser.value(notes);
    options.weeklyDigestOnce = parser.isSet(digestOnce);
    return options;
}
