#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "console_fixture.h"
#include "events_internal.h"
#include "fake_renderer.h"
#include "nuvoline/error.h"
#include "nuvoline/events.h"
#include "nuvoline/renderer.h"

using namespace nuvoline;
using nuvo_test::fake_renderer_log;
using nuvo_test::fake_renderer_setup;
using nuvo_test::queue_addr;
using Calls = std::vector<std::string>;
using Words = std::vector<uint32_t>;

namespace {
constexpr uint32_t mode_addr = 0x80050000;
constexpr uint32_t task_addr = 0x80060000;
constexpr uint32_t out_addr = 0x80400000;

std::atomic<int> g_retraces{0};
std::atomic<int> g_gfx_ready{0};
std::atomic<int> g_rsp_inits{0};
std::atomic<bool> g_rsp_result{true};
std::vector<uint32_t> g_rsp_tasks; // written on the SP Task Thread, read after a message
} // namespace

class EventsTest : public nuvo_test::ConsoleThreadTest {
protected:
    void SetUp() override {
        ConsoleThreadTest::SetUp();
        detail::reset_events();
        vesk::game_status = 0;
        vesk::exit_requested = false;
        fake_renderer_setup() = {};
        fake_renderer_log().clear();
        renderer::install_renderer_callbacks({nuvo_test::make_fake_renderer, nullptr});
        renderer::store_graphics_config({});
        detail::reset_events(); // the store above queued an update
        install_events_callbacks({[] { ++g_retraces; }, [] { ++g_gfx_ready; }});
        install_rsp_callbacks({[] { ++g_rsp_inits; },
                               [](uint8_t*, const OSTask* t) {
                                   g_rsp_tasks.push_back(t->type);
                                   return g_rsp_result.load();
                               }});
        g_retraces = 0;
        g_gfx_ready = 0;
        g_rsp_inits = 0;
        g_rsp_result = true;
        g_rsp_tasks.clear();
        make_queue(0, 16);
        make_queue(1, 16);
    }
    void TearDown() override {
        vesk::game_status = 0;
        ConsoleThreadTest::TearDown();
    }

    // Messages that reach a console queue, taken on a game thread until n
    // arrived (bounded wait), then whatever else is already there.
    Words collect(int queue, size_t n) {
        Words got;
        boot([&] {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            for (;;) {
                while (recv_mesg(rdram, queue_addr(queue), out_addr, 0) == 0) got.push_back(read_u32(out_addr));
                if (got.size() >= n || std::chrono::steady_clock::now() > deadline) break;
                block_on_external_message_for(rdram, 20);
            }
        });
        return got;
    }

    void write_mode(uint32_t ctrl, uint32_t h_start) {
        const uint32_t* builtin = reinterpret_cast<const uint32_t*>(detail::builtin_vi_mode());
        for (uint32_t i = 0; i < 20; ++i) write_u32(mode_addr + 4 * i, builtin[i]);
        write_u32(mode_addr + vimode_off::ctrl, ctrl);
        write_u32(mode_addr + vimode_off::h_start, h_start);
    }

    void write_task(uint32_t type, uint32_t data_ptr) {
        for (uint32_t off = 0; off < 64; off += 4) write_u32(task_addr + off, 0);
        write_u32(task_addr, type);
        write_u32(task_addr + 0x30, data_ptr);
    }

    std::vector<GfxAction> queued_actions() {
        std::vector<GfxAction> out;
        GfxAction a;
        while (detail::take_gfx_action(a)) out.push_back(a);
        return out;
    }
};

