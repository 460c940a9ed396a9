// The other end of the network tests, run as a separate process (in another network namespace
// when the test has them, else on loopback):
//
//   vx_network_peer [--fake-discovery] [--packet-timeout S] receive CHANNEL [SKIP]
//       prints "listening PORT" once its service is published, then "value V" for every value
//       its document shows; ends at "quit" or the end of its input.
//   vx_network_peer [--fake-discovery] send CHANNEL
//       reads commands: "wait-connections N", "wait-listeners N" (answered "connections N",
//       "listeners N", or "timeout ..." after 20 s), "send V" ("sent V"), "send-range A B"
//       ("sent-range A B", the values A to B - 1), "quit".
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>

#include "BroadcastRig.h"
#include "FakeDiscovery.h"
#include "network/BroadcastListener.h"
#include "platform/ManualMainLoop.h"
#include "platform/Registration.h"

using namespace nettest;

namespace {

std::mutex outMutex;

void say(const std::string& line) {
    std::lock_guard lock(outMutex);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string formatted(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(v));
    return text;
}

// Reads one line from stdin, pumping the main loop meanwhile; false at the end of input.
bool readLine(ManualMainLoop& loop, std::string& line) {
    static std::string pending;
    for (;;) {
        const size_t nl = pending.find('\n');
        if (nl != std::string::npos) {
            line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            return true;
        }
        pollfd p{0, POLLIN, 0};
        const int ready = ::poll(&p, 1, 10);
        loop.pump();
        if (ready <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n <= 0) return false;
        pending.append(buffer, size_t(n));
    }
}

// Pumps the main loop until `done` or 20 s.
template <class F>
bool waitFor(ManualMainLoop& loop, F done) {
    return loop.runUntil([&] { return done(); }, std::chrono::seconds(20));
}

int receive(ManualMainLoop& loop, VXDocument& doc, const std::string& channel, bool skip) {
    std::vector<Attribute> list = {{"CHANNEL", channel}};
    if (skip) list.push_back({"SKIP", "yes"});
    Receiver r = makeReceiver(doc, attributes(list));
    r.probe->onValue = [](float v) { say("value " + formatted(v)); };
    if (!waitFor(loop, [&] { return r.op->isPublished() && r.op->listeningPort() != 0; })) {
        say("not-published");
        return 1;
    }
    say("listening " + std::to_string(r.op->listeningPort()));
    std::string line;
    while (readLine(loop, line) && line != "quit") {
    }
    return 0;
}

int sendCommands(ManualMainLoop& loop, VXDocument& doc, const std::string& channel) {
    Sender s = makeSender(doc, attributes({{"CHANNEL", channel}}));
    std::string line;
    while (readLine(loop, line) && line != "quit") {
        const size_t space = line.find(' ');
        const std::string command = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (command == "wait-connections") {
            const size_t n = std::stoul(rest);
            const bool ok = waitFor(loop, [&] { return s.op->connectionCount() >= n; });
            say(std::string(ok ? "" : "timeout ") + "connections " + std::to_string(s.op->connectionCount()));
        } else if (command == "wait-listeners") {
            const float n = std::stof(rest);
            const bool ok = waitFor(loop, [&] { return s.op->queryLISTENERS() == n; });
            say(std::string(ok ? "" : "timeout ") + "listeners " + formatted(s.op->queryLISTENERS()));
        } else if (command == "send") {
            send(doc, s, std::stof(rest));
            say("sent " + rest);
        } else if (command == "send-range") {
            const int a = std::stoi(rest);
            const int b = std::stoi(rest.substr(rest.find(' ') + 1));
            for (int v = a; v < b; ++v) send(doc, s, float(v));
            say("sent-range " + rest);
        } else {
            say("unknown " + line);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool fake = false;
    while (!args.empty() && args[0].starts_with("--")) {
        if (args[0] == "--fake-discovery") {
            fake = true;
            args.erase(args.begin());
        } else if (args[0] == "--packet-timeout" && args.size() > 1) {
            BroadcastListener::setPacketTimeout(durationFromSeconds(std::stod(args[1])));
            args.erase(args.begin(), args.begin() + 2);
        } else {
            break;
        }
    }
    if (args.size() < 2) {
        std::fputs("usage: vx_network_peer [--fake-discovery] [--packet-timeout S] receive|send CHANNEL\n", stderr);
        return 2;
    }
    ManualMainLoop loop;
    registerPlatformClasses();
    registerClasses();
    SharedParameters::setPlayerMode(true);
    if (fake) ServiceDiscovery::setShared(std::make_shared<FakeDiscovery>());
    Ref<VXDocument> doc = make<VXDocument>();
    int status = 2;
    if (args[0] == "receive") status = receive(loop, *doc, args[1], args.size() > 2 && args[2] == "SKIP");
    if (args[0] == "send") status = sendCommands(loop, *doc, args[1]);
    doc->close();
    return status;
}
