#pragma once

#include <QObject>
#include <QString>
#include <QStringView>
#include <QtQml/qqmlregistration.h>

#include <span>

class QQmlEngine;
class QJSEngine;

// The one table from the symbol names the views use ("arrow.clockwise", "sparkles", …) to
// glyphs of the Material Icons font compiled into the application. Names it does not know
// draw a fallback glyph, so text from outside (a tip's icon from the remote configuration)
// can never pick a file or anything else than one of these glyphs.
class SymbolMap : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(QString fallbackGlyph READ fallbackGlyph CONSTANT)

public:
    struct Entry
    {
        const char *symbol;   // the view's symbol name
        const char *material; // the Material Icons name of the glyph, for readers of the table
        char32_t codepoint;
    };

    static constexpr char32_t fallbackCodepoint = 0xe8fd; // help_outline

    explicit SymbolMap(QObject *parent = nullptr);
    static SymbolMap *create(QQmlEngine *, QJSEngine *);

    // The glyph (one character of the icon font) for a symbol name; the fallback for names
    // the table does not hold.
    Q_INVOKABLE QString glyph(const QString &symbolName) const { return glyphFor(symbolName); }
    Q_INVOKABLE bool knows(const QString &symbolName) const { return isKnown(symbolName); }

    static QString glyphFor(QStringView symbolName);
    static bool isKnown(QStringView symbolName);
    static QString fallbackGlyph();
    static std::span<const Entry> entries();

    // The family of the embedded font, registered with the font database on first use.
    static QString fontFamily();
    // True when the embedded font was registered (false means the glyphs come out as boxes).
    static bool fontLoaded();
};