TEST_F(EventsTest, EachGfxActionRunsItsSlotsAndPostsItsMessages) {
    set_event_message(rdram, event_sp, queue_addr(0), 1);
    set_event_message(rdram, event_dp, queue_addr(0), 6);
    set_event_message(rdram, 7, queue_addr(1), 99); // not an event this layer keeps
    nuvo_test::FakeRendererContext ctx(fake_renderer_setup());
    renderer::GraphicsConfig last;

    OSTask task{};
    task.type = 1;
    task.data_ptr = 0x80123450;
    struct Case {
        const char* name;
        GfxAction action;
        Calls calls;
        Words messages;
    } cases[] = {
        {"graphics task", SpTaskAction{task}, {"render_task 00000001 80123450"}, {1, 6}},
        {"rdp range", RdpListAction{0x80001000, 0x80002000}, {"queue_rdp_range 80001000 80002000"}, {6}},
        {"blank frame", DummyWorkloadAction{0x80700000}, {"show_blank_frame 80700000"}, {}},
        {"screen update", ScreenUpdateAction{ViRegisters{.h_start = 0x6C02EC}}, {"present_field h_start 006C02EC"}, {}},
        {"config", UpdateConfigAction{}, {"apply_graphics_config same"}, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake_renderer_log().clear();
        detail::handle_gfx_action(ctx, c.action, last);
        EXPECT_EQ(fake_renderer_log().all(), c.calls);
        EXPECT_EQ(collect(0, c.messages.size()), c.messages);
    }
    EXPECT_EQ(presented_refresh_rate(), 60);
    EXPECT_EQ(presented_render_scale(), 2.0f);
    EXPECT_EQ(vi_registers()->h_start, 0x6C02ECu);
    EXPECT_TRUE(collect(1, 0).empty());
}

TEST_F(EventsTest, ConfigStoresQueueAnUpdateAndTheRendererDecides) {
    nuvo_test::FakeRendererContext ctx(fake_renderer_setup());
    renderer::GraphicsConfig last;
    renderer::GraphicsConfig changed;
    changed.msaa_option = 2;
    renderer::store_graphics_config(changed);
    renderer::store_graphics_config(changed); // unchanged: still queued
    auto actions = queued_actions();
    ASSERT_EQ(actions.size(), 2u);
    for (auto& a : actions) {
        ASSERT_TRUE(std::holds_alternative<UpdateConfigAction>(a));
        detail::handle_gfx_action(ctx, a, last);
    }
    EXPECT_EQ(fake_renderer_log().all(), (Calls{"apply_graphics_config changed", "apply_graphics_config same"}));
    EXPECT_EQ(last.msaa_option, 2);
    EXPECT_EQ(renderer::current_graphics_config().msaa_option, 2);
}

TEST_F(EventsTest, BlankFramesAlternateBeforeAGameStarts) {
    detail::ViFieldState st;
    std::vector<uint32_t> blanks;
    std::vector<ViRegisters> screens;
    // A Gfx Thread that keeps up takes each field's actions before the next.
    for (int field = 0; field < 5; ++field) {
        detail::vi_field(st);
        for (auto& a : queued_actions()) {
            if (auto* d = std::get_if<DummyWorkloadAction>(&a)) blanks.push_back(d->framebuffer);
            if (auto* s = std::get_if<ScreenUpdateAction>(&a)) screens.push_back(s->regs);
        }
    }
    EXPECT_EQ(blanks, (Words{0x80700000, 0x80725800, 0x80700000, 0x80725800, 0x80700000}));
    ASSERT_EQ(screens.size(), 5u);
    EXPECT_EQ(screens[0].origin, 0u); // the first field sends the initial set
    EXPECT_EQ(screens[0].width, 0u);
    EXPECT_EQ(screens[1].origin, 0x00700280u);
    EXPECT_EQ(screens[2].origin, 0x00725A80u);
    EXPECT_EQ(screens[1].status, 0x311Eu);
    EXPECT_EQ(screens[1].width, 320u);
    EXPECT_EQ(screens[1].v_start, 0x002501FFu);
    EXPECT_EQ(screens[1].intr, 2u);
    EXPECT_EQ(g_retraces.load(), 5);
    EXPECT_TRUE(collect(0, 0).empty());
}

// A moment's field is the number of whole sixtieths of a second since the
// clock origin (the VI Thread counts its fields so). At each field's deadline
// that field has begun, and a nanosecond before it the one before still runs.
TEST(ViPacing, EachFieldsDeadlineIsWhenTheFieldBegins) {
    for (uint64_t field = 1; field <= 600; ++field) { // ten seconds
        const uint64_t ns = static_cast<uint64_t>(detail::field_deadline(field).count());
        EXPECT_EQ(ns * 60 / 1'000'000'000, field) << field;
        EXPECT_EQ((ns - 1) * 60 / 1'000'000'000, field - 1) << field;
    }
    EXPECT_EQ(detail::field_deadline(0).count(), 0);
    EXPECT_EQ(detail::field_deadline(3).count(), 50'000'000);
}

TEST_F(EventsTest, BlankingThePictureZeroesHStartAtTheNextField) {
    vesk::game_status = 1;
    write_mode(0x3216, 0x006C02EC);
    vi_set_mode(rdram, mode_addr);
    vi_swap_buffer(rdram, 0x80200000);
    detail::ViFieldState st;
    std::vector<uint32_t> h_starts;
    // Each field's actions taken before the next, as a Gfx Thread that keeps
    // up takes them.
    auto field = [&] {
        detail::vi_field(st);
        for (auto& a : queued_actions()) {
            EXPECT_FALSE(std::holds_alternative<DummyWorkloadAction>(a));
            if (auto* s = std::get_if<ScreenUpdateAction>(&a)) h_starts.push_back(s->regs.h_start);
        }
    };
    field();
    EXPECT_EQ(st.last.h_start, 0x006C02ECu);
    EXPECT_EQ(st.last.origin, 0x00200280u);
    vi_set_blank(0x100); // only the low byte counts
    field();
    EXPECT_EQ(st.last.h_start, 0x006C02ECu);
    vi_set_blank(1);
    field();
    EXPECT_EQ(st.last.h_start, 0u);
    field();
    // The set computed in a field reaches the screen in the next one.
    EXPECT_EQ(h_starts, (Words{0, 0x006C02EC, 0x006C02EC, 0}));
}

TEST_F(EventsTest, RetraceCountTwoPostsEverySecondFieldAndAudioEveryField) {
    vesk::game_status = 1;
    write_mode(0x311E, 0x006C02EC);
    vi_set_mode(rdram, mode_addr);
    set_vi_event(rdram, queue_addr(0), 4, 2);
    set_event_message(rdram, event_ai, queue_addr(1), 3);
    detail::ViFieldState st;
    for (int field = 0; field < 6; ++field) detail::vi_field(st);
    EXPECT_EQ(collect(0, 3), (Words{4, 4, 4}));
    EXPECT_EQ(collect(1, 6), (Words{3, 3, 3, 3, 3, 3}));
}

TEST_F(EventsTest, FieldsTheGfxThreadHasNotTakenAreFoldedIntoTheWaitingOne) {
    // Before a game: a hundred fields while nothing takes an action.
    detail::ViFieldState st;
    for (int field = 0; field < 100; ++field) detail::vi_field(st);
    EXPECT_EQ(detail::queued_gfx_actions(), 2u);
    EXPECT_EQ(g_retraces.load(), 100);
    auto actions = queued_actions();
    ASSERT_EQ(actions.size(), 2u);
    ASSERT_TRUE(std::holds_alternative<DummyWorkloadAction>(actions[0]));
    EXPECT_EQ(std::get<DummyWorkloadAction>(actions[0]).framebuffer, 0x80700000u);
    // The waiting update shows the newest set: the blank frame drawn before it.
    ASSERT_TRUE(std::holds_alternative<ScreenUpdateAction>(actions[1]));
    EXPECT_EQ(std::get<ScreenUpdateAction>(actions[1]).regs.origin, 0x00700280u);
    EXPECT_EQ(std::get<ScreenUpdateAction>(actions[1]).regs.width, 320u);
    // Once taken, the next field queues the other blank frame again.
    detail::vi_field(st);
    actions = queued_actions();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(std::get<DummyWorkloadAction>(actions[0]).framebuffer, 0x80725800u);
    EXPECT_EQ(std::get<ScreenUpdateAction>(actions[1]).regs.origin, 0x00700280u);

    // A running game: the queue holds its tasks and one screen update, and
    // every field still posts its retrace and audio messages.
    vesk::game_status = 1;
    make_queue(2, 64);
    make_queue(3, 64);
    write_mode(0x311E, 0x006C02EC);
    vi_set_mode(rdram, mode_addr);
    vi_swap_buffer(rdram, 0x80200000);
    set_vi_event(rdram, queue_addr(2), 7, 1);
    set_event_message(rdram, event_ai, queue_addr(3), 3);
    write_task(1, 0x80111110);
    dispatch_sp_task(rdram, task_addr);
    for (int field = 0; field < 40; ++field) detail::vi_field(st);
    EXPECT_EQ(detail::queued_gfx_actions(), 2u);
    EXPECT_EQ(collect(2, 40), Words(40, 7));
    EXPECT_EQ(collect(3, 40), Words(40, 3));
    actions = queued_actions();
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<SpTaskAction>(actions[0]));
    ASSERT_TRUE(std::holds_alternative<ScreenUpdateAction>(actions[1]));
    EXPECT_EQ(std::get<ScreenUpdateAction>(actions[1]).regs.origin, 0x00200280u);
    EXPECT_EQ(std::get<ScreenUpdateAction>(actions[1]).regs.h_start, 0x006C02ECu);
}

namespace {

// A renderer whose blank frames and fields take as long as the test wants:
// a GPU far slower than the fields.
class SlowRenderer : public nuvo_test::FakeRendererContext {
public:
    using FakeRendererContext::FakeRendererContext;
    void show_blank_frame(uint32_t framebuffer) override {
        hold();
        FakeRendererContext::show_blank_frame(framebuffer);
    }
    void present_field() override {
        hold();
        FakeRendererContext::present_field();
    }

    static void close_gate() {
        std::lock_guard lock(mutex);
        open = false;
        held = 0;
    }
    static void open_gate() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    // Bounded: true once the renderer waits at the gate.
    static bool wait_until_held() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [] { return held > 0; });
    }

private:
    void hold() {
        std::unique_lock lock(mutex);
        ++held;
        changed.notify_all();
        changed.wait(lock, [] { return open; });
    }
    static inline std::mutex mutex;
    static inline std::condition_variable changed;
    static inline bool open = true;
    static inline int held = 0;
};

// Bounded wait for a number of fields since a count.
bool wait_for_fields(int from, int fields) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (g_retraces.load() < from + fields && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return g_retraces.load() >= from + fields;
}

} // namespace

