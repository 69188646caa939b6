#pragma once

#include <QSizeF>

#include "foam/foam_stock.h"

namespace quarv {

// One slab as the foam stock dialog describes it: the starting value of that
// dialog and what the page writes into the active plateau.
struct FoamSetupResult {
    FoamStock stock;
    QSizeF sizeMm;
    double thicknessMm = 0;

    bool operator==(const FoamSetupResult&) const = default;
};

}  // namespace quarv
