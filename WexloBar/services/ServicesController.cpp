/*
 * Drives the Services tab from the status monitor. Cached search names and catalogue sections are
 * rebuilt only when the monitor's names, categories or disabled set actually change. The header
 * count, the search results and the catalogue are then derived again on each notice. Toggles from
 * both models and category taps go back to the monitor, whose change signals then lead into
 * derive(). The ranking is cached and redone only after the query or the names change, while
 * enabled flags are read afresh on every derive.
 */
#include "WexloBar/services/ServicesController.h"

#include "WexloBar/engine/AnalyticsTracker.h"
#include "WexloBar/services/ServicesDiagnostics.h"

#include <array>
#include <tuple>
#include <type_traits>

namespace {

const QList<ProxyService> &servicesOf(const StatusManager *monitor)
{
    // A missing monitor reads as no services; the static empty list lets callers hold a reference
    // either way.
    static const QList<ProxyService> none;
    return monitor ? monitor->services() : none;
}

const QSet<QString> &disabledOf(const StatusManager *monitor)
{
    static const QSet<QString> none;
    return monitor ? monitor->disabledNames() : none;
}

} // namespace

ServicesController::ServicesController(QObject *parent) : MonitorObserver(parent)
{
    connect(&m_results, &ServiceResultsModel::toggleRequested, this, &ServicesController::toggle);
    connect(&m_catalogue, &ServiceCatalogueModel::toggleRequested, this, &ServicesController::toggle);
    connect(&m_catalogue, &ServiceCatalogueModel::categoryTapped, this, &ServicesController::toggleCategory);
    // Runs before any monitor is observed, so the models start from an empty service list.
    derive();
}

void ServicesController::observe(StatusManager &monitor)
{
    connect(&monitor, &StatusManager::servicesChanged, this, &ServicesController::servicesReplaced);
    connect(&monitor, &StatusManager::disabledNamesChanged, this, &ServicesController::disabledNamesReplaced);
    // A change of the enabled count alone updates only the header.
    connect(&monitor, &StatusManager::enabledCountChanged, this, &ServicesController::deriveHeader);
}

void ServicesController::monitorReplaced()
{
    // The tab comes on screen: its groups are built afresh.
    prepareNames();
    rebuildGroups();
    derive();
}

int ServicesController::enabledCount() const
{
    return monitor() ? monitor()->enabledCount() : 0;
}

QString ServicesController::watchingText() const
{
    return QStringLiteral("Watching %1 services").arg(enabledCount());
}

QString ServicesController::minimumText() const
{
    return QStringLiteral("Min ") + QString::number(minimumEnabled);
}

QString ServicesController::expandedCategory() const
{
    return m_expanded ? ServiceCategories::rawValue(*m_expanded) : QString();
}

void ServicesController::setSearchText(const QString &text)
{
    // The same text again is ignored, so the ranking is not redone for an unchanged query.
    if (text == m_searchText)
        return;
    const bool wasEmpty = m_searchText.isEmpty();
    m_searchText = text;
    // Counted only when a search starts from empty; e.g. typing "abc" counts one event, not three.
    if (wasEmpty && !text.isEmpty())
        AnalyticsTracker::track(AnalyticsEvent::servicesSearch);
    m_query = SearchText(text);
    m_rankingStale = true;
    emit searchTextChanged();
    derive();
}

void ServicesController::enableAll()
{
    AnalyticsTracker::track(AnalyticsEvent::servicesEnableAll);
    if (monitor())
        monitor()->enableAll();
}

void ServicesController::disableAll()
{
    // At the minimum, disable-all does nothing and counts no event.
    if (atMinimum())
        return;
    AnalyticsTracker::track(AnalyticsEvent::servicesDisableAll);
    monitor()->disableAll();
}

void ServicesController::toggle(const QString &name)
{
    AnalyticsTracker::track(AnalyticsEvent::servicesToggle);
    if (monitor())
        monitor()->toggle(name);
}

void ServicesController::toggleCategory(const QString &category)
{
    const std::optional<ServiceCategory> tapped = ServiceCategories::fromRawValue(category);
    // An unrecognised category value changes nothing.
    if (!tapped)
        return;
    if (m_expanded != tapped)
        AnalyticsTracker::track(AnalyticsEvent::servicesCategoryExpand);
    // Tapping the open category closes it. Tapping another opens that one and closes the first.
    // Only a change of category is counted.
    m_expanded = m_expanded == tapped ? std::nullopt : tapped;
    emit expandedCategoryChanged();
    derive();
}

void ServicesController::catalogueScrolled(qreal offset)
{
    ServicesDiagnostics::catalogueScrolled(offset);
}

