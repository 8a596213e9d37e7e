/*
 * Builds the My Stack sheet's sections by bucketing services per category, then ordering the
 * non-empty categories and each bucket's names by NFC key; filtered() narrows those sections by
 * typed text.
 */
#include "WexloBar/services/StackSheetGroups.h"

#include "WexloBar/services/StackNameOrder.h"
#include "WexloBar/ui/CodePointOrder.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <tuple>
#include <type_traits>
#include <vector>

namespace StackSheetGroups {

namespace {

// A name with its precomputed NFC key; keyLess compares only the key, so stable sorting leaves
// equal keys in catalogue order.
struct Keyed
{
    QString key;
    QString name;
};

bool keyLess(const Keyed &a, const Keyed &b)
{
    return codePointLess(a.key, b.key);
}

} // namespace

QList<Section> grouped(const QList<ProxyService> &services)
{
    // One bucket per case of allCases(); each service's category, used as an index, must lie below
    // this count.
    constexpr std::size_t categoryCount = std::tuple_size_v<std::remove_cvref_t<decltype(ServiceCategories::allCases())>>;
    std::array<std::vector<Keyed>, categoryCount> byCategory;
    QSet<QString> seen;
    seen.reserve(services.size());
    for (const ProxyService &service : services) {
        // A name already seen keeps its first category; later duplicates are dropped, even under
        // another category.
        if (seen.contains(service.name))
            continue;
        seen.insert(service.name);
        byCategory[std::size_t(service.category)].push_back({StackNameOrder::key(service.name), service.name});
    }

    struct CategoryKey
    {
        QString key;
        ServiceCategory category;
    };
    std::vector<CategoryKey> categories;
    for (ServiceCategory category : ServiceCategories::allCases()) {
        // Empty categories get no section.
        if (!byCategory[std::size_t(category)].empty())
            categories.push_back({StackNameOrder::key(ServiceCategories::rawValue(category)), category});
    }
    // Stable, so two categories whose display names share a key keep their allCases() order.
    std::stable_sort(categories.begin(), categories.end(),
                     [](const CategoryKey &a, const CategoryKey &b) { return codePointLess(a.key, b.key); });

    QList<Section> sections;
    sections.reserve(qsizetype(categories.size()));
    for (const CategoryKey &category : categories) {
        std::vector<Keyed> &names = byCategory[std::size_t(category.category)];
        std::stable_sort(names.begin(), names.end(), keyLess);
        Section section{ServiceCategories::rawValue(category.category), {}};
        section.services.reserve(qsizetype(names.size()));
        // The buckets are local and each is read once, so their names can be moved out.
        for (Keyed &entry : names)
            section.services.append(std::move(entry.name));
        sections.append(std::move(section));
    }
    return sections;
}

QList<Section> filtered(const QList<Section> &sections, const QString &text)
{
    if (text.isEmpty())
        return sections;
    QList<Section> kept;
    for (const Section &section : sections) {
        Section matching{section.name, {}};
        for (const QString &name : section.services) {
            // The text is not trimmed: "a " matches only names containing an "a" followed by a
            // space.
            if (name.contains(text, Qt::CaseInsensitive))
                matching.services.append(name);
        }
        if (!matching.services.isEmpty())
            kept.append(std::move(matching));
    }
    return kept;
}

} // namespace StackSheetGroups
