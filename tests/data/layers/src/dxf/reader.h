#pragma once

#include "svg/path.h"
