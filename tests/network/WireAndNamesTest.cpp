// The wire format and the service names: packets rebuilt from a stream cut anywhere, lengths
// bounded before anything is kept, and the names peers must compute alike.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/PacketFraming.h"
#include "network/ServiceNames.h"

namespace {

using vx::wire::PacketAssembler;

// Joins the parts exactly as given and adds no length bytes, so a test can put a bare header
// between packets that are already framed.
std::vector<uint8_t> bytesOf(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Feeds `stream` in pieces of `piece` bytes; answers the payloads and the fault.
std::pair<std::vector<std::vector<uint8_t>>, PacketAssembler::Fault> assemble(const std::vector<uint8_t>& stream,
                                                                               size_t piece) {
    // One assembler takes all the pieces, so a header or payload cut between two feeds has to be
    // carried over inside it. `piece` must be above 0, or `at` would never advance.
    PacketAssembler a;
    std::vector<std::vector<uint8_t>> got;
    PacketAssembler::Fault fault = PacketAssembler::Fault::None;
    for (size_t at = 0; at < stream.size() && fault == PacketAssembler::Fault::None; at += piece) {
        const size_t n = std::min(piece, stream.size() - at);
        fault = a.feed(std::span<const uint8_t>(stream.data() + at, n), [&](std::span<const uint8_t> p, uint32_t length) {
            // The length handed over counts its own four bytes: a payload of 10 comes with 14.
            EXPECT_EQ(length, p.size() + 4);
            got.emplace_back(p.begin(), p.end());
        });
    }
    // The fault is also None when the stream ends in the middle of a packet, so callers compare
    // the payloads as well.
    return {got, fault};
}

TEST(Wire, APacketIsItsLengthMostSignificantByteFirstThenThePayload) {
    const std::vector<uint8_t> payload(10, 0xab);
    const std::vector<uint8_t> packet = vx::wire::packet(payload);
    ASSERT_EQ(packet.size(), 14u);
    EXPECT_EQ((std::vector<uint8_t>(packet.begin(), packet.begin() + 4)), (std::vector<uint8_t>{0, 0, 0, 14}));
    uint8_t big[4];
    vx::wire::putLength(big, 0x01020304);
    EXPECT_EQ(vx::wire::readLength(big), 0x01020304u);
    // Writing and reading back would agree in either byte order; only the first byte shows that
    // the most significant one leads.
    EXPECT_EQ(big[0], 1);
}

TEST(Wire, PacketsComeOutWholeAndInOrderHoweverTheStreamIsCut) {
    // The packets take 304, 5, 4 and 70004 bytes. 304 is 0x0130 and 70004 is 0x011174, so the
    // lengths use one, two and three bytes of the header.
    const std::vector<uint8_t> a(300, 1), b(1, 2), c(70000, 3);
    const std::vector<uint8_t> stream =
        bytesOf({vx::wire::packet(a), vx::wire::packet(b), vx::wire::packet({}), vx::wire::packet(c)});
    // Pieces of 1 and 3 cut the first header, and 4 ends right after it. 303 stops one byte short
    // of the first packet's end, so the next piece holds that byte, two whole packets and the
    // start of the last.
    for (size_t piece : {size_t(1), size_t(3), size_t(4), size_t(5), size_t(303), size_t(4096), stream.size()}) {
        auto [got, fault] = assemble(stream, piece);
        EXPECT_EQ(fault, PacketAssembler::Fault::None) << piece;
        ASSERT_EQ(got.size(), 4u) << piece;
        EXPECT_EQ(got[0], a);
        EXPECT_EQ(got[1], b);
        EXPECT_TRUE(got[2].empty());  // length 4: an empty payload
        EXPECT_EQ(got[3], c);
    }
}

TEST(Wire, LengthsOutsideTheBoundsStopTheStreamBeforeAnythingIsKept) {
    struct Case {
        std::vector<uint8_t> header;
        PacketAssembler::Fault fault;
    };
    // A length includes its header, so 4 is the smallest valid one and 3 is refused. 0xffffffff
    // must be read as unsigned: as -1 it would count as too small. 0x04000001 is 64 MiB plus one
    // byte.
    const std::vector<Case> cases = {
        {{0, 0, 0, 0}, PacketAssembler::Fault::LengthTooSmall},
        {{0, 0, 0, 3}, PacketAssembler::Fault::LengthTooSmall},
        {{0xff, 0xff, 0xff, 0xff}, PacketAssembler::Fault::LengthTooLarge},
        {{0x04, 0x00, 0x00, 0x01}, PacketAssembler::Fault::LengthTooLarge},
    };
    for (const Case& c : cases) {
        // A good packet first: it still comes out; nothing after the bad header does.
        const std::vector<uint8_t> seven{7}, eight{8};
        const std::vector<uint8_t> stream = bytesOf({vx::wire::packet(seven), c.header, vx::wire::packet(eight)});
        // The stream goes in as one piece because assemble() stops feeding after a fault; this way
        // the assembler itself has to leave the packet behind the bad header alone.
        auto [got, fault] = assemble(stream, stream.size());
        EXPECT_EQ(fault, c.fault);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0], std::vector<uint8_t>{7});
    }
    PacketAssembler half;
    const std::vector<uint8_t> header{0, 0x10, 0, 0};  // a megabyte announced, three bytes sent
    // Neither feed completes the packet, so a call to either callback fails the test: a payload
    // comes out whole or not at all.
    half.feed(header, [](std::span<const uint8_t>, uint32_t) { ADD_FAILURE(); });
    half.feed(std::vector<uint8_t>{1, 2, 3}, [](std::span<const uint8_t>, uint32_t) { ADD_FAILURE(); });
    EXPECT_TRUE(half.midPacket());
    EXPECT_EQ(half.missingBytes(), 0x100000u);
}

