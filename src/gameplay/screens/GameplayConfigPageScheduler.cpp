#include "gameplay/screens/GameplayConfigPageScheduler.h"

#include <stdexcept>

#include "engine/Ui.h"
#include "gameplay/Color.h"
#include "toolkit/Easing.h"
#include "toolkit/Log.h"

namespace Lumavell {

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
    static const std::vector<std::string> names{"None", "Linear", "Quad", "Cubic", "Quart", "Quint",
                                                "Sine", "Expo",   "Circ", "Back",  "Elastic", "Bounce"};
    return names;
}

const std::vector<std::string>& GameplayConfigPageScheduler::EasingPhaseNames() {
    static const std::vector<std::string> names{"Plain", "In", "Out", "InOut"};
    return names;
}

GameplayConfigPageScheduler::GameplayConfigPageScheduler(GameplayConfigProto& liveConfig) : config(liveConfig) {
    // Bools as integers: 0 and 1 read back, any non-zero writes true.
    auto flag = [this](std::string name, bool GameplayConfigProto::*field) {
        AddProperty<std::int32_t>(
            std::move(name), [this, field] { return config.*field ? 1 : 0; },
            [this, field](std::int32_t v) { config.*field = v != 0; });
    };
    auto easingFunc = [this](std::string name, std::int32_t GameplayConfigProto::*field) {
        AddProperty<std::int32_t>(
            std::move(name), [this, field] { return EsType::GetFunc(config.*field) / 4; },
            [this, field](std::int32_t f) { config.*field = EsType::SetFunc(config.*field, 4 * f); });
    };
    auto easingPhase = [this](std::string name, std::int32_t GameplayConfigProto::*field) {
        AddProperty<std::int32_t>(
            std::move(name), [this, field] { return EsType::GetPhase(config.*field); },
            [this, field](std::int32_t p) { config.*field = EsType::SetPhase(config.*field, p); });
    };
    // Each field of the live record, read and written in place (the record
    // may be replaced by a default one, but never moves).
    auto field = [this](std::string name, auto GameplayConfigProto::*member) {
        using T = std::remove_reference_t<decltype(config.*member)>;
        AddProperty<T>(
            std::move(name), [this, member] { return config.*member; }, [this, member](T v) { config.*member = v; });
    };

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

Property& GameplayConfigPageScheduler::Require(std::string_view name) {
    Property* property = FindProperty(name);
    if (property == nullptr) throw std::out_of_range("No gameplay setting named '" + std::string(name) + "'");
    return *property;
}

PropertyValue GameplayConfigPageScheduler::Get(std::string_view name) { return Require(name).get(); }

void GameplayConfigPageScheduler::Set(std::string_view name, const PropertyValue& value) {
    Property& property = Require(name);
    property.set(Uif::Binding::ConvertProperty(value, property.type));
}

namespace {

constexpr float ROW_HEIGHT = 64;

// The choices of a setting shown as a drop-down, or none.
const std::vector<std::string>* ChoicesOf(std::string_view name) {
    static const std::vector<std::string> filterModes{"NEAREST", "BILINEAR"};
    if (name == "customBlockSkinFilterMode") return &filterModes;
    if (name == "cacheEasingTypeFunc" || name == "graceEasingTypeFunc") {
        return &GameplayConfigPageScheduler::EasingFamilyNames();
    }
    if (name == "cacheEasingTypePhase" || name == "graceEasingTypePhase") {
        return &GameplayConfigPageScheduler::EasingPhaseNames();
    }
    return nullptr;
}

bool IsFlag(std::string_view name) {
    for (std::string_view flag : {"performingMode", "useRandomColor", "useOneColor", "useCustomBlockSkin", "keyboardMode",
                                  "generateShortConnect", "generateInstantConnect"}) {
        if (flag == name) return true;
    }
    return false;
}

bool IsColor(std::string_view name) {
    return name == "instantBlockColor" || name == "shortBlockColor" || name == "longBlockColor";
}

}  // namespace

void GameplayConfigPageScheduler::BuildRow(Engine::Node& content, const Property& property, float y) {
    using namespace Engine;
    Node& row = content.AddChild(property.name);
    row.rect.anchorMin = {0, 1};
    row.rect.anchorMax = {1, 1};
    row.rect.pivot = {0.5f, 1};
    row.rect.anchoredPosition = {0, -y};
    row.rect.sizeDelta = {0, ROW_HEIGHT};
    Node& label = Ui::Label(row, "Name", property.name, 26, TextAlign::MiddleLeft);
    label.rect.anchorMin = {0, 0};
    label.rect.anchorMax = {0.5f, 1};
    label.rect.sizeDelta = {-40, 0};
    label.rect.anchoredPosition = {20, 0};

    const std::string name = property.name;
    auto place = [](Node& control) {
        control.rect.anchorMin = control.rect.anchorMax = {1, 0.5f};
        control.rect.pivot = {1, 0.5f};
        control.rect.anchoredPosition = {-20, 0};
        control.rect.sizeDelta = {520, 50};
    };
    if (IsFlag(name)) {
        Toggle& toggle = Ui::MakeToggle(row, "Control", "", std::get<std::int32_t>(Get(name)) != 0);
        place(*toggle.node);
        toggle.node->rect.sizeDelta = {60, 50};
        toggle.onValueChanged.Subscribe([this, name](bool on) { Set(name, std::int32_t{on ? 1 : 0}); });
        return;
    }
    if (const std::vector<std::string>* choices = ChoicesOf(name)) {
        Dropdown& dropdown = Ui::MakeDropdown(row, "Control", *choices, std::get<std::int32_t>(Get(name)));
        place(*dropdown.node);
        dropdown.onValueChanged.Subscribe([this, name](int index) { Set(name, std::int32_t{index}); });
        return;
    }
    TextInput& input = Ui::MakeInput(row, "Control", name);
    place(*input.node);
    input.SetTextWithoutNotify(Uif::Binding::PropertyText(Get(name)));
    TextInput* inputPtr = &input;
    ColorInputPreviewer* previewer = nullptr;
    if (IsColor(name)) {
        input.node->rect.anchoredPosition = {-80, 0};
        input.node->rect.sizeDelta = {460, 50};
        Node& swatch = Ui::Panel(row, "Swatch", Engine::Color::Clear());
        swatch.rect.anchorMin = swatch.rect.anchorMax = {1, 0.5f};
        swatch.rect.pivot = {1, 0.5f};
        swatch.rect.anchoredPosition = {-20, 0};
        swatch.rect.sizeDelta = {48, 48};
        previewers.push_back(std::make_unique<ColorInputPreviewer>());
        previewer = previewers.back().get();
        previewer->image = swatch.image.get();
        if (auto color = ParseHtmlColor(input.Text())) swatch.image->color = {color->r, color->g, color->b, color->a};
        input.onValueChanged.Subscribe([previewer](const std::string& text) { previewer->OnInputChanged(text); });
    }
    // Numbers are written when the edit ends; a text that is no number is
    // refused and the input shows the setting again.
    input.onEndEdit.Subscribe([this, name, inputPtr](const std::string& text) {
        try {
            Set(name, text);
        } catch (const std::exception& e) {
            Systemf::Log::Warning("Setting " + name + " not changed: " + e.what());
        }
        inputPtr->SetTextWithoutNotify(Uif::Binding::PropertyText(Get(name)));
    });
}

Engine::Node& GameplayConfigPageScheduler::Build(Engine::Node& parent, std::function<void()> onBack,
                                                 std::function<void()> onUndo) {
    using namespace Engine;
    Node& page = Ui::Panel(parent, "Panel", {0.06f, 0.07f, 0.12f, 0.96f});
    page.rect.Fill(160, 60, 160, 60);
    Node& title = Ui::Label(page, "Title", "Gameplay settings", 44, TextAlign::MiddleLeft);
    title.rect.anchorMin = {0, 1};
    title.rect.anchorMax = {1, 1};
    title.rect.pivot = {0.5f, 1};
    title.rect.sizeDelta = {-60, 90};
    title.rect.anchoredPosition = {0, -10};
    title.text->bold = true;

    ScrollView& scroll = Ui::MakeScrollView(page, "List");
    scroll.node->rect.Fill(20, 120, 20, 110);
    float y = 0;
    for (const Property& property : Properties()) {
        BuildRow(*scroll.content, property, y);
        y += ROW_HEIGHT;
    }
    scroll.content->rect.sizeDelta.y = y;

    Button& back = Ui::MakeButton(page, "BackButton", "Back");
    back.node->rect.At({1, 0}).Pos({-30, 25}).Size({240, 72});
    back.onClick.Subscribe(std::move(onBack));
    Button& undo = Ui::MakeButton(page, "UndoButton", "Defaults");
    undo.node->rect.At({0, 0}).Pos({30, 25}).Size({240, 72});
    undo.onClick.Subscribe(std::move(onUndo));
    return page;
}

}  // namespace Lumavell::Levels::Gameplay
