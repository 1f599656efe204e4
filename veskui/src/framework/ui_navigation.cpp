#include "framework/ui_navigation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <stdexcept>

#include "framework/ui_document.h"
#include "framework/ui_state.h"
#include "rml/context.h"

namespace veskui {

namespace {

bool is_grid(NavigationType type) { return type == NavigationType::GridVertical || type == NavigationType::GridHorizontal; }

Element* at(const std::vector<Element*>& list, int64_t index) {
    if (index < 0 || index >= static_cast<int64_t>(list.size())) {
        return nullptr;
    }
    return list[static_cast<size_t>(index)];
}

bool focus_and_tab_auto(Rml::Element* e, bool& tab_auto) {
    const Rml::ComputedValues& values = e->GetComputedValues();
    tab_auto = values.tab_index == Rml::Style::TabIndex::Auto;
    return values.focus == Rml::Style::Focus::Auto;
}

} // namespace

bool navigation_query_for_key(int key, NavigationQuery& out) {
    switch (key) {
    case Rml::Input::KI_LEFT: out.step = -1; out.axis = 3; out.direction = NavDirection::Left; return true;
    case Rml::Input::KI_UP: out.step = -1; out.axis = 2; out.direction = NavDirection::Up; return true;
    case Rml::Input::KI_RIGHT: out.step = 1; out.axis = 3; out.direction = NavDirection::Right; return true;
    case Rml::Input::KI_DOWN: out.step = 1; out.axis = 2; out.direction = NavDirection::Down; return true;
    default: return false;
    }
}

uint32_t navigation_axis(NavigationType type) {
    switch (type) {
    case NavigationType::GridVertical: return 2;
    case NavigationType::GridHorizontal: return 3;
    default: return static_cast<uint32_t>(type);
    }
}

NavRect navigation_rect(Element* element) {
    Rml::Element* e = element ? element->get_rml_element() : nullptr;
    if (!e) {
        return {};
    }
    Rml::Vector2f offset = e->GetAbsoluteOffset(Rml::BoxArea::Content);
    Rml::Vector2f size = e->GetBox().GetSize(Rml::BoxArea::Content);
    return {offset.x, offset.y, offset.x + size.x, offset.y + size.y};
}

Element* find_navigation_target(const NavigationQuery& query, Element* p, int32_t column) {
    while (true) {
        Element* q = p->find_navigation_container();
        if (!q) {
            return p;
        }
        const std::vector<Element*>& list = q->get_navigation_children();
        auto found = std::find(list.begin(), list.end(), p);
        if (found == list.end()) {
            throw std::runtime_error(nav_child_missing_text);
        }
        int64_t i = found - list.begin();
        NavigationType qt = q->get_navigation_type();
        NavigationType pt = p->get_navigation_type();

        // Moving between the rows (or columns) of a grid keeps the column.
        if (column >= 0 && is_grid(qt) && is_grid(pt) && qt != pt) {
            if (Element* entry = at(list, i + query.step)) {
                const std::vector<Element*>& cells = entry->get_navigation_children();
                if (cells.empty()) {
                    return entry;
                }
                return cells[std::min<size_t>(static_cast<size_t>(column), cells.size() - 1)];
            }
        }

        if (navigation_axis(qt) == query.axis) {
            if (Element* next = at(list, i + query.step)) {
                return next;
            }
            if (static_cast<uint32_t>(qt) == query.axis && q->get_nav_wrapping()) {
                return query.step > 0 ? list.front() : list.back();
            }
        } else if (is_grid(qt)) {
            column = static_cast<int32_t>(i);
            p = q;
            continue;
        } else if (qt == NavigationType::Spatial) {
            if (Element* near = find_spatial_neighbour(query, p, list)) {
                return near;
            }
        }
        p = q;
        column = -1;
    }
}

Element* descend_navigation_target(const NavigationQuery& query, Element* t) {
    while (t && !t->get_navigation_children().empty()) {
        const std::vector<Element*>& list = t->get_navigation_children();
        if (navigation_axis(t->get_navigation_type()) == query.axis) {
            t = query.step > 0 ? list.front() : list.back();
            continue;
        }
        Element* primary = nullptr;
        for (Element* entry : list) {
            if (entry && entry->is_primary_focus()) {
                primary = entry;
                break;
            }
        }
        t = primary ? primary : closest_navigation_child(query.origin, list);
    }
    return t;
}

Element* find_spatial_neighbour(const NavigationQuery& query, Element* p, const std::vector<Element*>& list) {
    if (list.empty()) {
        return nullptr;
    }
    const NavRect r = navigation_rect(p);
    const bool vertical = query.direction == NavDirection::Up || query.direction == NavDirection::Down;
    float best_primary = std::numeric_limits<float>::max();
    float best_secondary = std::numeric_limits<float>::max();
    Element* best = nullptr;
    for (Element* c : list) {
        if (!c || c == p) {
            continue;
        }
        const NavRect o = navigation_rect(c);
        bool beyond = false;
        switch (query.direction) {
        case NavDirection::Up: beyond = r.top >= o.bottom; break;
        case NavDirection::Right: beyond = o.left >= r.right; break;
        case NavDirection::Down: beyond = o.top >= r.bottom; break;
        case NavDirection::Left: beyond = r.left >= o.right; break;
        }
        if (!beyond) {
            continue;
        }
        float along_y = std::min(std::fabs(r.bottom - o.top), std::fabs(r.top - o.bottom));
        float along_x = std::min(std::fabs(r.right - o.left), std::fabs(r.left - o.right));
        float primary = vertical ? along_y : along_x;
        float secondary = vertical ? along_x : along_y;
        if (primary < best_primary || (primary == best_primary && secondary < best_secondary)) {
            best_primary = primary;
            best_secondary = secondary;
            best = c;
        }
    }
    return best;
}

Element* closest_navigation_child(Element* origin, const std::vector<Element*>& list) {
    const NavRect o = navigation_rect(origin);
    float bound = std::numeric_limits<float>::max();
    Element* best = nullptr;
    for (Element* c : list) {
        if (!c || c == origin) {
            continue;
        }
        const NavRect r = navigation_rect(c);
        float d = std::min(std::min(std::fabs(o.right - r.left), std::fabs(o.left - r.right)),
                           std::min(std::fabs(o.bottom - r.top), std::fabs(o.top - r.bottom)));
        if (d < bound) {
            bound = d;
            best = c;
        }
    }
    return best;
}

bool Document::handle_navigation(Rml::Event& event) {
    if (event.GetId() != Rml::EventId::Keydown || event.GetPhase() != Rml::EventPhase::Bubble || !event.IsPropagating()) {
        return false;
    }
    NavigationQuery query;
    if (!navigation_query_for_key(event.GetParameter<int>("key_identifier", 0), query)) {
        return false;
    }
    std::lock_guard lock(ui_lock());
    query.origin = get_current_context().get_focused_element();
    get_navigation_children().clear();
    rebuild_navigation_children(this, query.origin);
    if (!query.origin) {
        return false;
    }
    Element* found = nullptr;
    try {
        Element* target = find_navigation_target(query, query.origin);
        if (!target) {
            return false;
        }
        if (target == this) {
            event.StopPropagation();
            return true;
        }
        found = descend_navigation_target(query, target);
    } catch (const std::runtime_error& error) {
        // Focus kept by an element under a hidden or disabled container: the
        // key goes on as a plain navigate event.
        std::fprintf(stderr, "[Warn] %s\n", error.what());
        return false;
    }
    if (!found) {
        return false;
    }
    event.StopPropagation();
    found->focus();
    request_focus_record();
    return true;
}

Rml::Element* search_tab_subtree(Rml::Element* e, bool forward) {
    if (!e || !e->IsVisible(false)) {
        return nullptr;
    }
    bool tab_auto = false;
    if (!focus_and_tab_auto(e, tab_auto)) {
        return nullptr;
    }
    if (tab_auto) {
        return e;
    }
    int count = e->GetNumChildren();
    for (int k = 0; k < count; ++k) {
        if (Rml::Element* hit = search_tab_subtree(e->GetChild(forward ? k : count - 1 - k), forward)) {
            return hit;
        }
    }
    return nullptr;
}

Rml::Element* find_next_tab_element(Rml::Element* current, bool forward) {
    if (!current) {
        return nullptr;
    }
    std::lock_guard lock(ui_lock());
    Rml::Element* document = current->GetOwnerDocument();
    if (!document) {
        document = current;
    }
    if (forward) {
        int count = current->GetNumChildren();
        for (int k = 0; k < count; ++k) {
            if (Rml::Element* hit = search_tab_subtree(current->GetChild(k), true)) {
                return hit;
            }
        }
    }
    Rml::Element* child = current;
    Rml::Element* parent = current->GetParentNode();
    while (child != document && parent) {
        int count = parent->GetNumChildren();
        bool passed = false;
        for (int k = 0; k < count; ++k) {
            Rml::Element* sibling = parent->GetChild(forward ? k : count - 1 - k);
            if (passed) {
                if (Rml::Element* hit = search_tab_subtree(sibling, forward)) {
                    return hit;
                }
            } else if (sibling == child) {
                passed = true;
            }
        }
        child = parent;
        parent = parent->GetParentNode();
    }
    if (current != document && document->IsVisible(false)) {
        bool tab_auto = false;
        if (focus_and_tab_auto(document, tab_auto) && tab_auto) {
            return document;
        }
    }
    int count = document->GetNumChildren();
    for (int k = 0; k < count; ++k) {
        if (Rml::Element* hit = search_tab_subtree(document->GetChild(forward ? k : count - 1 - k), forward)) {
            return hit;
        }
    }
    return nullptr;
}

} // namespace veskui
