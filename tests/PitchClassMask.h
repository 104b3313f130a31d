#pragma once

#include "PitchClassSet.h"

// Tests write sets as musicians count them: maskOf ({ 0, 4, 7 }).
using PitchClassSet::maskOf;
