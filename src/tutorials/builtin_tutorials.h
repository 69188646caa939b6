#pragma once

#include <vector>

#include "tutorials/guided_tutorial_target.h"
#include "tutorials/tutorial_library.h"

namespace quarv {

// The eight tutorials that ship with the program, every text chosen through
// `tr`, so one call gives one language throughout. Every call builds new
// values.
std::vector<Tutorial> buildTutorials(const Translate& tr);

}  // namespace quarv
