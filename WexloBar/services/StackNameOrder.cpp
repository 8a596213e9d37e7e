/*
 * Orders names by their NFC form, comparing each pair with codePointLess.
 */
#include "WexloBar/services/StackNameOrder.h"

#include "WexloBar/ui/CodePointOrder.h"

#include <algorithm>
#include <vector>

namespace StackNameOrder {

QString key(const QString &name)
{
    return name.normalized(QString::NormalizationForm_C);
}

QStringList sorted(const QSet<QString> &names)
{
    struct Entry
    {
        QString key;
        QString name;
    };
    std::vector<Entry> entries;
    entries.reserve(std::size_t(names.size()));
    // Each key is normalized once here rather than in every comparison.
    for (const QString &name : names)
        entries.push_back({key(name), name});
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.key != b.key)
            return codePointLess(a.key, b.key);
        // Distinct spellings with the same NFC form are ordered by their raw text, so the unstable
        // sort gives one fixed order whatever the set's iteration order.
        return codePointLess(a.name, b.name);
    });
    QStringList list;
    list.reserve(qsizetype(entries.size()));
    for (const Entry &entry : entries)
        list.append(entry.name);
    return list;
}

} // namespace StackNameOrder
