#pragma once

#include <QList>
#include <QUrl>

// Hands a link to the user's default handler (the browser). Tests install their own opener to
// see what would be opened.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    virtual void open(const QUrl &url) = 0;

    static UrlOpener &current();
    // Installs `opener` for the whole process (nullptr restores the desktop opener).
    static void setCurrent(UrlOpener *opener);

    // An http or https address with a host: the only kind of outside link that is opened.
    static bool isWebLink(const QUrl &url);
    // Opens `url` with the current opener when it is a web link; false (and nothing opened)
    // for anything else.
    static bool openWebLink(const QUrl &url);
};

// Opens links with the desktop's default handler.
class DesktopUrlOpener final : public UrlOpener
{
public:
    void open(const QUrl &url) override;
};

// Remembers what it was asked to open and opens nothing.
class RecordingUrlOpener final : public UrlOpener
{
public:
    void open(const QUrl &url) override { opened.append(url); }
    QList<QUrl> opened;
};
