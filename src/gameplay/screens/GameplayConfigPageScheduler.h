#pragma once
// The gameplay configuration page: every gameplay setting as a property of
// the same name (bindable by name), reading and writing the live record
// directly, so an edit is in the record at once and takes effect when the
// level starts again. The bool settings are presented as integers (0, 1; any
// non-zero sets true) and the two easings also as family and phase indices.
// The two presets are edited elsewhere.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Node.h"
#include "engine/TextInput.h"
#include "gameplay/GameplayConfigProto.h"
#include "gameplay/screens/GameplaySettingsLayout.h"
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

    // Builds the page under `parent` (filling it): the difficulty, a
    // scrolling list of the settings in groups (Timing, Blocks, Colours,
    // Keyboard, Effects), each row a label in words, a control that fits the
    // value and its unit, and the Back and Defaults buttons.
    Engine::Node& Build(Engine::Node& parent, std::function<void()> onBack, std::function<void()> onUndo);
    // The Calibrate button of the audio latency row.
    std::function<void()> onCalibrate;
    // Shows the record again (after a change made elsewhere, such as a calibration).
    void RefreshInputs();

    // A property by name; throws std::out_of_range naming an unknown one.
    Uif::Binding::PropertyValue Get(std::string_view name);
    // Converts the value to the property's type first (text is parsed);
    // throws std::invalid_argument when it does not convert.
    void Set(std::string_view name, const Uif::Binding::PropertyValue& value);

private:
    struct Swatch {
        std::string property;
        Engine::Image* image;
        Engine::Node* input;
        ColorInputPreviewer* previewer;
    };
    Uif::Binding::Property& Require(std::string_view name);
    void BuildHeader(Engine::Node& content, SettingGroup group);
    void BuildRow(Engine::Node& content, const SettingRow& layout);
    // Random colours show every hue; fixed ones their text's colour.
    void RefreshSwatches();
    void RefreshDifficulty();

    Storage::Protos::Json::V1::GameplayConfigProto& config_;
    std::vector<std::unique_ptr<ColorInputPreviewer>> previewers_;
    std::vector<Swatch> swatches_;
    Engine::Node* difficultyText_ = nullptr;
    Engine::Node* listContent_ = nullptr;
};

}  // namespace Lumavell::Levels::Gameplay
