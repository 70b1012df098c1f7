/*
 * Exposes fields of a live GameplayConfigProto as named properties and builds the settings page
 * that edits them. The constructor registers the getters and setters; the page's controls then go
 * through Get and Set by name, so range tests and the switch to a custom difficulty happen in the
 * setters, not in the widgets. Build creates the title, the difficulty line, one row per
 * SettingRows() entry and the two buttons, and keeps pointers to the parts that change. The
 * difficulty line, swatches and text inputs do not watch the record: the Refresh methods must be
 * called after it changes by another way.
 */
#include "gameplay/screens/GameplayConfigPageScheduler.h"

#include <stdexcept>

#include "engine/Texture.h"
#include "engine/Ui.h"
#include "gameplay/Color.h"
#include "gameplay/screens/ScreenText.h"
#include "toolkit/Easing.h"
#include "toolkit/Log.h"

namespace Lumavell {

// Text that does not parse as a colour clears the image, so a half-typed value shows as an empty
// swatch and not as the last good colour.
void ColorInputPreviewer::OnInputChanged(const std::string& text) {
    Systemf::Log::Info(text);
    if (image == nullptr) return;
    // The same parsing the level applies.
    if (auto color = Levels::Gameplay::ParseHtmlColor(text)) {
        image->color = {color->r, color->g, color->b, color->a};
    } else {
        image->color = Engine::Color::Clear();
    }
}

}  // namespace Lumavell

namespace Lumavell::Levels::Gameplay {

using Storage::Protos::Json::V1::GameplayConfigProto;
using Uif::EsType;
using Uif::Binding::Property;
using Uif::Binding::PropertyType;
using Uif::Binding::PropertyValue;

const std::vector<std::string>& GameplayConfigPageScheduler::EasingFamilyNames() {
    static const std::vector<std::string> names{"None", "Linear", "Quad", "Cubic", "Quart",   "Quint",
                                                "Sine", "Expo",   "Circ", "Back",  "Elastic", "Bounce"};
    return names;
}

const std::vector<std::string>& GameplayConfigPageScheduler::EasingPhaseNames() {
    static const std::vector<std::string> names{"Plain", "In", "Out", "InOut"};
    return names;
}

// The getters and setters capture `this` and reach the record through config_, so the scheduler
// must stay at its address and the record must outlive it.
GameplayConfigPageScheduler::GameplayConfigPageScheduler(GameplayConfigProto& liveConfig) : config_(liveConfig) {
    // Bools as integers: 0 and 1 read back, any non-zero writes true.
    auto flag = [this](std::string name, bool GameplayConfigProto::*field) {
        AddProperty<std::int32_t>(
            std::move(name), [this, field] { return config_.*field ? 1 : 0; },
            [this, field](std::int32_t v) { config_.*field = v != 0; });
    };
    // The family is exposed as a small index, a quarter of what GetFunc returns: 8 reads as 2, and
    // writing 3 hands 12 to SetFunc. The stored value goes in as well, because family and phase
    // share one integer.
    auto easingFunc = [this](std::string name, std::int32_t GameplayConfigProto::*field) {
        AddProperty<std::int32_t>(
            std::move(name), [this, field] { return EsType::GetFunc(config_.*field) / 4; },
            [this, field](std::int32_t f) { config_.*field = EsType::SetFunc(config_.*field, 4 * f); });
    };
    auto easingPhase = [this](std::string name, std::int32_t GameplayConfigProto::*field) {
        AddProperty<std::int32_t>(
            std::move(name), [this, field] { return EsType::GetPhase(config_.*field); },
            [this, field](std::int32_t p) { config_.*field = EsType::SetPhase(config_.*field, p); });
    };
    // Each field of the live record, read and written in place (the record
    // may be replaced by a default one, but never moves).
    auto field = [this](std::string name, auto GameplayConfigProto::*member) {
        using T = std::remove_reference_t<decltype(config_.*member)>;
        // A preset rewrites its five fields at every start: an edit of one
        // makes the difficulty custom, or it would be gone at the next play.
        const bool presetField = IsPresetField(name);
        // A number outside its range is refused here, where it enters, like a
        // text that is no number.
        const Storage::SettingRange<GameplayConfigProto>* range = Storage::FindRange(GameplayConfigProto::Ranges(),
                                                                                     name);
        // `name` is moved away here, so the preset and range lookups above must come first. The
        // range is kept as a pointer for the life of the property, which needs Ranges() to return
        // lasting storage.
        AddProperty<T>(
            std::move(name), [this, member] { return config_.*member; },
            [this, member, presetField, range](T v) {
                // Decided at compile time, because texts and enums cannot take the numeric test: a
                // cast from a string to double would not compile. Throwing here, before either
                // assignment, leaves the record as it was.
                if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
                    if (range != nullptr && !range->Contains(static_cast<double>(v))) {
                        throw std::out_of_range(
                            Storage::OutOfRangeText(range->name, Storage::SettingValueText(v), range->min, range->max));
                    }
                }
                // The old value has to be compared before it is overwritten. Ending an edit
                // without a change writes the same value again, and that must not turn a preset
                // into CUSTOM.
                if (presetField && !(config_.*member == v))
                    config_.difficultyPreset = GameplayConfigProto::DifficaultyPresetEnum::CUSTOM;
                config_.*member = v;
            });
    };

