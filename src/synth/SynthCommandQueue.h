#pragma once
// How a synthesizer's main-thread operations reach its audio thread, for both
// synthesizers alike: commands go through a single-producer single-consumer
// ring that the audio thread drains at the start of every buffer. A command
// may carry a payload (the SoundFont synthesizer's prepared voice) in a second
// ring; the payload is pushed first, so a command the audio thread sees always
// finds its payload.
//
// Nothing is lost when the audio thread falls behind (a device reset, a
// stall): what does not fit in the ring waits, in order, in a backlog on the
// main thread and moves into the ring as room appears, at the next push or
// Flush. Only note starts are ever dropped, when BACKLOG_LIMIT of them already
// wait: a note that would start seconds late is better not played, while a
// note-off, controller or reset must arrive. Drops are counted and
// ReportDrops logs them on the main thread.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <variant>

#include "synth/SpscRing.h"
#include "toolkit/Format.h"
#include "toolkit/Log.h"

namespace Dozud::V3 {

template <class Command, class Payload = std::monostate>
class SynthCommandQueue {
public:
    static constexpr std::size_t BACKLOG_LIMIT = 4096;

    explicit SynthCommandQueue(std::size_t commands, std::size_t payloads = 2)
        : commands_(commands), payloads_(payloads) {}
    SynthCommandQueue(const SynthCommandQueue&) = delete;
    SynthCommandQueue& operator=(const SynthCommandQueue&) = delete;

    // Main thread. Returns false when a droppable command was dropped.
    bool Push(const Command& command, bool droppable = false) { return Enqueue(command, nullptr, droppable); }
    bool Push(const Command& command, const Payload& payload, bool droppable = false) {
        return Enqueue(command, &payload, droppable);
    }
    // Whether a droppable command would be taken now.
    bool TakesDroppable() const { return waiting_.size() < BACKLOG_LIMIT; }

    // Main thread: moves waiting commands into the ring while it has room.
    void Flush() {
        while (!waiting_.empty()) {
            Waiting& w = waiting_.front();
            if (!Fits(w.payload.has_value())) return;
            Send(w.command, w.payload ? &*w.payload : nullptr);
            waiting_.pop_front();
        }
    }
    std::size_t WaitingCount() const { return waiting_.size(); }

    // Main thread, and only while no audio thread takes from this queue (a
    // synthesizer that is never rendered): throws away everything queued, so
    // that a silent synthesizer's backlog does not grow without end.
    void DiscardAll() {
        waiting_.clear();
        while (commands_.Front() != nullptr) commands_.Pop();
        while (payloads_.Front() != nullptr) payloads_.Pop();
    }

    // Main thread: logs the commands dropped since the last call.
    void ReportDrops() {
        if (dropped_ == 0) return;
        Systemf::Log::Warning(Systemf::Format(
            "{0} synthesizer operations were dropped: the audio thread did not take them in time", dropped_));
        dropped_ = 0;
    }

    // Audio thread: the oldest command, or nullptr; its payload, if it has one.
    const Command* Front() { return commands_.Front(); }
    void Pop() { commands_.Pop(); }
    const Payload* FrontPayload() { return payloads_.Front(); }
    void PopPayload() { payloads_.Pop(); }

private:
    struct Waiting {
        Command command;
        std::optional<Payload> payload;
    };

    bool Fits(bool withPayload) const {
        return commands_.FreeSlots() > 0 && (!withPayload || payloads_.FreeSlots() > 0);
    }
    void Send(const Command& command, const Payload* payload) {
        if (payload) payloads_.TryPush(*payload);
        commands_.TryPush(command);
    }
    bool Enqueue(const Command& command, const Payload* payload, bool droppable) {
        Flush();
        if (waiting_.empty() && Fits(payload != nullptr)) {
            Send(command, payload);
            return true;
        }
        if (droppable && !TakesDroppable()) {
            ++dropped_;
            return false;
        }
        waiting_.push_back({command, payload ? std::optional<Payload>(*payload) : std::nullopt});
        return true;
    }

    SpscRing<Command> commands_;
    SpscRing<Payload> payloads_;
    std::deque<Waiting> waiting_;  // main thread
    std::uint64_t dropped_ = 0;    // main thread
};

}  // namespace Dozud::V3
