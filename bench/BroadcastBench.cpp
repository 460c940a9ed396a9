// Broadcasts between two hosts: this program runs as the sender inside the first network
// namespace of scripts/with-netns.sh and starts its peers, copies of itself, in the second
// (scripts/bench-broadcast.sh sets this up).
//
// Broadcast/round_trip: a value from the sender's computation in its pass to the end of that pass,
// which sends the packet and waits for the receiver's acknowledgement (sent once the receiver has
// handed the value to its update engine); against a raw TCP ping-pong of the same packet and a
// 4-byte answer between the same namespaces. Counters: broadcast_us and tcp_us (medians),
// ratio_to_tcp, and from_request_us: the same round trip timed from the request of another
// thread, the update engine's wake-ups included.
// Broadcast/stream: 10,000 values a second for 10 s, paced, each requested as soon as the pass of
// the one before has ended; the receiver checks that each value is the one after the last. Counters: values_per_second, received, lost_or_reordered.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BroadcastRig.h"
#include "PeerProcess.h"
#include "network/PacketFraming.h"
#include "network/Sockets.h"
#include "platform/BinarySemaphore.h"
#include "platform/Log.h"
#include "platform/ManualMainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Registration.h"

namespace {

using namespace nettest;
using Clock = std::chrono::steady_clock;

constexpr uint16_t kEchoPort = 7800;
std::string selfPath;

double medianUs(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// --- the peers (second namespace) --------------------------------------------------------------

// Answers each packet with 4 bytes, as a receiver's acknowledgement.
int echoServer() {
    uint16_t port = 0;
    vx::sockets::Descriptor listening = vx::sockets::listenFromPort(kEchoPort, 1, port);
    if (!listening) return 1;
    std::puts("ready");
    std::fflush(stdout);
    pollfd p{listening.get(), POLLIN, 0};
    ::poll(&p, 1, 60000);
    vx::sockets::Descriptor c = vx::sockets::acceptFrom(listening.get());
    if (!c) return 1;
    const int flags = ::fcntl(c.get(), F_GETFL);
    ::fcntl(c.get(), F_SETFL, flags & ~O_NONBLOCK);
    std::vector<uint8_t> buffer;
    for (;;) {
        uint8_t header[4];
        if (!vx::sockets::readExact(c.get(), header)) return 0;
        buffer.resize(vx::wire::readLength(header) - 4);
        if (!vx::sockets::readExact(c.get(), buffer)) return 0;
        uint8_t ack[4] = {0, 0, 0, 0};
        if (!vx::sockets::sendAll(c.get(), ack)) return 0;
    }
}

// A receiver document that counts the values it shows and checks that each is the last plus one;
// answers "report" with "received N inorder M".
int receiverDocument(const std::string& channel) {
    vx::ManualMainLoop loop;
    registerClasses();
    vx::SharedParameters::setPlayerMode(true);
    vx::setLogSink([](const std::string&) {});  // a line per packet would be the cost measured
    vx::Ref<vx::VXDocument> doc = vx::make<vx::VXDocument>();
    Receiver r = makeReceiver(*doc, attributes({{"CHANNEL", channel}}));
    std::atomic<uint64_t> received{0}, inOrder{0};
    float last = -1;
    r.probe->onValue = [&](float v) {
        if (v == last + 1 || (last < 0 && v == 0)) inOrder.fetch_add(1);
        last = v;
        received.fetch_add(1);
    };
    loop.runUntil([&] { return r.op->isPublished(); }, std::chrono::seconds(20));
    std::puts("ready");
    std::fflush(stdout);
    std::string pending;
    for (;;) {
        pollfd p{0, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0) {
            char chunk[256];
            const ssize_t n = ::read(0, chunk, sizeof chunk);
            if (n <= 0) break;
            pending.append(chunk, size_t(n));
            if (pending.find("report") != std::string::npos) {
                pending.clear();
                std::printf("received %llu inorder %llu\n", (unsigned long long)received.load(),
                            (unsigned long long)inOrder.load());
                std::fflush(stdout);
            }
        }
        loop.pump();
    }
    doc->close();
    return 0;
}

// --- the sender (first namespace) --------------------------------------------------------------

bool haveNamespaces(benchmark::State& state) {
    if (std::getenv("VX_NETNS_PID2") && std::getenv("VX_NETNS_ADDR2")) return true;
    state.SkipWithError("needs the two network namespaces: run scripts/bench-broadcast.sh");
    return false;
}

struct SenderSide {
    std::unique_ptr<PeerProcess> receiver;
    vx::Ref<vx::VXDocument> doc;
    Sender sender;

    bool start(const std::string& channel) {
        receiver = std::make_unique<PeerProcess>(std::vector<std::string>{selfPath, "--receiver", channel}, 2);
        if (!receiver->expect("ready")) return false;
        registerClasses();
        vx::SharedParameters::setPlayerMode(true);
        doc = vx::make<vx::VXDocument>();
        sender = makeSender(*doc, attributes({{"CHANNEL", channel}}), -1.0f);
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (sender.op->connectionCount() == 0 && Clock::now() < deadline) std::this_thread::yield();
        return sender.op->connectionCount() == 1;
    }
    std::string report() {
        receiver->writeLine("report");
        std::string line;
        receiver->expect("received ", &line);
        return line;
    }
    ~SenderSide() {
        if (doc) doc->close();
    }
};

void roundTrip(benchmark::State& state) {
    if (!haveNamespaces(state)) return;
    vx::setLogSink([](const std::string&) {});
    constexpr int kRounds = 3000;
    // The raw ping-pong.
    PeerProcess echo({selfPath, "--echo"}, 2);
    if (!echo.expect("ready")) return state.SkipWithError("the echo server did not start");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kEchoPort);
    ::inet_pton(AF_INET, std::getenv("VX_NETNS_ADDR2"), &address.sin_addr);
    vx::sockets::Descriptor raw = vx::sockets::connectTo(address, std::chrono::seconds(5), std::chrono::seconds(5));
    if (!raw) return state.SkipWithError("cannot reach the echo server");
    const std::vector<uint8_t> packet = vx::wire::packet(vx::Parameter::withValue(1.0f)->dataRepresentation());

    SenderSide side;
    if (!side.start("benchtrip")) return state.SkipWithError("the sender found no receiver");
    std::vector<double> tcp, broadcast, request;
    // The sender's pass, timed on its update thread: from the sender's computation (its post on
    // the channel) to the end of the pass ("UpdateEnd"), the packet's round trip included.
    Clock::time_point began{};
    double lastPass = 0;
    vx::ObserverToken sending = vx::NotificationCenter::defaultCenter().observe(
        "Sendbenchtrip", nullptr, [&](const vx::Notification&) { began = Clock::now(); });
    vx::ObserverToken ended = vx::NotificationCenter::defaultCenter().observe(
        "UpdateEnd", side.doc.get(), [&](const vx::Notification&) {
            lastPass = std::chrono::duration<double, std::micro>(Clock::now() - began).count();
        });
    for (auto _ : state) {
        for (int i = 0; i < kRounds; ++i) {
            // Alternating, so that both see the same state of the machine.
            auto t0 = Clock::now();
            uint8_t ack[4];
            vx::sockets::sendAll(raw.get(), packet);
            vx::sockets::readExact(raw.get(), ack);
            auto t1 = Clock::now();
            send(*side.doc, side.sender, float(i));
            auto t2 = Clock::now();
            tcp.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            broadcast.push_back(lastPass);
            request.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
        }
    }
    const double t = medianUs(tcp), b = medianUs(broadcast);
    state.counters["tcp_us"] = t;
    state.counters["broadcast_us"] = b;
    state.counters["ratio_to_tcp"] = t > 0 ? b / t : 0;
    // The same from the request on another thread: the update engine's hand-overs added.
    state.counters["from_request_us"] = medianUs(request);
    state.counters["packet_bytes"] = double(packet.size());
    vx::setLogSink({});
}

void stream(benchmark::State& state) {
    if (!haveNamespaces(state)) return;
    vx::setLogSink([](const std::string&) {});
    constexpr int kRate = 10000;
    constexpr int kSeconds = 10;
    SenderSide side;
    if (!side.start("benchstream")) return state.SkipWithError("the sender found no receiver");
    double elapsed = 0;
    int sent = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (int i = 0; i < kRate * kSeconds; ++i) {
            const auto due = start + std::chrono::microseconds(int64_t(i) * 1000000 / kRate);
            while (Clock::now() < due) {
            }
            // The load: each value is requested as soon as the pass of the one before has ended
            // (updateLock tried, not waited for), so that what is measured is the document's
            // pass and the network, not this thread's wake-ups.
            vx::BinarySemaphore& lock = side.doc->updateLock();
            while (!lock.tryAcquire()) {
            }
            side.sender.source->setValue(float(i));
            vx::Quelcom* items[1] = {side.sender.node.get()};
            side.doc->propagatesUpdateWithChangedItems(items, false);
            ++sent;
        }
        side.doc->engine().waitUntilIdle(kPatience);
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    }
    const std::string report = side.report();  // "received N inorder M"
    unsigned long long received = 0, inOrder = 0;
    std::sscanf(report.c_str(), "received %llu inorder %llu", &received, &inOrder);
    state.counters["values_per_second"] = sent / elapsed;
    state.counters["received"] = double(received);
    state.counters["lost_or_reordered"] = double(sent) - double(inOrder);
    vx::setLogSink({});
}

}  // namespace

BENCHMARK(roundTrip)->Name("Broadcast/round_trip")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(stream)->Name("Broadcast/stream")->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    selfPath = argv[0];
    if (selfPath.find('/') != std::string::npos && selfPath[0] != '/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) selfPath = std::string(cwd) + "/" + selfPath;
    }
    vx::registerPlatformClasses();
    if (argc > 1 && std::string(argv[1]) == "--echo") return echoServer();
    if (argc > 2 && std::string(argv[1]) == "--receiver") return receiverDocument(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
