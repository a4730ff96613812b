/*
 * Bends integers read from the settings into values the dialog's controls accept: a clamped count,
 * or -1 for nothing selected.
 */
#include "merge/MergeSettings.h"

#include "merge/CoordinateSystems.h"

#include <algorithm>

namespace trakvis {

int ClampColumnCount(int stored) {
    return std::clamp(stored, 1, 10);
}

int RadioFromStored(int stored) {
    if (stored < 0) return -1;
    return stored > 1 ? 1 : stored;
}

int SystemFromStored(int stored) {
    return IsCatalogueIndex(stored) ? stored : -1;
}

} // namespace trakvis
