// Broadcasts between two hosts: processes in the two network namespaces of scripts/with-netns.sh,
// each with its own Avahi daemon and host name, find each other by service discovery and talk
// over the veth pair. Without the namespaces (no privilege) these tests say so and skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "PeerProcess.h"

namespace nettest {
namespace {

class TwoHostsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveNamespaces())
            GTEST_SKIP() << "no network namespaces (run through scripts/with-netns.sh as root): two-host tests skipped";
    }
    static std::unique_ptr<PeerProcess> peer(int ns, std::vector<std::string> args) {
        args.insert(args.begin(), VX_NETWORK_PEER);
        auto p = std::make_unique<PeerProcess>(std::move(args), ns);
        EXPECT_TRUE(p->started());
        return p;
    }
    // Sends a command and reads its answer.
    static std::string ask(PeerProcess& p, const std::string& command) {
        p.writeLine(command);
        std::string line;
        EXPECT_TRUE(p.readLine(line)) << command << ": no answer; " << p.errors();
        return line;
    }
};

// The sender starts first and finds the receiver that starts after it; values arrive in order;
// a sender on the receiver's own host counts it but never connects; a receiver that stops
// leaves the senders' lists.
TEST_F(TwoHostsTest, ValuesArriveInOrderFromASenderThatFoundTheReceiverLater) {
    auto sender = peer(1, {"send", "order"});
    auto sameHost = peer(2, {"send", "order"});
    auto receiver = peer(2, {"receive", "order"});
    ASSERT_TRUE(receiver->expect("listening ")) << receiver->errors();

    EXPECT_EQ(ask(*sender, "wait-connections 1"), "connections 1") << sender->errors();
    EXPECT_EQ(ask(*sender, "wait-listeners 1"), "listeners 1");
    EXPECT_EQ(ask(*sameHost, "wait-listeners 1"), "listeners 1") << sameHost->errors();
    EXPECT_EQ(ask(*sender, "send-range 1 201"), "sent-range 1 201");
    for (int v = 1; v <= 200; ++v) {
        std::string line;
        ASSERT_TRUE(receiver->readLine(line)) << "value " << v << "; " << receiver->errors();
        ASSERT_EQ(line, "value " + std::to_string(v));
    }
    // The sender of the receiver's host sends nothing over the network.
    EXPECT_EQ(ask(*sameHost, "wait-connections 0"), "connections 0");
    EXPECT_EQ(ask(*sameHost, "send 999"), "sent 999");
    EXPECT_NE(sender->errors().find("Connected to service VXvxhost2Sendorder"), std::string::npos);

    ASSERT_TRUE(receiver->waitExit(std::chrono::seconds(10)));
    EXPECT_EQ(ask(*sender, "wait-listeners 0"), "listeners 0") << sender->errors();
    // A value sent now goes nowhere, and the sender goes on.
    EXPECT_EQ(ask(*sender, "send 5"), "sent 5");
}

// A receiver host that stops answering (here: stopped) costs the sender one acknowledgement
// time-out: the connection is closed and the sender goes on.
TEST_F(TwoHostsTest, ASilentReceiverCostsTheSenderOneTimeOutAndNoMore) {
    auto sender = peer(1, {"send", "silent"});
    auto receiver = peer(2, {"receive", "silent"});
    ASSERT_TRUE(receiver->expect("listening ")) << receiver->errors();
    ASSERT_EQ(ask(*sender, "wait-connections 1"), "connections 1") << sender->errors();
    EXPECT_EQ(ask(*sender, "send 1"), "sent 1");
    ASSERT_TRUE(receiver->expect("value 1"));

    ASSERT_TRUE(receiver->stop()) << receiver->errors();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(ask(*sender, "send 2"), "sent 2");
    const auto waited = std::chrono::steady_clock::now() - before;
    EXPECT_LT(waited, std::chrono::seconds(15));
    const std::string log = sender->errors();
    EXPECT_NE(log.find("Failed to synchronize Broadcast"), std::string::npos) << log;
    EXPECT_NE(log.find("Closing bad connection"), std::string::npos) << log;
    EXPECT_EQ(ask(*sender, "wait-connections 0"), "connections 0");
    receiver->resume();
}

// The bundled examples: the sender's timer count reaches the receiver's document and its user.
TEST_F(TwoHostsTest, TheExamplesTalkAcrossTheHosts) {
    const std::string examples = std::string(VX_SOURCE_DIR) + "/examples";
    auto receiver = std::make_unique<PeerProcess>(
        std::vector<std::string>{VX_TOOL_PATH, "run", examples + "/broadcast-receiver/broadcast-receiver.json",
                                 "--seconds", "30", "--every", "0.25", "--print", "received", "--print", "doubled"},
        2);
    auto sender = std::make_unique<PeerProcess>(
        std::vector<std::string>{VX_TOOL_PATH, "run", examples + "/broadcast-sender/broadcast-sender.json",
                                 "--seconds", "30"},
        1);
    // Values shown by the receiver: "received = N" then "doubled = 2N", N growing.
    float last = 0;
    int shown = 0;
    std::string line;
    while (shown < 3 && receiver->readLine(line, std::chrono::seconds(25))) {
        if (line.rfind("received = ", 0) != 0) continue;
        if (line == "received = ---") continue;  // nothing yet
        const float v = std::stof(line.substr(11));
        std::string doubled;
        ASSERT_TRUE(receiver->readLine(doubled));
        EXPECT_EQ(std::stof(doubled.substr(std::string("doubled = ").size())), 2 * v) << doubled;
        EXPECT_GE(v, last);
        if (v > last) ++shown;
        last = v;
    }
    EXPECT_EQ(shown, 3) << receiver->errors() << sender->errors();
    ::kill(sender->pid(), SIGTERM);
    ::kill(receiver->pid(), SIGTERM);
}

}  // namespace
}  // namespace nettest
