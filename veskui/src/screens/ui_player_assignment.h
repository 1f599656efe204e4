#pragma once
// The player-assignment modal: one compact card per player while the input
// layer collects a device for each, with Confirm/Retry, or Keep/Reassign
// when opened over an existing assignment, and a ✕ that keeps the players.

#include <vector>

#include "framework/ui_context.h"
#include "framework/ui_element.h"

namespace veskui {

class Button;
class Document;
class IconButton;
class PlayerCard;

class AssignPlayersModal : public Element {
public:
    AssignPlayersModal(ResourceId id, Document* parent);
    ~AssignPlayersModal() override;
    void process_event(const Event& event) override;
    std::string_view get_type_name() override { return "AssignPlayersModal"; }

    void create_player_cards();
    // The cards for a given number of players (create_player_cards asks the input layer).
    void layout_player_cards(int32_t count);
    void refresh_buttons();
    void set_focus_sink(bool grab);

    bool is_open = false;
    Element* get_cards_area() const { return cards_area; }
    Element* get_focus_sink() const { return focus_sink; }
    const std::vector<PlayerCard*>& get_cards() const { return cards; }
    Button* get_keep_button() const { return keep_button; }
    Button* get_retry_button() const { return retry_button; }
    Button* get_confirm_button() const { return confirm_button; }
    IconButton* get_close_button() const { return close_button; }

private:
    void retry();

    Element* cards_area = nullptr;
    Element* focus_sink = nullptr;
    std::vector<PlayerCard*> cards;
    Button* keep_button = nullptr;
    Button* retry_button = nullptr;
    Button* confirm_button = nullptr;
    IconButton* close_button = nullptr;
};

void init_assign_players_modal();
void open_assign_players_modal();
void close_assign_players_modal();
ContextId get_assign_players_context();
AssignPlayersModal* get_assign_players_modal();

} // namespace veskui