    // Settings registered with flag, easingFunc or easingPhase are written straight to the record.
    // One that has a range or belongs to a preset needs `field`, which alone does those two steps.
    flag("performingMode", &GameplayConfigProto::performingMode);
    flag("useRandomColor", &GameplayConfigProto::useRandomColor);
    flag("useOneColor", &GameplayConfigProto::useOneColor);
    field("instantBlockColor", &GameplayConfigProto::instantBlockColor);
    field("shortBlockColor", &GameplayConfigProto::shortBlockColor);
    field("longBlockColor", &GameplayConfigProto::longBlockColor);
    flag("useCustomBlockSkin", &GameplayConfigProto::useCustomBlockSkin);
    field("customBlockSkinFilterMode", &GameplayConfigProto::customBlockSkinFilterMode);
    field("blockSkinPreset", &GameplayConfigProto::blockSkinPreset);
    flag("keyboardMode", &GameplayConfigProto::keyboardMode);
    field("keyboardModeKeys", &GameplayConfigProto::keyboardModeKeys);
    field("laneCount", &GameplayConfigProto::laneCount);
    field("blockSize", &GameplayConfigProto::blockSize);
    field("blockJudgingWidth", &GameplayConfigProto::blockJudgingWidth);
    field("judgeLinePosition", &GameplayConfigProto::judgeLinePosition);
    field("judgeLineThickness", &GameplayConfigProto::judgeLineThickness);
    field("playbackSpeed", &GameplayConfigProto::playbackSpeed);
    field("cacheTime", &GameplayConfigProto::cacheTime);
    // One integer under three names: the whole easing value here, its family and its phase in the
    // next two. A write through one of them shows in the others at the next read, since nothing is
    // cached.
    field("cacheEasingType", &GameplayConfigProto::cacheEasingType);
    easingFunc("cacheEasingTypeFunc", &GameplayConfigProto::cacheEasingType);
    easingPhase("cacheEasingTypePhase", &GameplayConfigProto::cacheEasingType);
    field("graceTime", &GameplayConfigProto::graceTime);
    field("graceEasingType", &GameplayConfigProto::graceEasingType);
    easingFunc("graceEasingTypeFunc", &GameplayConfigProto::graceEasingType);
    easingPhase("graceEasingTypePhase", &GameplayConfigProto::graceEasingType);
    field("instantBlockMaxTime", &GameplayConfigProto::instantBlockMaxTime);
    field("shortBlockMaxTime", &GameplayConfigProto::shortBlockMaxTime);
    field("maxSimultaneousBlocks", &GameplayConfigProto::maxSimultaneousBlocks);
    field("minTapInterval", &GameplayConfigProto::minTapInterval);
    field("minCooldownTime", &GameplayConfigProto::minCooldownTime);
    field("maxTouchMoveSpeed", &GameplayConfigProto::maxTouchMoveSpeed);
    field("maxBlockCoalesceTime", &GameplayConfigProto::maxBlockCoalesceTime);
    flag("generateShortConnect", &GameplayConfigProto::generateShortConnect);
    flag("generateInstantConnect", &GameplayConfigProto::generateInstantConnect);
    field("instantConnectMaxTime", &GameplayConfigProto::instantConnectMaxTime);
    field("judgeTimeOffset", &GameplayConfigProto::judgeTimeOffset);
    field("perfectTime", &GameplayConfigProto::perfectTime);
    field("greatTime", &GameplayConfigProto::greatTime);
    field("goodTime", &GameplayConfigProto::goodTime);
    field("badTime", &GameplayConfigProto::badTime);
    field("perfectSparkPreset", &GameplayConfigProto::perfectSparkPreset);
    field("perfectSparkScaling", &GameplayConfigProto::perfectSparkScaling);
    field("greatSparkPreset", &GameplayConfigProto::greatSparkPreset);
    field("greatSparkScaling", &GameplayConfigProto::greatSparkScaling);
    field("goodSparkPreset", &GameplayConfigProto::goodSparkPreset);
    field("goodSparkScaling", &GameplayConfigProto::goodSparkScaling);
    field("badSparkPreset", &GameplayConfigProto::badSparkPreset);
    field("badSparkScaling", &GameplayConfigProto::badSparkScaling);
    field("audioLatencyOffset", &GameplayConfigProto::audioLatencyOffset);
}

