/*
 * Keeps a stack of scratch buffers so that a Lease can take one and give it back without
 * allocating. The buffers on the stack all have the size the stack records, which is compared with
 * the global BufferSize before any are handed out.
 */
#include "synth/legacy/voice/BufferControl.h"

#include <algorithm>

#include "synth/legacy/voice/SynthConfig.h"
#include "toolkit/Log.h"

namespace Dozud::Synth {

namespace {
struct Stack {
    std::vector<std::unique_ptr<float[]>> buffers;
    int size = 0;  // floats per buffer of the buffers on the stack
};
Stack& TheStack() {
    static Stack stack;
    return stack;
}
// Drops the waiting buffers when the configured size has changed, as they would be too short or
// too long.
void MatchSize(Stack& s) {
    if (s.size != SynthConfig::BufferSize) {
        s.buffers.clear();
        s.size = SynthConfig::BufferSize;
    }
}
}  // namespace

void BufferControl::Reserve(std::size_t count) {
    Stack& s = TheStack();
    MatchSize(s);
    // Room for twice the count lets extra buffers come back without the vector growing.
    s.buffers.reserve(count * 2);
    while (s.buffers.size() < count) s.buffers.push_back(std::make_unique<float[]>(static_cast<std::size_t>(s.size)));
}

std::size_t BufferControl::Available() { return TheStack().buffers.size(); }

std::unique_ptr<float[]> BufferControl::RequestBuffer() {
    Stack& s = TheStack();
    MatchSize(s);
    if (s.buffers.empty()) {
        // Only a graph deeper than Reserve planned for gets here.
        Systemf::Log::Info("New buffer");
        return std::make_unique<float[]>(static_cast<std::size_t>(s.size));
    }
    auto buffer = std::move(s.buffers.back());
    s.buffers.pop_back();
    return buffer;
}

void BufferControl::FreeBuffer(std::unique_ptr<float[]> buffer) {
    Stack& s = TheStack();
    // If the size changed while the buffer was out, it is freed here instead of joining the stack.
    if (s.size == SynthConfig::BufferSize) s.buffers.push_back(std::move(buffer));
}

BufferControl::Lease::Lease()
    : buffer_(RequestBuffer()), size_(static_cast<std::size_t>(std::max(0, SynthConfig::BufferSize))) {
    // A reused buffer still holds its last user's samples.
    std::fill_n(buffer_.get(), size_, 0.0f);
}

BufferControl::Lease::~Lease() { FreeBuffer(std::move(buffer_)); }

}  // namespace Dozud::Synth
