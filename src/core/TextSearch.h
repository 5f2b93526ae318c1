#pragma once

#include <QString>

namespace quorvel {

// Searching text the way users expect: ignoring case and accents ("cafe" finds
// "Café").
namespace TextSearch {

// The form to compare: decomposed, combining marks dropped, case folded. A text
// contains a query exactly when its folded form contains the query's.
QString folded(const QString& text);

}  // namespace TextSearch
}  // namespace quorvel
