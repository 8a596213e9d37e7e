#pragma once

#include "WexloBar/engine/ServiceModels.h"
#include "WexloBar/engine/StatusMonitor.h"
#include "WexloBar/services/ServiceCatalogueModel.h"
#include "WexloBar/services/ServiceResultsModel.h"
#include "WexloBar/services/ServiceSearch.h"
#include "WexloBar/ui/MonitorObserver.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>

// What the Services tab shows of the status manager: the watched count and the minimum of ten,
// the ranked search results while there is search text, and the catalogue of all services by
// category with at most one section open. Every service is listed, switched on or off; the
// selection changes only through the status manager.
class ServicesController : public MonitorObserver
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int enabledCount READ enabledCount NOTIFY headerChanged)
    Q_PROPERTY(QString watchingText READ watchingText NOTIFY headerChanged)
    // 10 or fewer enabled: the note shows, "None" and the switches of enabled services rest.
    Q_PROPERTY(bool atMinimum READ atMinimum NOTIFY headerChanged)
    Q_PROPERTY(QString minimumText READ minimumText CONSTANT)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool isSearching READ isSearching NOTIFY searchTextChanged)
    Q_PROPERTY(ServiceResultsModel *results READ results CONSTANT)
    Q_PROPERTY(ServiceCatalogueModel *catalogue READ catalogue CONSTANT)
    // The open section's display name; empty while none is open.
    Q_PROPERTY(QString expandedCategory READ expandedCategory NOTIFY expandedCategoryChanged)

public:
    // At least this many services stay enabled (the status manager keeps the rule).
    static constexpr int minimumEnabled = 10;

    explicit ServicesController(QObject *parent = nullptr);

    int enabledCount() const;
    QString watchingText() const;
    bool atMinimum() const { return enabledCount() <= minimumEnabled; }
    QString minimumText() const;
    QString searchText() const { return m_searchText; }
    // Not trimmed: one space already searches. The first character in an empty field counts
    // as one use of the search.
    void setSearchText(const QString &text);
    bool isSearching() const { return !m_searchText.isEmpty(); }
    ServiceResultsModel *results() { return &m_results; }
    ServiceCatalogueModel *catalogue() { return &m_catalogue; }
    QString expandedCategory() const;

    // "All": counted every time, also when everything is on.
    Q_INVOKABLE void enableAll();
    // "None": only above the minimum; otherwise it does and counts nothing.
    Q_INVOKABLE void disableAll();
    // A switch: counted, then handed to the status manager, which keeps the minimum.
    Q_INVOKABLE void toggle(const QString &name);
    // A section's header: opens it (counted) and closes the open one, or closes it.
    Q_INVOKABLE void toggleCategory(const QString &category);
    Q_INVOKABLE void clearSearch() { setSearchText(QString()); }
    // The catalogue moved: its offset from the top (positive when scrolled down).
    Q_INVOKABLE void catalogueScrolled(qreal offset);

signals:
    void headerChanged();
    void searchTextChanged();
    void expandedCategoryChanged();

protected:
    void observe(StatusManager &monitor) override;
    void monitorReplaced() override;

private:
    using GroupKey = QList<std::pair<QString, ServiceCategory>>;

    void servicesReplaced();
    void disabledNamesReplaced();
    void prepareNames();
    void rebuildGroups();
    // Re-derives everything the tab shows.
    void derive();
    void deriveHeader();
    void deriveResults();
    void deriveCatalogue();
    bool isEnabled(const QString &name) const;

    ServiceResultsModel m_results;
    ServiceCatalogueModel m_catalogue;
    QString m_searchText;
    SearchText m_query;
    std::optional<ServiceCategory> m_expanded = ServiceCategory::cloudHosting;

    // The services' names as the search compares them, prepared once per change of the names.
    QList<QString> m_names;
    QList<SearchText> m_searchNames;
    // The last ranking (positions in m_names), kept while neither names nor query change.
    QList<qsizetype> m_ranked;
    bool m_rankingStale = true;

    // The catalogue's groups, rebuilt when the (name, category) list or the switched-off set
    // changes.
    GroupKey m_groupKey;
    QSet<QString> m_groupDisabled;
    QList<CatalogueSection> m_sections;

    int m_shownEnabledCount = -1;
};
