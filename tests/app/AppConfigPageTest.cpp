// The application settings page driven as a player would, in the headless
// backend, over the game's own services in a fresh data folder and an audio
// device that grants buffers of at most 2,048 frames and refuses rates below
// 16,000 Hz: the audio info shows what the device granted, a refusal leaves
// a message and the game running, the language switches the page's texts,
// the next play's synthesizer gets the volume and voices, and the changes
// are in the settings file after the quit and in a fresh start.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "MemoryCatalogue.h"
#include "app/AnimationBehaviour.h"
#include "app/ApplicationServices.h"
#include "app/GameLevels.h"
#include "app/GameScheduler.h"
#include "app/songselect/AppConfigPageScheduler.h"
#include "app/songselect/SongSelectLevelScheduler.h"
#include "engine/AudioOutput.h"
#include "engine/Driver.h"
#include "engine/Texture.h"
#include "gameplay/screens/GameplayLevelScheduler.h"
#include "storage/JsonContext.h"
#include "support/LogCapture.h"
#include "support/ScreenshotPath.h"
#include "support/TempFolder.h"
#include "synth/MidiGainTable.h"
#include "synth/Sf2Synth.h"

namespace {

using Lumavell::Levels::GameScheduler;
using Lumavell::Levels::SongSelect::AppConfigPageScheduler;
using Lumavell::Levels::SongSelect::SongSelectLevelScheduler;
using Lumavell::Storage::Protos::Json::V1::AppConfigProto;
namespace Engine = Lumavell::Engine;
namespace fs = std::filesystem;

constexpr const char* PAGE = "Pages/AppConfigPage";
constexpr const char* LIST = "Pages/AppConfigPage/Panel/Settings";
constexpr const char* INFO = "Pages/AppConfigPage/Panel/AudioInfo";

// A device with limits of its own, counting how often it is opened.
class CappedAudioOutput final : public Engine::AudioOutput {
public:
    // Together with the 48,000 Hz and 512 frames asked for at start, these limits put every
    // outcome within reach of the page: half the rate is granted, a quarter (12,000 Hz) is
    // refused, and a buffer scaled to 8,192 frames is cut to 2,048.
    static constexpr int MAX_BUFFER = 2048;
    static constexpr int MIN_RATE = 16000;

    void Open(const Engine::AudioConfiguration& requested) override {
        // Counted before the check, so refused attempts are included. A refusal throws before
        // config_ and open_ change: the device then reports closed only if the caller closed it
        // beforehand.
        ++opens;
        if (requested.sampleRate < MIN_RATE) throw std::runtime_error("the device plays no rate below 16000 Hz");
        config_ = requested;
        config_.bufferSize = std::min(requested.bufferSize, MAX_BUFFER);
        open_ = true;
    }
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    // Still gives the last granted configuration after Close or after a refusal, so a caller has
    // to ask IsOpen to know whether it is in force.
    Engine::AudioConfiguration GetConfiguration() const override { return config_; }
    void SetCallback(Engine::AudioCallback) override {}
    double OutputLatencySeconds() const override { return 0; }

    int opens = 0;

private:
    Engine::AudioConfiguration config_;
    bool open_ = false;
};

// One run of the game over a data folder: its services, the song list and
// the settings page, and the gameplay level for the next play.
struct GameRun {
    // The initializer of levels calls scheduler(), which already adds objects to app and sets
    // game. The body can therefore use game when it builds the services, and it initializes them
    // with the output before any level is loaded.
    explicit GameRun(const fs::path& data)
        : app(Engine::AppOptions{.width = 960, .height = 540, .headless = true}),
          driver(app),
          levels(scheduler(), &output) {
        services = &app.AddPersistent(std::make_unique<Lumavell::Levels::ApplicationServices>(app, *game, data));
        services->Init(&output);
        levels.Register(app);
        // The factory captures this and reads game and services when it is called, so the run has
        // to stay at one address for as long as app lives.
        SongSelectLevelScheduler::Register(app, [this] {
            Lumavell::Levels::SongSelect::SongSelectServices s{
                game, &services->catalogue(), [this] { app.LoadLevel(GameScheduler::GAMEPLAY_LEVEL_BUILD_INDEX); }};
            s.audioOutput = &output;
            s.settings = services;
            return s;
        });
    }
    // The destructor body runs while all members are still alive, so whatever saves on the quit
    // can still reach the services, the scheduler and the output.
    ~GameRun() { app.NotifyQuit(); }

