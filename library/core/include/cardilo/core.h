#pragma once
// The analysis core of the measurement library: everything except the device layers and entry points.
#include "cardilo/core/analysis.h"
#include "cardilo/core/butterworth.h"
#include "cardilo/core/ecg_filters.h"
#include "cardilo/core/flavor.h"
#include "cardilo/core/iir_filter.h"
#include "cardilo/core/messages.h"
#include "cardilo/core/number_format.h"
#include "cardilo/core/pulse_finder.h"
#include "cardilo/core/rounding.h"
#include "cardilo/core/spectrum.h"
#include "cardilo/core/state.h"
#include "cardilo/core/texts.h"
