// "mods.json" and the configuration-save thread.
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include <blockingconcurrentqueue.h>
#include <nlohmann/json.hpp>

#include "vesk/files/backed_up_file.h"
#include "vesk/mods/registry.h"
#include "vesk/printable_text.h"

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace vesk::mods {

struct ModRegistry::SaveQueue {
    moodycamel::BlockingConcurrentQueue<ModConfigQueue> queue{192};
    std::atomic<int64_t> delay_ms{1000};
    std::atomic<bool> stopped{false};

    mutable std::mutex stats_mutex;
    mutable std::condition_variable stats_changed;
    uint64_t batches = 0;
    uint64_t list_writes = 0;
    uint64_t config_writes = 0;
    // Flushes asked for and done, in order; the thread has ended.
    uint64_t flushes_asked = 0;
    uint64_t flushes_done = 0;
    bool ended = false;
};

namespace {

bool write_json_file(const fs::path& path, const json& document) {
    return config::write_settings_file(path, document.dump(4, ' ', false, json::error_handler_t::replace));
}

} // namespace

bool json_to_string_array(const json& value, std::vector<std::string>& out) {
    if (!value.is_array()) {
        return false;
    }
    out.clear();
    for (const json& element : value) {
        if (!element.is_string()) {
            out.clear();
            return false;
        }
        out.push_back(element.get<std::string>());
    }
    return true;
}

bool read_mods_json(const fs::path& path, std::string& latest_game_mode, std::unordered_set<std::string>& enabled,
                    std::vector<std::string>& order, std::map<std::string, std::string>* kept) {
    json document;
    bool ok = config::read_json_file(path, document);
    if (!ok) {
        ok = config::read_json_file(backup_to_read(path), document);
        if (ok) {
            config::keep_settings_replaced_by_backup(path);
        }
    }
    if (!ok) {
        // The next write would copy an unreadable list over its backup.
        config::keep_unreadable_settings(path);
        return false;
    }
    std::vector<std::string> unread;
    if (!document.is_object()) {
        unread.push_back("the whole file (not an object)");
    } else {
        // The ids that are strings are kept; only what cannot be read is lost.
        const auto read_ids = [&](const char* key, std::vector<std::string>& out) {
            auto it = document.find(key);
            if (it == document.end()) {
                return;
            }
            if (!it->is_array()) {
                unread.push_back(std::string("\"") + key + "\" (not a list)");
                return;
            }
            out.clear();
            size_t skipped = 0;
            for (const json& element : *it) {
                if (element.is_string()) {
                    out.push_back(element.get<std::string>());
                } else {
                    ++skipped;
                }
            }
            if (skipped != 0) {
                unread.push_back(std::to_string(skipped) + " entr" + (skipped == 1 ? "y" : "ies") + " of \"" + key +
                                 "\" (not text)");
            }
        };
        if (kept) {
            kept->clear();
            for (auto it = document.begin(); it != document.end(); ++it) {
                if (it.key() != "enabled_mods" && it.key() != "mod_order" && it.key() != "latest_game_mode") {
                    (*kept)[it.key()] = it.value().dump(-1, ' ', false, json::error_handler_t::replace);
                }
            }
        }
        std::vector<std::string> ids;
        read_ids("enabled_mods", ids);
        enabled.insert(ids.begin(), ids.end());
        read_ids("mod_order", order);
        if (auto it = document.find("latest_game_mode"); it != document.end()) {
            if (it->is_string()) {
                latest_game_mode = it->get<std::string>();
            } else {
                latest_game_mode.clear();
                unread.push_back("\"latest_game_mode\" (not text)");
            }
        }
    }
    if (!unread.empty()) {
        // The parts quote the file.
        std::string text = "Parts of " + printable(path.string()) + " could not be read and were left out: ";
        for (size_t i = 0; i < unread.size(); ++i) {
            text += (i == 0 ? "" : ", ") + printable(unread[i]);
        }
        text += ". The rest of the mod list was kept.";
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
    }
    return true;
}

bool write_mods_json(const fs::path& path, const std::string& latest_game_mode,
                     const std::unordered_set<std::string>& enabled, const std::vector<std::string>& order,
                     const std::map<std::string, std::string>& kept) {
    // Sorted, so the file does not change when the state does not.
    std::vector<std::string> enabled_sorted(enabled.begin(), enabled.end());
    std::sort(enabled_sorted.begin(), enabled_sorted.end());
    json document = json::object();
    for (const auto& [key, text] : kept) {
        json value = json::parse(text, nullptr, false);
        if (!value.is_discarded()) {
            document[key] = std::move(value);
        }
    }
    document["enabled_mods"] = enabled_sorted;
    document["latest_game_mode"] = latest_game_mode;
    document["mod_order"] = order;
    return write_json_file(path, document);
}

ModRegistry::ModRegistry() : save_queue(std::make_unique<SaveQueue>()) {
    content_types.push_back(ModContentType{"mod_syms.bin", false, &on_code_content_enabled, nullptr, nullptr});
    code_content_type = 0;
    content_types.push_back(ModContentType{"patch.bps", false, nullptr, nullptr, nullptr});
    rom_patch_content_type = 1;
    register_container_type("vkm", {}, true);
    // The installer takes texture packs as ".ilz" packages; with a manifest
    // they are mods like any other package.
    register_container_type("ilz", {}, true);
    save_thread = std::thread([this] { save_thread_body(); });
}

ModRegistry::~ModRegistry() {
    if (save_thread.joinable()) {
        post(ModConfigQueueEnd{});
        save_thread.join();
    }
    // Puts replaced and hooked game functions back before their code goes.
    if (!patched_functions.empty() || !hook_redirects.empty() || !call_shims.empty() ||
        !added_function_addresses.empty())
        unload_mods();
}

void ModRegistry::post(ModConfigQueue item) {
    if (!save_queue->stopped.load()) {
        save_queue->queue.enqueue(std::move(item));
    }
}

void ModRegistry::set_save_delay(std::chrono::milliseconds delay) { save_queue->delay_ms = delay.count(); }

void ModRegistry::flush_and_stop_saves() {
    if (save_thread.joinable() && std::this_thread::get_id() != save_thread.get_id()) {
        save_queue->queue.enqueue(ModConfigQueueFlushEnd{});
        save_queue->stopped = true;
        save_thread.join();
    }
}

void ModRegistry::flush_saves() {
    if (!save_thread.joinable() || std::this_thread::get_id() == save_thread.get_id()) {
        return;
    }
    uint64_t mine = 0;
    {
        std::lock_guard lock(save_queue->stats_mutex);
        if (save_queue->ended || save_queue->stopped.load()) {
            return;
        }
        mine = ++save_queue->flushes_asked;
        // Queued under the lock: flushes reach the thread in the order asked.
        save_queue->queue.enqueue(ModConfigQueueFlush{});
    }
    std::unique_lock lock(save_queue->stats_mutex);
    save_queue->stats_changed.wait(lock, [&] { return save_queue->flushes_done >= mine || save_queue->ended; });
}

uint64_t ModRegistry::mods_json_writes() const {
    std::lock_guard lock(save_queue->stats_mutex);
    return save_queue->list_writes;
}

uint64_t ModRegistry::mod_config_writes() const {
    std::lock_guard lock(save_queue->stats_mutex);
    return save_queue->config_writes;
}

bool ModRegistry::wait_for_batches(uint64_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(save_queue->stats_mutex);
    return save_queue->stats_changed.wait_for(lock, timeout, [&] { return save_queue->batches >= count; });
}

void ModRegistry::write_batch(std::set<std::string>& pending_mods, bool& write_list) {
    uint64_t configs_written = 0;
    bool list_written = false;
    if (!pending_mods.empty()) {
        std::vector<std::pair<fs::path, json>> snapshots;
        {
            std::lock_guard lock(mutex);
            for (const std::string& id : pending_mods) {
                auto found = mod_index_by_id.find(id);
                if (found == mod_index_by_id.end()) {
                    continue;
                }
                std::lock_guard config_lock(config_mutex);
                const config::Config& config = opened_mods[found->second].config;
                if (config::is_safe_file_stem(config.id)) {
                    snapshots.emplace_back(config.file_path(), config.serialize_json());
                }
            }
        }
        // Written from snapshots, so a rescan meanwhile cannot pull a
        // configuration away from under the writer.
        for (const auto& [path, document] : snapshots) {
            write_json_file(path, document);
            ++configs_written;
        }
        pending_mods.clear();
    }
    if (write_list) {
        write_list = false;
        std::unordered_set<std::string> enabled;
        std::vector<std::string> order;
        std::string game_mode;
        std::map<std::string, std::string> kept;
        fs::path path;
        {
            std::lock_guard lock(mutex);
            enabled = enabled_mods;
            order = mod_order_ids();
            game_mode = latest_game_mode;
            kept = mods_json_kept;
            path = mods_json_path;
        }
        if (!path.empty()) {
            write_mods_json(path, game_mode, enabled, order, kept);
            list_written = true;
        }
    }
    std::lock_guard lock(save_queue->stats_mutex);
    ++save_queue->batches;
    save_queue->config_writes += configs_written;
    save_queue->list_writes += list_written ? 1 : 0;
    save_queue->stats_changed.notify_all();
}

void ModRegistry::save_thread_body() {
    pthread_setname_np(pthread_self(), "Mod Config Save");
    std::set<std::string> pending_mods;
    bool write_list = false;
    bool running = true;
    bool flush = false;
    uint64_t flushes = 0;  // asked for since the last batch

    auto apply = [&](ModConfigQueue& item) {
        switch (item.index()) {
        case 0:
            pending_mods.insert(std::get<ModConfigQueueSaveMod>(item).mod_id);
            break;
        case 1:
        case 3:
            write_list = true;
            break;
        case 2:
            running = false;
            break;
        case 4:
            running = false;
            flush = true;
            break;
        case 5:
            ++flushes;
            break;
        }
    };

    while (running) {
        ModConfigQueue item;
        save_queue->queue.wait_dequeue(item);
        apply(item);
        while (running && flushes == 0) {
            auto delay = std::chrono::milliseconds(save_queue->delay_ms.load());
            if (!save_queue->queue.wait_dequeue_timed(item, delay)) {
                break;
            }
            apply(item);
        }
        if (flush || flushes != 0) {
            // Whatever else is already queued belongs to this batch (items
            // posted from other threads may come after the flush's own).
            while (save_queue->queue.try_dequeue(item)) {
                apply(item);
            }
        }
        if (running || flush) {
            write_batch(pending_mods, write_list);
        }
        if (flushes != 0) {
            std::lock_guard lock(save_queue->stats_mutex);
            save_queue->flushes_done += flushes;
            flushes = 0;
            save_queue->stats_changed.notify_all();
        }
    }
    std::lock_guard lock(save_queue->stats_mutex);
    save_queue->ended = true;
    save_queue->stats_changed.notify_all();
}

} // namespace vesk::mods
