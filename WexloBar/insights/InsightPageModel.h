#pragma once

#include "WexloBar/insights/DigestResult.h"
#include "WexloBar/insights/MarkdownText.h"

#include <QAbstractListModel>
#include <QColor>
#include <QFont>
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
    QString piece; // the view's component that draws the card: PulseSection, DigestSection or TopIncidentsCard
    QString icon;  // a symbol name
    QString title;
    QString tone;  // a Theme colour's name
    QString text;
    QList<DigestTopIncident> incidents; // listed instead of a text when there are any
};

// An AI view's page as one list of rows, which a list view lays out only near what it shows:
// per card its head (symbol and title), then the blocks of its text (MarkdownText::blocks) or a
// row per top incident. The list is made whole for every new set of parts, and again when the
// text's font or width changes while it has a line longer than a block (such a line is cut
// where it wraps at that width: see MarkdownText::blocks), and replaces the one before (a
// reset); a page without one keeps its rows. Pages whose texts hold at most maxTextAtOnce
// characters, and at most maxCutAtOnce in lines longer than a block, are prepared at once, so
// an ordinary reply shows in the frame it comes in; a longer page is prepared on a pool thread,
// and the rows before stay until it is ready, unless a newer page is asked for meanwhile. The
// view's content object owns the model and gives it the parts; the view gives it the font and
// widths its text items draw with.
class InsightPageModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A page's rows come from its content object")
    Q_PROPERTY(QColor bulletColor READ bulletColor WRITE setBulletColor NOTIFY colorsChanged)
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY colorsChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY textLayoutChanged)
    // The width of a text alone, and of one on a card.
    Q_PROPERTY(qreal textWidth READ textWidth WRITE setTextWidth NOTIFY textLayoutChanged)
    Q_PROPERTY(qreal cardTextWidth READ cardTextWidth WRITE setCardTextWidth NOTIFY textLayoutChanged)

public:
    // About the text that takes a millisecond to prepare, and the long lines that take one to
    // cut where they wrap.
    static constexpr qsizetype maxTextAtOnce = 16 * 1024;
    static constexpr qsizetype maxCutAtOnce = 2 * 1024;

    enum Role {
        KindRole = Qt::UserRole + 1, // "head", "text" or "incident"
        KeyRole,
        PieceRole,
        IconRole,
        TitleRole,
        ToneRole,
        ContentRole,   // a head's: its part's whole text
        CardTopRole,   // the card's first row
        CardBottomRole, // its last
        GapAboveRole,  // a text block 5 below the one before (not a piece going on from it)
        HtmlRole,      // a text block's rich text, MarkdownText::blockHtml
        LinesRole,     // its lines: [{"isBullet", "html"}]
        TextFontRole,  // the font its long lines were cut for, which it is drawn in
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
    QFont font() const { return m_alone.font; }
    void setFont(const QFont &font);
    qreal textWidth() const { return m_alone.width; }
    void setTextWidth(qreal width);
    qreal cardTextWidth() const { return m_onCard.width; }
    void setCardTextWidth(qreal width);

    struct Page;
    // The rows of these parts, their texts laid out `alone` or `onCard`. Uses only its
    // arguments.
    static std::shared_ptr<const Page> prepare(QList<InsightPart> parts, const MarkdownText::TextLayout &alone,
                                               const MarkdownText::TextLayout &onCard);

    void setParts(QList<InsightPart> parts);

signals:
    void colorsChanged();
    void textLayoutChanged();

private:
    void prepareParts();
    void show(std::shared_ptr<const Page> page);
    void colorsChange();
    void textLayoutChange(const MarkdownText::TextLayout &alone, const MarkdownText::TextLayout &onCard);

    QList<InsightPart> m_parts;
    MarkdownText::TextLayout m_alone;
    MarkdownText::TextLayout m_onCard;
    std::shared_ptr<const Page> m_page;
    quint64 m_newestParts = 0;
    bool m_layoutFree = true; // the parts' blocks are the same at any font and width
    QColor m_bulletColor = Qt::gray;
    QColor m_linkColor = Qt::blue;
};
