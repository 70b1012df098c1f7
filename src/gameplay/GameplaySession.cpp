#include "gameplay/GameplaySession.h"

#include <algorithm>
#include <cmath>

#include "toolkit/Format.h"
#include "toolkit/Log.h"

namespace Lumavell::Levels::Gameplay {

GameplaySession::GameplaySession(const Dozud::V3::NoteSequenceCollection& noteCollection,
                                 Dozud::V3::IMidiSynth& midiSynth, IGameplayView& gameplayView, Options sessionOptions)
    : collection(noteCollection),
      synth(midiSynth),
      view(gameplayView),
      options(sessionOptions),
      sequencer(*noteCollection.file, midiSynth),
      clock(sequencer),
      manager(scoring) {
    // Every note that sounds is started here; the sequencer carries time,
    // tempo, programs and controllers.
    sequencer.isMuted = true;
}

float GameplaySession::TicksPerBeat() const { return static_cast<float>(collection.file->ticksPerBeat); }

void GameplaySession::SetSequences(std::span<const Sequence* const> game, std::span<const Sequence* const> background) {
    gameSequences.assign(game.begin(), game.end());
    backgroundTracks.clear();
    backgroundNoteSet.clear();
    for (const Sequence* sequence : background) {
        if (sequence == nullptr) continue;
        BackgroundTrack track;
        track.notes.reserve(sequence->notes.size());
        for (const Note& note : sequence->notes) {
            track.notes.push_back(&note);
            backgroundNoteSet.insert(&note);
        }
        backgroundTracks.push_back(std::move(track));
    }
}

void GameplaySession::AddBackgroundNotes(std::span<const Note* const> notes) {
    // A played sequence that also sounds by itself (performing mode off)
    // already plays the notes left out of the chart; a second note-on would
    // double them.
    BackgroundTrack track;
    for (const Note* note : notes) {
        if (!backgroundNoteSet.contains(note)) track.notes.push_back(note);
    }
    backgroundTracks.push_back(std::move(track));
}

void GameplaySession::Start() {
    scoring.Init(options.playbackSpeed, &view);
    manager.Init(*this);
    std::size_t noteCount = 0;
    for (const auto& track : backgroundTracks) noteCount += track.notes.size();
    for (const Sequence* sequence : gameSequences) noteCount += sequence->notes.size();
    activeBackgroundNotes.Reserve(noteCount);
    // A piece without notes has end -1; it still ends after grace and tail.
    const float lastNoteEnd = static_cast<float>(std::max(collection.end, 0));
    endTicks = (manager.graceBeats + options.endDelayBeats) * TicksPerBeat() + lastNoteEnd;
    ticks = sequencer.ticks;
    hasEnded = false;
    Systemf::Log::Info(Systemf::Format("background tracks: {0}, game tracks: {1}", backgroundTracks.size(),
                                       gameSequences.size()));
}

void GameplaySession::PlayBackgroundNote(const Note& note) {
    synth.NoteOn(note.channel, note.note, note.velocity);
    if (ticks >= static_cast<float>(note.end)) {
        synth.NoteOff(note.channel, note.note, 0);
    } else {
        activeBackgroundNotes.AddItem(&note);
    }
}

void GameplaySession::StartNote(const Note& note) { synth.NoteOn(note.channel, note.note, note.velocity); }
void GameplaySession::StopNote(const Note& note) { synth.NoteOff(note.channel, note.note, 0); }

float GameplaySession::TicksAt(double eventTime) const {
    if (!std::isfinite(frameTime) || !std::isfinite(eventTime)) return ticks;
    const float secondsPerTick = sequencer.ToSeconds(1);
    if (!(secondsPerTick > 0)) return ticks;
    const double before = (frameTime - eventTime) * options.playbackSpeed / secondsPerTick;
    return std::clamp(ticks - static_cast<float>(before), std::min(previousTicks, ticks), ticks);
}

bool GameplaySession::BeginFrame(float seconds, double time) {
    if (hasEnded) return false;
    previousTicks = sequencer.ticks;
    sequencer.AdvanceTime(seconds * options.playbackSpeed);
    ticks = sequencer.ticks;
    frameTime = time;
    // The last blocks are judged on the heard clock, which runs the latency
    // behind (in ticks at the tempo in force now, near the end).
    if (ticks >= endTicks + std::max(manager.LatencyTicks(), 0.0f)) {
        hasEnded = true;
        Systemf::Log::Info("game end");
        return false;
    }
    for (std::int32_t i = 0; i < activeBackgroundNotes.FirstFreeItemIndex();) {
        const Note& note = *activeBackgroundNotes.ItemAt(i);
        if (static_cast<float>(note.end) <= ticks) {
            synth.NoteOff(note.channel, note.note, 0);
            activeBackgroundNotes.FreeItemAt(i);  // the last note takes position i
            continue;
        }
        ++i;
    }
    for (BackgroundTrack& track : backgroundTracks) {
        while (track.seqNoteIndex < track.notes.size() &&
               static_cast<float>(track.notes[track.seqNoteIndex]->start) <= ticks) {
            PlayBackgroundNote(*track.notes[track.seqNoteIndex]);
            ++track.seqNoteIndex;
        }
    }
    manager.GenerateBlocks();
    return true;
}

void GameplaySession::EndFrame() {
    if (hasEnded) return;
    manager.UpdateBlocks();
    // Clamped, so the tail after the last note never writes over the start of
    // the progress record.
    progress = ComputeProgress(ticks, static_cast<float>(collection.end));
}

}  // namespace Lumavell::Levels::Gameplay
