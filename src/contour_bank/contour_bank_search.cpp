/*
 * Picks which folders and entries of a bank to show, and in what order. A blank search lists what
 * sits directly in the current folder; any other search ignores that folder and looks through the
 * whole bank. Both functions filter first, then hand the matches to one shared sort by lower-cased
 * name. The results point into the caller's vectors, so they hold only until those are changed or
 * destroyed.
 */
#include "contour_bank/contour_bank_search.h"

#include <algorithm>
#include <utility>

namespace quarv {

namespace {

// Only `text` is lowered here, so `query` must come in lower case already or capitals in it would
// never match.
bool holds(const QString& text, const QString& query) {
    return text.toLower().contains(query);
}

bool entryMatches(const ContourBankEntry& entry, const QString& query) {
    if (holds(entry.name, query) || holds(entry.reference, query) ||
        holds(entry.description, query) || holds(entry.folderPath, query)) {
        return true;
    }
    return std::any_of(entry.customFields.begin(), entry.customFields.end(),
                       [&](const ContourBankCustomField& field) {
                           // Matching the displayed value lets "oui" find a ticked checkbox, while
                           // values kept for the field's other types stay out of the search.
                           return holds(field.name, query) || holds(field.displayValue(), query);
                       });
}

// Sorts by the lower-cased name, computed once per item.
template <typename Item, typename Name>
std::vector<const Item*> sortedByName(std::vector<const Item*> items, Name name) {
    std::vector<std::pair<QString, const Item*>> keyed;
    keyed.reserve(items.size());
    for (const Item* item : items) {
        keyed.emplace_back(name(*item).toLower(), item);
    }
    // Stable, so names differing only in case keep their incoming order. Keys compare by character
    // code, not by locale: "étau" comes after "zinc".
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        items[i] = keyed[i].second;
    }
    return items;
}

}  // namespace

std::vector<const ContourBankFolder*> visibleContourBankFolders(
    const std::vector<ContourBankFolder>& folders, const QString& currentFolder,
    const QString& searchText) {
    const QString query = searchText.trimmed().toLower();
    const QString current = normalizeContourBankFolderPath(currentFolder);
    std::vector<const ContourBankFolder*> visible;
    for (const ContourBankFolder& folder : folders) {
        // The path is searched too, so "moules" also finds "Moules/Gabarits" through its parent.
        const bool shown = query.isEmpty()
                               ? folder.parentPath() == current
                               : holds(folder.name(), query) || holds(folder.path, query);
        if (shown) {
            visible.push_back(&folder);
        }
    }
    return sortedByName(std::move(visible), [](const ContourBankFolder& f) { return f.name(); });
}

std::vector<const ContourBankEntry*> visibleContourBankEntries(
    const std::vector<ContourBankEntry>& entries, const QString& currentFolder,
    const QString& searchText) {
    const QString query = searchText.trimmed().toLower();
    const QString current = normalizeContourBankFolderPath(currentFolder);
    std::vector<const ContourBankEntry*> visible;
    for (const ContourBankEntry& entry : entries) {
        // Folder paths compare exactly, case included, hence the normalised `current`.
        const bool shown =
            query.isEmpty() ? entry.folderPath == current : entryMatches(entry, query);
        if (shown) {
            visible.push_back(&entry);
        }
    }
    return sortedByName(std::move(visible), [](const ContourBankEntry& e) { return e.name; });
}

}  // namespace quarv
