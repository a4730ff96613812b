#pragma once
// The merge dialog's keys in Config.ini (section "App") and the rules by
// which stored values are applied to the controls.
#include <QString>

namespace trakvis {

namespace mergekeys {
inline const QString kSection = QStringLiteral("App");
inline const QString kDirPath = QStringLiteral("DirPath");
inline const QString kDirColCount = QStringLiteral("DirColCount");
inline const QString kFileColCount = QStringLiteral("FileColCount");
inline const QString kScalUser = QStringLiteral("ScalUser");
inline const QString kScalData = QStringLiteral("ScalData");
inline const QString kUkladIndex = QStringLiteral("UkladIndex");
} // namespace mergekeys

// Spin edits take 1..10.
int ClampColumnCount(int stored);
// A radio group: below 0 no selection (-1), above 1 "Łącznie" (1).
int RadioFromStored(int stored);
// The result box: outside 0..15 no selection (-1).
int SystemFromStored(int stored);

} // namespace trakvis
