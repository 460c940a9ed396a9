#pragma once
// The broadcast wire format: a packet is a 4-byte length (the whole packet, header included, most
// significant byte first) followed by the archived value; an acknowledgement is 4 bytes in the
// same order. The assembler rebuilds packets from a stream read in pieces of any size, bounding
// the length before it keeps anything.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace vx::wire {

inline constexpr uint32_t kHeaderBytes = 4;
// Values are nodes of a document: no honest packet comes near this.
inline constexpr uint32_t kMaxPacketBytes = uint32_t(64) << 20;

void putLength(uint8_t out[4], uint32_t value) noexcept;
uint32_t readLength(const uint8_t in[4]) noexcept;
// The header and the payload in one block.
std::vector<uint8_t> packet(std::span<const uint8_t> payload);

class PacketAssembler {
public:
    enum class Fault { None, LengthTooSmall, LengthTooLarge };
    // Called for each complete packet: its payload and the length its header gave.
    using PacketHandler = std::function<void(std::span<const uint8_t> payload, uint32_t length)>;

    // Takes bytes as they were read, calling `handler` for every packet they complete, in order.
    // A header outside [4, kMaxPacketBytes] is a fault: nothing more is taken from this stream.
    Fault feed(std::span<const uint8_t> bytes, const PacketHandler& handler);
    // Bytes of an incomplete packet are held.
    bool midPacket() const noexcept { return held_ != 0; }
    // The length announced by the header of the incomplete packet, 0 when none was read yet.
    uint32_t missingBytes() const noexcept { return length_; }
    uint32_t faultyLength() const noexcept { return faulty_; }

private:
    std::vector<uint8_t> buffer_;  // the incomplete packet, header included
    size_t held_ = 0;
    uint32_t length_ = 0;
    uint32_t faulty_ = 0;
    Fault fault_ = Fault::None;
};

}  // namespace vx::wire
