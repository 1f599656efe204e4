#pragma once
#include "vesk/cpu_context.h"

// What the fixture's functions saw when they last ran.
extern CpuContext fixture_seen_ctx;
extern int fixture_calls;
