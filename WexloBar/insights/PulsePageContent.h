#pragma once

#include "WexloBar/insights/InsightPageModel.h"
#include "WexloBar/insights/PulseResult.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The Incident Pulse sheet's analysis as rows: its four sections, an empty one with its title.
class PulsePageContent : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PulseResult result READ result WRITE setResult NOTIFY resultChanged)
    Q_PROPERTY(InsightPageModel *rows READ rows CONSTANT)

public:
    using QObject::QObject;

    static QList<InsightPart> partsOf(const PulseResult &result);

    PulseResult result() const { return m_result; }
    void setResult(const PulseResult &result);
    InsightPageModel *rows() { return &m_rows; }

signals:
    void resultChanged();

private:
    PulseResult m_result;
    InsightPageModel m_rows;
};