// Turns an unknown name into an exception that carries it, so Get and Set need no null test of
// their own.
Property& GameplayConfigPageScheduler::Require(std::string_view name) {
    Property* property = FindProperty(name);
    if (property == nullptr) throw std::out_of_range("No gameplay setting named '" + std::string(name) + "'");
    return *property;
}

PropertyValue GameplayConfigPageScheduler::Get(std::string_view name) { return Require(name).get(); }

// The value is converted to the property's own type before the setter runs, which lets the text
// inputs pass a plain string for a number. If the conversion throws, the setter is not reached and
// the record keeps its value.
void GameplayConfigPageScheduler::Set(std::string_view name, const PropertyValue& value) {
    Property& property = Require(name);
    property.set(Uif::Binding::ConvertProperty(value, property.type));
}

namespace {

constexpr float ROW_HEIGHT = 60;
constexpr float HEADER_HEIGHT = 76;

// What the swatches show while colours are drawn at random: every hue.
std::shared_ptr<Engine::Texture> HueStrip() {
    // Made at the first call and then shared by the swatches that show it.
    static std::shared_ptr<Engine::Texture> strip = [] {
        auto t = std::make_shared<Engine::Texture>(48, 1);
        for (int x = 0; x < 48; ++x) {
            // Hues run from 0 to 47/48, with pixel 12 at 0.25; stopping short of 1 avoids
            // repeating the first hue at the end.
            const Color c = ColorFromHue(static_cast<float>(x) / 48);
            t->SetPixel(x, 0, Engine::Color32::From({c.r, c.g, c.b, 1}));
        }
        t->name = "random colour swatch";
        return t;
    }();
    return strip;
}

// Keeps the order of EasingChoices(), because BuildRow uses the dropdown's index to pick the value
// from that list.
const std::vector<std::string>& EasingNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const EasingChoice& choice : EasingChoices()) list.push_back(choice.name);
        return list;
    }();
    return names;
}

}  // namespace

// Brings the swatches in line with the two random-colour flags. With useRandomColor off, each
// shows its configured colour; with it on, each shows the hue strip, except that useOneColor as
// well leaves the long block's swatch plain red. Call it again whenever one of the flags changes.
void GameplayConfigPageScheduler::RefreshSwatches() {
    for (std::size_t i = 0; i < swatches_.size(); ++i) {
        Swatch& swatch = swatches_[i];
        // With one random colour the long blocks keep the manager's own colour.
        const bool random = config_.useRandomColor && !(config_.useOneColor && swatch.property == "longBlockColor");
        // The texture is reset in the plain cases too, or the strip would stay and be tinted by
        // the next colour.
        swatch.image->texture = random ? HueStrip() : nullptr;
        if (random) {
            swatch.image->color = Engine::Color::White();
        } else if (config_.useRandomColor) {
            swatch.image->color = {1, 0, 0, 1};
        } else {
            // std::get needs the property to hold text and throws for another type, so a Colour
            // row must name a string setting.
            swatch.previewer->OnInputChanged(std::get<std::string>(Get(swatch.property)));
        }
        // Dims the input whenever random colours are on, since its text then has no effect. The
        // group it uses is added in BuildRow.
        swatch.input->group->alpha = random || config_.useRandomColor ? 0.45f : 1;
    }
}