TEST(ServiceNames, TypesAndNamesAreBuiltFromTheChannelString) {
    using namespace vx::serviceNames;
    const std::string c = channelString("demo");
    EXPECT_EQ(c, "Senddemo");
    EXPECT_EQ(serviceType(c), "_vxSenddemo._tcp.");
    // Host, channel string and port are joined without separators, so the name alone doesn't tell
    // where one ends and the next begins.
    EXPECT_EQ(receiverName("vxhost2", c, 7879), "VXvxhost2Senddemo7879");
    EXPECT_STREQ(kDomain, "local.");
}

TEST(ServiceNames, NamesFromDataAreCheckedNotRewritten) {
    using namespace vx::serviceNames;
    struct Case {
        std::string channel;
        bool valid;
    };
    // "_vxSend" takes 7 of the 63 bytes a DNS label may have, which leaves 56 for the channel. A
    // dot would split the label. An empty channel passes because the prefix remains.
    const std::vector<Case> cases = {
        {"demo", true},
        {std::string(50, 'x'), true},   // "_vxSend" + 50: 57 bytes
        {std::string(57, 'x'), false},  // 64 bytes: one too many for a label
        {"a.b", false},
        {"", true},
        {"with space", true},
        {"tab\there", false},
    };
    for (const Case& k : cases) EXPECT_EQ(isValidType(serviceType(channelString(k.channel))), k.valid) << k.channel;
    EXPECT_TRUE(isValidName("VXhostSenddemo7879"));
    EXPECT_FALSE(isValidName(std::string(64, 'n')));
    // Unlike an empty channel, an empty name has no prefix to fall back on.
    EXPECT_FALSE(isValidName(""));
    EXPECT_FALSE(isValidName("bad\nname"));
}

TEST(ServiceNames, OnlyThisHostsOwnReceiverNamesAreInternal) {
    using namespace vx::serviceNames;
    const std::string c = channelString("demo");
    EXPECT_TRUE(isOwnReceiverName("VXlab1Senddemo7879", "lab1", c));
    // A single digit is enough for the port.
    EXPECT_TRUE(isOwnReceiverName("VXlab1Senddemo7", "lab1", c));
    // A host whose name extends ours, another channel that extends ours, names without a port.
    EXPECT_FALSE(isOwnReceiverName("VXlab10Senddemo7879", "lab1", c));
    // Behind "VXlab1Senddemo" remains "27879x", and the final x keeps it from being a port.
    EXPECT_FALSE(isOwnReceiverName("VXlab1Senddemo27879x", "lab1", c));
    EXPECT_FALSE(isOwnReceiverName("VXlab1Senddemo", "lab1", c));
    EXPECT_FALSE(isOwnReceiverName("VXlab1Senddemo7879", "", c));
}

}  // namespace
