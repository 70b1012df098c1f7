/*
 * Keeps RGBA pixels in memory, bottom row first, and converts them from and to image files and SDL
 * textures. Loading checks the header, walks the chunks of a PNG, runs that format's decoder and
 * ends in FromSurface, which flips the rows; encoding flips them back. Pixel edits call
 * MarkChanged, which makes Upload resend and Opaque scan again. Upload creates the renderer's copy
 * on demand and lists it in a shared set, so ReleaseUploads has to run before that renderer is
 * destroyed.
 */
#include "engine/Texture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <unordered_set>

#include "engine/ImageHeader.h"

namespace Lumavell::Engine {

Color32 Color32::From(Color c) {
    return {Uif::ColorByte(c.r), Uif::ColorByte(c.g), Uif::ColorByte(c.b), Uif::ColorByte(c.a)};
}

namespace {
// One counter serves all textures, so two of them never share a revision. Only uniqueness matters,
// hence the relaxed order.
std::uint64_t NextRevision() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

Texture::Texture(int width, int height, Color32 fill) : width_(width), height_(height), revision_(NextRevision()) {
    constexpr int MAX = static_cast<int>(MAX_TEXTURE_SIZE);
    // Checked before the pixels are allocated, so a bad size costs no memory.
    if (width < 1 || height < 1 || width > MAX || height > MAX)
        throw std::invalid_argument("texture size " + std::to_string(width) + " x " + std::to_string(height) +
                                    " is out of range (1 to " + std::to_string(MAX) + ")");
    pixels_.assign(static_cast<std::size_t>(width) * height, fill);
}

// The renderer's copy is not taken over: two owners of one SDL_Texture would both destroy it. The
// new object gets its own revision.
Texture::Texture(const Texture& other)
    : filterMode(other.filterMode),
      wrapMode(other.wrapMode),
      name(other.name),
      width_(other.width_),
      height_(other.height_),
      pixels_(other.pixels_),
      revision_(NextRevision()) {}

bool Texture::Opaque() const {
    // The pixels are scanned at most once per revision; until the next MarkChanged the stored
    // answer is returned.
    if (opaqueRevision_ != revision_) {
        opaque_ = std::all_of(pixels_.begin(), pixels_.end(), [](Color32 c) { return c.a == 255; });
        opaqueRevision_ = revision_;
    }
    return opaque_;
}

// Code that edits pixels_ of a texture already in use has to call this, or Upload keeps the old
// picture and Opaque the old answer.
void Texture::MarkChanged() {
    changed_ = true;
    revision_ = NextRevision();
}

namespace {
// Textures with a renderer-side copy, so a renderer going away can take them along.
// Never destroyed, so textures held in other statics can still leave it at exit.
std::unordered_set<Texture*>& Uploaded() {
    static auto* set = new std::unordered_set<Texture*>();
    return *set;
}
}  // namespace

Texture::~Texture() { DropUpload(); }

void Texture::DropUpload() {
    // A texture without an upload stops here and touches neither SDL nor the shared set, which has
    // no lock. Otherwise the renderer must still exist, since SDL destroys a renderer's textures
    // along with it.
    if (!uploaded_) return;
    SDL_DestroyTexture(uploaded_);
    uploaded_ = nullptr;
    uploadedTo_ = nullptr;
    Uploaded().erase(this);
}

void Texture::ReleaseUploads(SDL_Renderer* renderer) {
    // Collected first because DropUpload erases from the set, which would invalidate the iterator
    // of a loop running over it.
    std::vector<Texture*> matching;
    for (Texture* t : Uploaded())
        if (t->uploadedTo_ == renderer) matching.push_back(t);
    for (Texture* t : matching) t->DropUpload();
}

namespace {

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

struct StreamClose {
    void operator()(SDL_RWops* rw) const { SDL_RWclose(rw); }
};
using StreamPtr = std::unique_ptr<SDL_RWops, StreamClose>;

// Reads the stream's bytes counted from `origin`.
ImageByteReader ReaderAt(SDL_RWops* rw, Sint64 origin) {
    // The reader holds the raw stream pointer, so it must not outlive the stream. A failed seek
    // reads as 0 bytes.
    return [rw, origin](std::uint64_t offset, std::span<std::uint8_t> out) -> std::size_t {
        if (SDL_RWseek(rw, origin + static_cast<Sint64>(offset), RW_SEEK_SET) < 0) return 0;
        std::size_t total = 0;
        // SDL_RWread may deliver less than asked, so it is repeated until the span is full or
        // nothing more comes; a short total tells the caller the data ended.
        while (total < out.size()) {
            std::size_t n = SDL_RWread(rw, out.data() + total, 1, out.size() - total);
            if (n == 0) break;
            total += n;
        }
        return total;
    };
}

// Reads the header through the stream and goes back to where it began.
ImageHeader HeaderOf(SDL_RWops* rw, std::string_view name) {
    Sint64 origin = SDL_RWtell(rw);
    ImageHeader header = ReadImageHeader(ReaderAt(rw, origin), name);
    if (SDL_RWseek(rw, origin, RW_SEEK_SET) < 0)
        throw std::runtime_error(std::string(name) + ": cannot read the image");
    return header;
}

// Walks the PNG's chunks through the stream and goes back to where it began.
void CheckChunks(SDL_RWops* rw, std::string_view name) {
    const Sint64 origin = SDL_RWtell(rw);
    const Sint64 total = SDL_RWsize(rw);
    // SDL reports failure of either call as a negative number. Ruling that out also keeps the
    // subtraction below from going negative and wrapping to a huge unsigned length.
    if (origin < 0 || total < origin) throw std::runtime_error(std::string(name) + ": cannot read the image");
    CheckPngChunks(ReaderAt(rw, origin), static_cast<std::uint64_t>(total - origin), name);
    if (SDL_RWseek(rw, origin, RW_SEEK_SET) < 0)
        throw std::runtime_error(std::string(name) + ": cannot read the image");
}

// The size is checked from the header before anything is decoded, and only
// the decoder of the format the header names is used.
std::shared_ptr<Texture> DecodeStream(SDL_RWops* rw, std::string_view name) {
    ImageHeader header = HeaderOf(rw, name);
    if (header.format == ImageFormat::Png) CheckChunks(rw, name);
    // The format's own loader: IMG_Load and IMG_LoadTyped guess from the
    // content and would hand odd bytes to any decoder SDL_image has.
    SurfacePtr surface(header.format == ImageFormat::Png ? IMG_LoadPNG_RW(rw) : IMG_LoadJPG_RW(rw));
    // The loaders do not close the stream, whether they succeed or fail; the caller's StreamPtr
    // does.
    if (!surface)
        throw std::runtime_error(std::string(name) + ": the " + (header.format == ImageFormat::Png ? "PNG" : "JPEG") +
                                 " image is damaged (" + IMG_GetError() + ")");
    return Texture::FromSurface(surface.get(), name);
}

}  // namespace

// Copies the pixels, so the surface stays the caller's to free.
std::shared_ptr<Texture> Texture::FromSurface(SDL_Surface* surface, std::string_view name) {
    if (!surface) throw std::invalid_argument(std::string(name) + ": no surface");
    // Checked before converting, which would take as much memory again.
    if (surface->w < 1 || surface->h < 1 || surface->w > static_cast<int>(MAX_TEXTURE_SIZE) ||
        surface->h > static_cast<int>(MAX_TEXTURE_SIZE))
        throw std::invalid_argument(std::string(name) + ": the image is " + std::to_string(surface->w) + " x " +
                                    std::to_string(surface->h) + " pixels; each side must be 1 to " +
                                    std::to_string(MAX_TEXTURE_SIZE));
    // RGBA32 means the bytes lie in memory as R, G, B, A on any byte order, which lets whole rows
    // be copied into Color32 below.
    SurfacePtr rgba(SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba) throw std::runtime_error(std::string(name) + ": cannot convert pixels: " + SDL_GetError());
    auto texture = std::make_shared<Texture>(rgba->w, rgba->h);
    texture->name = name;
    if (SDL_LockSurface(rgba.get()) != 0)
        throw std::runtime_error(std::string(name) + ": cannot read pixels: " + SDL_GetError());
    for (int y = 0; y < rgba->h; ++y) {
        // Rows are addressed by pitch, since SDL may pad them beyond width * 4 bytes.
        const auto* row = static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch;
        // Flips the picture: with a height of 3, source row 0 lands in row 2. MarkChanged is not
        // needed, as the texture is new and nothing has been derived from its pixels yet.
        std::memcpy(&texture->pixels_[static_cast<std::size_t>(rgba->h - 1 - y) * rgba->w], row,
                    static_cast<std::size_t>(rgba->w) * 4);
    }
    SDL_UnlockSurface(rgba.get());
    return texture;
}

// Loads PNG and JPEG support ahead of time; otherwise SDL_image does it when a format is first
// decoded.
void Texture::PrepareDecoders() { IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG); }

std::shared_ptr<Texture> Texture::Decode(std::span<const std::uint8_t> bytes, std::string_view name) {
    if (bytes.empty()) throw std::runtime_error(std::string(name) + ": no image data");
    // SDL takes the length as an int, which a larger size would not fit.
    if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::runtime_error(std::string(name) + ": the image file is too large");
    // The stream reads the caller's bytes without copying them. They need to last only for this
    // call, because decoding finishes before it returns.
    StreamPtr rw(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())));
    if (!rw) throw std::runtime_error(std::string(name) + ": cannot read the image: " + SDL_GetError());
    return DecodeStream(rw.get(), name);
}

