/*
 * Turns a list of InsightParts into the flat rows a QML list view draws, and keeps those rows in
 * step with the font, widths and colours the view sets. prepare builds an immutable Page from its
 * arguments alone, so it can run on a pool thread; the Page holds the parts, the two layouts, each
 * part's Markdown blocks and the row table. prepareParts decides whether to prepare at once or
 * off-thread, and show swaps the result in with a model reset. data reads every role from the
 * current Page through a row's part and item indices. The layout setters all go through
 * textLayoutChange, which either patches the new layouts into a copy of the Page or prepares the
 * parts again.
 */
#include "WexloBar/insights/InsightPageModel.h"

#include "WexloBar/insights/WeeklyDigestView.h"
#include "WexloBar/platform/Tasks.h"

#include <QCoroFuture>
#include <QPointer>
#include <QThreadPool>
#include <QVariantMap>

namespace {

// One list row is a card head, one Markdown block of a part's text, or one top incident. `part`
// indexes Page::parts, and `item` indexes that part's blocks or incidents.
struct Row
{
    enum class Kind : quint8 { head, text, incident };
    Kind kind = Kind::head;
    // cardTop is set only on a titled part's head. cardBottom is set on the card's last row, which
    // is the head itself when the card has no items.
    bool cardTop = false;
    bool cardBottom = false;
    int part = 0;
    int item = 0; // the block or the incident
};

} // namespace

struct InsightPageModel::Page
{
    QList<InsightPart> parts;
    MarkdownText::TextLayout alone;
    MarkdownText::TextLayout onCard;
    QList<QList<MarkdownText::Block>> blocks; // per part
    std::vector<Row> rows;
};

// The empty page made here keeps m_page non-null, which rowCount, data and the colour and layout
// handlers rely on without checking.
InsightPageModel::InsightPageModel(QObject *parent) : QAbstractListModel(parent), m_page(prepare({}, {}, {})) {}

InsightPageModel::~InsightPageModel() = default;

std::shared_ptr<const InsightPageModel::Page> InsightPageModel::prepare(QList<InsightPart> parts, const MarkdownText::TextLayout &alone,
                                                                       const MarkdownText::TextLayout &onCard)
{
    auto page = std::make_shared<Page>();
    page->parts = std::move(parts);
    page->alone = alone;
    page->onCard = onCard;
    for (int p = 0; p < page->parts.size(); ++p) {
        const InsightPart &part = page->parts.at(p);
        const bool card = !part.title.isEmpty();
        // Blocks are made only for a part without incidents, so a part with incidents keeps an
        // empty block list and its text reaches the view only through a head's ContentRole.
        const QList<MarkdownText::Block> blocks =
            part.incidents.isEmpty() ? MarkdownText::blocks(part.text, card ? onCard : alone) : QList<MarkdownText::Block>();
        page->blocks.append(blocks);
        const qsizetype items = part.incidents.isEmpty() ? blocks.size() : part.incidents.size();
        // For example, a titled part whose text makes 3 blocks gives a head marked top, text rows
        // 0 and 1, then text row 2 marked bottom: 4 rows. With no blocks, the head alone is both
        // top and bottom.
        if (card)
            page->rows.push_back(Row{Row::Kind::head, true, items == 0, p, 0});
        const Row::Kind kind = part.incidents.isEmpty() ? Row::Kind::text : Row::Kind::incident;
        for (qsizetype i = 0; i < items; ++i)
            page->rows.push_back(Row{kind, false, card && i + 1 == items, p, int(i)});
    }
    return page;
}

void InsightPageModel::setParts(QList<InsightPart> parts)
{
    m_parts = std::move(parts);
    prepareParts();
}

void InsightPageModel::prepareParts()
{
    // Every call takes a new number, even one shown at once, so a slower pool result from an
    // earlier call finds a newer number and is dropped.
    const quint64 newest = ++m_newestParts;
    qsizetype characters = 0;
    for (const InsightPart &part : m_parts)
        characters += part.text.size();
    qsizetype toCut = 0; // in lines that may be cut where they wrap
    // Once the whole text is over maxTextAtOnce the long-line scan is skipped, since the page then
    // goes to the pool and counts as layout-dependent either way.
    for (qsizetype p = 0; p < m_parts.size() && characters <= maxTextAtOnce; ++p) {
        for (QStringView line : QStringView(m_parts.at(p).text).tokenize(u'\n')) {
            // Only lines longer than a block count, and by their full length. For example, a
            // 3,000-character line adds 3,000, which alone exceeds maxCutAtOnce (2,048) and sends
            // the page to the pool.
            if (line.size() > MarkdownText::maxBlockCharacters)
                toCut += line.size();
        }
    }
    // A short page without a long line is cut the same at any width.
    m_layoutFree = characters <= maxTextAtOnce && toCut == 0;
    if (characters <= maxTextAtOnce && toCut <= maxCutAtOnce) {
        show(prepare(m_parts, m_alone, m_onCard));
        return;
    }
    QPointer<InsightPageModel> self(this);
    // The lambda captures copies of the parts and layouts, so the pool work never reads the
    // model's members, which may change meanwhile. The QPointer covers the model being destroyed
    // before the result arrives; until then the old rows stay shown.
    startTaskNow([self, newest, parts = m_parts, alone = m_alone, onCard = m_onCard]() -> QCoro::Task<> {
        // A named future: GCC 12 mishandles a temporary that lives across a co_await.
        auto preparing = runOnPool(*QThreadPool::globalInstance(), [parts, alone, onCard] { return prepare(parts, alone, onCard); });
        std::shared_ptr<const Page> page = co_await preparing;
        // The result is shown only if the model still exists and no later prepareParts call has
        // run; otherwise it is discarded and the newer page wins.
        if (self && self->m_newestParts == newest)
            self->show(std::move(page));
    });
}

