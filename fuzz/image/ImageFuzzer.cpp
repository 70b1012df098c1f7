// Any bytes, as a cover from the network would come: the header is read or
// refused, and a picture within the size limit decodes to exactly the size
// its header declares or fails with an exception. Nothing may crash, leak or
// read out of bounds, and no picture beyond the limit is ever decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <span>

#include <SDL.h>
#include <SDL_image.h>

#include "engine/ImageHeader.h"
#include "engine/Texture.h"

using namespace Lumavell::Engine;

namespace {

// Decoding is tried only for small declared sizes: a tiny file may declare
// up to 16384 x 16384 and decode into a gigabyte of pixels, which is allowed
// but would only make the fuzzer run out of memory.
constexpr std::uint64_t DECODE_PIXELS = 1024 * 1024;

}  // namespace

// SDL keeps one error buffer per thread, made by the first error; made here
// so the leak check of the first failing input does not count it.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    SDL_SetError("none");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    ImageHeader header;
    try {
        header = ReadImageHeader(bytes, "fuzz");
    } catch (const std::exception&) {
        return 0;
    }
    if (header.width < 1 || header.height < 1 || header.width > MAX_TEXTURE_SIZE || header.height > MAX_TEXTURE_SIZE)
        std::abort();
    if (std::uint64_t{header.width} * header.height > DECODE_PIXELS) return 0;
    try {
        auto texture = Texture::Decode(bytes, "fuzz");
        if (static_cast<std::uint32_t>(texture->Width()) != header.width ||
            static_cast<std::uint32_t>(texture->Height()) != header.height)
            std::abort();
    } catch (const std::exception&) {
    }
    return 0;
}
