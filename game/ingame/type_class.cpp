#include "translated_functions.h"

#include "records/ingame.h"

// Class of an object type number: 0 below 127, 1 to 179, 2 to 432, then the table.
VESK_FUNC(ovl1_func_80128800) {
    int32_t type = reg_s32(ctx, a0);
    int32_t cls;
    if (type < 127) {
        cls = 0;
    } else {
        set_reg(ctx, a0, sub32(static_cast<uint32_t>(type), 433));
        if (type < 180)
            cls = 1;
        else if (type < 433)
            cls = 2;
        else
            cls = ld_s8(rdram, add32(ingame::type_class_table, static_cast<uint32_t>(type - 433)));
    }
    ret_s32(ctx, cls);
    set_reg(ctx, v1, static_cast<uint32_t>(cls));
}