TEST_F(EventsTest, ASlowRendererNeitherPilesUpFieldsNorHoldsBackASettingsChange) {
    renderer::install_renderer_callbacks(
        {[](uint8_t*, vesk::WindowHandle, bool) -> std::unique_ptr<renderer::RendererContext> {
             return std::make_unique<SlowRenderer>(fake_renderer_setup());
         },
         nullptr});
    SlowRenderer::close_gate();
    start_event_threads(rdram, {});
    ASSERT_TRUE(SlowRenderer::wait_until_held());
    // The Gfx Thread is stuck in the first blank frame for thirty fields.
    ASSERT_TRUE(wait_for_fields(g_retraces.load(), 30));
    const size_t waiting = detail::queued_gfx_actions();
    renderer::GraphicsConfig full_screen;
    full_screen.wm_option = 1;
    renderer::store_graphics_config(full_screen);
    // The screen update of the first field, then the change.
    EXPECT_LE(waiting, 1u);
    SlowRenderer::open_gate();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fake_renderer_log().only({"apply_graphics_config"}).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    vesk::exit_requested = true;
    vesk::gfx_shutdown_signal.signal();
    stop_event_threads();
    vesk::exit_requested = false;
    // Everything the renderer did before the change: the first blank frame
    // and the one field waiting behind it.
    auto calls = fake_renderer_log().only({"show_blank_frame", "present_field", "apply_graphics_config"});
    auto applied = std::find(calls.begin(), calls.end(), "apply_graphics_config changed");
    ASSERT_NE(applied, calls.end());
    EXPECT_LE(applied - calls.begin(), 2);
}

