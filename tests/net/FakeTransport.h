/*
 * Connect and Send do no more than append to two lists under one lock; nothing is connected,
 * delayed or reported back. A test takes the latest generation to stamp the notifications it makes
 * itself.
 */
#pragma once
// A transport that records what NetManager asks of it, for tests that play
// the socket's part by calling NetManager's notifications themselves.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "net/IRpcTransport.h"

namespace Lumavell::Net::Testing {

class FakeTransport : public IRpcTransport {
public:
    struct Attempt {
        std::uint64_t generation;
        std::chrono::milliseconds delay;
    };
    struct Frame {
        std::uint64_t generation;
        std::string text;
    };

    void Connect(std::uint64_t generation, std::chrono::milliseconds delay) override {
        std::lock_guard lock(mutex);
        attempts.push_back({generation, delay});
    }
    void Send(std::uint64_t generation, std::string text) override {
        std::lock_guard lock(mutex);
        frames.push_back({generation, std::move(text)});
    }

    // Empties the list, so each call returns the frames sent since the one before.
    std::vector<Frame> TakeFrames() {
        std::lock_guard lock(mutex);
        return std::exchange(frames, {});
    }
    // Returns 0 while no Connect has been asked for.
    std::uint64_t LastGeneration() {
        std::lock_guard lock(mutex);
        return attempts.empty() ? 0 : attempts.back().generation;
    }

    // Guards both lists. It isn't recursive, so don't call the methods above while holding it.
    std::mutex mutex;
    std::vector<Attempt> attempts;
    std::vector<Frame> frames;
};

}  // namespace Lumavell::Net::Testing
