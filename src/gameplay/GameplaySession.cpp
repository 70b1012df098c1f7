#include "gameplay/GameplaySession.h"

#include <algorithm>
#include <cmath>

#include "toolkit/Format.h"
#include "toolkit/Log.h"

namespace Lumavell::Levels::Gameplay {

GameplaySession::GameplaySession(const Dozud::V3::NoteSequenceCollection& noteCollection,
                                 Dozud::V3::IMidiSynth& midiSynth, IGameplayView& gameplayView, Options sessionOptions)
    : collection_(noteCollection),
      synth_(midiSynth),
      view_(gameplayView),
      options_(sessionOptions),
      sequencer_(*noteCollection.file, midiSynth),
      clock_(sequencer_),
      manager_(scoring_) {
    // Every note that sounds is started here; the sequencer carries time,
    // tempo, programs and controllers.
    sequencer_.isMuted = true;
}

float GameplaySession::TicksPerBeat() const { return static_cast<float>(collection_.file->ticksPerBeat); }

void GameplaySession::SetSequences(std::span<const Sequence* const> game, std::span<const Sequence* const> background) {
    gameSequences_.assign(game.begin(), game.end());
    backgroundTracks_.clear();
    backgroundNoteSet_.clear();
    for (const Sequence* sequence : background) {
        if (sequence == nullptr) continue;
        BackgroundTrack track;
        track.notes.reserve(sequence->notes.size());
        for (const Note& note : sequence->notes) {
            track.notes.push_back(&note);
            backgroundNoteSet_.insert(&note);
        }
        backgroundTracks_.push_back(std::move(track));
    }
}

void GameplaySession::AddBackgroundNotes(std::span<const Note* const> notes) {
    // A played sequence that also sounds by itself (performing mode off)
    // already plays the notes left out of the chart; a second note-on would
    // double them.
    BackgroundTrack track;
    for (const Note* note : notes) {
        if (!backgroundNoteSet_.contains(note)) track.notes.push_back(note);
    }
    backgroundTracks_.push_back(std::move(track));
}

void GameplaySession::Start() {
    scoring_.Init(options_.playbackSpeed, &view_);
    manager_.Init(*this);
    std::size_t noteCount = 0;
    for (const auto& track : backgroundTracks_) noteCount += track.notes.size();
    for (const Sequence* sequence : gameSequences_) noteCount += sequence->notes.size();
    activeBackgroundNotes_.Reserve(noteCount);
    // A piece without notes has end -1; it still ends after grace and tail.
    const float lastNoteEnd = static_cast<float>(std::max(collection_.end, 0));
    endTicks_ = (manager_.graceBeats + options_.endDelayBeats) * TicksPerBeat() + lastNoteEnd;
    ticks_ = sequencer_.ticks;
    hasEnded_ = false;
    Systemf::Log::Info(
        Systemf::Format("background tracks: {0}, game tracks: {1}", backgroundTracks_.size(), gameSequences_.size()));
}

void GameplaySession::PlayBackgroundNote(const Note& note) {
    synth_.NoteOn(note.channel, note.note, note.velocity);
    if (ticks_ >= static_cast<float>(note.end)) {
        synth_.NoteOff(note.channel, note.note, 0);
    } else {
        activeBackgroundNotes_.AddItem(&note);
    }
}

void GameplaySession::StartNote(const Note& note) { synth_.NoteOn(note.channel, note.note, note.velocity); }
void GameplaySession::StopNote(const Note& note) { synth_.NoteOff(note.channel, note.note, 0); }

float GameplaySession::TicksAt(double eventTime) const {
    if (!std::isfinite(frameTime_) || !std::isfinite(eventTime)) return ticks_;
    const float secondsPerTick = sequencer_.ToSeconds(1);
    if (!(secondsPerTick > 0)) return ticks_;
    const double before = (frameTime_ - eventTime) * options_.playbackSpeed / secondsPerTick;
    return std::clamp(ticks_ - static_cast<float>(before), std::min(previousTicks_, ticks_), ticks_);
}

bool GameplaySession::BeginFrame(float seconds, double time) {
    if (hasEnded_) return false;
    previousTicks_ = sequencer_.ticks;
    sequencer_.AdvanceTime(seconds * options_.playbackSpeed);
    ticks_ = sequencer_.ticks;
    frameTime_ = time;
    // The last blocks are judged on the heard clock, which runs the latency
    // behind (in ticks at the tempo in force now, near the end).
    if (ticks_ >= endTicks_ + std::max(manager_.LatencyTicks(), 0.0f)) {
        hasEnded_ = true;
        Systemf::Log::Info("game end");
        return false;
    }
    for (std::int32_t i = 0; i < activeBackgroundNotes_.FirstFreeItemIndex();) {
        const Note& note = *activeBackgroundNotes_.ItemAt(i);
        if (static_cast<float>(note.end) <= ticks_) {
            synth_.NoteOff(note.channel, note.note, 0);
            activeBackgroundNotes_.FreeItemAt(i);  // the last note takes position i
            continue;
        }
        ++i;
    }
    for (BackgroundTrack& track : backgroundTracks_) {
        while (track.seqNoteIndex < track.notes.size() &&
               static_cast<float>(track.notes[track.seqNoteIndex]->start) <= ticks_) {
            PlayBackgroundNote(*track.notes[track.seqNoteIndex]);
            ++track.seqNoteIndex;
        }
    }
    manager_.GenerateBlocks();
    return true;
}

void GameplaySession::EndFrame() {
    if (hasEnded_) return;
    manager_.UpdateBlocks();
    // Clamped, so the tail after the last note never writes over the start of
    // the progress record.
    progress_ = ComputeProgress(ticks_, static_cast<float>(collection_.end));
}

}  // namespace Lumavell::Levels::Gameplay
