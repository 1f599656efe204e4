#include "console_fixture.h"

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace nuvo_test {

std::map<uint32_t, ConsoleThreadTest::Script>& ConsoleThreadTest::scripts() {
    static std::map<uint32_t, Script> s;
    return s;
}

void ConsoleThreadTest::script_entry(uint8_t* rdram, CpuContext* ctx) {
    scripts().at(static_cast<uint32_t>(ctx->r[vesk::reg::a0]))(rdram);
}

void ConsoleThreadTest::SetUp() {
    scripts().clear();
    vesk::add_function_address(script_entry_vram, &ConsoleThreadTest::script_entry);
    const bool port_flags[7] = {true, true, true, false, false, false, true};
    nuvoline::set_message_queue_flags(port_flags);
    nuvoline::install_thread_callbacks({});
}

void ConsoleThreadTest::TearDown() {
    EXPECT_TRUE(nuvoline::stop_game_threads(rdram));
    EXPECT_EQ(nuvoline::game_thread_count(), 0u);
}

void ConsoleThreadTest::boot(const std::function<void()>& fn) {
    std::thread t([&] {
        nuvoline::mark_game_thread();
        fn();
    });
    t.join();
}

void ConsoleThreadTest::boot_root() {
    boot([&] {
        create(rdram, 0, 0, 10, 1);
        nuvoline::start_game_thread(rdram, thread_addr(0));
    });
}

void ConsoleThreadTest::create(uint8_t* mem, int index, uint32_t script_arg, int32_t priority, uint32_t id) {
    nuvoline::create_game_thread(mem, thread_addr(index), id ? id : static_cast<uint32_t>(index + 1), script_entry_vram,
                                 script_arg, 0x80600000u - 0x1000u * static_cast<uint32_t>(index), priority);
}

void ConsoleThreadTest::make_queue(int index, int32_t count) {
    uint32_t q = queue_addr(index);
    for (uint32_t off = 0; off < 24; off += 4) write_u32(q + off, 0);
    write_u32(q + 0x10, static_cast<uint32_t>(count));
    write_u32(q + 0x14, ring_addr(index));
}

void ConsoleThreadTest::note(const std::string& what) {
    std::lock_guard lock(notes_mutex_);
    notes_.push_back(what);
}

std::vector<std::string> ConsoleThreadTest::notes() {
    std::lock_guard lock(notes_mutex_);
    return notes_;
}

std::vector<std::string> host_thread_names() {
    std::vector<std::string> names;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return names;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string name;
        if (std::getline(comm, name)) names.push_back(name);
    }
    closedir(dir);
    return names;
}

bool no_host_thread_named(const std::string& prefix) {
    for (int i = 0; i < 5000; ++i) {
        bool listed = false;
        for (const std::string& name : host_thread_names()) listed = listed || name.rfind(prefix, 0) == 0;
        if (!listed) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace nuvo_test
