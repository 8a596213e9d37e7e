#pragma once

#include "WexloBar/insights/DigestResult.h"
#include "WexloBar/insights/InsightPageModel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The digest screen's rows under its score banner: the week's summary, the stack summary, the
// top incidents and the insight, each when the digest has it.
class DigestPageContent : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(DigestResult digest READ digest WRITE setDigest NOTIFY digestChanged)
    Q_PROPERTY(InsightPageModel *rows READ rows CONSTANT)

public:
    using QObject::QObject;

    static QList<InsightPart> partsOf(const DigestResult &digest);

    DigestResult digest() const { return m_digest; }
    void setDigest(const DigestResult &digest);
    InsightPageModel *rows() { return &m_rows; }

signals:
    void digestChanged();

private:
    DigestResult m_digest;
    InsightPageModel m_rows;
};
