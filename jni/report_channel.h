// The reporting channel: report_channel.cpp implements the detector's
// outgoing port by calling reportLoadState(int) on the bound monitor.
#pragma once

#include "detect/report_port.h"
