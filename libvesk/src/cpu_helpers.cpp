#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vesk/cpu_context.h"
#include "vesk/game.h"
#include "vesk/mips_ops.h"

namespace {
[[noreturn]] void exit_after_stdout(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::quick_exit(status);
}
} // namespace

extern "C" void switch_error(const char* function_name, uint32_t vram, uint32_t jump_table_vram) {
    std::printf("Switch-case out of bounds in %s at 0x%08X for jump table at 0x%08X\n", function_name, vram,
                jump_table_vram);
    exit_after_stdout(1);
}

extern "C" void do_break(uint32_t vram) {
    std::printf("Encountered break at original vram 0x%08X\n", vram);
    exit_after_stdout(1);
}

extern "C" int64_t cop0_status_read(CpuContext* ctx) { return static_cast<int32_t>(ctx->status); }

extern "C" void cop0_status_write(CpuContext* ctx, uint32_t value) {
    uint32_t changed = value ^ ctx->status;
    if (changed & vesk::status_fr_bit) {
        vesk::set_float_mode(ctx, (value >> 26) & 1);
        changed &= ~vesk::status_fr_bit;
    }
    if (changed != 0) {
        std::printf("Unhandled status register bits changed: 0x%08X\n", changed);
        exit_after_stdout(1);
    }
    ctx->status = value;
}

namespace vesk {

void init_context(CpuContext* ctx) {
    std::memset(ctx, 0, sizeof(*ctx));
    set_float_mode(ctx, 0);
}

void enter_game_thread(uint8_t* rdram, uint32_t entry, uint32_t sp, uint32_t arg) {
    const GameEntry* game = current_game_entry();
    CpuContext ctx;
    init_context(&ctx);
    ctx.r[reg::sp] = sext32(sp);
    ctx.r[reg::a0] = sext32(arg);
    if (game && game->thread_init) game->thread_init(rdram, &ctx);
    TranslatedFunction f = get_function(entry);
    f(rdram, &ctx);
}

} // namespace vesk

namespace vesk {
void missing_translated_function(const char* name) {
    std::fprintf(stderr, "Game function %s is not translated in this build\n", name);
    exit_after_stdout(1);
}
} // namespace vesk
