// Least form of the launcher's game mod id until the launcher lands: the
// id is kept as given; nothing sets it yet, so the mods page stays unbuilt.

#include <string>

namespace veskui {

namespace {
std::string game_mod_id;
}

void update_game_mod_id(const std::string& mod_id) { game_mod_id = mod_id; }
const std::string& get_game_mod_id() { return game_mod_id; }

} // namespace veskui
