#pragma once

#include <QString>
#include <functional>

#include "utils/reason_text.h"

namespace quarv {

// Chooses the French or the English text by the interface language; an
// empty one stands for French.
using Translate = std::function<QString(const QString& french, const QString& english)>;

// How the interface names the value a project key stands for, in both
// languages: the label of the value's field without its unit ("vBitAngleDeg":
// "Angle total fraise" / "Included tool angle"; "size": "Taille" / "Size").
// A message that names a value held to its bound or refused beyond it
// names it so, never by its key. A key the table does not hold is named as
// it stands.
ReasonTexts valueLabel(const QString& key);
// The label in the language `tr` chooses.
QString valueLabel(const QString& key, const Translate& tr);

}  // namespace quarv
