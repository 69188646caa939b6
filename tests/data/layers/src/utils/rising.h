#pragma once

#include "shapes/shape.h"
