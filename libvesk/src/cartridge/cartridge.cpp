#include <concurrentqueue.h>
#include <lightweightsemaphore.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "nuvoline/error.h"
#include "nuvoline/messages.h"
#include "vesk/cartridge.h"
#include "vesk/files/backed_up_file.h"
#include "vesk/game.h"
#include "vesk/memory.h"
#include "vesk/runtime.h"

namespace vesk {

namespace {

constexpr int max_notices_per_write = 129;
constexpr int64_t gather_wait_usecs = 10'000;

std::vector<uint8_t> g_rom;
std::atomic<uint32_t> g_save_type{0};

std::mutex g_save_mutex; // the save buffer against the writer
std::vector<uint8_t> g_save;
std::mutex g_path_mutex;
std::filesystem::path g_save_path;

moodycamel::LightweightSemaphore g_notices;
moodycamel::LightweightSemaphore g_switch_request;
moodycamel::LightweightSemaphore g_switch_done;
std::thread g_writer;

std::mutex g_history_mutex;
std::vector<int> g_history;

const char* const write_failed_text =
    "Failed to write to the save file. Check your file permissions and whether the save folder has been moved to "
    "Dropbox or similar, as this can cause issues.";

// Copies from a host buffer into console memory, zeroing what lies past its end.
void copy_in(uint8_t* rdram, uint32_t ram, const uint8_t* src, uint64_t src_size, uint64_t from, uint64_t len,
             const char* what) {
    uint64_t have = from < src_size ? std::min<uint64_t>(len, src_size - from) : 0;
    for (uint64_t i = 0; i < have; ++i) st_u8(rdram, ram + static_cast<uint32_t>(i), src[from + i]);
    if (have < len) {
        std::fprintf(stderr, "[WARN] DMA read of 0x%llX bytes at 0x%llX runs past the end of the %s (0x%llX bytes)\n",
                     static_cast<unsigned long long>(len), static_cast<unsigned long long>(from), what,
                     static_cast<unsigned long long>(src_size));
        for (uint64_t i = have; i < len; ++i) st_u8(rdram, ram + static_cast<uint32_t>(i), 0);
    }
}

[[noreturn]] void wrong_save_type() {
    nuvoline::show_error_message("Attempted to use SRAM saving with other save type");
    nuvoline::fatal_exit(__FILE__, __LINE__, "do_dma", 1);
}

} // namespace

void set_rom(std::vector<uint8_t>&& rom) { g_rom = std::move(rom); }
std::span<const uint8_t> rom_span() { return {g_rom.data(), g_rom.size()}; }

void copy_rom_to_rdram(uint8_t* rdram, uint32_t ram_addr, uint32_t phys_addr, uint64_t length) {
    if (length == 0) return;
    copy_in(rdram, ram_addr, g_rom.data(), g_rom.size(), static_cast<uint64_t>(phys_addr - pi_rom_base), length,
            "ROM");
}

void set_save_type(uint32_t type) { g_save_type = type; }
uint32_t save_type() { return g_save_type; }
bool save_type_uses_sram() { return g_save_type == 3 || g_save_type == 5; }

size_t save_size_for_type(uint32_t type) {
    switch (type) {
    case 1: return 512;
    case 2: return 2048;
    case 3: return 32768;
    case 4:
    case 5: return 0x20000;
    default: return 0;
    }
}

bool is_plain_file_name(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return true;
}

bool set_save_file(const std::string& subfolder, const std::string& name) {
    if (!is_plain_file_name(name) || (!subfolder.empty() && !is_plain_file_name(subfolder))) {
        std::fprintf(stderr, "[WARN] Refusing save file \"%s\" in \"%s\": not a plain name\n", name.c_str(),
                     subfolder.c_str());
        return false;
    }
    std::filesystem::path p = app_data_dir() / "saves";
    if (!subfolder.empty()) p /= subfolder;
    p /= name + ".bin";
    std::lock_guard lock(g_path_mutex);
    g_save_path = p;
    return true;
}

std::filesystem::path save_file_path() {
    std::lock_guard lock(g_path_mutex);
    return g_save_path;
}

void read_save_file() {
    std::filesystem::path path = save_file_path();
    std::filesystem::create_directories(path.parent_path());
    std::ifstream in;
    open_input_with_backup(in, path, std::ios::binary);
    // A shorter file must not leave the previous save's tail behind.
    std::fill(g_save.begin(), g_save.end(), 0);
    if (in.good()) in.read(reinterpret_cast<char*>(g_save.data()), static_cast<std::streamsize>(g_save.size()));
}

bool write_save_file(bool report_failure) {
    std::filesystem::path path = save_file_path();
    std::ofstream out;
    open_output_temp(out, path, std::ios::binary);
    bool ok = false;
    if (out.good()) {
        {
            std::lock_guard lock(g_save_mutex);
            out.write(reinterpret_cast<const char*>(g_save.data()), static_cast<std::streamsize>(g_save.size()));
        }
        out.close();
        ok = !out.fail() && commit_output_temp(path);
    }
    if (!ok && report_failure) nuvoline::show_error_message(write_failed_text);
    return ok;
}

void save_thread_body() {
    bool pending = false; // notices whose data is not on disk yet
    int pending_count = 0;
    bool failing = false; // the last write failed; tell the user once per streak
    for (;;) {
        bool stopping = exit_requested.load();
        int count = 0;
        while (count < max_notices_per_write && g_notices.wait(stopping ? 0 : gather_wait_usecs)) ++count;
        if (count) {
            pending = true;
            pending_count += count;
        }
        if (pending) {
            bool ok = write_save_file(!failing);
            {
                std::lock_guard lock(g_history_mutex);
                g_history.push_back(pending_count);
            }
            failing = !ok;
            pending = !ok && !stopping; // a failed write is tried again on the next pass
            if (!pending) pending_count = 0;
        }
        if (g_switch_request.tryWait()) g_switch_done.signal();
        if (stopping) return;
    }
}

void start_save_system(uint8_t*) {
    const GameEntry* game = current_game_entry();
    set_save_file("", game ? game->game_id : std::string("save"));
    {
        std::lock_guard lock(g_save_mutex);
        g_save.assign(save_size_for_type(save_type()), 0);
    }
    read_save_file();
    if (!g_writer.joinable()) g_writer = std::thread(save_thread_body);
}

bool switch_save_file(const std::string& subfolder, const std::string& name) {
    if (!is_plain_file_name(name) || (!subfolder.empty() && !is_plain_file_name(subfolder))) {
        std::fprintf(stderr, "[WARN] Refusing save file \"%s\" in \"%s\": not a plain name\n", name.c_str(),
                     subfolder.c_str());
        return false;
    }
    if (g_writer.joinable()) {
        g_switch_request.signal();
        g_switch_done.wait();
    }
    set_save_file(subfolder, name);
    read_save_file();
    return true;
}

void stop_save_thread() {
    if (!g_writer.joinable()) return;
    g_writer.join();
    // Notices that came in after the writer's last gather still reach the disk.
    bool more = false;
    while (g_notices.tryWait()) more = true;
    if (more) write_save_file();
}

std::vector<int> save_write_history() {
    std::lock_guard lock(g_history_mutex);
    return g_history;
}

} // namespace vesk