void InsightPageModel::show(std::shared_ptr<const Page> page)
{
    beginResetModel();
    m_page = std::move(page);
    endResetModel();
}

int InsightPageModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_page->rows.size());
}

QVariant InsightPageModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() < 0 || std::size_t(index.row()) >= m_page->rows.size())
        return {};
    const Row &row = m_page->rows[std::size_t(index.row())];
    const InsightPart &part = m_page->parts.at(row.part);
    // block and incident are set only for their own row kinds, so the block and incident roles
    // give empty strings, empty lists or false on other rows.
    const MarkdownText::Block *block = row.kind == Row::Kind::text ? &m_page->blocks.at(row.part).at(row.item) : nullptr;
    const DigestTopIncident *incident = row.kind == Row::Kind::incident ? &part.incidents.at(row.item) : nullptr;
    switch (role) {
    case KindRole:
        return row.kind == Row::Kind::head ? QStringLiteral("head") : row.kind == Row::Kind::text ? QStringLiteral("text") : QStringLiteral("incident");
    case KeyRole: return part.key;
    case PieceRole: return part.piece;
    case IconRole: return part.icon;
    case TitleRole: return part.title;
    case ToneRole: return part.tone;
    case ContentRole: return row.kind == Row::Kind::head ? part.text : QString();
    case CardTopRole: return row.cardTop;
    case CardBottomRole: return row.cardBottom;
    // A text block gets a gap above it unless it is the first of its part, or its first line
    // continues the previous block (a long line cut where it wraps).
    case GapAboveRole: return block && row.item > 0 && !block->lines.constFirst().continued;
    // The HTML is rendered on each request with the current colours, so a colour change needs no
    // new page, only the dataChanged sent by colorsChange.
    case HtmlRole: return block ? MarkdownText::blockHtml(*block, m_bulletColor, m_linkColor) : QString();
    case LinesRole: {
        QVariantList lines;
        if (block) {
            for (const MarkdownText::BlockLine &line : block->lines)
                lines.append(QVariantMap{{QStringLiteral("isBullet"), line.isBullet}, {QStringLiteral("html"), line.html}});
        }
        return lines;
    }
    case TextFontRole: return part.title.isEmpty() ? m_page->alone.font : m_page->onCard.font;
    case PlaceRole: return row.item;
    case ServiceRole: return incident ? incident->shownService() : QString();
    case DayRole: return incident ? incident->shownDay() : QString();
    case MinutesRole: return incident ? incident->durationText() : QString();
    case TintRole: return incident ? WeeklyDigestView::topIncidentColor(incident->status) : QString();
    default: return {};
    }
}

QHash<int, QByteArray> InsightPageModel::roleNames() const
{
    return {
        {KindRole, "kind"},
        {KeyRole, "key"},
        {PieceRole, "piece"},
        {IconRole, "icon"},
        {TitleRole, "title"},
        {ToneRole, "tone"},
        {ContentRole, "content"},
        {CardTopRole, "cardTop"},
        {CardBottomRole, "cardBottom"},
        {GapAboveRole, "gapAbove"},
        {HtmlRole, "html"},
        {LinesRole, "lines"},
        {TextFontRole, "textFont"},
        {PlaceRole, "placeInPart"},
        {ServiceRole, "service"},
        {DayRole, "day"},
        {MinutesRole, "minutes"},
        {TintRole, "tint"},
    };
}

void InsightPageModel::setBulletColor(const QColor &color)
{
    if (color == m_bulletColor)
        return;
    m_bulletColor = color;
    colorsChange();
}

void InsightPageModel::setLinkColor(const QColor &color)
{
    if (color == m_linkColor)
        return;
    m_linkColor = color;
    colorsChange();
}

void InsightPageModel::colorsChange()
{
    // The signal is skipped when there are no rows, since index(-1) would make an invalid range;
    // only HtmlRole is named as changed.
    if (!m_page->rows.empty())
        emit dataChanged(index(0), index(int(m_page->rows.size()) - 1), {HtmlRole});
    emit colorsChanged();
}

void InsightPageModel::setFont(const QFont &font)
{
    // The font goes to both layouts, while each layout keeps its own width.
    textLayoutChange({font, m_alone.width}, {font, m_onCard.width});
}

void InsightPageModel::setTextWidth(qreal width)
{
    textLayoutChange({m_alone.font, width}, m_onCard);
}

void InsightPageModel::setCardTextWidth(qreal width)
{
    textLayoutChange(m_alone, {m_onCard.font, width});
}

void InsightPageModel::textLayoutChange(const MarkdownText::TextLayout &alone, const MarkdownText::TextLayout &onCard)
{
    if (alone == m_alone && onCard == m_onCard)
        return;
    const bool fontChanged = alone.font != m_alone.font || onCard.font != m_onCard.font;
    m_alone = alone;
    m_onCard = onCard;
    if (m_layoutFree) {
        // The page shown is these parts' (it was made at once) and stays as it is, in the new
        // font: a reset would make every row again.
        auto page = std::make_shared<Page>(*m_page);
        page->alone = alone;
        page->onCard = onCard;
        m_page = std::move(page);
        // Only a font change is reported, because no role exposes the width, so a width-only
        // change on such a page emits no dataChanged.
        if (fontChanged && !m_page->rows.empty())
            emit dataChanged(index(0), index(int(m_page->rows.size()) - 1), {TextFontRole});
    } else {
        // The long lines are cut where they wrap now.
        prepareParts();
    }
    // This is emitted at once, even while the new rows are still being prepared on the pool.
    emit textLayoutChanged();
}
