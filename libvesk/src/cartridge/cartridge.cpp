#include <concurrentqueue.h>
#include <lightweightsemaphore.h>

#include <atomic>
#include <condition_variable>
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
#include "vesk/printable_text.h"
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
// The writer, against the stop that joins it while a boot may start it.
std::mutex g_writer_mutex;
std::thread g_writer;
// One write of the save file at a time: the buffer is read inside, so the
// last write holds the newest data (the stop and a game thread's switch
// may write at once).
std::mutex g_write_mutex;

// A save-file switch hands over to the writer, which first puts the old file's
// data on disk. A writer that has ended serves no more switches: whoever waits
// is woken and does the write itself.
std::mutex g_switch_mutex;
std::condition_variable g_switch_cv;
uint64_t g_switches_requested = 0; // under g_switch_mutex
uint64_t g_switches_served = 0;
bool g_writer_running = false;
// The writer ended with a failed write pending.
std::atomic<bool> g_unwritten_at_stop{false};

std::mutex g_history_mutex;
std::vector<int> g_history;

const char* const write_failed_text =
    "Failed to write to the save file. Check your file permissions and whether the save folder has been moved to "
    "Dropbox or similar, as this can cause issues.";

// Bytes of a DMA at console address ram that lie in console memory: the
// address and length come from game data (a ROM patch or a mod may change
// them), and console memory ends the host's mapping.
uint64_t dma_length_in_memory(uint32_t ram, uint64_t len) {
    const uint64_t room = mem::usable_room(ram);
    if (len <= room) return len;
    std::fprintf(stderr, "[WARN] DMA of 0x%llX bytes at RAM address 0x%08X leaves console memory\n",
                 static_cast<unsigned long long>(len), ram);
    return room;
}

