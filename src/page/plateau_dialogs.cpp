#include "page/plateau_dialogs.h"

namespace quarv {

std::optional<FoamSetupResult> QtPlateauDialogs::chooseFoam(const std::optional<FoamSetupResult>&) {
    return std::nullopt;
}

}  // namespace quarv
