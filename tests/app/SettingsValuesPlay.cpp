// Every numeric member of the four settings records, set to 0, -1, a huge
// value, NaN and the infinities (integers: 0, -1 and their extremes): the
// checks put it back in range, and a play that is handed the unchecked
// records (as a page or an older version would leave them) still starts,
// plays to its end with sound that stays finite and in range, and reaches
// the result screen with every block hit on time.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "app/GameScheduler.h"
#include "app/SettingsChecks.h"
#include "engine/Application.h"
#include "engine/AudioOutput.h"
#include "engine/Driver.h"
#include "gameplay/screens/GameplayLevelScheduler.h"
#include "gameplay/screens/GameplayResultLevelScheduler.h"
#include "music/MidiFixture.h"
#include "storage/MiscHelper.h"
#include "support/LogCapture.h"
#include "toolkit/HintText.h"

using namespace Lumavell;
using Levels::GameScheduler;
using Levels::Gameplay::GameplayContext;
using Levels::Gameplay::GameplayLevelScheduler;
using Levels::Gameplay::PlayResult;
using namespace Storage::Protos::Json::V1;

namespace {

constexpr int MENU = 1, GAMEPLAY = 2, RESULT = 3;
constexpr int SAMPLE_RATE = 22050;
constexpr int FRAMES_PER_STEP = 735;  // one frame at 30 per second

// Eight quarter notes up a C major scale at 480 ticks per beat, 120 beats per minute.
std::vector<std::uint8_t> ShortPiece() {
    MidiFixture::Bytes events;
    const std::uint8_t keys[] = {60, 62, 64, 65, 67, 69, 71, 72};
    for (std::uint8_t key : keys) {
        events.insert(events.end(), {0x00, 0x90, key, 100});
        events.insert(events.end(), {0x83, 0x60, 0x80, key, 0});  // 480 ticks later
    }
    events.insert(events.end(), {0x00, 0xFF, 0x2F, 0x00});
    return MidiFixture::File(0, 480, {events});
}

struct Records {
    UiStateProto ui = UiStateProto::CreateDefault();
    MidiSynthConfigsProto synth = MidiSynthConfigsProto::CreateDefault();
    GameplayConfigProto gameplay = GameplayConfigProto::CreateDefault();
    AppConfigProto app = AppConfigProto::CreateDefault();
};

struct Case {
    std::string name;  // record.member = value
    std::function<void(Records&)> apply;
};

std::vector<double> FloatValues() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    return {0, -1, 1e30, -1e30, std::numeric_limits<double>::quiet_NaN(), inf, -inf};
}

std::vector<std::int64_t> IntegerValues() {
    return {0, -1, std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()};
}

// The cases of every numeric member of a record, found through its member
// table, so a member added later is covered without a new line here. `at`
// finds the record inside the four.
template <class R>
void AddCases(std::vector<Case>& cases, const std::string& recordName, std::function<R&(Records&)> at) {
    std::apply(
        [&](auto... members) {
            auto add = [&](auto member) {
                using T = typename decltype(member)::ValueType;
                const auto field = member.field;
                const std::string prefix = recordName + "." + std::string(member.name) + " = ";
                if constexpr (std::is_floating_point_v<T>) {
                    for (double v : FloatValues()) {
                        cases.push_back({prefix + std::to_string(v),
                                         [at, field, v](Records& r) { at(r).*field = static_cast<T>(v); }});
                    }
                } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
                    for (std::int64_t v : IntegerValues()) {
                        cases.push_back({prefix + std::to_string(v),
                                         [at, field, v](Records& r) { at(r).*field = static_cast<T>(v); }});
                    }
                } else if constexpr (std::is_enum_v<T>) {
                    for (std::int64_t v : IntegerValues()) {
                        cases.push_back({prefix + std::to_string(v), [at, field, v](Records& r) {
                                             at(r).*field = static_cast<T>(static_cast<std::underlying_type_t<T>>(v));
                                         }});
                    }
                }
            };
            (add(members), ...);
        },
        R::JsonfMembers());
}

// One play of the short piece on the given records, without a window.
struct Play {
    Play(const std::shared_ptr<const Dozud::V3::MidiFile>& piece, Records& records)
        : records(records), piece(piece), app(Engine::AppOptions{.width = 320, .height = 180, .headless = true}) {
        audio.Open({.sampleRate = SAMPLE_RATE, .bufferSize = FRAMES_PER_STEP});
        app.RegisterLevel(MENU, [](Engine::Application& a) { a.scene.root.AddChild("Menu"); });
        GameplayLevelScheduler::Register(app, [this] { return Context(); });
        Levels::GameplayResultLevelScheduler::Register(app, [this] { return Context(); });
        app.LoadLevel(GAMEPLAY);
    }

    GameplayContext Context() {
        GameplayContext ctx;
        ctx.songSelectLevel = MENU;
        ctx.gameplayLevel = GAMEPLAY;
        ctx.resultLevel = RESULT;
        ctx.gameplayConfig = &records.gameplay;
        ctx.midiSynthConfigs = &records.synth;
        ctx.appConfig = &records.app;
        ctx.midiFile = piece;
        ctx.title = "Scale";
        ctx.autoplay = true;
        ctx.audioOutput = &audio;
        ctx.reportScores = [this](const PlayResult& r) { result = r; };
        return ctx;
    }

