#pragma once

#include "cam/tool.h"
#include "svg/path_data.h"
