#pragma once
// How the gameplay settings page presents each setting to a player: a label
// in words, the group it sits in, its unit and the kind of control that fits
// its value. The page's properties keep the record's field names (for the
// bindings); this table only says how a row looks.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Lumavell::Levels::Gameplay {

enum class SettingGroup { Timing, Blocks, Colours, Keyboard, Effects };
enum class SettingControl { Number, Text, Toggle, Choice, Easing, Colour };

struct SettingRow {
    std::string_view property;  // the page's property (the record's field name)
    std::string_view label;
    std::string_view unit;  // after the value; empty when it has none
    SettingGroup group;
    SettingControl control;
};

// The rows in page order: by group, then as a player would look for them.
std::span<const SettingRow> SettingRows();
std::string_view GroupTitle(SettingGroup group);

// The five fields a difficulty preset writes at every start: editing one of
// them on the page makes the difficulty "custom", so that the edit holds.
bool IsPresetField(std::string_view property);

// The easings as one list of family and phase ("Quad Out"), with their
// values (EsType: family index × 4 + phase).
struct EasingChoice {
    std::string name;
    std::int32_t value;
};
const std::vector<EasingChoice>& EasingChoices();
// The index in EasingChoices of a value; a value missing from it takes its
// family's first entry.
int EasingChoiceIndex(std::int32_t value);

}  // namespace Lumavell::Levels::Gameplay
