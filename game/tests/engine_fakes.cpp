#include "engine_fakes.h"

#include "translated_functions.h"

namespace engine_test {

void EngineFakes::use_fake_queues() {
    vesk::test::EngineFakes::use_fake_queues(&func_8004CB00, &func_8004DFA0, &func_8004DE70);
}

void EngineFakes::record_os_routines(bool real_threads) {
    if (!real_threads) {
        record(&func_80051840, "thread", 6);
        record(&func_80051AE0, "start", 1);
        record(&func_80051A10, "pri", 2);
    }
    record(&func_8004E0D0, "event", 3);
    record(&func_800528D0, "vievent", 3);
    record(&func_80052930, "vimode", 1);
    record(&func_80052E50, "black", 1);
    record(&func_80052AF0, "swap", 1);
    record(&func_80052980, "features", 1);
    record(&func_800523D0, "vimgr", 1);
    record(&func_80051E00, "timer", 8);
    record(&func_80051EA0, "stoptimer", 1);
    record(&func_80049140, "continit", 3);
    record(&func_80048EC0, "query", 1);
    record(&func_80048F40, "getquery", 1);
    record(&func_80048F60, "readdata", 1);
    record(&func_80048FE8, "getread", 1);
    record(&func_80053964, "motorinit", 3);
    record(&func_80053820, "motor", 2);
    record(&func_80050FF0, "load", 1);
    record(&func_800511FC, "go", 1);
    record(&func_80051620, "yield", 0);
    record(&func_80051640, "yielded", 1);
    record(&func_8004E180, "dp", 4);
    record(&func_8003C3B0, "intmask", 1);
    record(&func_8003C450, "noop", 4);
    record(&func_80056BD0, "sdkinit", 0);
    record(&func_80048E90, "audiohook", 0);
}

} // namespace engine_test
