#include "storage/JsonArena.h"

#include <cstdint>
#include <new>

namespace Jsonf {

namespace {
constexpr std::size_t kHeader = alignof(std::max_align_t);
static_assert(kHeader >= 2 * sizeof(void*));

std::uintptr_t AlignUp(std::uintptr_t p, std::size_t alignment) { return (p + alignment - 1) & ~(alignment - 1); }
}  // namespace

// Returned standard chunks of one thread, ready for its next arena. Plain
// data, so it stays usable while the thread ends: a document destroyed after
// the thread's cache was emptied (a static one at exit) frees its chunks
// directly instead of keeping them.
struct Arena::ChunkCache {
    static constexpr std::size_t kMaxChunks = 512;
    Chunk* free;
    std::size_t count;
    bool closed;
};

Arena::ChunkCache& Arena::Cache() noexcept {
    thread_local constinit ChunkCache cache{nullptr, 0, false};
    // Empties the cache when the thread ends; made on the thread's first use.
    struct Closer {
        ~Closer() {
            while (cache.free) {
                Chunk* next = cache.free->next;
                ::operator delete(cache.free);
                cache.free = next;
            }
            cache.count = 0;
            cache.closed = true;
        }
    };
    thread_local Closer closer;
    (void)closer;
    return cache;
}

Arena::~Arena() {
    ChunkCache& cache = Cache();
    while (chunks_) {
        Chunk* next = chunks_->next;
        if (chunks_->bytes == kChunkBytes && !cache.closed && cache.count < ChunkCache::kMaxChunks) {
            chunks_->next = cache.free;
            cache.free = chunks_;
            ++cache.count;
        } else {
            ::operator delete(chunks_);
        }
        chunks_ = next;
    }
}

void* Arena::NewChunk(std::size_t bytes) {
    ChunkCache& cache = Cache();
    Chunk* chunk;
    if (bytes == kChunkBytes && cache.free) {
        chunk = cache.free;
        cache.free = chunk->next;
        --cache.count;
    } else {
        chunk = static_cast<Chunk*>(::operator new(bytes));
    }
    chunk->next = chunks_;
    chunk->bytes = bytes;
    chunks_ = chunk;
    return reinterpret_cast<char*>(chunk) + kHeader;
}

void* Arena::do_allocate(std::size_t bytes, std::size_t alignment) {
    if (alignment > kHeader) throw std::bad_alloc();
    auto p = AlignUp(reinterpret_cast<std::uintptr_t>(next_), alignment);
    if (next_ && p + bytes <= reinterpret_cast<std::uintptr_t>(end_)) {
        next_ = reinterpret_cast<char*>(p + bytes);
        return reinterpret_cast<void*>(p);
    }
    // A large block lives in a chunk of its own and leaves the current
    // chunk's free room for the small ones that follow; one that fits a
    // standard chunk takes one, so it too is kept for reuse.
    if (bytes > kChunkBytes / 4) return NewChunk(bytes <= kChunkBytes - kHeader ? kChunkBytes : kHeader + bytes);
    char* start = static_cast<char*>(NewChunk(kChunkBytes));
    next_ = start + bytes;
    end_ = start + (kChunkBytes - kHeader);
    return start;
}

}  // namespace Jsonf
