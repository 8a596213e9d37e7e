#pragma once

#include "WexloBar/insights/DigestResult.h"
#include "WexloBar/insights/MarkdownText.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

// One card of an AI view's page: a titled block of AI text, or the digest's top incidents. A
// part without a title is an AI text alone, on no card.
struct InsightPart
{
    QString key;   // the name of the card's head in the view, e.g. "summarySection"
    QString icon;  // a symbol name
    QString title;
    QString tone;  // a Theme colour's name
    QString text;
    QList<DigestTopIncident> incidents; // listed instead of a text when there are any
};

// An AI view's page as one list of rows, which a list view lays out only near what it shows:
// per card its head (symbol and title), then the blocks of its text (MarkdownText::blocks) or a
// row per top incident. The list is made whole for every new set of parts and replaces the
// one before (a reset). Parts whose texts hold at most maxTextAtOnce characters are prepared
// at once, so an ordinary reply shows in the frame it comes in; a longer page is prepared on
// a pool thread, and the rows before stay until it is ready. The view's content object owns
// the model and gives it the parts.
class InsightPageModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A page's rows come from its content object")
    Q_PROPERTY(QColor bulletColor READ bulletColor WRITE setBulletColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY colorsChanged)

public:
    // About the text that takes a millisecond to prepare.
    static constexpr qsizetype maxTextAtOnce = 16 * 1024;

    enum Role {
        KindRole = Qt::UserRole + 1, // "head", "text" or "incident"
        KeyRole,
        IconRole,
        TitleRole,
        ToneRole,
        ContentRole,   // a head's: its part's whole text
        CardRole,      // the row is part of a card
        CardTopRole,   // the card's first row
        CardBottomRole, // its last
        GapAboveRole,  // a text block 5 below the one before (not a piece going on from it)
        HtmlRole,      // a text block's rich text, MarkdownText::blockHtml
        LinesRole,     // its lines: [{"isBullet", "html"}]
        PlaceRole,     // the block's or the incident's place in its part
        ServiceRole,   // a top incident's, as its row shows them
        DayRole,
        MinutesRole,
        TintRole,      // a Theme colour's name
    };

    explicit InsightPageModel(QObject *parent = nullptr);
    ~InsightPageModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QColor bulletColor() const { return m_bulletColor; }
    void setBulletColor(const QColor &color);
    QColor linkColor() const { return m_linkColor; }
    void setLinkColor(const QColor &color);

    struct Page;
    // The rows of these parts. Uses only its argument.
    static std::shared_ptr<const Page> prepare(QList<InsightPart> parts);

    void setParts(QList<InsightPart> parts);

signals:
    void colorsChanged();

private:
    void show(std::shared_ptr<const Page> page);
    void colorsChange();

    std::shared_ptr<const Page> m_page;
    quint64 m_newestParts = 0;
    QColor m_bulletColor = Qt::gray;
    QColor m_linkColor = Qt::blue;
};