    // Frames until the result screen shows, at most `seconds` of them.
    void Run(float seconds) {
        for (int frame = 0; frame < static_cast<int>(seconds * 30) && app.CurrentLevel() != RESULT; ++frame) {
            app.Step(1.0f / 30);
            if (frame == 2) hudHint = Engine::Driver(app).TextOf("Gameplay/Hud/Hint");
            for (float sample : audio.Pull(FRAMES_PER_STEP)) {
                if (!std::isfinite(sample)) ++nonFiniteSamples;
                else peak = std::max(peak, std::fabs(sample));
            }
        }
    }

    Records& records;
    std::shared_ptr<const Dozud::V3::MidiFile> piece;
    Engine::PulledAudioOutput audio;
    Engine::Application app;
    std::optional<PlayResult> result;
    int nonFiniteSamples = 0;
    float peak = 0;
    std::string hudHint;  // as the play's start showed it
};

// The short piece, its key and its stored track configuration.
struct Fixture {
    Fixture()
        : piece(std::make_shared<const Dozud::V3::MidiFile>(ShortPiece())),
          key(Net::MiscHelper::GetBase64EncodedSha256Hash(std::span<const std::uint8_t>(piece->bytes))),
          stored(MidiSynthConfigProto::CreateDefault(Dozud::V3::NoteSequenceCollection(piece))) {}

    // Checks the records the case gives, then plays the unchecked ones.
    void PlaysToTheEnd(const Case& c) {
        SCOPED_TRACE(c.name);
        Records records;
        // The generation fields hold only without a preset.
        records.gameplay.difficultyPreset = GameplayConfigProto::DifficaultyPresetEnum::CUSTOM;
        records.synth.synthConfigDict[key] = stored;
        c.apply(records);

        // Where the records enter: after one check, a second finds nothing.
        checked.uiState = records.ui;
        checked.midiSynthConfigs = records.synth;
        checked.gameplayConfig = records.gameplay;
        checked.appConfig = records.app;
        Levels::ValidateSettings(checked);
        EXPECT_TRUE(Levels::ValidateSettings(checked).empty());

        // A play handed the unchecked records defends itself.
        Play play(piece, records);
        play.Run(40);
        EXPECT_EQ(play.app.CurrentLevel(), RESULT) << "the play did not end";
        EXPECT_LE(play.hudHint.size(), Systemf::MAX_HINT_BYTES);
        if (!play.result.has_value()) {
            ADD_FAILURE() << "no result was reported";
            return;
        }
        EXPECT_FALSE(play.result->withdrew);
        // Autoplay hits every block of the chart on time.
        EXPECT_GT(play.result->perfectCount, 0);
        EXPECT_EQ(play.result->greatCount + play.result->goodCount + play.result->badCount + play.result->missCount, 0);
        EXPECT_EQ(play.nonFiniteSamples, 0);
        EXPECT_GT(play.peak, 0.001f);
        EXPECT_LT(play.peak, 2.0f);
    }

    std::shared_ptr<const Dozud::V3::MidiFile> piece;
    std::string key;
    MidiSynthConfigProto stored;
    GameScheduler checked;
};

}  // namespace

TEST(SettingsValuesPlay, EveryNumericSettingAtEveryExtremeIsCheckedAndStillPlaysToTheEnd) {
    Testing::LogCapture quiet;
    Fixture fixture;
    ASSERT_EQ(fixture.stored.sequenceStateList.size(), 1u);
    const std::string key = fixture.key;
    std::vector<Case> cases;
    AddCases<UiStateProto>(cases, "ui", [](Records& r) -> UiStateProto& { return r.ui; });
    AddCases<MidiSynthConfigProto>(
        cases, "synth", [key](Records& r) -> MidiSynthConfigProto& { return r.synth.synthConfigDict.at(key); });
    AddCases<SequenceConfigProto>(cases, "synth.sequence", [key](Records& r) -> SequenceConfigProto& {
        return r.synth.synthConfigDict.at(key).sequenceStateList.at(0);
    });
    AddCases<GameplayConfigProto>(cases, "gameplay", [](Records& r) -> GameplayConfigProto& { return r.gameplay; });
    AddCases<AppConfigProto>(cases, "app", [](Records& r) -> AppConfigProto& { return r.app; });
    // Four members of the track configuration, 44 of the others.
    ASSERT_GT(cases.size(), 200u);
    for (const Case& c : cases) fixture.PlaysToTheEnd(c);
}

// The values players reported, each of which once overdrove the sound,
// exhausted memory, stalled the play, judged everything a miss or covered
// the screen with its hint.
TEST(SettingsValuesPlay, ReportedValuesPlayToTheEnd) {
    Testing::LogCapture quiet;
    Fixture fixture;
    const Case cases[] = {
        {"synthVolume 60", [](Records& r) { r.app.synthVolume = 60; }},
        {"synthVolume 1e38", [](Records& r) { r.app.synthVolume = 1e38f; }},
        {"synthMaxVoices 5000000", [](Records& r) { r.app.synthMaxVoices = 5000000; }},
        {"playbackSpeed 1e-30", [](Records& r) { r.gameplay.playbackSpeed = 1e-30f; }},
        {"negative windows",
         [](Records& r) {
             r.gameplay.perfectTime = -0.05f;
             r.gameplay.greatTime = -0.15f;
             r.gameplay.goodTime = -0.2f;
             r.gameplay.badTime = -0.5f;
         }},
        {"100000 keys",
         [](Records& r) {
             r.gameplay.keyboardMode = true;
             r.gameplay.keyboardModeKeys = "S";
             for (int i = 0; i < 100000; ++i) r.gameplay.keyboardModeKeys += ",K";
         }},
    };
    for (const Case& c : cases) fixture.PlaysToTheEnd(c);
}
