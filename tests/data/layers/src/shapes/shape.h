#pragma once

#include <vector>

#include "local.h"
#include "utils/rising.h"
