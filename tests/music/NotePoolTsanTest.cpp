// Notes come from a pool shared by all threads: collections built on one
// thread and freed on another, and threads that end holding cached slots,
// must neither race nor lose or reuse a live note.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "MidiFixture.h"
#include "music/NoteSequenceCollection.h"
#include "toolkit/Log.h"

using Dozud::V3::MidiFile;
using Dozud::V3::NoteSequenceCollection;
using Note = NoteSequenceCollection::Note;

namespace {

TEST(NotePool, CollectionsBuiltOnOneThreadAndFreedOnAnotherKeepTheirNotes) {
    Systemf::Log::SetEcho(false);
    const auto file = std::make_shared<const MidiFile>(
        MidiFixture::ReadFile(LUMAVELL_PIANOBOOSTER_DIR "/BeginnerCourse/04-ClairDeLaLune.mid"));
    const NoteSequenceCollection reference(file);

    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::unique_ptr<NoteSequenceCollection>> handed;
    bool done = false;
    constexpr int kRounds = 60;

    std::thread builder([&] {
        for (int i = 0; i < kRounds; ++i) {
            auto built = std::make_unique<NoteSequenceCollection>(file);
            std::lock_guard lock(mutex);
            handed.push_back(std::move(built));
            ready.notify_one();
        }
        std::lock_guard lock(mutex);
        done = true;
        ready.notify_one();
    });
    std::thread freer([&] {
        // Also a thread that only ever frees single notes.
        for (int i = 0;; ++i) {
            std::unique_ptr<NoteSequenceCollection> collection;
            {
                std::unique_lock lock(mutex);
                ready.wait(lock, [&] { return !handed.empty() || done; });
                if (handed.empty()) return;
                collection = std::move(handed.front());
                handed.pop_front();
            }
            // A live note must still hold what it was built with.
            EXPECT_EQ(collection->noteCount, reference.noteCount);
            EXPECT_EQ(collection->sequences.back().notes.back()->start,
                      reference.sequences.back().notes.back()->start);
        }
    });
    std::vector<std::unique_ptr<Note>> mine;
    for (int i = 0; i < 5000; ++i) {
        mine.push_back(std::make_unique<Note>());
        mine.back()->start = i;
    }
    builder.join();
    freer.join();
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(mine[i]->start, i);
    // The slots the ended threads cached went back to the pool and are handed out again.
    std::thread([&] { mine.clear(); }).join();
    EXPECT_EQ(NoteSequenceCollection(file).noteCount, reference.noteCount);
    Systemf::Log::SetEcho(true);
}

// Slabs of notes are handed out again once empty: a slab that still holds a
// live note, freed here or on another thread, must not give its slot again.
TEST(NotePool, ASlotIsHandedOutAgainOnlyAfterItsNoteIsFreed) {
    constexpr int kCount = 20000;  // spans many slabs
    std::vector<std::unique_ptr<Note>> notes;
    for (int i = 0; i < kCount; ++i) {
        notes.push_back(std::make_unique<Note>());
        notes.back()->start = i;
    }
    // Free two notes in three, in a scrambled order, half of them on another thread.
    std::vector<std::unique_ptr<Note>> here;
    std::vector<std::unique_ptr<Note>> there;
    std::vector<std::unique_ptr<Note>> kept;
    for (int i = 0; i < kCount; ++i) {
        if (i % 3 == 0) {
            kept.push_back(std::move(notes[i]));
        } else {
            (i % 2 == 0 ? here : there).push_back(std::move(notes[i]));
        }
    }
    std::shuffle(here.begin(), here.end(), std::mt19937(7));
    std::thread([&] { there.clear(); }).join();
    here.clear();

    std::set<const Note*> live;
    for (const auto& note : kept) live.insert(note.get());
    std::vector<std::unique_ptr<Note>> fresh;
    for (int i = 0; i < kCount; ++i) {
        fresh.push_back(std::make_unique<Note>());
        ASSERT_FALSE(live.contains(fresh.back().get())) << "new note " << i << " reuses a live one";
        live.insert(fresh.back().get());
        fresh.back()->start = -1;
    }
    for (std::size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(kept[i]->start, static_cast<std::int32_t>(3 * i));
}

}  // namespace
