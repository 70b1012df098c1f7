#pragma once
// The memory of one parsed document: allocations are carved from 64 KiB
// chunks in order and never returned one by one; the chunks go back
// together when the arena dies. Each thread keeps up to 32 MiB of returned
// chunks for its next documents, so parsing one text after another reuses
// memory that is already mapped instead of faulting in fresh pages from the
// system each time; a request too large for a chunk gets one of its own.

#include <cstddef>
#include <memory_resource>

namespace Jsonf {

class Arena final : public std::pmr::memory_resource {
public:
    Arena() noexcept = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena() override;

private:
    struct Chunk {
        Chunk* next;
        std::size_t bytes;
    };
    struct ChunkCache;
    static ChunkCache& Cache() noexcept;
    static constexpr std::size_t kChunkBytes = 64 * 1024;

    void* do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void*, std::size_t, std::size_t) noexcept override {}
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

    void* NewChunk(std::size_t bytes);

    Chunk* chunks_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
};

}  // namespace Jsonf