std::shared_ptr<Texture> Texture::Load(const std::filesystem::path& path) {
    // A named pipe or a device would block or never end.
    std::error_code ec;
    // With an error code this returns false instead of throwing, so a missing file gets the same
    // message.
    if (!std::filesystem::is_regular_file(path, ec))
        throw std::runtime_error(path.string() + ": cannot load image (not a regular file)");
    StreamPtr rw(SDL_RWFromFile(path.string().c_str(), "rb"));
    if (!rw) throw std::runtime_error(path.string() + ": cannot load image (" + SDL_GetError() + ")");
    auto texture = DecodeStream(rw.get(), path.string());
    // Errors above carry the whole path, while the finished texture is named by its file name
    // alone.
    texture->name = path.filename().string();
    return texture;
}

namespace {

// An SDL stream that writes into a byte vector, for encoding into memory.
struct MemoryStream {
    std::vector<std::uint8_t>* bytes;
    std::size_t pos = 0;
};
MemoryStream& StreamOf(SDL_RWops* rw) { return *static_cast<MemoryStream*>(rw->hidden.unknown.data1); }
Sint64 StreamSize(SDL_RWops* rw) { return static_cast<Sint64>(StreamOf(rw).bytes->size()); }
// Moving past the end is allowed and changes only the position; a start before byte 0 is refused.
// A later write fills the gap with zeros through resize.
Sint64 StreamSeek(SDL_RWops* rw, Sint64 offset, int whence) {
    MemoryStream& s = StreamOf(rw);
    Sint64 base = whence == RW_SEEK_SET   ? 0
                  : whence == RW_SEEK_CUR ? static_cast<Sint64>(s.pos)
                                          : static_cast<Sint64>(s.bytes->size());
    if (base + offset < 0) return -1;
    s.pos = static_cast<std::size_t>(base + offset);
    return base + offset;
}
// The stream is for writing only, so reads report nothing.
size_t StreamRead(SDL_RWops*, void*, size_t, size_t) { return 0; }
size_t StreamWrite(SDL_RWops* rw, const void* data, size_t size, size_t count) {
    MemoryStream& s = StreamOf(rw);
    std::size_t n = size * count;
    // Overwrites in place and grows only as needed: with 10 bytes stored and the position at 8,
    // writing 4 gives 12. The result is the number of items written, as SDL expects, not of bytes.
    if (s.bytes->size() < s.pos + n) s.bytes->resize(s.pos + n);
    if (n) std::memcpy(s.bytes->data() + s.pos, data, n);
    s.pos += n;
    return count;
}
// Frees only the SDL handle; the MemoryStream and its bytes belong to EncodeWith.
int StreamClose(SDL_RWops* rw) {
    SDL_FreeRW(rw);
    return 0;
}

// The surface points into `flipped` without owning it, so that vector must live until the surface
// is freed, which is up to the caller.
SDL_Surface* ToSurface(const Texture& t, std::vector<Color32>& flipped) {
    flipped.resize(t.Pixels().size());
    for (int y = 0; y < t.Height(); ++y)
        std::memcpy(&flipped[static_cast<std::size_t>(t.Height() - 1 - y) * t.Width()],
                    &t.Pixels()[static_cast<std::size_t>(y) * t.Width()], static_cast<std::size_t>(t.Width()) * 4);
    return SDL_CreateRGBSurfaceWithFormatFrom(flipped.data(), t.Width(), t.Height(), 32, t.Width() * 4,
                                              SDL_PIXELFORMAT_RGBA32);
}

}  // namespace