TEST_F(EventsTest, SpecialFeaturesChangeThePendingControlBitByBit) {
    write_mode(0x311E, 0);
    struct Case {
        uint32_t features;
        uint32_t control;
    } steps[] = {{0x02, 0x3116}, {0x01, 0x311E}, {0x08, 0x311A}, {0x04, 0x311E}, {0x20, 0x310E},
                 {0x10, 0x311E}, {0x40, 0x1301E}, {0x80, 0x311E}, {0x42, 0x13016}};
    vi_set_mode(rdram, mode_addr);
    for (auto& s : steps) {
        vi_set_special_features(s.features);
        EXPECT_EQ(detail::pending_vi_state().control, s.control) << std::hex << s.features;
    }
}

TEST_F(EventsTest, ApiLabelsAndNumberOptions) {
    EXPECT_EQ(renderer::api_label(renderer::GraphicsApi::Auto), "Auto");
    EXPECT_EQ(renderer::api_label(renderer::GraphicsApi::D3D12), "D3D12");
    EXPECT_EQ(renderer::api_label(renderer::GraphicsApi::Vulkan), "Vulkan");
    EXPECT_EQ(renderer::api_label(renderer::GraphicsApi::Metal), "Metal");
    EXPECT_EQ(renderer::api_label(static_cast<renderer::GraphicsApi>(7)), "[Unknown graphics API]");
    renderer::install_renderer_callbacks({nuvo_test::make_fake_renderer,
                                          [](renderer::GraphicsApi) { return std::string("Named"); }});
    EXPECT_EQ(renderer::api_label(renderer::GraphicsApi::Vulkan), "Named");

    EXPECT_EQ(renderer::option_number_to_field(59.9), 59);
    EXPECT_EQ(renderer::option_number_to_field(-3.7), -3);
    EXPECT_EQ(renderer::option_number_to_field(std::nan("")), 0);
    EXPECT_EQ(renderer::option_number_to_field(1e12), INT32_MAX);
    EXPECT_EQ(renderer::option_number_to_field(-1e12), INT32_MIN);
}

