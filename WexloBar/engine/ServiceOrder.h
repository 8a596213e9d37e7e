#pragma once

#include "WexloBar/engine/ServiceModels.h"

#include <QList>
#include <QStringList>

// The display order of a refresh's services.
namespace ServiceOrder {

// The first service of `services` named by each entry of `savedOrder`, in that order (names the
// reply lacks are skipped), then every other service in the reply's order.
QList<ProxyService> arrange(const QList<ProxyService> &services, const QStringList &savedOrder);

} // namespace ServiceOrder
