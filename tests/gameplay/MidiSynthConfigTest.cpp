/*
 * Builds tiny MIDI files in memory and checks the synth configurations derived from them. Two
 * helpers write note events as raw bytes, wrap them with a tempo track into a complete file and
 * parse that into a sequence collection. The cases then cover which sequence goes to the player,
 * when a stored configuration is used in place of a fresh default, and whether edited
 * configurations survive JSON. The notes sit in track 1, which the expected track and group
 * numbers rely on.
 */
#include "gameplay/MidiSynthConfig.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "storage/JsonContext.h"
#include "storage/MiscHelper.h"
#include "support/LogCapture.h"
#include "toolkit/Log.h"

using Dozud::V3::MidiFile;
using Dozud::V3::NoteSequenceCollection;
using Lumavell::Storage::Protos::Json::V1::MidiSynthConfigProto;
using Lumavell::Storage::Protos::Json::V1::MidiSynthConfigsProto;
using Lumavell::Testing::LogCapture;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Wraps track bodies in a format 1 file at 0x01E0 = 480 ticks a beat. The high byte of the track
// count is fixed at 0, so at most 255 tracks fit.
Bytes Smf(const std::vector<Bytes>& tracks) {
    Bytes b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, static_cast<std::uint8_t>(tracks.size()), 0x01, 0xE0};
    for (const Bytes& t : tracks) {
        b.insert(b.end(), {'M', 'T', 'r', 'k'});
        // Chunk lengths are big-endian in four bytes: the 7-byte tempo track gives 0, 0, 0, 7.
        for (int shift : {24, 16, 8, 0}) b.push_back(static_cast<std::uint8_t>(t.size() >> shift));
        b.insert(b.end(), t.begin(), t.end());
    }
    return b;
}

// One note on each of `channels` in track 1, after a program change on the
// channels listed in `programs` (channel, program); track 0 holds only a tempo.
std::shared_ptr<NoteSequenceCollection> Collection(int channels, std::vector<std::pair<int, int>> programs = {}) {
    Bytes track;
    for (auto [channel, program] : programs) {
        // The channel is merged into the low four bits of the status byte, so it must stay within
        // 0 to 15. Channel 1 with program 40 becomes 00 C1 28.
        track.insert(track.end(),
                     {0x00, static_cast<std::uint8_t>(0xC0 | channel), static_cast<std::uint8_t>(program)});
    }
    for (int c = 0; c < channels; ++c) {
        // Times are deltas from the previous event, so the notes follow each other: each lasts
        // 0x60 = 96 ticks and channel c starts at tick 96 * c.
        track.insert(track.end(), {0x00, static_cast<std::uint8_t>(0x90 | c), 60, 100});
        track.insert(track.end(), {0x60, static_cast<std::uint8_t>(0x80 | c), 60, 0});
    }
    // The tempo bytes 07 A1 20 are 500000 microseconds a beat, or 120 beats a minute.
    auto file = std::make_shared<const MidiFile>(Smf({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, track}));
    return std::make_shared<NoteSequenceCollection>(file);
}

// `counts[c]` notes on channel c of track 1.
std::shared_ptr<NoteSequenceCollection> CollectionWithNotes(const std::vector<std::pair<int, int>>& channelCounts) {
    Bytes track;
    for (auto [channel, count] : channelCounts) {
        for (int n = 0; n < count; ++n) {
            // Each note lasts 0x30 = 48 ticks and the next starts as it ends, so one channel's
            // notes never overlap and the note count is exactly `count`.
            track.insert(track.end(), {0x00, static_cast<std::uint8_t>(0x90 | channel), 60, 100});
            track.insert(track.end(), {0x30, static_cast<std::uint8_t>(0x80 | channel), 60, 0});
        }
    }
    auto file = std::make_shared<const MidiFile>(Smf({{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}, track}));
    return std::make_shared<NoteSequenceCollection>(file);
}

}  // namespace

