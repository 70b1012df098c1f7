#pragma once
// The application settings page of the song-selection level: the display
// language, whether names and comments are translated, the synthesizer's
// volume and voices, the audio output's rate and buffer, and the service
// endpoint, each a property bound by name to its control; beside them what
// the audio device actually granted, and the actions that unpack the song
// bundle again and forget the translations.
//
// Every property reads and writes the application state's appConfig at
// once (saved with the other settings). A value outside the range the
// settings file is held to (negative voices, a NaN volume, a shift of 40) is
// refused with a warning and the control shows the setting again: nothing
// out of range reaches the synthesizer or the audio device. Rate and buffer
// re-apply the audio settings to the device and show what it granted (or
// why it refused: the game then plays silently). The endpoint is read when
// the connection is made, so it takes effect at the next start; volume and
// voices when a level builds its synthesizer, at the next play. The voices
// slider moves in doublings (property synthMaxVoicesStep): 8, 16, ..., 1,024.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/AppSettingsHost.h"
#include "app/WidgetBinding.h"
#include "app/songselect/LanguageOptionFiller.h"
#include "app/songselect/PageScheduler.h"
#include "app/songselect/VoiceCountSteps.h"
#include "engine/AudioOutput.h"
#include "engine/Dropdown.h"
#include "toolkit/Lifetime.h"
#include "toolkit/MemberBinding.h"

namespace Lumavell::Levels::SongSelect {

class SongSelectLevelScheduler;

// The three audio texts for a configuration in force.
struct AudioInfoTexts {
    std::string sampleRate;   // "24,000 Hz"
    std::string audioBuffer;  // "1,024 Samples"
    std::string audioDelay;   // "42.7 ms (23.4 Hz)"
};

class AppConfigPageScheduler final : public PageScheduler<SongSelectLevelScheduler>,
                                     public Uif::Binding::TwoWayBindable {
public:
    // `host` and `audioOutput` may be null (tests, headless): the language
    // list is then empty, the audio settings are only stored, and the audio
    // info says there is no output. Both must outlive the page.
    AppConfigPageScheduler(Engine::Node& parent, AppSettingsHost* host, Engine::AudioOutput* audioOutput);
    ~AppConfigPageScheduler() override;

    void Init(SongSelectLevelScheduler& owner) override;
    // Shows the settings as they stand now, then the audio in force.
    void Enable() override;

    void RefreshAudioInfo();
    void OnReloadResourceBundle();
    void OnClearTranslationCache();

    // A property by name, as a binding reads and writes it (Set converts the
    // value first; a value that does not convert, or is out of range, is
    // refused with a warning and answered false). Throws std::out_of_range
    // for an unknown name.
    Uif::Binding::PropertyValue Get(std::string_view name);
    bool Set(std::string_view name, const Uif::Binding::PropertyValue& value);

    static AudioInfoTexts AudioInfo(const Engine::AudioConfiguration& inForce);

    Engine::Text* sampleRateText = nullptr;
    Engine::Text* audioBufferText = nullptr;
    Engine::Text* audioDelayText = nullptr;
    // Why there is no sound, when there is none; empty otherwise.
    Engine::Text* audioStatusText = nullptr;
    // What the last action did.
    Engine::Text* actionText = nullptr;

private:
    // An interface text kept with its English source, so that another
    // language starts from the source, not from the last translation.
    struct ShownText {
        Uif::WeakRef<Engine::Text> text;
        std::string src;
    };
    struct ShownOptions {
        Uif::WeakRef<Engine::Dropdown> dropdown;
        std::vector<std::string> src;
    };

    void AddSettings();
    // A number outside the setting's range (NaN included) is refused: false.
    bool InRange(const std::string& name, double value);
    void Refuse(const std::string& name, const std::string& why);
    void BuildScene();
    Engine::Node& Row(Engine::Node& list, const std::string& name, const std::string& label);
    Engine::Node& Note(Engine::Node& list, const std::string& name, const std::string& text);
    // Shows the node's text (English as written) in the display language.
    Engine::Text& Translated(Engine::Node& node);
    Engine::Dropdown& Choice(Engine::Node& row, std::vector<std::string> options);
    template <class W>
    void Bind(W& control, const std::string& name);
    void RefreshValueTexts();
    void RetranslateTexts();
    void ReapplyAudio();
    // The control of that setting shows its value again.
    void ShowAgain(const std::string& name);

    AppSettingsHost* host_;
    Engine::AudioOutput* audioOutput_;
    VoiceCountSteps voiceSteps_;
    std::string audioRefusal_;
    Engine::Node* list_ = nullptr;
    Engine::Text* volumeValueText_ = nullptr;
    Engine::Text* voicesValueText_ = nullptr;
    bool refused_ = false;
    std::vector<ShownText> texts_;
    std::vector<ShownOptions> options_;
    Engine::Dropdown* languageDropdown_ = nullptr;
    // A display language the list lacks (one taken from the system's locale)
    // is shown as an option of its own after the list, so that every listed
    // one, the first too, is a change; gone once another is chosen. -1: none.
    std::int32_t unlistedLanguage_ = -1;
    std::vector<std::unique_ptr<WidgetBinding>> bindings_;
    std::unique_ptr<LanguageOptionFiller> languageFiller_;
};

}  // namespace Lumavell::Levels::SongSelect