namespace {

// `save` has to close the stream, since nothing here frees `rw` afterwards. Both callers do so by
// passing 1 to SDL_image, which ends in StreamClose.
template <class Save>
std::vector<std::uint8_t> EncodeWith(const Texture& t, const char* format, Save&& save) {
    std::vector<Color32> flipped;
    SDL_Surface* surface = ToSurface(t, flipped);
    if (!surface) throw std::runtime_error(t.name + ": cannot encode: " + SDL_GetError());
    std::vector<std::uint8_t> out;
    MemoryStream stream{&out};
    SDL_RWops* rw = SDL_AllocRW();
    rw->size = StreamSize;
    rw->seek = StreamSeek;
    rw->read = StreamRead;
    rw->write = StreamWrite;
    rw->close = StreamClose;
    // Points at a local, which works because `save` is done with the stream before this function
    // returns.
    rw->hidden.unknown.data1 = &stream;
    int rc = save(surface, rw);
    // Freed before the result is checked, so the throw below leaks nothing.
    SDL_FreeSurface(surface);
    if (rc != 0) throw std::runtime_error(t.name + ": " + format + " encoding failed (" + IMG_GetError() + ")");
    return out;
}

}  // namespace

std::vector<std::uint8_t> Texture::EncodeJpeg(int quality) const {
    return EncodeWith(*this, "JPEG", [&](SDL_Surface* s, SDL_RWops* rw) { return IMG_SaveJPG_RW(s, rw, 1, quality); });
}

