// Writes or reads typed settings in a separate process, so tests can check what survives a restart.
//   defaults_probe write <file>   stores a fixed set of typed values
//   defaults_probe read <file>    prints one line per key: <key> <type> <value>
#include "WexloBar/platform/UserDefaults.h"

#include <QCoreApplication>
#include <QTextStream>

// Any first argument other than write falls through to the read branch, and a wrong argument count
// exits with 2 before the settings file is opened.
int main(int argc, char **argv)
{
    // The application object is built first because arguments() is read from it.
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    UserDefaults defaults(args.at(2));
    if (args.at(1) == QLatin1String("write")) {
        defaults.setBool(QStringLiteral("flag"), false);
        defaults.setStringList(QStringLiteral("one"), {QStringLiteral("GitHub")});
        defaults.setStringList(QStringLiteral("none"), {});
        // This is 2^53 + 1, which a double cannot hold, so reading it back as an integer shows
        // whether every digit survived the file.
        defaults.setInteger(QStringLiteral("count"), 9007199254740993LL);
        defaults.setDouble(QStringLiteral("ratio"), 0.5);
        // The text "true" is read back after boolValue has been tried first, so it shows whether a
        // text that looks like a boolean keeps its text type.
        defaults.setString(QStringLiteral("text"), QStringLiteral("true"));
        // The time carries 250 ms and is printed in UTC with milliseconds, so both the fraction
        // and the instant must survive.
        defaults.setDate(QStringLiteral("when"), QDateTime(QDate(2025, 3, 30), QTime(1, 30, 15, 250), Qt::UTC));
        // The bytes look like a one-element JSON list of strings, so the read shows whether they
        // come back as data or as a list.
        defaults.setData(QStringLiteral("blob"), QByteArray("[\"a\"]"));
        return 0;
    }
    QTextStream out(stdout);
    // The getters are tried in a fixed order, and the first that yields a value names the type
    // printed. A value that more than one getter would accept is reported as the earlier type.
    auto show = [&](const QString &key) {
        if (auto v = defaults.boolValue(key)) out << key << " bool " << (*v ? "true" : "false") << "\n";
        else if (auto v = defaults.integerValue(key)) out << key << " integer " << *v << "\n";
        else if (auto v = defaults.doubleValue(key)) out << key << " double " << *v << "\n";
        else if (auto v = defaults.stringValue(key)) out << key << " text " << *v << "\n";
        else if (auto v = defaults.dateValue(key)) out << key << " date " << v->toUTC().toString(Qt::ISODateWithMs) << "\n";
        else if (auto v = defaults.dataValue(key)) out << key << " data " << QString::fromUtf8(*v) << "\n";
        else if (auto v = defaults.stringListValue(key)) out << key << " list " << v->size() << " " << v->join(QLatin1Char(',')) << "\n";
        else out << key << " absent\n";
    };
    // The key "missing" is never written, so it must print as absent. The key "none" holds an
    // empty list and must still be reported as a list of size 0.
    for (const char *key : {"flag", "one", "none", "count", "ratio", "text", "when", "blob", "missing"})
        show(QString::fromLatin1(key));
    return 0;
}
