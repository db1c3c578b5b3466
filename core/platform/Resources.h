#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

namespace platform {

// Named data resources inside the program, found by name without regard to
// case ("Style_0" finds STYLE_0).  Resources live under the ":/res" prefix.
std::optional<QByteArray> FindResource(const QString& name);
bool ResourceExists(const QString& name);

}  // namespace platform
