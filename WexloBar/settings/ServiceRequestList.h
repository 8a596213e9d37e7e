#pragma once

#include "WexloBar/platform/store/DocumentStore.h"
#include "WexloBar/settings/CustomRequest.h"
#include "WexloBar/ui/KeyedListModel.h"

#include <QHash>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The signed-in user's newest custom-service requests, newest first, as a list that changes
// row by row. Each load queries the store once; the newest load that was started decides
// the list, so a slow older answer cannot replace a newer one (and `loading` stays true until
// the newest has answered).
class ServiceRequestList : public KeyedListModel<CustomRequest>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Settings tab's controller has the list.")
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    static constexpr int limit = 10;

    enum Role { RequestIdRole = Qt::UserRole + 1, ServiceNameRole, StatusRole };

    explicit ServiceRequestList(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool loading() const { return m_loading; }
    int count() const { return rowCount(); }

    // Starts one load and returns at once. With nobody signed in nothing is asked and nothing
    // changes; a failed query gives the empty list.
    Q_INVOKABLE void load();

    // The user's requests, "requestedAt" descending, at most `limit`.
    static Query query(const QString &userId);
    // The delivered documents in order, without those that hold no text "serviceName".
    static QList<CustomRequest> requestsFrom(const QList<DocumentSnapshot> &documents);

signals:
    void loadingChanged();
    void countChanged();

private:
    void setLoading(bool loading);

    bool m_loading = false;
    quint64 m_newestLoad = 0;
};
