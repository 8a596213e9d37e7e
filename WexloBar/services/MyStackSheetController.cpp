/*
 * Builds one sheet presentation from the manager's services, its My Stack set and the search text.
 * Grouping into sections is rebuilt only when the list's names or categories change, which is
 * tracked by m_catalogueKey. Rows are then derived from those sections, the search and the stack,
 * and the body from the rows and the manager's services, in that order. Toggling writes the whole
 * set back to the manager, and the marks move only when the manager's myStackChanged returns here.
 */
#include "WexloBar/services/MyStackSheetController.h"

MyStackSheetController::MyStackSheetController(QObject *parent) : MonitorObserver(parent)
{
    // A row click in the model comes back here as a toggle of that name.
    connect(&m_rows, &MyStackSheetModel::toggleRequested, this, &MyStackSheetController::toggle);
}

void MyStackSheetController::observe(StatusManager &monitor)
{
    connect(&monitor, &StatusManager::servicesChanged, this, &MyStackSheetController::servicesReplaced);
    // A stack change moves marks and count only; the sections stay as they are.
    connect(&monitor, &StatusManager::myStackChanged, this, [this] {
        deriveRows();
        emit selectionChanged();
    });
}

void MyStackSheetController::monitorReplaced()
{
    // Sections are rebuilt first because deriveRows reads them.
    regroup();
    deriveRows();
    emit selectionChanged();
}

void MyStackSheetController::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit searchTextChanged();
    // Only the filter changed, so the existing sections are reused.
    deriveRows();
}

int MyStackSheetController::selectedCount() const
{
    // Counts the manager's set rather than the rows, so names hidden by the search still count.
    return monitor() ? int(monitor()->myStack().size()) : 0;
}

QString MyStackSheetController::selectedText() const
{
    return QString::number(selectedCount()) + QStringLiteral(" selected");
}

QString MyStackSheetController::noMatchText() const
{
    return QStringLiteral("No services match \"") + m_searchText + QLatin1Char('"');
}

void MyStackSheetController::toggle(const QString &name)
{
    if (!monitor())
        return;
    QSet<QString> stack = monitor()->myStack();
    // remove returns false for an absent name, which is then added: {A} toggling B gives {A, B},
    // and toggling A then gives {B}.
    if (!stack.remove(name))
        stack.insert(name);
    monitor()->setMyStack(stack);
}

void MyStackSheetController::clearSelection()
{
    if (monitor())
        monitor()->setMyStack({});
}

void MyStackSheetController::servicesReplaced()
{
    // Statuses and messages alone change nothing the sheet shows.
    const QList<ProxyService> &services = monitor()->services();
    // Compares name and category position by position, so a reordered list also counts as changed.
    bool same = services.size() == m_catalogueKey.size();
    for (qsizetype i = 0; same && i < services.size(); ++i)
        same = services.at(i).name == m_catalogueKey.at(i).first && services.at(i).category == m_catalogueKey.at(i).second;
    if (!same) {
        regroup();
        deriveRows();
    }
    // The body is rechecked in every case; deriveBody emits only when it differs.
    deriveBody();
}

void MyStackSheetController::regroup()
{
    static const QList<ProxyService> none;
    const QList<ProxyService> &services = monitor() ? monitor()->services() : none;
    // The key records exactly the list that m_sections is built from.
    m_catalogueKey.clear();
    m_catalogueKey.reserve(services.size());
    for (const ProxyService &service : services)
        m_catalogueKey.append({service.name, service.category});
    m_sections = StackSheetGroups::grouped(services);
}

void MyStackSheetController::deriveRows()
{
    static const QSet<QString> none;
    const QSet<QString> &stack = monitor() ? monitor()->myStack() : none;
    QList<StackSheetRow> rows;
    for (const StackSheetGroups::Section &section : StackSheetGroups::filtered(m_sections, m_searchText)) {
        for (const QString &name : section.services)
            rows.append({name, section.name, stack.contains(name)});
    }
    m_rows.setRows(rows);
    deriveBody();
}

void MyStackSheetController::deriveBody()
{
    Body body = List;
    // Loading takes precedence over NoMatch: with no services yet, a search for "x" still shows
    // Loading.
    if (!monitor() || monitor()->services().isEmpty())
        body = Loading;
    else if (m_rows.count() == 0)
        body = NoMatch;
    if (body == m_body)
        return;
    m_body = body;
    emit bodyChanged();
}
