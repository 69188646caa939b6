#pragma once

#include <QString>
#include <vector>

#include "contour_bank/contour_bank.h"

namespace quarv {

// What the bank panel lists. The query is the search text trimmed and
// lower-cased. With a query, every folder and entry of the bank that
// matches, at any depth; without one, the children of the current folder
// (normalised). Both lists are sorted by lower-cased name (code-unit order).

// A folder matches when its lower-cased name or path contains the query.
std::vector<const ContourBankFolder*> visibleContourBankFolders(
    const std::vector<ContourBankFolder>& folders, const QString& currentFolder,
    const QString& searchText);

// An entry matches when its lower-cased name, reference, description or
// folder path contains the query, or a custom field's lower-cased name or
// display value does.
std::vector<const ContourBankEntry*> visibleContourBankEntries(
    const std::vector<ContourBankEntry>& entries, const QString& currentFolder,
    const QString& searchText);

}  // namespace quarv
