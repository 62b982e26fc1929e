#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace quarvo::fuzz {

// Reads fuzz input front to back as numbers and byte strings; past the end every read gives zeros
// or an empty string, so any input makes a complete value.
class FuzzInput
{
public:
    FuzzInput(const std::uint8_t *data, std::size_t size) : p(data), left(size) {}

    std::uint8_t byte()
    {
        if (left == 0)
            return 0;
        --left;
        return *p++;
    }
    std::uint16_t u16() { return std::uint16_t(byte() | byte() << 8); }
    std::uint32_t u32() { return std::uint32_t(u16()) | std::uint32_t(u16()) << 16; }
    // Up to `n` bytes (fewer at the end of the input).
    QByteArray bytes(std::size_t n)
    {
        const std::size_t taken = n < left ? n : left;
        QByteArray out(reinterpret_cast<const char *>(p), qsizetype(taken));
        p += taken;
        left -= taken;
        return out;
    }
    // A length byte, then that many bytes.
    QByteArray chunk() { return bytes(byte()); }
    bool atEnd() const { return left == 0; }

private:
    const std::uint8_t *p;
    std::size_t left;
};

} // namespace quarvo::fuzz