void ServicesController::servicesReplaced()
{
    prepareNames();
    // Statuses and messages alone change nothing the catalogue shows.
    const QList<ProxyService> &services = servicesOf(monitor());
    // The group key is each service's name and category, in order. E.g. moving one service changes
    // the key and rebuilds the sections, while a new message alone does not.
    bool sameGroups = services.size() == m_groupKey.size();
    for (qsizetype i = 0; sameGroups && i < services.size(); ++i)
        sameGroups = services.at(i).name == m_groupKey.at(i).first && services.at(i).category == m_groupKey.at(i).second;
    if (!sameGroups)
        rebuildGroups();
    derive();
}

void ServicesController::disabledNamesReplaced()
{
    // The sections hold enabled flags, so any change in the disabled set rebuilds them.
    if (disabledOf(monitor()) != m_groupDisabled)
        rebuildGroups();
    derive();
}

void ServicesController::prepareNames()
{
    const QList<ProxyService> &services = servicesOf(monitor());
    // Compared in order, so a reordering of the same names also prepares them again and marks the
    // ranking stale.
    bool same = services.size() == m_names.size();
    for (qsizetype i = 0; same && i < services.size(); ++i)
        same = services.at(i).name == m_names.at(i);
    if (same)
        return;
    m_names.clear();
    m_searchNames.clear();
    m_names.reserve(services.size());
    m_searchNames.reserve(services.size());
    for (const ProxyService &service : services) {
        m_names.append(service.name);
        m_searchNames.append(SearchText(service.name));
    }
    m_rankingStale = true;
}

void ServicesController::rebuildGroups()
{
    const QList<ProxyService> &services = servicesOf(monitor());
    const QSet<QString> &disabled = disabledOf(monitor());
    ServicesDiagnostics::groupsRebuilt(int(services.size()), enabledCount());

    m_groupKey.clear();
    m_groupKey.reserve(services.size());
    m_groupDisabled = disabled;
    // One section per category, indexed by the category's value and sized to the number of cases.
    // This needs every category's value to be below that number.
    std::array<CatalogueSection, std::tuple_size_v<std::remove_cvref_t<decltype(ServiceCategories::allCases())>>> byCategory;
    QSet<QString> seen;
    seen.reserve(services.size());
    for (const ProxyService &service : services) {
        // The key takes every entry, repeats included, so it lines up entry for entry with the
        // comparison in servicesReplaced.
        m_groupKey.append({service.name, service.category});
        // A repeated name keeps its first place.
        if (seen.contains(service.name))
            continue;
        seen.insert(service.name);
        CatalogueSection &section = byCategory[std::size_t(service.category)];
        const bool on = !disabled.contains(service.name);
        section.names.append(service.name);
        section.enabled.append(on);
        section.enabledCount += on ? 1 : 0;
    }
    m_sections.clear();
    // Sections come out in allCases order, and categories with no services are left out.
    for (ServiceCategory category : ServiceCategories::allCases()) {
        CatalogueSection &section = byCategory[std::size_t(category)];
        if (section.names.isEmpty())
            continue;
        section.category = category;
        m_sections.append(std::move(section));
    }
}

void ServicesController::derive()
{
    ServicesDiagnostics::tabDerived();
    deriveHeader();
    deriveResults();
    deriveCatalogue();
}

void ServicesController::deriveHeader()
{
    const int count = enabledCount();
    // headerChanged goes out only when the count differs from the one last shown.
    if (count == m_shownEnabledCount)
        return;
    m_shownEnabledCount = count;
    emit headerChanged();
}

void ServicesController::deriveResults()
{
    if (!isSearching()) {
        // Outside a search the results are emptied, but the cached ranking is kept.
        m_results.setResults({});
        return;
    }
    if (m_rankingStale) {
        m_ranked = ServiceSearch::rank(m_query, m_searchNames);
        m_rankingStale = false;
    }
    // Read once for all rows, so every row in one pass agrees on the minimum.
    const bool minimum = atMinimum();
    QList<ServiceResultRow> rows;
    rows.reserve(m_ranked.size());
    for (qsizetype i : m_ranked) {
        const QString &name = m_names.at(i);
        const bool on = isEnabled(name);
        // Only enabled rows turn inert at the minimum. E.g. at the minimum, an enabled row's
        // switch takes no clicks, while a disabled row can still be switched on.
        rows.append({name, on, minimum && on, false});
    }
    m_results.setResults(std::move(rows));
}

void ServicesController::deriveCatalogue()
{
    m_catalogue.setCatalogue(m_sections, m_expanded, atMinimum());
}

bool ServicesController::isEnabled(const QString &name) const
{
    // A name missing from the disabled set counts as enabled, so with no monitor every name reads
    // as enabled.
    return !disabledOf(monitor()).contains(name);
}
