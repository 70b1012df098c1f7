#pragma once
// The gameplay configuration page: every gameplay setting as a property of
// the same name (bindable by name), reading and writing the live record
// directly, so an edit is in the record at once and takes effect when the
// level starts again. The bool settings are presented as integers (0, 1; any
// non-zero sets true) and the two easings also as family and phase indices.
// The two presets are edited elsewhere.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Node.h"
#include "engine/TextInput.h"
#include "gameplay/GameplayConfigProto.h"
#include "toolkit/MemberBinding.h"

namespace Lumavell {

// A swatch beside a colour text input: coloured with the text when it is a
// colour, fully transparent otherwise.
class ColorInputPreviewer {
public:
    Engine::Image* image = nullptr;
    void OnInputChanged(const std::string& text);
};

}  // namespace Lumavell

namespace Lumavell::Levels::Gameplay {

class GameplayConfigPageScheduler final : public Uif::Binding::TwoWayBindable {
public:
    // Display names of the easing family indices (0 None .. 11 Bounce) and phases.
    static const std::vector<std::string>& EasingFamilyNames();
    static const std::vector<std::string>& EasingPhaseNames();

    // `config` is the live record; it must outlive the page.
    explicit GameplayConfigPageScheduler(Storage::Protos::Json::V1::GameplayConfigProto& config);

    // Builds the page under `parent` (filling it): a scrolling list with one
    // row per property, and the Back and Undo buttons.
    Engine::Node& Build(Engine::Node& parent, std::function<void()> onBack, std::function<void()> onUndo);

    // A property by name; throws std::out_of_range naming an unknown one.
    Uif::Binding::PropertyValue Get(std::string_view name);
    // Converts the value to the property's type first (text is parsed);
    // throws std::invalid_argument when it does not convert.
    void Set(std::string_view name, const Uif::Binding::PropertyValue& value);

private:
    Uif::Binding::Property& Require(std::string_view name);
    void BuildRow(Engine::Node& content, const Uif::Binding::Property& property, float y);

    Storage::Protos::Json::V1::GameplayConfigProto& config;
    std::vector<std::unique_ptr<ColorInputPreviewer>> previewers;
};

}  // namespace Lumavell::Levels::Gameplay
