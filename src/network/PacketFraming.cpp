/*
 * Puts a length before a payload and cuts a byte stream back into payloads. feed() has two states,
 * told apart by length_: 0 while the header is being collected, otherwise the size of the packet
 * under way. The state lasts between calls, and a fault is permanent: later calls return it and
 * take nothing.
 */
#include "network/PacketFraming.h"

#include <algorithm>
#include <cstring>

namespace vx::wire {

// A value of 300 is stored as 0, 0, 1, 44.
void putLength(uint8_t out[4], uint32_t value) noexcept {
    out[0] = uint8_t(value >> 24);
    out[1] = uint8_t(value >> 16);
    out[2] = uint8_t(value >> 8);
    out[3] = uint8_t(value);
}

uint32_t readLength(const uint8_t in[4]) noexcept {
    return uint32_t(in[0]) << 24 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 8 | uint32_t(in[3]);
}

std::vector<uint8_t> packet(std::span<const uint8_t> payload) {
    std::vector<uint8_t> out(kHeaderBytes + payload.size());
    putLength(out.data(), uint32_t(out.size()));
    if (!payload.empty()) std::memcpy(out.data() + kHeaderBytes, payload.data(), payload.size());
    return out;
}

PacketAssembler::Fault PacketAssembler::feed(std::span<const uint8_t> bytes, const PacketHandler& handler) {
    while (fault_ == Fault::None && !bytes.empty()) {
        if (length_ == 0) {
            // The header, which may itself come in pieces.
            const size_t take = std::min<size_t>(kHeaderBytes - held_, bytes.size());
            if (buffer_.size() < kHeaderBytes) buffer_.resize(kHeaderBytes);
            std::memcpy(buffer_.data() + held_, bytes.data(), take);
            held_ += take;
            bytes = bytes.subspan(take);
            if (held_ < kHeaderBytes) break;
            const uint32_t length = readLength(buffer_.data());
            // The length counts its own header, so 4 is a valid packet without payload. A 3 let
            // through would make length_ - kHeaderBytes wrap to a huge number.
            if (length < kHeaderBytes || length > kMaxPacketBytes) {
                faulty_ = length;
                fault_ = length < kHeaderBytes ? Fault::LengthTooSmall : Fault::LengthTooLarge;
                break;
            }
            length_ = length;
        }
        // A whole packet in the bytes read, with nothing held before: no copy.
        if (held_ == kHeaderBytes && bytes.size() >= length_ - kHeaderBytes) {
            // An empty payload also comes this way, even when the header used up the last of the
            // bytes, so it is delivered without waiting for more input.
            const size_t n = length_ - kHeaderBytes;
            const uint32_t length = length_;
            held_ = 0;
            length_ = 0;
            handler(bytes.first(n), length);
            bytes = bytes.subspan(n);
            continue;
        }
        // With a length of 10 and only the header held, 3 arriving bytes bring held_ to 7, and the
        // packet is delivered when 3 more come.
        const size_t take = std::min<size_t>(length_ - held_, bytes.size());
        // Grows with what arrives, not with what the header announces.
        buffer_.resize(held_ + take);
        std::memcpy(buffer_.data() + held_, bytes.data(), take);
        held_ += take;
        bytes = bytes.subspan(take);
        if (held_ == length_) {
            const uint32_t length = length_;
            held_ = 0;
            length_ = 0;
            // The payload points into buffer_, which is cleared next, so a handler must copy what
            // it wants to keep.
            handler(std::span<const uint8_t>(buffer_).subspan(kHeaderBytes, length - kHeaderBytes), length);
            buffer_.clear();
        }
    }
    return fault_;
}

}  // namespace vx::wire