// Before Build there is no line to write to, so the call does nothing.
void GameplayConfigPageScheduler::RefreshDifficulty() {
    if (difficultyText_ == nullptr) return;
    difficultyText_->text->text = ScreenText("Difficulty:") + " " +
                                  ScreenText(std::string(ToString(config_.difficultyPreset))) + "   " +
                                  ScreenText(config_.difficultyPreset ==
                                                     GameplayConfigProto::DifficaultyPresetEnum::CUSTOM
                                                 ? "(the block generation below holds as you set it)"
                                                 : "(editing the block generation makes it CUSTOM)");
}

void GameplayConfigPageScheduler::BuildHeader(Engine::Node& content, SettingGroup group) {
    using namespace Engine;
    Node& header = content.AddChild(std::string(GroupTitle(group)));
    header.rect.sizeDelta = {0, HEADER_HEIGHT};
    Node& label = Ui::Label(header, "Title", ScreenText(std::string(GroupTitle(group))), 32, TextAlign::LowerLeft);
    label.rect.Fill(20, 8, 20, 0);
    label.text->bold = true;
    label.text->color = Ui::DefaultStyle().accent;
    Node& rule = Ui::Panel(header, "Rule", {1, 1, 1, 0.15f});
    rule.rect.anchorMin = {0, 0};
    rule.rect.anchorMax = {1, 0};
    rule.rect.pivot = {0.5f, 0};
    // The anchors span the header's width, so -40 leaves the rule 20 short of it on either side.
    rule.rect.sizeDelta = {-40, 2};
    rule.image->raycastTarget = false;
}