// Copies from a host buffer into console memory, zeroing what lies past its end.
void copy_in(uint8_t* rdram, uint32_t ram, const uint8_t* src, uint64_t src_size, uint64_t from, uint64_t len,
             const char* what) {
    len = dma_length_in_memory(ram, len);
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
        std::fprintf(stderr, "[WARN] Refusing save file \"%s\" in \"%s\": not a plain name\n", printable(name).c_str(),
                     printable(subfolder).c_str());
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

namespace {

// Empty when the save file's folder is there to be written; else the message.
std::string save_folder_problem(const std::filesystem::path& save) {
    std::string problem = prepare_folder(save.parent_path());
    if (problem.empty()) return {};
    return "The save folder " + printable(save.parent_path().string()) + " cannot be used: " + problem +
           ". Move it out of the way or fix its permissions, then start the program again.";
}

// Loads the save buffer from a save file whose folder exists.
void load_save(const std::filesystem::path& path) {
    std::vector<uint8_t> data;
    size_t size;
    {
        std::lock_guard lock(g_save_mutex);
        size = g_save.size();
    }
    if (size == 0) return; // no save memory: nothing to read
    // A file of another size is damaged: loading it would have the next write
    // copy it over the good backup.
    FixedSizeRead read = read_fixed_size_with_backup(path, data, size, false);
    {
        std::lock_guard lock(g_save_mutex);
        g_save = std::move(data);
    }
    std::string report = read.report("save file", "No whole backup was found: the game starts without this save.");
    if (!report.empty()) nuvoline::show_error_message(report.c_str());
}

} // namespace

bool read_save_file() {
    std::filesystem::path path = save_file_path();
    std::string problem = save_folder_problem(path);
    if (!problem.empty()) {
        nuvoline::show_error_message(problem.c_str());
        return false;
    }
    load_save(path);
    return true;
}

namespace {

// The last write of a save that failed, and why (under g_write_mutex).
std::filesystem::path g_failed_path;
std::error_code g_failed_why;

// Through a temporary file: the save file is always a whole old or new one.
bool write_save_bytes(const std::filesystem::path& path, const std::vector<uint8_t>* bytes) {
    std::lock_guard write_lock(g_write_mutex);
    std::ofstream out;
    open_output_temp(out, path, std::ios::binary);
    if (out.good()) {
        if (bytes) {
            out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
        } else {
            std::lock_guard lock(g_save_mutex);
            out.write(reinterpret_cast<const char*>(g_save.data()), static_cast<std::streamsize>(g_save.size()));
        }
    }
    std::error_code why;
    if (finish_output_temp(out, path, true, &why)) return true;
    g_failed_path = path;
    g_failed_why = why;
    return false;
}

// What the user is told of the last failed write.
void tell_save_failure() {
    std::string message;
    {
        std::lock_guard write_lock(g_write_mutex);
        message = write_failure_message("Failed to write the save file", g_failed_path, g_failed_why,
                                        write_failed_text);
    }
    nuvoline::show_error_message(message.c_str());
}

} // namespace

bool write_save_file(bool report_failure) {
    bool ok = write_save_bytes(save_file_path(), nullptr);
    if (!ok && report_failure) tell_save_failure();
    return ok;
}

namespace {

void note_write(int notices) {
    std::lock_guard lock(g_history_mutex);
    g_history.push_back(notices);
}

// Takes the notices that are already there; true when there were any.
bool drain_notices(int& count) {
    bool any = false;
    while (g_notices.tryWait()) {
        any = true;
        ++count;
    }
    return any;
}

// Data of a file the game switched away from while its write was failing:
// the writer keeps trying it.
struct StrandedSave {
    std::filesystem::path path;
    std::vector<uint8_t> bytes;
};

void keep_stranded(std::vector<StrandedSave>& stranded) {
    StrandedSave save{save_file_path(), {}};
    {
        std::lock_guard lock(g_save_mutex);
        save.bytes = g_save;
    }
    for (StrandedSave& s : stranded) {
        if (s.path == save.path) {
            s = std::move(save);
            return;
        }
    }
    stranded.push_back(std::move(save));
}

// True when every stranded save is on disk now.
bool retry_stranded(std::vector<StrandedSave>& stranded) {
    std::erase_if(stranded, [](const StrandedSave& s) { return write_save_bytes(s.path, &s.bytes); });
    return stranded.empty();
}

} // namespace

void save_thread_body() {
    bool pending = false; // notices whose data is not on disk yet
    int pending_count = 0;
    bool failing = false; // the last write failed; tell the user once per streak
    std::vector<StrandedSave> stranded;
    for (;;) {
        bool stopping = exit_requested.load();
        int count = 0;
        while (count < max_notices_per_write && g_notices.wait(stopping ? 0 : gather_wait_usecs)) ++count;
        uint64_t switch_to_serve = 0;
        {
            std::lock_guard lock(g_switch_mutex);
            if (g_switches_requested != g_switches_served) switch_to_serve = g_switches_requested;
        }
        // Before a switch everything written so far goes to the old file.
        if (switch_to_serve != 0) drain_notices(count);
        if (count) {
            pending = true;
            pending_count += count;
        }
        bool ok = stranded.empty() || retry_stranded(stranded);
        if (pending) {
            bool written = write_save_file(false);
            ok = ok && written;
            note_write(pending_count);
            if (!written && switch_to_serve != 0) keep_stranded(stranded);
            // A failed write is tried again on the next pass, and once more
            // after the stop.
            pending = !written && switch_to_serve == 0;
            if (!pending) pending_count = 0;
        }
        if (!ok && !failing) tell_save_failure();
        failing = !ok;
        if (switch_to_serve != 0) {
            {
                std::lock_guard lock(g_switch_mutex);
                g_switches_served = switch_to_serve;
            }
            g_switch_cv.notify_all();
        }
        if (stopping) break;
    }
    g_unwritten_at_stop.store(pending);
    {
        std::lock_guard lock(g_switch_mutex);
        g_writer_running = false;
    }
    g_switch_cv.notify_all();
}

bool start_save_system(uint8_t*) {
    const GameEntry* game = current_game_entry();
    set_save_file("", game ? game->game_id : std::string("save"));
    {
        std::lock_guard lock(g_save_mutex);
        g_save.assign(save_size_for_type(save_type()), 0);
    }
    if (!read_save_file()) return false;
    std::lock_guard writer_lock(g_writer_mutex);
    if (!g_writer.joinable()) {
        {
            std::lock_guard lock(g_switch_mutex);
            g_writer_running = true;
        }
        g_writer = std::thread(save_thread_body);
    }
    return true;
}

namespace {

// Writes what came in since the writer's last write, when anything did.
void flush_late_notices() {
    int count = 0;
    bool unwritten = g_unwritten_at_stop.exchange(false);
    if (drain_notices(count) || unwritten) {
        write_save_file();
        note_write(count);
    }
}

} // namespace

bool switch_save_file(const std::string& subfolder, const std::string& name) {
    if (!is_plain_file_name(name) || (!subfolder.empty() && !is_plain_file_name(subfolder))) {
        std::fprintf(stderr, "[WARN] Refusing save file \"%s\" in \"%s\": not a plain name\n", printable(name).c_str(),
                     printable(subfolder).c_str());
        return false;
    }
    {
        std::unique_lock lock(g_switch_mutex);
        if (g_writer_running) {
            uint64_t ticket = ++g_switches_requested;
            g_switch_cv.wait(lock, [ticket] { return g_switches_served >= ticket || !g_writer_running; });
        }
    }
    // Whatever the writer did not take (it ended, or notices came after its
    // pass) belongs to the old file.
    flush_late_notices();
    const std::filesystem::path old_path = save_file_path();
    set_save_file(subfolder, name);
    std::string problem = save_folder_problem(save_file_path());
    if (!problem.empty()) {
        // The game goes on with the file it had.
        {
            std::lock_guard lock(g_path_mutex);
            g_save_path = old_path;
        }
        nuvoline::show_error_message(problem.c_str());
        return false;
    }
    load_save(save_file_path());
    return true;
}

// The write goes through a temporary file, so it is whole or absent.
void stop_save_thread() {
    std::thread writer;
    {
        std::lock_guard lock(g_writer_mutex);
        writer = std::move(g_writer);
    }
    if (writer.joinable()) writer.join();
    flush_late_notices();
}

bool save_writer_running() {
    std::lock_guard lock(g_switch_mutex);
    return g_writer_running;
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
            const uint64_t readable = dma_length_in_memory(ram_addr, length);
            uint64_t have = from < g_save.size() ? std::min<uint64_t>(readable, g_save.size() - from) : 0;
            for (uint64_t i = 0; i < have; ++i) g_save[from + i] = ld_u8(rdram, ram_addr + static_cast<uint32_t>(i));
            if (have < readable)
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
