#pragma once
// Where a SoundFont's bytes come from while it is read: a span already in
// memory, or a file read piece by piece. Reading a bank from disk through a
// file source never holds the whole file in memory beside the decoded
// samples, so loading peaks at the bank's steady size.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

namespace Dozud::V3 {

class Sf2Source {
public:
    virtual ~Sf2Source() = default;
    virtual std::size_t Size() const = 0;
    // Fills `out` with the bytes from `pos` on; throws std::out_of_range
    // when that runs past the end, std::runtime_error when reading fails.
    virtual void Read(std::size_t pos, std::span<std::uint8_t> out) = 0;

    std::vector<std::uint8_t> ReadBytes(std::size_t pos, std::size_t count);

protected:
    void CheckRange(std::size_t pos, std::size_t count) const;
};

class Sf2SpanSource final : public Sf2Source {
public:
    explicit Sf2SpanSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t Size() const override { return bytes_.size(); }
    void Read(std::size_t pos, std::span<std::uint8_t> out) override;

private:
    std::span<const std::uint8_t> bytes_;
};

class Sf2FileSource final : public Sf2Source {
public:
    // Throws std::runtime_error when the file cannot be opened.
    explicit Sf2FileSource(const std::filesystem::path& path);
    std::size_t Size() const override { return size_; }
    void Read(std::size_t pos, std::span<std::uint8_t> out) override;

private:
    std::ifstream in_;
    std::size_t size_ = 0;
};

}  // namespace Dozud::V3