std::vector<std::uint8_t> Texture::EncodePng() const {
    return EncodeWith(*this, "PNG", [](SDL_Surface* s, SDL_RWops* rw) { return IMG_SavePNG_RW(s, rw, 1); });
}

void Texture::SavePng(const std::filesystem::path& path) const {
    std::vector<Color32> flipped;
    SDL_Surface* surface = ToSurface(*this, flipped);
    if (!surface) throw std::runtime_error(path.string() + ": cannot encode: " + SDL_GetError());
    int rc = IMG_SavePNG(surface, path.string().c_str());
    SDL_FreeSurface(surface);
    if (rc != 0) throw std::runtime_error(path.string() + ": cannot write PNG (" + IMG_GetError() + ")");
}

void Texture::CheckPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside texture '" +
                                name + "' of " + std::to_string(width_) + " x " + std::to_string(height_));
}

Color32 Texture::GetPixel(int x, int y) const {
    CheckPixel(x, y);
    // Row 0 is the bottom one. In a texture 4 wide, pixel (1, 2) is at index 2 * 4 + 1 = 9.
    return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

void Texture::SetPixel(int x, int y, Color32 c) {
    CheckPixel(x, y);
    pixels_[static_cast<std::size_t>(y) * width_ + x] = c;
    // Marks the whole texture, so even one changed pixel makes the next Upload send all rows.
    MarkChanged();
}

void Texture::Fill(Color32 c) {
    std::fill(pixels_.begin(), pixels_.end(), c);
    MarkChanged();
}

// The result stays owned by this texture, so callers must not destroy it. It is null if SDL cannot
// create one, and the next call tries again.
SDL_Texture* Texture::Upload(SDL_Renderer* renderer) {
    // An SDL texture works only with the renderer that made it, so a different renderer means
    // starting over.
    if (uploaded_ && uploadedTo_ != renderer) DropUpload();
    if (!uploaded_) {
        uploaded_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, width_, height_);
        if (!uploaded_) return nullptr;
        Uploaded().insert(this);
        SDL_SetTextureBlendMode(uploaded_, SDL_BLENDMODE_BLEND);
        uploadedTo_ = renderer;
        // A fresh SDL texture has undefined contents, so the rows are sent even if the pixels have
        // not changed since an earlier upload.
        changed_ = true;
        SDL_SetTextureScaleMode(uploaded_,
                                filterMode == FilterMode::Point ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        uploadedFilter_ = filterMode;
    }
    if (changed_) {
        // The renderer wants rows from the top; row by row needs no scratch buffer.
        for (int y = 0; y < height_; ++y) {
            // Stored row y goes to height - 1 - y: with a height of 3, row 0 is sent to row 2.
            SDL_Rect row{0, height_ - 1 - y, width_, 1};
            SDL_UpdateTexture(uploaded_, &row, &pixels_[static_cast<std::size_t>(y) * width_], width_ * 4);
        }
        changed_ = false;
    }
    // Compared with the filter last applied rather than tracked by changed_, so switching the
    // filter resends no pixels.
    if (uploadedFilter_ != filterMode) {
        SDL_SetTextureScaleMode(uploaded_,
                                filterMode == FilterMode::Point ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
        uploadedFilter_ = filterMode;
    }
    return uploaded_;
}

}  // namespace Lumavell::Engine
