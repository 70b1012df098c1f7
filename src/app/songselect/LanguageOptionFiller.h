#pragma once
// Fills the language drop-down of the settings page: one option per display
// language, in list order, labelled with its name; then the drop-down's
// binding, if it has one, is enabled and pulls the bound value, so the list
// shows the language in force.

#include <string>
#include <vector>

#include "app/WidgetBinding.h"
#include "engine/Dropdown.h"
#include "toolkit/Lifetime.h"

namespace Lumavell::Levels::SongSelect {

class LanguageOptionFiller {
public:
    // Either the drop-down or the binding may go first; the binding may be null.
    explicit LanguageOptionFiller(Engine::Dropdown& dropdown, WidgetBinding* binding = nullptr)
        : dropdown(dropdown), binding(binding) {}

    void Start(std::vector<std::string> names);

    Uif::WeakRef<Engine::Dropdown> dropdown;
    WidgetBinding* binding;
};

}  // namespace Lumavell::Levels::SongSelect
