#pragma once
// Directional navigation over the navigation containers of a context, and
// the tab-order search that finds the first element to focus.

#include <cstdint>
#include <vector>

#include "framework/ui_element.h"

namespace veskui {

// One arrow-key press: step -1 or +1 along axis 2 (vertical) or 3
// (horizontal), with the direction code of NavDirection.
struct NavigationQuery {
    Element* origin = nullptr;
    int32_t step = 0;
    uint32_t axis = 0;
    NavDirection direction = NavDirection::Up;
};

inline constexpr const char* nav_child_missing_text =
    "This should never ever ever happen. Element not found in its parent's nav children.";

// The query of an arrow key identifier (90 to 93); false for any other key.
bool navigation_query_for_key(int key_identifier, NavigationQuery& out);

// The axis of a navigation type: the grid types count as their plain ones.
uint32_t navigation_axis(NavigationType type);

// The element's content box in document coordinates.
struct NavRect {
    float left = 0, top = 0, right = 0, bottom = 0;
};
NavRect navigation_rect(Element* element);

// The container entry (or the Document, at an edge) that the query moves to
// from p; null when a spatial container has no candidate and nothing above
// it does either. Throws std::runtime_error (nav_child_missing_text) when p
// is missing from its container's list.
Element* find_navigation_target(const NavigationQuery& query, Element* p, int32_t column = -1);
// From a target down to the element that takes focus; null when only the
// origin qualifies.
Element* descend_navigation_target(const NavigationQuery& query, Element* target);
// The nearest entry wholly on the query's side of p, or null.
Element* find_spatial_neighbour(const NavigationQuery& query, Element* p, const std::vector<Element*>& list);
// The entry other than origin nearest to it, earlier ones winning ties.
Element* closest_navigation_child(Element* origin, const std::vector<Element*>& list);

// Tab order over engine elements. The first searches one subtree; the second
// walks from current to the next element in document order, then the
// document itself, then wraps to the start.
Rml::Element* search_tab_subtree(Rml::Element* element, bool forward);
Rml::Element* find_next_tab_element(Rml::Element* current, bool forward);

} // namespace veskui
