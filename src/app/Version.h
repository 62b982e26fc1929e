#pragma once

#include <QString>

namespace quarvo::app {

inline const QString kVersion = QStringLiteral("1.22.2");
inline const QString kProgramName = QStringLiteral("QuarvoHost");
// "Quarvo Host v1.22.2": the window caption and the tray tooltip.
inline const QString kWindowCaption = QStringLiteral("Quarvo Host v") + kVersion;
// "QuarvoHost v1.22.2": the title of the program's own message boxes.
inline const QString kMessageTitle = kProgramName + QStringLiteral(" v") + kVersion;

} // namespace quarvo::app
