#pragma once
// The project's VST 3 declarations in one include.
#include "common/vst3/base.h"
#include "common/vst3/controller.h"
#include "common/vst3/processing.h"
#include "common/vst3/view.h"