// Makes one settings row: a label on the left 55 percent, then the control and its extras. Toggle,
// Choice and Easing rows return from the switch; the other kinds share the text input built after
// it. The row is named after the property and its control "Control", and RefreshInputs finds the
// control by that path, so both names must stay.
void GameplayConfigPageScheduler::BuildRow(Engine::Node& content, const SettingRow& layout) {
    using namespace Engine;
    const std::string name(layout.property);
    Node& row = content.AddChild(name);
    row.rect.sizeDelta = {0, ROW_HEIGHT};
    Node& label = Ui::Label(row, "Name", ScreenText(std::string(layout.label)), 26, TextAlign::MiddleLeft);
    label.rect.anchorMin = {0, 0};
    label.rect.anchorMax = {0.55f, 1};
    label.rect.sizeDelta = {-40, 0};
    label.rect.anchoredPosition = {20, 0};

    // Controls sit right of the middle; units after them.
    auto place = [](Node& control, float width) {
        control.rect.anchorMin = control.rect.anchorMax = {0.55f, 0.5f};
        control.rect.pivot = {0, 0.5f};
        control.rect.anchoredPosition = {0, 0};
        control.rect.sizeDelta = {width, 48};
    };
    switch (layout.control) {
        case SettingControl::Toggle: {
            // std::get expects an int32 and throws for a bool, so a Toggle row needs a property
            // registered with `flag`.
            Toggle& toggle = Ui::MakeToggle(row, "Control", "", std::get<std::int32_t>(Get(name)) != 0);
            place(*toggle.node, 60);
            toggle.onValueChanged.Subscribe([this, name](bool on) {
                Set(name, std::int32_t{on ? 1 : 0});
                // These two flags decide what the swatches show; other toggles leave them as they
                // are.
                if (name == "useRandomColor" || name == "useOneColor") RefreshSwatches();
            });
            return;
        }
        // The chosen index is written as the setting's value, so the order of the entries must
        // match the stored numbers. The entries are those of the filter mode, and another setting
        // of this kind would need its own list.
        case SettingControl::Choice: {
            const std::vector<std::string> filterModes{ScreenText("Nearest (sharp pixels)"),
                                                       ScreenText("Bilinear (smooth)")};
            Dropdown& dropdown = Ui::MakeDropdown(row, "Control", filterModes, std::get<std::int32_t>(Get(name)));
            place(*dropdown.node, 360);
            dropdown.onValueChanged.Subscribe([this, name](int index) { Set(name, std::int32_t{index}); });
            return;
        }
        case SettingControl::Easing: {
            Dropdown& dropdown = Ui::MakeDropdown(row, "Control", EasingNames(),
                                                  EasingChoiceIndex(std::get<std::int32_t>(Get(name))));
            place(*dropdown.node, 360);
            dropdown.onValueChanged.Subscribe([this, name](int index) {
                const std::vector<EasingChoice>& choices = EasingChoices();
                // An index outside the list, such as -1, is dropped and the setting stays.
                if (index >= 0 && index < static_cast<int>(choices.size()))
                    Set(name, choices[static_cast<std::size_t>(index)].value);
            });
            return;
        }
        default: break;
    }
    TextInput& input = Ui::MakeInput(row, "Control", std::string(layout.label));
    const bool wide = layout.control == SettingControl::Text || layout.control == SettingControl::Colour;
    place(*input.node, wide ? 560 : 220);
    // RefreshSwatches sets this group's alpha on Colour rows, so it has to exist before that runs.
    input.node->AddGroup();
    input.SetTextWithoutNotify(Uif::Binding::PropertyText(Get(name)));
    TextInput* inputPtr = &input;
    if (!layout.unit.empty()) {
        Node& unit = Ui::Label(row, "Unit", ScreenText(std::string(layout.unit)), 24, TextAlign::MiddleLeft);
        unit.rect.anchorMin = unit.rect.anchorMax = {0.55f, 0.5f};
        unit.rect.pivot = {0, 0.5f};
        // 16 to the right of a narrow input, which is 220 wide. A wide input of 560 would cover
        // the unit, so units suit number rows only.
        unit.rect.anchoredPosition = {236, 0};
        unit.rect.sizeDelta = {120, 48};
        unit.text->color = Ui::DefaultStyle().dimText;
    }
    if (layout.control == SettingControl::Colour) {
        Node& swatch = Ui::Panel(row, "Swatch", Engine::Color::Clear());
        swatch.rect.anchorMin = swatch.rect.anchorMax = {0.55f, 0.5f};
        swatch.rect.pivot = {0, 0.5f};
        // 16 to the right of the wide input: 560 + 16.
        swatch.rect.anchoredPosition = {576, 0};
        swatch.rect.sizeDelta = {48, 48};
        swatch.image->raycastTarget = false;
        // Held by unique_ptr so that a previewer keeps its address when the vector grows; the
        // swatch entry and the handler below both store the raw pointer.
        previewers_.push_back(std::make_unique<ColorInputPreviewer>());
        ColorInputPreviewer* previewer = previewers_.back().get();
        previewer->image = swatch.image.get();
        swatches_.push_back({name, swatch.image.get(), input.node, previewer});
        input.onValueChanged.Subscribe([this, previewer](const std::string& text) {
            // While colours are random the swatch shows the strip or plain red, and typing must
            // not paint over it. Otherwise the swatch follows each change of the text, before the
            // edit ends and the setting is written.
            if (!config_.useRandomColor) previewer->OnInputChanged(text);
        });
    }
    if (name == "audioLatencyOffset") {
        Button& calibrate = Ui::MakeButton(row, "CalibrateButton", ScreenText("Calibrate\xE2\x80\xA6"));
        calibrate.node->rect.anchorMin = calibrate.node->rect.anchorMax = {0.55f, 0.5f};
        calibrate.node->rect.pivot = {0, 0.5f};
        calibrate.node->rect.anchoredPosition = {290, 0};
        calibrate.node->rect.sizeDelta = {220, 52};
        calibrate.onClick.Subscribe([this] {
            // onCalibrate is read at the click, so it may be set or replaced after the page is
            // built; with none set the button does nothing.
            if (onCalibrate) onCalibrate();
        });
    }
    // Numbers are written when the edit ends; a text that is no number is
    // refused and the input shows the setting again.
    input.onEndEdit.Subscribe([this, name, inputPtr](const std::string& text) {
        try {
            Set(name, text);
        } catch (const std::exception& e) {
            Systemf::Log::Warning("Setting " + name + " not changed: " + e.what());
        }
        // The text is read back from the record in both cases: a refused edit returns to the old
        // value, and an accepted one appears in the form PropertyText gives it.
        inputPtr->SetTextWithoutNotify(Uif::Binding::PropertyText(Get(name)));
        // Set may just have switched the preset to CUSTOM, which the difficulty line has to show.
        if (IsPresetField(name)) RefreshDifficulty();
    });
}

