#pragma once
// The translated audio microcode: runs one audio task's command list on
// vesk::rsp::dmem. The microcode text address is not used.

#include <cstdint>

#include "vesk/rsp.h"

vesk::rsp::ExitReason aspMain(uint8_t* rdram, uint32_t ucode_addr);
