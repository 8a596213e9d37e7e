/*
 * Makes the program start at log-in by writing or removing an XDG autostart desktop entry under
 * the generic config location; the entry's existence alone is the registered state. setRegistered
 * builds the file text with desktopEntry, which quotes programPath() through quoteExecArgument,
 * and writes it in one step through AtomicFile::replace.
 */
#include "WexloBar/platform/LoginItem.h"

#include "WexloBar/platform/AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace LoginItem {

QString entryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/wexlobar.desktop");
}

QString programPath()
{
    const QString appImage = qEnvironmentVariable("APPIMAGE");
    if (!appImage.isEmpty())
        return appImage;
    return QCoreApplication::applicationFilePath();
}

QString quoteExecArgument(const QString &argument)
{
    // Inside double quotes, `"`, `` ` ``, `$` and `\` take a backslash; `%` is doubled as a
    // field code escape. The file's own string escaping then doubles every backslash.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument is quoted too, so that it stays one argument, "", instead of vanishing
    // from the Exec line.
    bool needsQuotes = argument.isEmpty();
    for (QChar c : argument) {
        if (reserved.contains(c)) {
            needsQuotes = true;
            break;
        }
    }
    QString quoted;
    if (needsQuotes) {
        quoted += QLatin1Char('"');
        for (QChar c : argument) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        quoted += QLatin1Char('"');
    } else {
        quoted = argument;
    }
    // Doubled after quoting, so a % is escaped inside quotes as well: 50% gives 50%% and stays
    // unquoted, since % is not reserved.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // The desktop file's own string escaping: with a space, a\b c becomes "a\\b c" above and then
    // "a\\\\b c" here.
    QString escaped;
    for (QChar c : quoted) {
        if (c == QLatin1Char('\\'))
            escaped += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            escaped += QStringLiteral("\\t");
        else
            escaped += c;
    }
    return escaped;
}

QString desktopEntry(const QString &program)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=WexloBar\n"
                          "Comment=Status of your cloud and developer services\n"
                          "Exec=%1\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(quoteExecArgument(program));
}

std::optional<QString> setRegistered(bool registered)
{
    const QString path = entryPath();
    if (!registered) {
        // Removing an entry that is not there counts as success.
        if (QFile::exists(path) && !QFile::remove(path))
            return QStringLiteral("cannot remove %1").arg(path);
        return std::nullopt;
    }
    // The autostart folder may not exist yet for a user who never had an autostart entry.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("cannot create %1").arg(QFileInfo(path).absolutePath());
    // Never a cut-off entry: a desktop would start whatever half an Exec line says.
    if (const auto error = AtomicFile::replace(path, desktopEntry(programPath()).toUtf8()))
        return QStringLiteral("cannot write %1: %2").arg(path, *error);
    return std::nullopt;
}

bool isRegistered()
{
    // Only the file's presence is checked, not whether its Exec line names this program.
    return QFile::exists(entryPath());
}

} // namespace LoginItem
