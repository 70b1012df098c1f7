#pragma once
// The in-memory stream the legacy readers and writers work on: a byte array
// with a position. Reading past the end throws instead of yielding garbage,
// so a truncated file fails with a message rather than with made-up values.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace Dozud::IO {

class ByteStream {
public:
    ByteStream() = default;
    explicit ByteStream(std::vector<std::uint8_t> bytes) : data_(std::move(bytes)) {}

    std::size_t Length() const { return data_.size(); }
    std::size_t Position() const { return position_; }
    void Seek(std::size_t position) {
        if (position > data_.size())
            throw std::out_of_range("stream position " + std::to_string(position) + " is past the end (" +
                                    std::to_string(data_.size()) + ")");
        position_ = position;
    }
    std::size_t Remaining() const { return data_.size() - position_; }
    bool AtEnd() const { return position_ >= data_.size(); }

    // -1 at the end, as a single-byte read of a stream answers.
    int ReadByte() { return position_ < data_.size() ? data_[position_++] : -1; }
    std::uint8_t ReadByteOrThrow() {
        if (position_ >= data_.size()) throw std::out_of_range("end of file");
        return data_[position_++];
    }
    std::vector<std::uint8_t> ReadBytes(std::size_t count) {
        if (count > Remaining())
            throw std::out_of_range("end of file: " + std::to_string(count) + " bytes wanted at " +
                                    std::to_string(position_) + ", " + std::to_string(Remaining()) + " left");
        std::vector<std::uint8_t> out(data_.begin() + static_cast<std::ptrdiff_t>(position_),
                                      data_.begin() + static_cast<std::ptrdiff_t>(position_ + count));
        position_ += count;
        return out;
    }
    void Skip(std::size_t count) {
        if (count > Remaining()) throw std::out_of_range("end of file");
        position_ += count;
    }

    void WriteByte(std::uint8_t b) { WriteBytes(std::span<const std::uint8_t>(&b, 1)); }
    void WriteBytes(std::span<const std::uint8_t> bytes) {
        if (position_ + bytes.size() > data_.size()) data_.resize(position_ + bytes.size());
        std::copy(bytes.begin(), bytes.end(), data_.begin() + static_cast<std::ptrdiff_t>(position_));
        position_ += bytes.size();
    }

    const std::vector<std::uint8_t>& Data() const { return data_; }
    std::vector<std::uint8_t> TakeData() { return std::move(data_); }

private:
    std::vector<std::uint8_t> data_;
    std::size_t position_ = 0;
};

}  // namespace Dozud::IO