    // Meant for one call, from the initializer of levels: a second call would add another
    // scheduler and point game at it. It needs app to be constructed already.
    GameScheduler& scheduler() {
        app.AddPersistent(std::make_unique<Lumavell::AnimationBehaviour>(app));
        game = &app.AddPersistent(std::make_unique<GameScheduler>());
        game->Attach(app);
        return *game;
    }
    AppConfigPageScheduler& Page() { return *SongSelectLevelScheduler::Current()->appConfigPage; }
    // A failed ASSERT returns from this function only, which is why it returns void; the calling
    // test goes on and reports its own failures after it.
    void OpenPage() {
        driver.LoadLevel(GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX);
        driver.Advance(0.3f);
        driver.Click("ToolBar/Bar/SettingsButton");
        driver.Advance(0.3f);
        ASSERT_TRUE(driver.IsVisible(PAGE)) << driver.Describe("Pages");
    }
    std::string Info(const std::string& name) { return driver.TextOf(std::string(INFO) + "/" + name); }
    std::string Control(const std::string& row) { return std::string(LIST) + "/" + row + "/Control"; }

    CappedAudioOutput output;  // outlives the application, which plays into it
    Engine::Application app;
    Engine::Driver driver;
    // Must stay declared before levels. Members are initialized in declaration order, so placed
    // after it, this nullptr would overwrite the pointer that scheduler() has just stored.
    GameScheduler* game = nullptr;
    Lumavell::Levels::GameLevels levels;
    Lumavell::Levels::ApplicationServices* services = nullptr;
};

// Reads what a finished run left on disk. The file is JSON in two layers: an outer map from record
// names to strings, where each string is itself the JSON text of one record. A missing record
// makes at() throw, which fails the test instead of comparing defaults.
AppConfigProto SavedAppConfig(const fs::path& data) {
    std::ifstream in(data / "JsonStorage", std::ios::binary);
    const std::string file{std::istreambuf_iterator<char>(in), {}};
    Jsonf::JsonContext json;
    const auto records = json.Parse<std::map<std::string, std::string>>(file);
    return json.Parse<AppConfigProto>(records.at("V1_APP_CONFIG"));
}

TEST(AppConfigPage, TheAudioTextsFollowTheConfigurationInForce) {
    struct Case {
        int rate, buffer;
        const char *sampleRate, *audioBuffer, *audioDelay;
    };
    // The delay is buffer / rate, with its inverse in brackets: 1,024 / 24,000 s is 42.67 ms, and
    // 24,000 / 1,024 is 23.44 Hz. The values are chosen so that rounding to one decimal shows, as
    // in 93.75, which becomes 93.8.
    const Case cases[] = {
        {24000, 1024, "24,000 Hz", "1,024 Samples", "42.7 ms (23.4 Hz)"},
        {48000, 512, "48,000 Hz", "512 Samples", "10.7 ms (93.8 Hz)"},
        {44100, 16384, "44,100 Hz", "16,384 Samples", "371.5 ms (2.7 Hz)"},
        // A device that reports nothing usable divides by nothing.
        {0, 512, "0 Hz", "512 Samples", ""},
    };
    for (const Case& c : cases) {
        const auto texts = AppConfigPageScheduler::AudioInfo({c.rate, c.buffer, Engine::SpeakerMode::Stereo});
        EXPECT_EQ(texts.sampleRate, c.sampleRate);
        EXPECT_EQ(texts.audioBuffer, c.audioBuffer);
        EXPECT_EQ(texts.audioDelay, c.audioDelay) << c.rate << " " << c.buffer;
    }
}

// Two runs share one data folder. The first changes each setting through its control and checks
// the effect at once; its end writes the file, which is then read directly and finally loaded by a
// second run. The steps build on each other, so the values expected at the end are the last ones
// chosen here.
TEST(AppConfigPage, EachControlChangesItsSettingAndTheChangesOutliveTheRun) {
    Lumavell::Testing::LogCapture log;
    Lumavell::Testing::TempFolder data;
    {
        GameRun run(data.path());
        Engine::Driver& d = run.driver;
        // Set before the page opens, so the English texts compared below do not depend on the
        // language a fresh folder starts with.
        run.game->appConfig.displayLang = "en";
        run.OpenPage();
        // The defaults halve the device's 48,000 Hz.
        EXPECT_EQ(run.Info("SampleRateText"), "24,000 Hz");
        EXPECT_EQ(run.Info("AudioBufferText"), "512 Samples");
        // 512 / 24,000 s is 21.33 ms; the inverse, 46.875 Hz, rounds to 46.9.
        EXPECT_EQ(run.Info("AudioDelayText"), "21.3 ms (46.9 Hz)");
        EXPECT_EQ(d.TextOf(run.Control("Language")), "English");

        // The index in the list is the setting itself, a shift applied to the 512 frames of the
        // start: 512 << 1 is 1,024. The later choice of 4 gives 512 << 4, and not 1,024 << 4,
        // because scaling starts from the start-up configuration each time.
        d.Select(run.Control("AudioBuffer"), 1);
        EXPECT_EQ(run.game->appConfig.audioBufferUpscale, 1);
        EXPECT_EQ(run.Info("AudioBufferText"), "1,024 Samples");
        EXPECT_EQ(run.Info("AudioDelayText"), "42.7 ms (23.4 Hz)");
        // Asked for 8,192 frames, the device grants 2,048: the page says 2,048.
        d.Select(run.Control("AudioBuffer"), 4);
        EXPECT_EQ(run.output.GetConfiguration().bufferSize, 2048);
        EXPECT_EQ(run.Info("AudioBufferText"), "2,048 Samples");

        // 12,000 Hz is refused: a message, no sound, and the game goes on.
        d.Select(run.Control("SampleRate"), 2);
        // The setting keeps the refused choice, 48,000 >> 2 = 12,000 Hz; it is not rolled back to
        // the last rate that worked.
        EXPECT_EQ(run.game->appConfig.sampleRateDownscale, 2);
        EXPECT_FALSE(run.output.IsOpen());
        // The device still reports its last granted 24,000 Hz here, so the dash proves that the
        // page does not show the configuration of a closed device.
        EXPECT_EQ(run.Info("SampleRateText"), "-");
        EXPECT_NE(run.Info("AudioStatus").find("refused"), std::string::npos) << run.Info("AudioStatus");
        // This part comes from the exception thrown in Open, so the device's own reason reaches
        // the player.
        EXPECT_NE(run.Info("AudioStatus").find("no rate below 16000 Hz"), std::string::npos);
        d.Advance(0.2f);
        // Leaving the refused rate has to be enough to reopen the device and clear the message,
        // without a restart.
        d.Select(run.Control("SampleRate"), 0);
        EXPECT_TRUE(run.output.IsOpen());
        EXPECT_EQ(run.Info("SampleRateText"), "48,000 Hz");
        EXPECT_EQ(run.Info("AudioStatus"), "");

        // The endpoint is for the next start: the device is left alone.
        const int opens = run.output.opens;
        d.Select(run.Control("NetworkEndpoint"), 1);
        EXPECT_EQ(run.game->appConfig.networkEndpoint, 1);
        // Refused attempts count as well, so an equal number rules out even a failed try to
        // reopen.
        EXPECT_EQ(run.output.opens, opens);
        EXPECT_EQ(d.TextOf(std::string(LIST) + "/EndpointNote/Text"), "The service address changes at the next start.");

        d.Toggle(run.Control("TranslateUserContent"));
        EXPECT_FALSE(run.game->appConfig.translateUserGeneratedContent);
        d.SetSlider(run.Control("SynthVolume"), -20);
        // The slider only has to land near -20, so later checks use this tolerance or the stored
        // value itself.
        EXPECT_NEAR(run.game->appConfig.synthVolume, -20, 0.5);
        // The voices slider moves in doublings: dragged anywhere, it lands on a power of two.
        EXPECT_EQ(d.Widget<Engine::Slider>(run.Control("SynthMaxVoices")).Value(), 4);  // 128
        // Step s stands for 8 << s voices. The drag to 4.8 settles on step 5, and 8 << 5 is 256.
        d.SetSlider(run.Control("SynthMaxVoices"), 4.8f);
        const int voices = run.game->appConfig.synthMaxVoices;
        EXPECT_EQ(voices, 256);
        EXPECT_EQ(d.TextOf(std::string(LIST) + "/SynthMaxVoices/Value"), "256");

        // Deutsch, second in the list: the page speaks German at once.
        d.Select(run.Control("Language"), 1);
        EXPECT_EQ(run.game->appConfig.displayLang, "de");
        // The texts are read one frame after the choice, not within the same call.
        d.Tick();
        EXPECT_EQ(d.TextOf(std::string(PAGE) + "/Panel/Title"), "Einstellungen");
        EXPECT_EQ(d.TextOf("BackButton"), "Zurück");
        // The tool bar above the page, its pop-ups and its state speak German too.
        EXPECT_EQ(d.TextOf("ToolBar/Bar/LoginButton"), "Anmelden");
        EXPECT_EQ(d.TextOf("ToolBar/Popups/LoginPopup/RegisterButton"), "Registrieren");
        EXPECT_EQ(d.TextOf("ToolBar/Popups/SocialPopup/WebsiteButton"), "Webseite");
        EXPECT_EQ(d.TextOf("ToolBar/Popups/VersionPopup/InstalledLabel"), "Installiert");
        EXPECT_EQ(d.TextOf(std::string(LIST) + "/EndpointNote/Text"),
                  "Die Adresse des Dienstes ändert sich beim nächsten Start.");
        // The variable only switches the picture on; its file name comes from ScreenshotPath, and
        // no check depends on it.
        if (const char* dir = std::getenv("LUMAVELL_SCREENSHOT_DIR"); dir != nullptr) {
            d.Screenshot()->SavePng(Lumavell::Testing::ScreenshotPath("app-config-page.png").string());
        }
        // Forgetting the translations keeps the interface texts shipped with the game.
        d.Click(std::string(PAGE) + "/Panel/ClearTranslationsButton");
        EXPECT_EQ(d.TextOf(std::string(PAGE) + "/Panel/Title"), "Einstellungen");
        EXPECT_EQ(d.TextOf(std::string(PAGE) + "/Panel/ActionText"),
                  "Die gespeicherten Übersetzungen wurden gelöscht.");
        d.Click(std::string(PAGE) + "/Panel/ReloadBundleButton");
        // The catalogue has to be filled again when the click returns, since the song list and the
        // play below draw on it.
        EXPECT_FALSE(run.services->catalogue().QueryAllAlbums().empty());

        d.Click("BackButton");
        d.Advance(0.3f);
        EXPECT_TRUE(d.IsVisible("Pages/SongSelectPage"));
        EXPECT_FALSE(d.IsVisible(PAGE));
        // The tool bar and the song list lie outside the settings page, so this shows that the new
        // language holds beyond the page where it was chosen.
        EXPECT_EQ(d.TextOf("ToolBar/Bar/SettingsButton"), "Einstellungen");
        EXPECT_EQ(d.TextOf("Pages/SongSelectPage/Search/Text Area/Placeholder"), "Alben, Lieder, MIDIs suchen");

        // The next play's synthesizer is built with what the page set.
        d.LoadLevel(GameScheduler::GAMEPLAY_LEVEL_BUILD_INDEX);
        auto* play = Lumavell::Levels::Gameplay::GameplayLevelScheduler::Current();
        // Both ASSERTs guard the pointers used below: without a current gameplay level or without
        // a synthesizer the test stops here instead of dereferencing null.
        ASSERT_NE(play, nullptr);
        ASSERT_NE(play->Synth(), nullptr);
        EXPECT_EQ(play->Synth()->VoiceCount(), voices);
        // The expected gain is computed from the stored volume and not from -20, because the
        // slider may have stopped slightly beside it.
        EXPECT_FLOAT_EQ(play->Synth()->MasterGain(),
                        static_cast<float>(Dozud::V3::MidiGainTable::Db2Gain(run.game->appConfig.synthVolume)));
    }  // the quit saves

    // Read only after the block has ended, since the destructor of the first run sends the quit.
    // Reading inside the block would miss the changes.
    const AppConfigProto saved = SavedAppConfig(data.path());
    EXPECT_EQ(saved.displayLang, "de");
    EXPECT_FALSE(saved.translateUserGeneratedContent);
    EXPECT_NEAR(saved.synthVolume, -20, 0.5);
    EXPECT_EQ(saved.synthMaxVoices, 256);
    // The last choice, 0, and not the refused 2 made before it.
    EXPECT_EQ(saved.sampleRateDownscale, 0);
    // The setting holds the shift that was asked for, although the device granted only 2,048 of
    // the 8,192 frames.
    EXPECT_EQ(saved.audioBufferUpscale, 4);
    EXPECT_EQ(saved.networkEndpoint, 1);

    GameRun again(data.path());
    // Checked before any page is opened: starting the services alone has to apply the saved
    // settings. The request is again 512 << 4 = 8,192 frames, cut to 2,048.
    EXPECT_EQ(again.output.GetConfiguration().sampleRate, 48000);
    EXPECT_EQ(again.output.GetConfiguration().bufferSize, 2048);
    again.OpenPage();
    Engine::Driver& d = again.driver;
    EXPECT_EQ(d.TextOf(again.Control("Language")), "Deutsch");
    EXPECT_EQ(d.TextOf(std::string(PAGE) + "/Panel/Title"), "Einstellungen");
    EXPECT_FALSE(d.Widget<Engine::Toggle>(again.Control("TranslateUserContent")).IsOn());
    EXPECT_EQ(d.Widget<Engine::Dropdown>(again.Control("AudioBuffer")).Value(), 4);
    EXPECT_EQ(d.Widget<Engine::Dropdown>(again.Control("SampleRate")).Value(), 0);
    EXPECT_EQ(d.Widget<Engine::Dropdown>(again.Control("NetworkEndpoint")).Value(), 1);
    EXPECT_EQ(d.Widget<Engine::Slider>(again.Control("SynthMaxVoices")).Value(), 5);  // 256
    EXPECT_EQ(again.Info("AudioBufferText"), "2,048 Samples");
}

// Reloading replaces the data under a page that is still open beneath the settings. The test opens
// a piece's page, reloads from the settings page above it, and expects the same title after going
// back.
TEST(AppConfigPage, ReloadingTheBundleFromAboveAPiecesPageLeavesThatPageWhole) {
    Lumavell::Testing::LogCapture log;
    Lumavell::Testing::TempFolder data;
    GameRun run(data.path());
    Engine::Driver& d = run.driver;
    auto& catalogue = run.services->catalogue();
    const auto albums = catalogue.QueryAllAlbums();
    // The ASSERTs come before each front(), which is undefined on an empty vector.
    ASSERT_FALSE(albums.empty());
    const auto songs = catalogue.QuerySongsByAlbumId(albums.front().id);
    ASSERT_FALSE(songs.empty());
    const auto midis = catalogue.QueryMidisBySongId(songs.front().id);
    ASSERT_FALSE(midis.empty());
    // All three ids are set before the level loads, because the level picks its first page from
    // them; with this selection it opens on the piece's page without any clicks.
    run.game->uiState.selectedAlbumId = albums.front().id;
    run.game->uiState.selectedSongId = songs.front().id;
    run.game->uiState.selectedMidiId = midis.front().id;
    d.LoadLevel(GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX);
    d.Advance(0.3f);
    ASSERT_TRUE(d.IsVisible("Pages/MidiDetailPage")) << d.Describe("Pages");
    // Kept as a copy from before the reload, so the later comparison cannot be met by a title that
    // changed along with the page.
    const std::string title = d.TextOf("Pages/MidiDetailPage/Panel/Title");

    d.Click("ToolBar/Bar/SettingsButton");
    d.Advance(0.3f);
    ASSERT_TRUE(d.IsVisible(PAGE));
    d.Click(std::string(PAGE) + "/Panel/ReloadBundleButton");
    d.Click("BackButton");
    d.Advance(0.3f);
    EXPECT_TRUE(d.IsVisible("Pages/MidiDetailPage"));
    EXPECT_EQ(d.TextOf("Pages/MidiDetailPage/Panel/Title"), title);
    // One more step back reaches the song list, so the pages below the piece's page survived the
    // reload too.
    d.Click("BackButton");
    d.Advance(0.3f);
    EXPECT_TRUE(d.IsVisible("Pages/SongSelectPage"));
}

// A host that records what the page asked of it.
struct RecordingHost final : Lumavell::Levels::AppSettingsHost {
    std::vector<std::string> LanguageOptionNames() const override { return {"English", "Deutsch"}; }
    std::int32_t GetDisplayLanguageIndex() const override { return language; }
    bool SetDisplayLanguageByIndex(std::int32_t index) override {
        // Accepts just the two indexes that have a name above. A refused index leaves language as
        // it was, which the test of refused values relies on.
        if (index < 0 || index > 1) return false;
        language = index;
        return true;
    }
    std::string ApplyAppAudioConfig() override {
        // Only counts the call, so a test can tell how often the page asked for the audio settings
        // to be applied.
        ++applied;
        return {};
    }
    void ReloadResourceBundle() override { ++reloads; }
    void ClearTranslationCache() override { ++clears; }
    std::int32_t language = 0;
    int applied = 0, reloads = 0, clears = 0;
};

// The page over a recording host, on an empty catalogue, without audio.
struct HostedPage {
    // The language and the settings are in place before the level loads, and the constructor
    // leaves the settings page open. A language of -1 stands for a display language that the
    // host's list does not contain.
    explicit HostedPage(std::string displayLang = "en", std::int32_t language = 0)
        : app(Engine::AppOptions{.width = 960, .height = 540, .headless = true}), d(app) {
        host.language = language;
        app.AddPersistent(std::make_unique<Lumavell::AnimationBehaviour>(app));
        game = &app.AddPersistent(std::make_unique<GameScheduler>());
        game->Attach(app);
        game->appConfig = AppConfigProto::CreateDefault();
        game->appConfig.displayLang = std::move(displayLang);
        SongSelectLevelScheduler::Register(app, [this] {
            Lumavell::Levels::SongSelect::SongSelectServices s{game, &catalogue, [] {}};
            // No audioOutput is given here, unlike in GameRun; this is what makes the page report
            // that there is none.
            s.settings = &host;
            return s;
        });
        d.LoadLevel(GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX);
        d.Click("ToolBar/Bar/SettingsButton");
        d.Advance(0.3f);
    }
    ~HostedPage() { app.NotifyQuit(); }
    AppConfigPageScheduler& Page() { return *SongSelectLevelScheduler::Current()->appConfigPage; }

