#pragma once

#include <QByteArray>
#include <QLocale>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>

// The process as it runs under LANG=de_DE.UTF-8, for one test: the C library's locale (which
// QCoreApplication sets from LANG, so snprintf writes "87,4") and Qt's default locale. A
// machine without that locale gets it compiled once from the locale sources (Debian's
// "locales" package) into a folder of the test run, found through LOCPATH.
class GermanLocale
{
public:
    GermanLocale()
        : m_previousCLocale(std::setlocale(LC_ALL, nullptr)), m_previousLocPath(qgetenv("LOCPATH")),
          m_hadLocPath(qEnvironmentVariableIsSet("LOCPATH"))
    {
        if (!std::setlocale(LC_ALL, name)) {
            if (const QString folder = compiledLocales(); !folder.isEmpty())
                qputenv("LOCPATH", folder.toLocal8Bit());
            m_active = std::setlocale(LC_ALL, name) != nullptr;
        } else {
            m_active = true;
        }
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    ~GermanLocale()
    {
        QLocale::setDefault(m_previousQtLocale);
        std::setlocale(LC_ALL, m_previousCLocale.c_str());
        if (m_hadLocPath)
            qputenv("LOCPATH", m_previousLocPath);
        else
            qunsetenv("LOCPATH");
    }
    GermanLocale(const GermanLocale &) = delete;
    GermanLocale &operator=(const GermanLocale &) = delete;

    // The C library formats as it does under that locale: with a decimal comma.
    bool active() const
    {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%.1f", 87.4);
        return m_active && std::string(buffer) == "87,4";
    }

private:
    static constexpr const char *name = "de_DE.UTF-8";

    static QString compiledLocales()
    {
        static const std::unique_ptr<QTemporaryDir> folder = [] {
            auto dir = std::make_unique<QTemporaryDir>();
            QProcess localedef;
            localedef.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                                          QStringLiteral("UTF-8"), dir->filePath(QString::fromLatin1(name))});
            localedef.waitForFinished(60000);
            return dir;
        }();
        return folder->isValid() ? folder->path() : QString();
    }

    std::string m_previousCLocale;
    QByteArray m_previousLocPath;
    bool m_hadLocPath;
    bool m_active = false;
    QLocale m_previousQtLocale;
};
