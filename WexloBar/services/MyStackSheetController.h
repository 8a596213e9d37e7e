#pragma once

#include "WexloBar/engine/ServiceModels.h"
#include "WexloBar/engine/StatusMonitor.h"
#include "WexloBar/services/MyStackSheetModel.h"
#include "WexloBar/services/StackSheetGroups.h"
#include "WexloBar/ui/MonitorObserver.h"

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <utility>

// One presentation of the My Stack sheet: the search text (empty when it opens), the
// catalogue by category with each service's mark, the selection's count and the two ways of
// changing the selection. It follows the status manager live: a refresh changes the list, and
// every change of My Stack, from here or elsewhere, moves the marks and the count. Each tap
// assigns the whole set once; nothing here is counted as a usage.
class MyStackSheetController : public MonitorObserver
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The My Stack tab makes one for every presentation of its sheet.")
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(MyStackSheetModel *groupedServices READ groupedServices CONSTANT)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedText READ selectedText NOTIFY selectionChanged)
    Q_PROPERTY(Body body READ body NOTIFY bodyChanged)
    Q_PROPERTY(QString noMatchText READ noMatchText NOTIFY searchTextChanged)

public:
    // What fills the sheet under the search field: the loading state while the manager has no
    // services yet (whatever the search), the no-match message, or the list.
    enum Body { Loading, NoMatch, List };
    Q_ENUM(Body)

    explicit MyStackSheetController(QObject *parent = nullptr);

    QString searchText() const { return m_searchText; }
    // As typed: not trimmed, so one space already filters.
    void setSearchText(const QString &text);
    MyStackSheetModel *groupedServices() { return &m_rows; }
    int selectedCount() const;
    bool hasSelection() const { return selectedCount() > 0; }
    // "<count> selected": the set's size, names the catalogue lacks included.
    QString selectedText() const;
    Body body() const { return m_body; }
    QString noMatchText() const;

    // Adds the name to My Stack or takes it out.
    Q_INVOKABLE void toggle(const QString &name);
    // Empties My Stack, names the catalogue lacks included.
    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE void clearSearch() { setSearchText(QString()); }

signals:
    void searchTextChanged();
    void selectionChanged();
    void bodyChanged();

protected:
    void observe(StatusManager &monitor) override;
    void monitorReplaced() override;

private:
    using CatalogueKey = QList<std::pair<QString, ServiceCategory>>;

    void servicesReplaced();
    void regroup();
    void deriveRows();
    void deriveBody();

    MyStackSheetModel m_rows;
    QString m_searchText;
    CatalogueKey m_catalogueKey;
    QList<StackSheetGroups::Section> m_sections;
    Body m_body = Loading;
};
