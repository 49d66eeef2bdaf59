// Writes a view tree as the VIEW JSON document (ViewDocument.h).
#pragma once

#include <string>

#include "WidgetHost/ViewNode.h"

namespace widgethost {

// The compact JSON of `root`; colours resolved for root.scheme.
[[nodiscard]] std::string viewJson(const ViewNode& root);
// Appends the same to `out`.
void writeViewJson(std::string& out, const ViewNode& root);

}  // namespace widgethost
