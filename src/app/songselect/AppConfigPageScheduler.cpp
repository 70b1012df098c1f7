/*
 * Builds the application's settings page and carries values between its controls and the game's
 * configuration or the host. A control's change event goes through its WidgetBinding to a property
 * setter of this page, which checks the value, stores it and runs its effect; code makes the same
 * change through Set. A refused value is logged and the bound control is sent back to the current
 * value. The constructor builds the controls without values, Init registers the properties and
 * then binds the controls to them, and Enable pulls fresh values at each showing. Shown texts are
 * kept with their untranslated source, so a language change can translate the page in place.
 */
#include "app/songselect/AppConfigPageScheduler.h"

#include <stdexcept>
#include <utility>

#include "app/GameScheduler.h"
#include "app/TextTranslator.h"
#include "app/songselect/SongSelectLevelScheduler.h"
#include "app/toolbar/TopToolBarScheduler.h"
#include "engine/Markup.h"
#include "engine/Ui.h"
#include "storage/AppConfigProto.h"
#include "storage/SettingRanges.h"
#include "toolkit/Format.h"
#include "toolkit/Log.h"

namespace Lumavell::Levels::SongSelect {

using Engine::Node;
using Storage::Protos::Json::V1::AppConfigProto;
using Uif::Binding::PropertyType;
using Uif::Binding::PropertyValue;

namespace {

constexpr float ROW_HEIGHT = 72;
constexpr float NOTE_HEIGHT = 34;
constexpr float CONTROL_AT = 0.46f;  // where the controls start, as a share of a row

// The choices of the two audio drop-downs and the endpoint's: an option's
// index is the setting's value.
const std::vector<std::string> SAMPLE_RATE_OPTIONS{"The device's rate", "Half the device's rate",
                                                   "A quarter of the device's rate"};
const std::vector<std::string> AUDIO_BUFFER_OPTIONS{"The device's length", "Twice as long", "4 times as long",
                                                    "8 times as long", "16 times as long"};
const std::vector<std::string> ENDPOINT_OPTIONS{"Main", "Regional (Asia)"};

// The range is dereferenced unchecked, so the settings' range table must keep an entry named
// "synthMaxVoices".
VoiceCountSteps VoiceStepsOfTheSettings() {
    const auto& range = *Storage::FindRange(AppConfigProto::Ranges(), "synthMaxVoices");
    return {static_cast<std::int32_t>(range.min), static_cast<std::int32_t>(range.max)};
}

}  // namespace

// Formats what the device granted, not what was asked for. A buffer of 480 samples at 48000 Hz
// gives 480 / 48000 * 1000 = 10.0 ms, and 48000 / 480 = 100.0 buffers a second.
AudioInfoTexts AppConfigPageScheduler::AudioInfo(const Engine::AudioConfiguration& inForce) {
    AudioInfoTexts texts;
    texts.sampleRate = Systemf::Format("{0:N0} Hz", inForce.sampleRate);
    texts.audioBuffer = Systemf::Format("{0:N0} Samples", inForce.bufferSize);
    // Both figures are divisors below; if either is zero the delay text stays empty.
    if (inForce.sampleRate > 0 && inForce.bufferSize > 0) {
        const float buffer = static_cast<float>(inForce.bufferSize), rate = static_cast<float>(inForce.sampleRate);
        texts.audioDelay = Systemf::Format("{0:N1} ms ({1:N1} Hz)", buffer / rate * 1000, rate / buffer);
    }
    return texts;
}

// The voice steps are ready before the body runs, because BuildScene takes the end of the voices
// slider from them. No setting is read here: that waits for Init.
AppConfigPageScheduler::AppConfigPageScheduler(Node& parent, AppSettingsHost* host, Engine::AudioOutput* audioOutput)
    : PageScheduler(parent.AddChild("AppConfigPage")),
      host_(host),
      audioOutput_(audioOutput),
      voiceSteps_(VoiceStepsOfTheSettings()) {
    BuildScene();
}

// The language filler was given a pointer to the first binding, so it is destroyed before the
// bindings are.
AppConfigPageScheduler::~AppConfigPageScheduler() {
    // The bindings unregister from this page while it is whole.
    languageFiller_.reset();
    bindings_.clear();
}

// Registers the properties that the controls bind to and that Get and Set find by name. Init calls
// it before the first Bind, since a new two-way binding reads its property at once.
void AppConfigPageScheduler::AddSettings() {
    AppConfigProto& config = game->appConfig;
    // A changed value only: a binding that pulls the value it already shows
    // would otherwise reopen the audio device for nothing.
    auto number = [this](const std::string& name, auto AppConfigProto::*member, std::function<void()> effect) {
        using T = std::remove_reference_t<decltype(game->appConfig.*member)>;
        // The property takes its type from the configuration member. The accessors look the member
        // up through game at each call and keep no copy, so a change made elsewhere shows at the
        // next Pull.
        AddProperty<T>(
            name, [this, member] { return game->appConfig.*member; },
            [this, name, member, effect](T value) {
                // The range is tested before equality, so a value out of range is refused and
                // reported even when the configuration already holds it.
                if (!InRange(name, static_cast<double>(value))) return;
                if (game->appConfig.*member == value) return;
                // Stored before the effect runs, because the effects read the new value back from
                // the configuration.
                game->appConfig.*member = value;
                if (effect) effect();
            });
    };
    AddProperty<std::int32_t>(
        "displayLanguage",
        [this] {
            // The host answers with a negative index when the configured language is not in its
            // list. If Init added an entry for that language, the entry's index is given instead,
            // so the drop-down has something to show.
            const std::int32_t index = host_ != nullptr ? host_->GetDisplayLanguageIndex() : -1;
            return index < 0 && unlistedLanguage_ >= 0 ? unlistedLanguage_ : index;
        },
        [this](std::int32_t index) {
            // Also catches the extra entry being chosen while it is current: the host has no
            // language at that index and would refuse it.
            if (index == std::get<std::int32_t>(Get("displayLanguage"))) return;
            if (host_ == nullptr || !host_->SetDisplayLanguageByIndex(index)) {
                Refuse("displayLanguage", "no display language has the index " + std::to_string(index));
                return;
            }
            // Once a listed language is in force, the extra entry goes. It was appended last, so
            // with five listed languages it has index 5, and resizing to 5 removes just that one.
            if (unlistedLanguage_ >= 0) {
                if (Engine::Dropdown* list = languageFiller_->dropdown.Get())
                    list->options.resize(static_cast<std::size_t>(unlistedLanguage_));
                unlistedLanguage_ = -1;
            }
            // Runs after the host has switched, so the texts are looked up in the new language.
            RetranslateTexts();
        });
    // The configuration holds a boolean, while the property is an integer; both directions
    // convert.
    AddProperty<std::int32_t>(
        "translateUserGeneratedContent",
        [&config] { return Uif::Binding::BindingHelper::BoolToInt(config.translateUserGeneratedContent); },
        [&config](std::int32_t v) {
            config.translateUserGeneratedContent = Uif::Binding::BindingHelper::IntToBool(v);
        });
    number("synthVolume", &AppConfigProto::synthVolume, [this] { RefreshValueTexts(); });
    // The slider is bound to the step property, not to this one. When the count changes by code,
    // the step must be sent out again or the slider would stay where it was.
    number("synthMaxVoices", &AppConfigProto::synthMaxVoices, [this] {
        RefreshValueTexts();
        ShowAgain("synthMaxVoicesStep");
    });
    // The voices slider's position: each step doubles the voices.
    AddProperty<std::int32_t>(
        "synthMaxVoicesStep", [this] { return voiceSteps_.Step(game->appConfig.synthMaxVoices); },
        [this](std::int32_t step) {
            // Checked here because the steps have no entry of their own in a range lookup, and the
            // step is used to compute a count.
            if (step < 0 || step > voiceSteps_.LastStep()) {
                Refuse("synthMaxVoicesStep", "no voices step " + std::to_string(step) + " (0 to " +
                                                 std::to_string(voiceSteps_.LastStep()) + ")");
                return;
            }
            // Goes through the other property's setter, so the range test, the test for an
            // unchanged value and the refresh of the texts apply to the slider too.
            FindProperty("synthMaxVoices")->set(voiceSteps_.Voices(step));
        });
    number("sampleRateDownscale", &AppConfigProto::sampleRateDownscale, [this] { ReapplyAudio(); });
    number("audioBufferUpscale", &AppConfigProto::audioBufferUpscale, [this] { ReapplyAudio(); });
    // Read when the connection is made: nothing to re-apply now.
    number("networkEndpoint", &AppConfigProto::networkEndpoint, {});
}

// A setting without an entry in the range table is accepted as it is. A value outside its range is
// refused here, so the caller just returns.
bool AppConfigPageScheduler::InRange(const std::string& name, double value) {
    const auto* range = Storage::FindRange(AppConfigProto::Ranges(), name);
    if (range == nullptr || range->Contains(value)) return true;
    Refuse(name, Storage::OutOfRangeText(name, Storage::SettingValueText(value), range->min, range->max));
    return false;
}

// Setters return nothing, so the flag is how a refusal reaches Set. Showing the old value again
// matters when the change came from a control, which already displays the rejected one.
void AppConfigPageScheduler::Refuse(const std::string& name, const std::string& why) {
    Systemf::Log::Warning("Setting " + name + " not changed: " + why);
    refused_ = true;
    ShowAgain(name);
}

// Reads the current value through the getter and sends it to the bound controls. The name must be
// registered, or Get throws.
void AppConfigPageScheduler::ShowAgain(const std::string& name) { BackPropagateValue(name, Get(name)); }

// An unknown name is a caller's mistake and throws, unlike a bad value, which Set reports by
// returning false.
PropertyValue AppConfigPageScheduler::Get(std::string_view name) {
    Uif::Binding::Property* property = FindProperty(name);
    if (property == nullptr) throw std::out_of_range("No application setting named '" + std::string(name) + "'");
    return property->get();
}

// Returns false when the value cannot be converted or the setter refuses it, and true when it is
// accepted, even if it equals the current one.
bool AppConfigPageScheduler::Set(std::string_view name, const PropertyValue& value) {
    Uif::Binding::Property* property = FindProperty(name);
    if (property == nullptr) throw std::out_of_range("No application setting named '" + std::string(name) + "'");
    PropertyValue converted;
    try {
        // Converted to the property's own type first, so that the setter receives the type it was
        // registered with.
        converted = Uif::Binding::ConvertProperty(value, property->type);
    } catch (const std::invalid_argument& e) {
        Refuse(property->name, e.what());
        return false;
    }
    // Cleared just before the setter runs: a refusal caused by a control also sets the flag, and
    // nothing else resets it.
    refused_ = false;
    property->set(converted);
    if (refused_) return false;
    // Changed by code: the control follows.
    ShowAgain(property->name);
    return true;
}

// The device is reconfigured first and the panel read afterwards, so it shows the outcome. The
// refusal text is replaced at each try, so an old reason does not outlive a later success.
void AppConfigPageScheduler::ReapplyAudio() {
    if (host_ != nullptr) audioRefusal_ = host_->ApplyAppAudioConfig();
    RefreshAudioInfo();
}

// Shows the configuration of the open device, which may differ from the chosen settings. Without
// an open device, the figures become dashes and the status line says why.
void AppConfigPageScheduler::RefreshAudioInfo() {
    const bool open = audioOutput_ != nullptr && audioOutput_->IsOpen();
    if (open) {
        const AudioInfoTexts texts = AudioInfo(audioOutput_->GetConfiguration());
        sampleRateText->text = texts.sampleRate;
        audioBufferText->text = texts.audioBuffer;
        audioDelayText->text = texts.audioDelay;
        audioStatusText->text.clear();
        return;
    }
    sampleRateText->text = audioBufferText->text = audioDelayText->text = "-";
    // The device's reason comes from the system: shown, not interpreted.
    audioStatusText->text = audioRefusal_.empty() ? TranslatedUiText("No audio output: the game plays silently.")
                                                  : TranslatedUiText(
                                                        "The audio device refused these settings, so the game plays "
                                                        "silently. Choose others to try again.") +
                                                        "\n" + Engine::EscapeMarkup(audioRefusal_);
}

// Reads the configuration rather than the sliders, so the voices text gives the count and not the
// step. A volume of 0 reads "0.0 dB".
void AppConfigPageScheduler::RefreshValueTexts() {
    const AppConfigProto& config = game->appConfig;
    volumeValueText_->text = Systemf::Format("{0:N1} dB", config.synthVolume);
    voicesValueText_->text = Systemf::Format("{0:N0}", config.synthMaxVoices);
}

void AppConfigPageScheduler::OnReloadResourceBundle() {
    if (host_ != nullptr) host_->ReloadResourceBundle();
    actionText->text = TranslatedUiText("The song bundle has been unpacked again.");
}

// The cache is emptied before the texts are translated again; the other way round, they would come
// from the old entries.
void AppConfigPageScheduler::OnClearTranslationCache() {
    if (host_ != nullptr) host_->ClearTranslationCache();
    RetranslateTexts();
    actionText->text = TranslatedUiText("The translation cache has been cleared.");
}

// Translates from the stored source texts, since what is on screen may already be a translation.
// Weak references let it pass over texts and drop-downs that are gone.
void AppConfigPageScheduler::RetranslateTexts() {
    for (ShownText& shown : texts_) {
        if (Engine::Text* text = shown.text.Get()) text->text = TranslatedUiText(shown.src);
    }
    for (ShownOptions& shown : options_) {
        Engine::Dropdown* dropdown = shown.dropdown.Get();
        if (dropdown == nullptr) continue;
        // Rebuilt in the same order, because an option's index is the setting's value. The
        // selection stays as it is, and the drop-down is told to redraw its caption.
        dropdown->options.clear();
        for (const std::string& src : shown.src) dropdown->options.push_back(TranslatedUiText(src));
        dropdown->RefreshShownValue();
    }
    // The level's back button and the tool bar's Settings button stand on this page too.
    if (level == nullptr) return;
    // These buttons belong to the level and are not in this page's list of texts, so their source
    // words are given here. A missing button or label is skipped.
    for (auto [button, src] : {std::pair{level->backButton, "Back"}, std::pair{level->settingsButton, "Settings"}}) {
        Node* label = button != nullptr ? button->node->Find("Text") : nullptr;
        if (label != nullptr && label->text) label->text->text = TranslatedUiText(src);
    }
    // And the tool bar's own texts above it.
    if (level->toolBar) level->toolBar->RetranslateTexts();
}

// Remembers the source text before overwriting it, since RetranslateTexts needs the original. The
// node must have a text. Use it for fixed wording, not for values that are rewritten later.
Engine::Text& AppConfigPageScheduler::Translated(Node& node) {
    texts_.push_back({Uif::WeakRef<Engine::Text>(*node.text), node.text->text});
    node.text->text = TranslatedUiText(node.text->text);
    return *node.text;
}

// Makes a row with its label in the share left of the control; the caller adds the control. In a
// row 1160 wide, the controls start at about 534.
Node& AppConfigPageScheduler::Row(Node& list, const std::string& name, const std::string& label) {
    Node& row = list.AddChild(name);
    row.rect.sizeDelta = {0, ROW_HEIGHT};
    Node& text = Engine::Ui::Label(row, "Name", label, 28, Engine::TextAlign::MiddleLeft);
    text.rect.anchorMin = {0, 0};
    text.rect.anchorMax = {CONTROL_AT, 1};
    text.rect.sizeDelta = {-30, 0};
    text.rect.anchoredPosition = {15, 0};
    Translated(text);
    return row;
}

// A lower, dimmed line of explanation across the whole row, with no control.
Node& AppConfigPageScheduler::Note(Node& list, const std::string& name, const std::string& note) {
    Node& row = list.AddChild(name);
    row.rect.sizeDelta = {0, NOTE_HEIGHT};
    Node& text = Engine::Ui::Label(row, "Text", note, 21, Engine::TextAlign::MiddleLeft);
    text.rect.Fill(15, 0, 15, 0);
    text.text->color = Engine::Ui::DefaultStyle().dimText;
    Translated(text);
    return row;
}

namespace {

// Both anchors are one point at the row's middle height and the pivot is the left edge, so
// controls line up on the left whatever their width.
void PlaceControl(Node& control, float width) {
    control.rect.anchorMin = control.rect.anchorMax = {CONTROL_AT, 0.5f};
    control.rect.pivot = {0, 0.5f};
    control.rect.anchoredPosition = {0, 0};
    control.rect.sizeDelta = {width, 54};
}

// Starts 400 from the control's left edge, which leaves 20 after a slider 380 wide. It is left
// empty for RefreshValueTexts to fill and is not registered for translation.
Engine::Text& ValueText(Node& row) {
    Node& value = Engine::Ui::Label(row, "Value", "", 26, Engine::TextAlign::MiddleLeft);
    value.rect.anchorMin = value.rect.anchorMax = {CONTROL_AT, 0.5f};
    value.rect.pivot = {0, 0.5f};
    value.rect.anchoredPosition = {400, 0};
    value.rect.sizeDelta = {180, 54};
    return *value.text;
}

}  // namespace

// Shows translated options and keeps the sources for RetranslateTexts. The order of the options
// must match the setting's values, because the index is what gets stored.
Engine::Dropdown& AppConfigPageScheduler::Choice(Node& row, std::vector<std::string> options) {
    std::vector<std::string> shown;
    for (const std::string& src : options) shown.push_back(TranslatedUiText(src));
    Engine::Dropdown& dropdown = Engine::Ui::MakeDropdown(row, "Control", std::move(shown));
    PlaceControl(*dropdown.node, 420);
    options_.push_back({Uif::WeakRef<Engine::Dropdown>(dropdown), std::move(options)});
    return dropdown;
}

// Makes the nodes and nothing that needs the game. Init finds most controls by paths such as
// "SynthVolume/Control", so renaming a row or its control here means changing Init as well.
void AppConfigPageScheduler::BuildScene() {
    using namespace Engine;
    node->rect.Fill();
    Node& panel = Ui::Panel(*node, "Panel", Color::Hex(0x1E2233));
    panel.rect.Fill(10, 10, 10, 130);
    Node& title = Ui::Label(panel, "Title", "Settings", 48, TextAlign::MiddleLeft);
    title.rect.At({0, 1}).Pos({24, -16}).Size({900, 70});
    title.rect.pivot = {0, 1};
    title.text->bold = true;
    Translated(title);

    Node& list = panel.AddChild("Settings");
    list.rect.anchorMin = list.rect.anchorMax = list.rect.pivot = {0, 1};
    list.rect.anchoredPosition = {20, -100};
    list.rect.sizeDelta = {1160, 800};
    list_ = &list;
    // Made directly rather than through Choice: its options are language names that Init gets from
    // the host, and they must not be run through the translation of the page's texts.
    languageDropdown_ = &Ui::MakeDropdown(Row(list, "Language", "Language"), "Control", {});
    PlaceControl(*languageDropdown_->node, 420);
    Toggle& translate = Ui::MakeToggle(Row(list, "TranslateUserContent", "Translate names and comments"), "Control",
                                       "");
    PlaceControl(*translate.node, 60);

    Node& volumeRow = Row(list, "SynthVolume", "Synthesizer volume");
    // The slider's ends come from the same table that InRange checks, so the slider and the check
    // agree. The entry must exist, as it is dereferenced unchecked.
    const auto& volumeRange = *Storage::FindRange(AppConfigProto::Ranges(), "synthVolume");
    Slider& volume = Ui::MakeSlider(volumeRow, "Control", static_cast<float>(volumeRange.min),
                                    static_cast<float>(volumeRange.max), 0);
    PlaceControl(*volume.node, 380);
    // PlaceControl sets a height of 54; sliders are made lower afterwards, so this must follow it.
    volume.node->rect.sizeDelta.y = 36;
    volumeValueText_ = &ValueText(volumeRow);
    Node& voicesRow = Row(list, "SynthMaxVoices", "Synthesizer voices");
    // Runs over step numbers, not voices. If the range went from 16 to 128 with each step
    // doubling, the steps would be 0 to 3 for 16, 32, 64 and 128.
    Slider& voices = Ui::MakeSlider(voicesRow, "Control", 0, static_cast<float>(voiceSteps_.LastStep()), 0);
    // A position between two steps has no voice count.
    voices.wholeNumbers = true;
    PlaceControl(*voices.node, 380);
    voices.node->rect.sizeDelta.y = 36;
    voicesValueText_ = &ValueText(voicesRow);
    Note(list, "SynthNote", "Volume and voices take effect at the next play.");

    Choice(Row(list, "SampleRate", "Sample rate"), SAMPLE_RATE_OPTIONS);
    Choice(Row(list, "AudioBuffer", "Audio buffer"), AUDIO_BUFFER_OPTIONS);
    Choice(Row(list, "NetworkEndpoint", "Service"), ENDPOINT_OPTIONS);
    Note(list, "EndpointNote", "The service address changes at the next start.");
    Ui::StackVertically(list, 6, 0, false);

    // What the device granted, beside the settings that asked for it.
    Node& audio = Ui::Panel(panel, "AudioInfo", Color::Hex(0x161A28));
    audio.rect.anchorMin = audio.rect.anchorMax = audio.rect.pivot = {1, 1};
    audio.rect.anchoredPosition = {-24, -100};
    audio.rect.sizeDelta = {640, 400};
    Node& audioTitle = Ui::Label(audio, "Title", "Audio output in force", 30, TextAlign::MiddleLeft);
    audioTitle.rect.At({0, 1}).Pos({20, -10}).Size({600, 50});
    audioTitle.rect.pivot = {0, 1};
    audioTitle.text->bold = true;
    Translated(audioTitle);
    // Adds a caption and an empty value beside it at height y. The caption is translated; the
    // value is returned for RefreshAudioInfo to write. Lines are 44 high and placed 48 apart.
    auto line = [&](const std::string& name, const std::string& label, float y) -> Text& {
        Node& caption = Ui::Label(audio, name + "Label", label, 22, TextAlign::MiddleLeft);
        caption.rect.At({0, 1}).Pos({20, y}).Size({320, 44});
        caption.rect.pivot = {0, 1};
        caption.text->color = Ui::DefaultStyle().dimText;
        caption.text->wrap = false;
        Translated(caption);
        Node& value = Ui::Label(audio, name, "", 26, TextAlign::MiddleLeft);
        value.rect.At({0, 1}).Pos({370, y}).Size({250, 44});
        value.rect.pivot = {0, 1};
        return *value.text;
    };
    sampleRateText = &line("SampleRateText", "Sample rate", -70);
    audioBufferText = &line("AudioBufferText", "Buffer", -118);
    audioDelayText = &line("AudioDelayText", "Delay", -166);
    Node& status = Ui::Label(audio, "AudioStatus", "", 22, TextAlign::UpperLeft);
    status.rect.At({0, 1}).Pos({20, -222}).Size({600, 160});
    status.rect.pivot = {0, 1};
    status.text->color = Color::Hex(0xFFB070);
    status.text->wrap = true;
    audioStatusText = status.text.get();

    Button& reload = Ui::MakeButton(panel, "ReloadBundleButton", "Reload song bundle");
    // The audio panel starts at -100 and is 400 high, so it ends at -500; this leaves a gap of 30.
    // The next button follows at -530 - 72 - 18 = -620, and the action text at -710.
    reload.node->rect.At({1, 1}).Pos({-24, -530}).Size({640, 72});
    reload.node->rect.pivot = {1, 1};
    // The button's caption is its child node "Text", which has to exist here.
    Translated(*reload.node->Find("Text"));
    reload.onClick.Subscribe([this] { OnReloadResourceBundle(); });
    Button& clear = Ui::MakeButton(panel, "ClearTranslationsButton", "Clear translation cache");
    clear.node->rect.At({1, 1}).Pos({-24, -620}).Size({640, 72});
    clear.node->rect.pivot = {1, 1};
    Translated(*clear.node->Find("Text"));
    clear.onClick.Subscribe([this] { OnClearTranslationCache(); });
    Node& action = Ui::Label(panel, "ActionText", "", 22, TextAlign::UpperLeft);
    action.rect.At({1, 1}).Pos({-24, -710}).Size({640, 80});
    action.rect.pivot = {1, 1};
    action.text->color = Ui::DefaultStyle().dimText;
    actionText = action.text.get();
}

// Makes a two-way binding, which copies the property into the control at once, so the property
// must be registered already. Each binding has its own allocation because its subscription holds
// its address, which must stay the same when the vector grows.
template <class W>
void AppConfigPageScheduler::Bind(W& control, const std::string& name) {
    bindings_.push_back(std::make_unique<WidgetBinding>(control, *this, name, true));
}

// Connects the page to its level. The settings live in the game, so they are registered after the
// base class's Init. A second call stops at the test below, so properties and bindings are not
// made twice.
void AppConfigPageScheduler::Init(SongSelectLevelScheduler& owner) {
    PageScheduler::Init(owner);
    if (!bindings_.empty()) return;
    AddSettings();
    Node& list = *list_;
    Bind(*languageDropdown_, "displayLanguage");
    // Takes the last binding made, so it has to come directly after the language's Bind.
    languageFiller_ = std::make_unique<LanguageOptionFiller>(*languageDropdown_, bindings_.back().get());
    Bind(*list.Find("TranslateUserContent/Control")->Get<Engine::Toggle>(), "translateUserGeneratedContent");
    Bind(*list.Find("SynthVolume/Control")->Get<Engine::Slider>(), "synthVolume");
    // Bound to the step, whose setter turns it into a voice count.
    Bind(*list.Find("SynthMaxVoices/Control")->Get<Engine::Slider>(), "synthMaxVoicesStep");
    Bind(*list.Find("SampleRate/Control")->Get<Engine::Dropdown>(), "sampleRateDownscale");
    Bind(*list.Find("AudioBuffer/Control")->Get<Engine::Dropdown>(), "audioBufferUpscale");
    Bind(*list.Find("NetworkEndpoint/Control")->Get<Engine::Dropdown>(), "networkEndpoint");
    std::vector<std::string> languages = host_ != nullptr ? host_->LanguageOptionNames() : std::vector<std::string>{};
    const std::string& lang = game->appConfig.displayLang;
    // The configuration may name a language that the host does not list. Its name is appended as
    // an extra entry: after five listed names it gets index 5, which the property's getter then
    // reports.
    if (host_ != nullptr && host_->GetDisplayLanguageIndex() < 0 && !lang.empty()) {
        unlistedLanguage_ = static_cast<std::int32_t>(languages.size());
        languages.push_back(lang);
    }
    // Started when the list is complete and the extra index is set, so that the index the property
    // gives has an option to match.
    languageFiller_->Start(std::move(languages));
    RefreshValueTexts();
}

// Runs at each showing. The controls are pulled first; the value texts and the audio panel are not
// bound to properties, so they are refreshed separately.
void AppConfigPageScheduler::Enable() {
    PageScheduler::Enable();
    // A setting may have changed since the page was last shown.
    for (auto& binding : bindings_) binding->Pull();
    RefreshValueTexts();
    RefreshAudioInfo();
}

}  // namespace Lumavell::Levels::SongSelect