    // The catalogue and the host are declared before app and so are destroyed after it, because
    // the level holds pointers to both.
    SongSelectTest::MemoryCatalogue catalogue;
    RecordingHost host;
    Engine::Application app;
    Engine::Driver d;
    GameScheduler* game = nullptr;
};

// Sets properties directly, past the limits the controls impose. First come values that must
// change nothing but the log, then values between two slider steps, then valid ones, counting how
// often the host is asked to apply the audio settings.
TEST(AppConfigPage, ValuesOutOfRangeAreRefusedBeforeTheyReachTheSynthesizerOrTheDevice) {
    Lumavell::Testing::LogCapture log;
    HostedPage run;
    Engine::Driver& d = run.d;
    GameScheduler& game = *run.game;
    RecordingHost& host = run.host;
    AppConfigPageScheduler& page = run.Page();
    // The tool bar's button again, on the page it opened: still one page above the song list.
    d.Click("ToolBar/Bar/SettingsButton");
    d.Advance(0.3f);
    // The song list and one settings page; a second copy opened by the repeated click would make
    // it three.
    EXPECT_EQ(SongSelectLevelScheduler::Current()->pageStack.size(), 2u);
    // Without an output the page says so instead of showing numbers.
    EXPECT_EQ(d.TextOf(std::string(INFO) + "/AudioStatus"), "No audio output: the game plays silently.");

    struct Case {
        const char* name;
        Uif::Binding::PropertyValue value;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN fails every comparison, so a check for "too small or too large" would let it pass. Shift
    // counts wrap at 32: an upscale of 40 would act as 8, and a downscale of -1 as 31, which
    // leaves 0 Hz. The slider ends at step 7, so step 8 lies just beyond it.
    const Case refused[] = {
        {"synthMaxVoices", std::int32_t{-5}},
        {"synthMaxVoices", std::int32_t{1 << 30}},
        {"synthVolume", nan},
        {"synthVolume", std::numeric_limits<float>::infinity()},
        {"synthVolume", 40.0f},
        {"audioBufferUpscale", std::int32_t{40}},
        {"sampleRateDownscale", std::int32_t{-1}},
        {"networkEndpoint", std::int32_t{7}},
        {"displayLanguage", std::int32_t{5}},
        {"synthMaxVoices", std::string("many")},
        {"synthMaxVoicesStep", std::int32_t{-1}},
        {"synthMaxVoicesStep", std::int32_t{8}},
    };
    // A copy, so the comparisons after the loop see the settings as they were before the first
    // attempt.
    const AppConfigProto before = game.appConfig;
    for (const Case& c : refused) {
        EXPECT_FALSE(page.Set(c.name, c.value)) << c.name << " " << Uif::Binding::PropertyText(c.value);
    }
    EXPECT_EQ(host.applied, 0);
    EXPECT_EQ(host.language, 0);
    EXPECT_EQ(game.appConfig.synthMaxVoices, before.synthMaxVoices);
    EXPECT_EQ(game.appConfig.synthVolume, before.synthVolume);
    EXPECT_EQ(game.appConfig.audioBufferUpscale, before.audioBufferUpscale);
    EXPECT_EQ(game.appConfig.sampleRateDownscale, before.sampleRateDownscale);
    EXPECT_EQ(game.appConfig.networkEndpoint, before.networkEndpoint);
    // One warning for each refused value, so no refusal is silent and none is logged twice.
    EXPECT_EQ(log.Lines(Systemf::LogLevel::Warning).size(), std::size(refused));
    // The controls show the settings, not what was refused.
    const std::string voicesSlider = std::string(LIST) + "/SynthMaxVoices/Control";
    EXPECT_EQ(d.Widget<Engine::Slider>(voicesSlider).Value(), 4);  // 128
    EXPECT_EQ(d.TextOf(std::string(LIST) + "/SynthVolume/Value"), "-8.0 dB");
    // A count set by code that is no power of two stands as set; the slider
    // shows the nearest step, and moving it lands on a power of two again.
    EXPECT_TRUE(page.Set("synthMaxVoices", std::int32_t{100}));
    // 100 / 8 is 12.5, about 2 to the power 3.64, so the nearest step is 4, while the text beside
    // it keeps the exact 100.
    EXPECT_EQ(d.Widget<Engine::Slider>(voicesSlider).Value(), 4);
    EXPECT_EQ(d.TextOf(std::string(LIST) + "/SynthMaxVoices/Value"), "100");
    EXPECT_TRUE(page.Set("synthMaxVoices", std::int32_t{1000}));
    // 1,000 / 8 is 125, about 2 to the power 6.97, which gives step 7, the position of 1,024.
    EXPECT_EQ(d.Widget<Engine::Slider>(voicesSlider).Value(), 7);
    d.SetSlider(voicesSlider, 0);
    // Step 0 is the low end of the slider, 8 << 0 voices.
    EXPECT_EQ(game.appConfig.synthMaxVoices, 8);
    EXPECT_TRUE(page.Set("synthMaxVoices", before.synthMaxVoices));

    // Within range: the rate and buffer re-apply the audio settings, once per change.
    EXPECT_TRUE(page.Set("audioBufferUpscale", std::int32_t{2}));
    // Setting the same value again succeeds but is no change, so it must not apply the audio
    // settings a second time.
    EXPECT_TRUE(page.Set("audioBufferUpscale", std::int32_t{2}));
    EXPECT_TRUE(page.Set("sampleRateDownscale", 0.4f));  // rounds to 0
    EXPECT_EQ(game.appConfig.sampleRateDownscale, 0);
    // One for the buffer going to 2 and one for the rate going from its default 1 to 0; the
    // repeated buffer value adds nothing.
    EXPECT_EQ(host.applied, 2);
    EXPECT_EQ(d.Widget<Engine::Dropdown>(std::string(LIST) + "/AudioBuffer/Control").Value(), 2);
    EXPECT_TRUE(page.Set("synthVolume", -80.0f));
    // A whole number is accepted for an on/off setting, with 0 meaning off.
    EXPECT_TRUE(page.Set("translateUserGeneratedContent", std::int32_t{0}));
    EXPECT_FALSE(game.appConfig.translateUserGeneratedContent);
    // Still 2: neither the volume nor the translation switch touches the device.
    EXPECT_EQ(host.applied, 2);

    d.Click(std::string(PAGE) + "/Panel/ReloadBundleButton");
    d.Click(std::string(PAGE) + "/Panel/ClearTranslationsButton");
    EXPECT_EQ(host.reloads, 1);
    EXPECT_EQ(host.clears, 1);
    EXPECT_EQ(d.TextOf(std::string(PAGE) + "/Panel/ActionText"), "The translation cache has been cleared.");
    // Reading a property the page does not have throws, so a misspelt name cannot pass for an
    // empty value.
    EXPECT_THROW(page.Get("volume"), std::out_of_range);
}

TEST(AppConfigPage, ALanguageTheListLacksIsShownByItsCodeAndEveryListedOneCanBeChosen) {
    Lumavell::Testing::LogCapture log;
    // "sv" from a Swedish system: the list has no Swedish.
    HostedPage run("sv", -1);
    const std::string language = std::string(LIST) + "/Language/Control";
    EXPECT_EQ(run.d.TextOf(language), "sv");
    // English, Deutsch and an extra entry for "sv". The extra one does not come first: index 0
    // below still selects English, so positions in the list keep matching the host's indexes.
    EXPECT_EQ(run.d.Widget<Engine::Dropdown>(language).options.size(), 3u);
    run.d.Select(language, 0);
    EXPECT_EQ(run.host.language, 0);
    EXPECT_EQ(run.d.TextOf(language), "English");
    // Once a listed language is chosen, the extra entry is gone and the list is the host's again.
    EXPECT_EQ(run.d.Widget<Engine::Dropdown>(language).options, (std::vector<std::string>{"English", "Deutsch"}));
}

}  // namespace