TEST(MidiSynthConfigTest, TheDefaultPlayerSequenceHasTheMostNotesAndIsNotPercussionWhenAnotherHasNotes) {
    struct Case {
        std::vector<std::pair<int, int>> channelCounts;  // channel, notes
        int played;                                      // channel of the sequence given to the player
    };
    // Channel 9, counted from zero, is the General MIDI drum channel. In the second row its 30
    // notes are set aside and channel 3 wins with 6 against 4.
    const Case cases[] = {
        {{{0, 2}, {1, 9}, {2, 5}}, 1},   // the busiest, not the first
        {{{0, 4}, {9, 30}, {3, 6}}, 3},  // drums are busiest, the busiest melody wins
        {{{9, 7}}, 9},                   // drums alone are still something to play
        {{{0, 5}, {1, 5}}, 0},           // equals: the first
    };
    for (const Case& c : cases) {
        const auto collection = CollectionWithNotes(c.channelCounts);
        const MidiSynthConfigProto config = MidiSynthConfigProto::CreateDefault(*collection);
        // No channel is -1, so a configuration without a player sequence fails both checks.
        // Counting the marked entries also catches a second one that the last assignment to
        // `chosen` would hide.
        int chosen = -1, count = 0;
        for (const auto& entry : config.sequenceStateList) {
            if (!entry.shouldUseInGame) continue;
            chosen = entry.channel;
            ++count;
        }
        EXPECT_EQ(count, 1);
        EXPECT_EQ(chosen, c.played) << "first channel " << c.channelCounts[0].first;
    }
}

TEST(MidiSynthConfigTest, AnUnconfiguredPieceOfEqualSequencesGivesTheFirstToThePlayerAndStoresNothing) {
    LogCapture log;
    const auto collection = Collection(3, {{1, 40}});
    const auto configs = MidiSynthConfigsProto::CreateDefault();
    // The key is a hash of the raw file bytes. The length is passed explicitly because the header
    // holds zero bytes, at which a C string would end. A SHA-256 hash has 32 bytes, which Base64
    // turns into 44 characters including padding.
    const std::string key = Lumavell::Net::MiscHelper::GetBase64EncodedSha256Hash(std::string_view(
        reinterpret_cast<const char*>(collection->file->bytes.data()), collection->file->bytes.size()));
    ASSERT_EQ(key.size(), 44u);

    const MidiSynthConfigProto config = MidiSynthConfigProto::LoadOrCreateDefault(configs, *collection, key);
    EXPECT_TRUE(configs.synthConfigDict.empty());
    // Groups number the tracks and channels that have notes, from 0 without gaps. The tempo track
    // gets no group, so track 1 is group 0.
    EXPECT_EQ(config.trackGroupCount, 1);
    EXPECT_EQ(config.channelGroupCount, 3);
    EXPECT_EQ(config.soloSequenceIndex, -1);
    ASSERT_EQ(config.sequenceStateList.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const auto& entry = config.sequenceStateList[i];
        EXPECT_EQ(entry.sequenceIndex, i);
        EXPECT_EQ(entry.track, 1);
        EXPECT_EQ(entry.trackGroup, 0);
        EXPECT_EQ(entry.channel, i);
        EXPECT_EQ(entry.channelGroup, i);
        EXPECT_EQ(entry.program, i == 1 ? 40 : 0);
        EXPECT_EQ(entry.programOverride, entry.program);
        EXPECT_EQ(entry.shouldUseInGame, i == 0);
        EXPECT_FALSE(entry.isMuted);
    }
    ASSERT_EQ(log.Lines().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(log.Lines()[0].rfind("Cannot find synth config, generate default\n", 0), 0u) << log.Lines()[0];
}

TEST(MidiSynthConfigTest, AStoredConfigurationIsUsedOnlyWhileItsCountMatches) {
    LogCapture log;
    MidiSynthConfigsProto configs;
    auto stored = MidiSynthConfigProto::CreateDefault(*Collection(6));
    stored.soloSequenceIndex = 2;
    stored.sequenceStateList[3].isMuted = true;
    stored.sequenceStateList[4].programOverride = 73;
    configs.synthConfigDict["key6"] = stored;
    // The map took a copy above, so "key6" keeps six entries while "key5" gets five. Both still
    // carry the solo, mute and program edits.
    stored.sequenceStateList.pop_back();
    configs.synthConfigDict["key5"] = stored;

    const auto six = Collection(6);
    const auto found = MidiSynthConfigProto::LoadOrCreateDefault(configs, *six, "key6");
    EXPECT_EQ(found.soloSequenceIndex, 2);
    EXPECT_TRUE(found.sequenceStateList[3].isMuted);
    EXPECT_EQ(found.sequenceStateList[4].programOverride, 73);
    EXPECT_TRUE(log.Lines().empty());

    const auto stale = MidiSynthConfigProto::LoadOrCreateDefault(configs, *six, "key5");
    // The edits are gone as well (-1 instead of 2, program 0 instead of 73): a count that does not
    // match discards the whole stored configuration instead of padding it.
    EXPECT_EQ(stale.soloSequenceIndex, -1);
    EXPECT_EQ(stale.sequenceStateList.size(), 6u);
    EXPECT_EQ(stale.sequenceStateList[4].programOverride, 0);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], "Cannot find synth config, generate default\nAssertion failed, expecting 6 but got 5");
    // The mismatched entry stays in the dictionary as it was.
    EXPECT_EQ(configs.synthConfigDict.at("key5").sequenceStateList.size(), 5u);
}

