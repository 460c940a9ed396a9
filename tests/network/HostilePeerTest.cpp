// A receiver in another process faces peers that are slow, silent or hostile, talking straight to
// its port on loopback: each bad connection is dropped with a log line or its packet ignored,
// every complete packet is acknowledged, and the receiver goes on taking good values.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "PeerProcess.h"
#include "network/PacketFraming.h"
#include "network/Sockets.h"
#include "platform/Registration.h"
#include "platform/String.h"
#include "platform/TypedArchiver.h"
#include "values/Parameter.h"
#include "values/ValuesRegistration.h"

namespace nettest {
namespace {

using vx::sockets::Descriptor;

std::vector<uint8_t> valuePacket(float v) {
    return vx::wire::packet(vx::Parameter::withValue(v)->dataRepresentation());
}

std::vector<uint8_t> headerPacket(const std::string& header, std::vector<uint8_t> extra = {}) {
    vx::TypedArchiver a;
    a.encodeObject(vx::str(header).get());
    a.encodeFloat(1.0f);
    std::vector<uint8_t> data = a.data();
    data.insert(data.end(), extra.begin(), extra.end());
    return vx::wire::packet(data);
}

class HostilePeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        vx::registerValueClasses();
        receiver = std::make_unique<PeerProcess>(
            std::vector<std::string>{VX_NETWORK_PEER, "--fake-discovery", "--packet-timeout", "0.3", "receive", "hostile"});
        ASSERT_TRUE(receiver->started());
        std::string line;
        ASSERT_TRUE(receiver->expect("listening ", &line)) << receiver->errors();
        port = uint16_t(std::stoi(line.substr(10)));
    }

    Descriptor connectToReceiver() {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string why;
        Descriptor fd = vx::sockets::connectTo(a, std::chrono::seconds(5), std::chrono::seconds(10), &why);
        EXPECT_TRUE(fd) << why;
        return fd;
    }
    // Writes bytes, a piece at a time when asked.
    static void write(const Descriptor& fd, const std::vector<uint8_t>& bytes, size_t piece = 0) {
        if (!piece) piece = bytes.size();
        for (size_t at = 0; at < bytes.size(); at += piece)
            ASSERT_TRUE(vx::sockets::sendAll(fd.get(), std::span(bytes).subspan(at, std::min(piece, bytes.size() - at))));
    }
    static bool acknowledged(const Descriptor& fd) {
        uint8_t ack[4];
        return vx::sockets::readExact(fd.get(), ack);
    }
    // The receiver closed the connection (end of stream, within the read time-out).
    static bool closedByReceiver(const Descriptor& fd) {
        uint8_t byte;
        return ::recv(fd.get(), &byte, 1, 0) == 0;
    }
    // A good value on a connection of its own is acknowledged and shown, and nothing else was.
    void expectReceiving(float v) {
        Descriptor fd = connectToReceiver();
        write(fd, valuePacket(v));
        EXPECT_TRUE(acknowledged(fd));
        std::string line;
        ASSERT_TRUE(receiver->readLine(line)) << receiver->errors();
        EXPECT_EQ(line, "value " + std::to_string(int(v)));
    }

    std::unique_ptr<PeerProcess> receiver;
    uint16_t port = 0;
};

TEST_F(HostilePeerTest, BadConnectionsAreDroppedAndTheOthersAreServed) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"half a packet, then silence", std::vector<uint8_t>{0, 0, 1, 0, 9, 9, 9}, "sent part of a packet and then nothing"},
        {"a length of 2^32 - 1", std::vector<uint8_t>{0xff, 0xff, 0xff, 0xff, 1, 2}, "announced a packet of 4294967295 bytes"},
        {"a length of 0", std::vector<uint8_t>{0, 0, 0, 0}, "announced a packet of 0 bytes"},
        {"a length of 3", std::vector<uint8_t>{0, 0, 0, 3, 1}, "announced a packet of 3 bytes"},
    };
    float next = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Descriptor bad = connectToReceiver();
        write(bad, c.bytes);
        EXPECT_TRUE(closedByReceiver(bad));
        expectReceiving(next++);
        EXPECT_NE(receiver->errors().find(c.logged), std::string::npos) << receiver->errors();
    }
    // A connection that closes in the middle of a packet.
    {
        Descriptor bad = connectToReceiver();
        std::vector<uint8_t> packet = valuePacket(99);
        packet.resize(packet.size() - 2);
        write(bad, packet);
    }
    expectReceiving(next++);
}

TEST_F(HostilePeerTest, PacketsThatHoldNoValueOfTheAllowedClassesAreAcknowledgedAndIgnored) {
    struct Case {
        const char* what;
        std::vector<uint8_t> packet;
    };
    std::vector<uint8_t> garbage(40);
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = uint8_t(i * 37 + 11);
    const std::vector<Case> cases = {
        {"an unknown class", headerPacket("NoSuchClass-1")},
        {"a scope", headerPacket("Bulle-0")},
        {"an operation", headerPacket("Timer-1")},
        {"a placeholder node", headerPacket("UnknownQuelcom-0")},
        {"no archive at all", vx::wire::packet(garbage)},
        {"an empty payload", vx::wire::packet({})},
    };
    // All on one connection, which stays open: each packet gets its acknowledgement.
    Descriptor fd = connectToReceiver();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write(fd, c.packet);
        EXPECT_TRUE(acknowledged(fd));
    }
    write(fd, valuePacket(5));
    EXPECT_TRUE(acknowledged(fd));
    std::string line;
    ASSERT_TRUE(receiver->readLine(line));
    EXPECT_EQ(line, "value 5");
    EXPECT_NE(receiver->errors().find("holds no value that can be read"), std::string::npos);
}

TEST_F(HostilePeerTest, PacketsCutAnywhereOrJoinedArriveWholeAndInOrder) {
    Descriptor silent = connectToReceiver();  // stays open and sends nothing throughout
    Descriptor fd = connectToReceiver();
    write(fd, valuePacket(1), 1);  // a byte at a time
    EXPECT_TRUE(acknowledged(fd));
    std::vector<uint8_t> joined = valuePacket(2);
    for (float v : {3.0f, 4.0f}) {
        const std::vector<uint8_t> p = valuePacket(v);
        joined.insert(joined.end(), p.begin(), p.end());
    }
    write(fd, joined);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(acknowledged(fd));
    std::string line;
    for (int v = 1; v <= 4; ++v) {
        ASSERT_TRUE(receiver->readLine(line));
        EXPECT_EQ(line, "value " + std::to_string(v));
    }
    // A second sender is served while the first stays connected.
    expectReceiving(6);
    write(fd, valuePacket(7));
    EXPECT_TRUE(acknowledged(fd));
    ASSERT_TRUE(receiver->readLine(line));
    EXPECT_EQ(line, "value 7");
}

}  // namespace
}  // namespace nettest