TEST_F(EventsTest, RendererSetUpFailuresShowTheirTextAndStopTheStart) {
    std::string shown;
    static std::string* sink;
    sink = &shown;
    install_error_callbacks({[](const char* t) { *sink = t; }});
    const std::string hint = "\nPlease make sure your GPU drivers and your OS are up to date.";
    struct Case {
        renderer::SetupStatus status;
        std::string text;
    } cases[] = {
        {renderer::SetupStatus::DynamicLibrariesNotFound,
         "Failed to load dynamic libraries. Make sure the DLLs are next to the vesk executable."},
        {renderer::SetupStatus::ApiNotSupported,
         "Vulkan is not supported on this platform. Please select a different graphics API."},
        {renderer::SetupStatus::ApiInitFailed, "Unable to initialize Vulkan." + hint},
        {renderer::SetupStatus::NoCompatibleDevice, "Unable to find compatible graphics device." + hint},
        {static_cast<renderer::SetupStatus>(9), ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        shown.clear();
        fake_renderer_setup().usable = false;
        fake_renderer_setup().status = c.status;
        testing::internal::CaptureStderr();
        try {
            start_event_threads(rdram, {});
            ADD_FAILURE() << "the start went on";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Failed to initialize the renderer");
        }
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(renderer_setup_result(), static_cast<int32_t>(c.status));
        EXPECT_EQ(shown, c.text.empty() ? "" : "An error has been encountered on startup: " + c.text);
        stop_event_threads();
        EXPECT_EQ(g_gfx_ready.load(), 0);
        EXPECT_EQ(g_rsp_inits.load(), 0);
    }
    install_error_callbacks({});
    EXPECT_EQ(fake_renderer_log().only({"tear_down"}).size(), 0u);
}

TEST_F(EventsTest, AFactoryThatGivesNoContextIsAFailedStart) {
    std::string shown;
    static std::string* sink;
    sink = &shown;
    install_error_callbacks({[](const char* t) { *sink = t; }});
    renderer::install_renderer_callbacks(
        {[](uint8_t*, vesk::WindowHandle, bool) -> std::unique_ptr<renderer::RendererContext> { return nullptr; },
         nullptr});
    testing::internal::CaptureStderr();
    try {
        start_event_threads(rdram, {});
        ADD_FAILURE() << "the start went on";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to initialize the renderer");
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(renderer_setup_result(), detail::no_context_result);
    EXPECT_EQ(shown, "An error has been encountered on startup: The renderer could not be created.\nPlease make "
                     "sure your GPU drivers and your OS are up to date.");
    stop_event_threads();
    EXPECT_EQ(g_gfx_ready.load(), 0);
    EXPECT_EQ(g_rsp_inits.load(), 0);
    install_error_callbacks({});
}

TEST_F(EventsTest, TheThreadsRunTasksAndStopInOrder) {
    renderer::GraphicsConfig dev;
    dev.developer_mode = true;
    renderer::store_graphics_config(dev);
    detail::reset_events();
    set_event_message(rdram, event_sp, queue_addr(0), 1);
    set_event_message(rdram, event_dp, queue_addr(0), 6);
    int window_marker = 0;
    start_event_threads(rdram, {&window_marker, 1});
    EXPECT_EQ(renderer_setup_result(), 0);
    EXPECT_EQ(renderer_api_in_use(), renderer::GraphicsApi::Vulkan);
    EXPECT_EQ(g_gfx_ready.load(), 1);
    EXPECT_EQ(g_rsp_inits.load(), 1);
    EXPECT_EQ(fake_renderer_log().all().at(0), "created developer window");

    write_task(1, 0x80111110);
    dispatch_sp_task(rdram, task_addr);
    write_task(9, 0); // the graphics task was copied at once
    EXPECT_EQ(collect(0, 2), (Words{1, 6}));
    EXPECT_EQ(fake_renderer_log().only({"render_task"}), (Calls{"render_task 00000001 80111110"}));

    write_task(2, 0);
    dispatch_sp_task(rdram, task_addr); // audio: the SP Task Thread, SP only
    EXPECT_EQ(collect(0, 1), (Words{1}));
    EXPECT_EQ(g_rsp_tasks, (Words{2}));

    dispatch_rdp_range(0x80001000, 0x80001100);
    EXPECT_EQ(collect(0, 1), (Words{6}));
    EXPECT_EQ(fake_renderer_log().only({"queue_rdp_range"}), (Calls{"queue_rdp_range 80001000 80001100"}));
    EXPECT_TRUE(collect(0, 0).empty());

    // The VI Thread keeps blank frames coming while no game runs.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fake_renderer_log().only({"show_blank_frame"}).size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto blanks = fake_renderer_log().only({"show_blank_frame"});
    ASSERT_GE(blanks.size(), 2u);
    EXPECT_EQ(blanks[0], "show_blank_frame 80700000");
    EXPECT_EQ(blanks[1], "show_blank_frame 80725800");

    vesk::exit_requested = true;
    vesk::gfx_shutdown_signal.signal();
    stop_event_threads();
    vesk::exit_requested = false;
    auto calls = fake_renderer_log().all();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "tear_down");
    EXPECT_EQ(calls.back(), "destroyed");
    for (const char* name : {"Gfx Thread", "VI Thread", "SP Task Thread"}) {
        EXPECT_TRUE(nuvo_test::no_host_thread_named(name)) << name;
    }
}

TEST_F(EventsTest, ARejectedTaskEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            g_rsp_result = false;
            start_event_threads(rdram, {});
            write_task(2, 0);
            dispatch_sp_task(rdram, task_addr);
            std::this_thread::sleep_for(std::chrono::seconds(30));
        },
        testing::ExitedWithCode(1), "Failed to execute task type: 2\n.*task_thread_func");
}

TEST_F(EventsTest, AMissingRendererFactoryEndsTheProgram) {
    renderer::install_renderer_callbacks({});
    EXPECT_EXIT(renderer::create_render_context(rdram, {}, false), testing::ExitedWithCode(1),
                "The mandatory render callback `create_render_context` was not registered");
}