TEST(MidiSynthConfigTest, APieceWithoutNotesGetsAnEmptyConfiguration) {
    // The lookup in an empty dictionary logs a message. The echo setting outlives the test, so it
    // is turned on again after the call.
    Systemf::Log::SetEcho(false);
    const auto config = MidiSynthConfigProto::LoadOrCreateDefault({}, *Collection(0), "none");
    Systemf::Log::SetEcho(true);
    EXPECT_TRUE(config.sequenceStateList.empty());
    EXPECT_EQ(config.trackGroupCount, 0);
    EXPECT_EQ(config.channelGroupCount, 0);
}

TEST(MidiSynthConfigTest, ConfigurationsRoundTripThroughJsonWithFieldNamesAsKeys) {
    MidiSynthConfigsProto configs;
    auto config = MidiSynthConfigProto::CreateDefault(*Collection(2, {{1, 40}}));
    config.soloSequenceIndex = 1;
    config.sequenceStateList[1].programOverride = 12;
    config.sequenceStateList[1].isMuted = true;
    // The key contains + and =, which have to appear in the JSON as they are, without escapes.
    configs.synthConfigDict["q83vEjsnpbk+8nL0T0yR4xS1b9L3oxUhcLI1Xv0i4Eg="] = config;

    const Jsonf::JsonContext json;
    const std::string text = json.Stringify(configs);
    // Comparing the whole text pins the field names, their order and the absence of spaces, so
    // renaming or reordering a field breaks this check.
    EXPECT_EQ(text,
              "{\"synthConfigDict\":{\"q83vEjsnpbk+8nL0T0yR4xS1b9L3oxUhcLI1Xv0i4Eg=\":{\"trackGroupCount\":1,"
              "\"channelGroupCount\":2,\"soloSequenceIndex\":1,\"sequenceStateList\":["
              "{\"sequenceIndex\":0,\"track\":1,\"trackGroup\":0,\"channel\":0,\"channelGroup\":0,\"program\":0,"
              "\"programOverride\":0,\"shouldUseInGame\":true,\"isMuted\":false},"
              "{\"sequenceIndex\":1,\"track\":1,\"trackGroup\":0,\"channel\":1,\"channelGroup\":1,\"program\":40,"
              "\"programOverride\":12,\"shouldUseInGame\":false,\"isMuted\":true}]}}}");

    const auto back = json.Parse<MidiSynthConfigsProto>(text);
    ASSERT_EQ(back.synthConfigDict.size(), 1u);
    const auto& entry = back.synthConfigDict.begin()->second;
    EXPECT_EQ(back.synthConfigDict.begin()->first, "q83vEjsnpbk+8nL0T0yR4xS1b9L3oxUhcLI1Xv0i4Eg=");
    // Writing the parsed object again compares all its stored fields at once.
    EXPECT_EQ(json.Stringify(back), text);
    EXPECT_EQ(entry.sequenceStateList[1].programOverride, 12);
    EXPECT_TRUE(entry.sequenceStateList[1].isMuted);
}
