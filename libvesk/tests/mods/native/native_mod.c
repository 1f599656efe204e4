/* A native mod library for the code handle tests; variants by defines. */
#include <stdint.h>

typedef void (*fn)(uint8_t*, uint64_t*);

#ifndef NO_API_VERSION
#ifdef API_VERSION_2
const int32_t vesk_api_version = 2;
#else
const int32_t vesk_api_version = 1;
#endif
#endif

fn imported_funcs[4];
fn reference_symbol_funcs[4];
uint32_t base_event_index;
void* vesk_trigger_event;
void* get_function;
void* cop0_status_write;
void* cop0_status_read;
void* switch_error;
void* do_break;
void* reference_section_addresses;
#ifndef NO_SECTION_ADDRESSES
int32_t section_addresses[2];
#endif

void named_func(uint8_t* rdram, uint64_t* ctx) { (void)rdram; ctx[2] = 0x1234; }

#define MOD_FUNC(n) void mod_func_##n(uint8_t* rdram, uint64_t* ctx) { (void)rdram; ctx[2] = n; }
MOD_FUNC(1) MOD_FUNC(2) MOD_FUNC(3) MOD_FUNC(4) MOD_FUNC(5) MOD_FUNC(6)
MOD_FUNC(7) MOD_FUNC(8) MOD_FUNC(9) MOD_FUNC(10) MOD_FUNC(11) MOD_FUNC(12)
