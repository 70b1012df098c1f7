#pragma once
// Scratch buffers for one Process call, handed back at once. The stack is
// filled when the rate is set, deep enough for any voice graph, so rendering
// takes buffers without allocating.

#include <memory>
#include <span>
#include <vector>

namespace Dozud::Synth {

class BufferControl {
public:
    // A scratch buffer of SynthConfig::BufferSize floats; returned by its
    // destructor.
    class Lease {
    public:
        Lease();
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        std::span<float> Span() { return {buffer_.get(), size_}; }
        float& operator[](std::size_t i) { return buffer_[i]; }

    private:
        std::unique_ptr<float[]> buffer_;
        std::size_t size_;
    };

    // Makes sure `count` buffers of the current size wait on the stack.
    static void Reserve(std::size_t count);
    static std::size_t Available();

private:
    static std::unique_ptr<float[]> RequestBuffer();
    static void FreeBuffer(std::unique_ptr<float[]> buffer);
};

}  // namespace Dozud::Synth
