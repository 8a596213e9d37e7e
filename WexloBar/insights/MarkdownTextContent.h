#pragma once

#include "WexloBar/insights/InsightPageModel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One AI text alone, on no card, as the rows of its blocks.
class MarkdownTextContent : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(InsightPageModel *rows READ rows CONSTANT)

public:
    using QObject::QObject;

    QString text() const { return m_text; }
    void setText(const QString &text);
    InsightPageModel *rows() { return &m_rows; }

signals:
    void textChanged();

private:
    QString m_text;
    InsightPageModel m_rows;
};
