#pragma once

#include "WexloBar/engine/ServiceModels.h"

#include <QList>
#include <QString>
#include <QStringList>

// The My Stack sheet's list: every service of the catalogue, switched off or not, by the
// display name of its category. Sections and the names within them follow StackNameOrder; the
// sort is stable, so equal names keep their catalogue order. A repeated name keeps its first
// place in the catalogue.
namespace StackSheetGroups {

struct Section
{
    QString name; // the category's display name
    QStringList services;

    friend bool operator==(const Section &, const Section &) = default;
};

// The whole catalogue grouped and sorted; no section is empty.
QList<Section> grouped(const QList<ProxyService> &services);

// The services whose name contains `text` (ignoring case, the text used as typed), in their
// sections' order; sections left without services go. An empty text keeps everything.
QList<Section> filtered(const QList<Section> &sections, const QString &text);

} // namespace StackSheetGroups