using namespace vesk;

void do_dma(uint8_t* rdram, uint32_t mq, uint32_t ram_addr, uint32_t phys_addr, uint32_t length, uint32_t direction) {
    if (direction != 0) {
        if (phys_addr >= pi_rom_base) throw std::runtime_error("ROM DMA write unimplemented");
        if (phys_addr < pi_save_base) {
            std::fprintf(stderr, "[WARN] PI DMA write to unknown region, phys address 0x%08X\n", phys_addr);
            return;
        }
        if (!save_type_uses_sram()) wrong_save_type();
        {
            std::lock_guard lock(g_save_mutex);
            uint64_t from = phys_addr - pi_save_base;
            uint64_t have = from < g_save.size() ? std::min<uint64_t>(length, g_save.size() - from) : 0;
            for (uint64_t i = 0; i < have; ++i) g_save[from + i] = ld_u8(rdram, ram_addr + static_cast<uint32_t>(i));
            if (have < length)
                std::fprintf(stderr, "[WARN] DMA write of 0x%X bytes at 0x%llX runs past the end of save memory\n",
                             length, static_cast<unsigned long long>(from));
        }
        g_notices.signal();
    } else {
        if (phys_addr < pi_save_base) {
            std::fprintf(stderr, "[WARN] PI DMA read from unknown region, phys address 0x%08X\n", phys_addr);
            return;
        }
        if (phys_addr < pi_rom_base) {
            if (!save_type_uses_sram()) wrong_save_type();
            std::lock_guard lock(g_save_mutex);
            copy_in(rdram, ram_addr, g_save.data(), g_save.size(), phys_addr - pi_save_base, length, "save memory");
        } else {
            copy_rom_to_rdram(rdram, ram_addr, phys_addr, length);
        }
    }
    nuvoline::post_external_message(mq, 0, false, nuvoline::EventKind::Pi);
}
