#include "app/songselect/LanguageOptionFiller.h"

#include <utility>

namespace Lumavell::Levels::SongSelect {

void LanguageOptionFiller::Start(std::vector<std::string> names) {
    Engine::Dropdown* list = dropdown.Get();
    if (list == nullptr) return;
    list->options = std::move(names);
    // The value the list had before it had options is no language.
    list->SetValueWithoutNotify(list->Value());
    if (binding == nullptr) return;
    binding->binding.isEnabled = true;
    binding->Pull();
}

}  // namespace Lumavell::Levels::SongSelect