// Writes the record's current values into the text inputs, for use after the record was changed
// from outside the page. Rows whose control holds no TextInput are passed over, and before Build
// the method returns at once. The inputs are set without notice, so their change handlers do not
// run and the colour swatches need RefreshSwatches.
void GameplayConfigPageScheduler::RefreshInputs() {
    for (const SettingRow& layout : SettingRows()) {
        if (listContent_ == nullptr) return;
        Engine::Node* control = listContent_->Find(std::string(layout.property) + "/Control");
        if (control == nullptr) continue;
        if (auto* input = control->Get<Engine::TextInput>()) {
            input->SetTextWithoutNotify(Uif::Binding::PropertyText(Get(layout.property)));
        }
    }
}

// Builds the page under `parent` and returns its panel. The order matters: difficultyText_ is set
// before RefreshDifficulty, the rows exist before they are stacked, and RefreshSwatches comes
// after the rows have filled swatches_. Rows append to swatches_ and previewers_, so a second call
// adds to the entries of the first. The handlers capture `this`, so the scheduler must live as
// long as the page can be used.
Engine::Node& GameplayConfigPageScheduler::Build(Engine::Node& parent, std::function<void()> onBack,
                                                 std::function<void()> onUndo) {
    using namespace Engine;
    Node& page = Ui::Panel(parent, "Panel", {0.06f, 0.07f, 0.12f, 0.97f});
    page.rect.Fill(60, 40, 60, 40);
    Node& title = Ui::Label(page, "Title", ScreenText("Gameplay settings"), 44, TextAlign::MiddleLeft);
    title.rect.anchorMin = {0, 1};
    title.rect.anchorMax = {1, 1};
    title.rect.pivot = {0.5f, 1};
    title.rect.sizeDelta = {-60, 80};
    title.rect.anchoredPosition = {0, -10};
    title.text->bold = true;
    Node& difficulty = Ui::Label(page, "Difficulty", "", 24, TextAlign::MiddleLeft);
    difficulty.rect.anchorMin = {0, 1};
    difficulty.rect.anchorMax = {1, 1};
    difficulty.rect.pivot = {0.5f, 1};
    difficulty.rect.sizeDelta = {-60, 36};
    difficulty.rect.anchoredPosition = {0, -86};
    difficulty.text->color = Ui::DefaultStyle().dimText;
    difficultyText_ = &difficulty;
    RefreshDifficulty();

    ScrollView& scroll = Ui::MakeScrollView(page, "List");
    scroll.node->rect.Fill(20, 120, 20, 130);
    listContent_ = scroll.content;
    // `group` starts at a default value that the first row's group may equal, so this flag makes
    // sure the first header is built. Later headers appear wherever the group differs from the row
    // before; rows of one group must therefore be adjacent, or its title would come twice.
    bool first = true;
    SettingGroup group{};
    for (const SettingRow& layout : SettingRows()) {
        if (first || layout.group != group) BuildHeader(*scroll.content, layout.group);
        first = false;
        group = layout.group;
        BuildRow(*scroll.content, layout);
    }
    Ui::StackVertically(*scroll.content, 0, 0, true);
    // Gives the swatches their first colours; BuildRow left them clear.
    RefreshSwatches();

    Button& back = Ui::MakeButton(page, "BackButton", ScreenText("Back"));
    back.node->rect.At({1, 0}).Pos({-30, 25}).Size({240, 72});
    back.onClick.Subscribe(std::move(onBack));
    Button& undo = Ui::MakeButton(page, "UndoButton", ScreenText("Defaults"));
    undo.node->rect.At({0, 0}).Pos({30, 25}).Size({240, 72});
    undo.onClick.Subscribe(std::move(onUndo));
    return page;
}

}  // namespace Lumavell::Levels::Gameplay
