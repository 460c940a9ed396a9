// Broadcasts inside one process: values reach every receiver of the channel in order, within a
// document and across documents, without waiting on each other; sampling, skipping, the
// attributes' errors, and re-arming when the channel or "RESTRICT TO" changes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "BroadcastRig.h"
#include "FakeDiscovery.h"
#include "core/NamedQuery.h"
#include "platform/Log.h"
#include "platform/ManualMainLoop.h"
#include "platform/NotificationCenter.h"
#include "platform/Number.h"

namespace nettest {
namespace {

class LocalBroadcastTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerClasses();
        SharedParameters::setPlayerMode(true);
        discovery = std::make_shared<FakeDiscovery>();
        ServiceDiscovery::setShared(discovery);
        threadsBefore = Broadcast::liveThreadCount();
    }
    void TearDown() override {
        for (auto& d : docs) d->close();
        docs.clear();
        EXPECT_EQ(Broadcast::liveThreadCount(), threadsBefore);
        ServiceDiscovery::setShared(nullptr);
        Broadcast::setNetworkEnabled(true);
        SharedParameters::setPlayerMode(false);
    }
    VXDocument& newDocument() {
        docs.push_back(make<VXDocument>());
        return *docs.back();
    }
    // Waits until the receiver has handed over what it got and the passes that follow are done.
    static void settle(VXDocument& doc, const Receiver& r) {
        ASSERT_TRUE(r.op->waitUntilDelivered(kPatience));
        ASSERT_TRUE(doc.engine().waitUntilIdle(kPatience));
    }

    ManualMainLoop mainLoop;
    std::shared_ptr<FakeDiscovery> discovery;
    std::vector<Ref<VXDocument>> docs;
    size_t threadsBefore = 0;
};

std::vector<float> range(float from, float to) {
    std::vector<float> out;
    for (float v = from; v <= to; v += 1.0f) out.push_back(v);
    return out;
}

TEST_F(LocalBroadcastTest, ValuesReachTheReceiversOfTheirChannelInOrderAcrossDocuments) {
    VXDocument& a = newDocument();
    VXDocument& b = newDocument();
    auto appOnly = [](const char* channel) {
        return attributes({{"CHANNEL", channel}, {"RESTRICT TO", "APPLICATION"}});
    };
    Receiver sameDoc = makeReceiver(a, appOnly("demo"));
    Receiver otherDoc = makeReceiver(b, appOnly("demo"));
    Receiver otherChannel = makeReceiver(b, appOnly("other"));
    Sender sender = makeSender(a, appOnly("demo"), 0.0f);
    for (float v = 1; v <= 30; ++v) ASSERT_TRUE(send(a, sender, v));
    settle(a, sameDoc);
    settle(b, otherDoc);

    EXPECT_EQ(sameDoc.probe->seen(), range(0, 30));
    EXPECT_EQ(otherDoc.probe->seen(), range(0, 30));
    EXPECT_TRUE(otherChannel.probe->seen().empty());
    // The result shows a copy, not the source itself.
    EXPECT_NE(otherDoc.node->resolveIndirection(), static_cast<Quelcom*>(sender.source));
    // Nothing reached the network.
    EXPECT_TRUE(discovery->published().empty());
    EXPECT_EQ(sameDoc.op->listeningPort(), 0);
    EXPECT_EQ(sender.op->queryLISTENERS(), 0.0f);
    // The count answers the query "LISTENERS" by name.
    const QueryMethod* listeners = findQuery(*sender.op, "queryLISTENERS:");
    ASSERT_NE(listeners, nullptr);
    EXPECT_EQ((*listeners)(*sender.op), 0.0f);
}

// Two senders of one document post on the channel within one pass, while the receiver of that
// same document can only take them in a later pass: nobody waits, and with "SKIP" the second
// value, which comes while the first is still waiting, is dropped.
TEST_F(LocalBroadcastTest, ValuesPostedDuringTheReceiversOwnPassWaitInsteadOfBlockingIt) {
    struct Case {
        bool skip;
        size_t valuesPerSend;
    };
    for (const Case c : {Case{false, 2}, Case{true, 1}}) {
        VXDocument& doc = newDocument();
        std::vector<Attribute> list = {{"CHANNEL", "twice"}, {"RESTRICT TO", "APPLICATION"}};
        if (c.skip) list.push_back({"SKIP", "yes"});
        Receiver r = makeReceiver(doc, attributes(list));
        Sender first = makeSender(doc, attributes({{"CHANNEL", "twice"}, {"RESTRICT TO", "APPLICATION"}}));
        // The second sender shares the first one's source: one request makes both send.
        Data* secondAttributes = nullptr;
        Ref<Quelcom> second = broadcastNode(doc, attributes({{"CHANNEL", "twice"}, {"RESTRICT TO", "APPLICATION"}}),
                                            first.source, secondAttributes);
        ASSERT_TRUE(runPass(doc, {second.get()}, true));
        settle(doc, r);
        const size_t before = r.probe->seen().size();

        ASSERT_TRUE(doc.engine().acquireUpdateLock(kPatience));
        first.source->setValue(7.0f);
        Quelcom* items[2] = {first.node.get(), second.get()};
        doc.propagatesUpdateWithChangedItems(items, false);
        ASSERT_TRUE(doc.engine().waitUntilIdle(kPatience)) << "the pass that posted the values never ended";
        settle(doc, r);
        const std::vector<float> seen = r.probe->seen();
        ASSERT_EQ(seen.size() - before, c.valuesPerSend) << (c.skip ? "with SKIP" : "without SKIP");
        EXPECT_EQ(seen.back(), 7.0f);
    }
}

TEST_F(LocalBroadcastTest, SamplingTakesOneValueInEveryRatePlusOne) {
    struct Case {
        float rate;
        std::vector<float> expected;  // of the values 1 to 6
    };
    for (const Case& c : {Case{0, range(1, 6)}, Case{1, {2, 4, 6}}, Case{2.5f, {3, 6}}}) {
        VXDocument& doc = newDocument();
        Receiver r = makeReceiver(doc, attributes({{"CHANNEL", "sampled"}, {"SAMPLE", c.rate}, {"RESTRICT TO", "APPLICATION"}}));
        // The sender arms before it sends its first value: 1 is the first value counted.
        Sender s = makeSender(doc, attributes({{"CHANNEL", "other"}, {"RESTRICT TO", "APPLICATION"}}));
        s.attributes->setData(*attributes({{"CHANNEL", "sampled"}, {"RESTRICT TO", "APPLICATION"}}));
        for (float v = 1; v <= 6; ++v) ASSERT_TRUE(send(doc, s, v));
        settle(doc, r);
        EXPECT_EQ(r.probe->seen(), c.expected) << "SAMPLE " << c.rate;
    }
}

TEST_F(LocalBroadcastTest, AttributesThatAreMissingOrWrongArmNothing) {
    VXDocument& doc = newDocument();
    Receiver noChannel = makeReceiver(doc, attributes({{"SKIP", "yes"}}));
    EXPECT_EQ(noChannel.op->performOperation(), 1u);
    EXPECT_EQ(noChannel.op->currentChannel(), "");
    EXPECT_TRUE(discovery->published().empty());

    Ref<Quelcom> bare = Operation::makeNode<Broadcast>();
    auto* op = static_cast<Broadcast*>(bare->operation());
    op->updateDefinition();
    EXPECT_EQ(op->status(), 1u);
    EXPECT_EQ(op->flavor(), 1u);  // no "Source": a receiver
    Ref<Parameter> notData = Parameter::withValue(1);
    op->connect(notData.get(), Broadcast::kAttributesKey);
    op->connect(notData.get(), Broadcast::kSourceKey);
    op->updateDefinition();
    EXPECT_EQ(op->status(), 512u);
    EXPECT_EQ(op->flavor(), 0u);
    EXPECT_EQ(op->performOperation(), 1u);
}

// What is armed follows the attributes: a receiver publishes its service, withdraws it when
// "RESTRICT TO" becomes "APPLICATION" (and still receives locally), and publishes the new
// channel's when the channel changes.
TEST_F(LocalBroadcastTest, ChangingTheChannelOrRestrictionRearmsFromWhatWasArmed) {
    VXDocument& doc = newDocument();
    Receiver r = makeReceiver(doc, attributes({{"CHANNEL", "first"}}));
    ASSERT_EQ(discovery->published().size(), 1u);
    const uint16_t port = r.op->listeningPort();
    EXPECT_GE(port, 7879);
    EXPECT_EQ(discovery->published()[0].name, "VXfakehostSendfirst" + std::to_string(port));
    EXPECT_EQ(discovery->published()[0].type, "_vxSendfirst._tcp.");
    EXPECT_EQ(discovery->published()[0].port, port);
    EXPECT_TRUE(r.op->isPublished());

    auto rerun = [&](Ref<Data> attrs) {
        r.attributes->setData(*attrs);
        ASSERT_TRUE(runPass(doc, {r.node.get()}, false));
    };
    rerun(attributes({{"CHANNEL", "first"}, {"RESTRICT TO", "APPLICATION"}}));
    EXPECT_TRUE(discovery->published().empty());
    EXPECT_EQ(r.op->listeningPort(), 0);
    Sender s = makeSender(doc, attributes({{"CHANNEL", "first"}, {"RESTRICT TO", "APPLICATION"}}), 3.0f);
    settle(doc, r);
    EXPECT_EQ(r.probe->seen().back(), 3.0f);

    // Another value of "RESTRICT TO" keeps the previous setting; without the key the network is back.
    rerun(attributes({{"CHANNEL", "first"}, {"RESTRICT TO", "ANYTHING"}}));
    EXPECT_TRUE(discovery->published().empty());
    rerun(attributes({{"CHANNEL", "second"}}));
    ASSERT_EQ(discovery->published().size(), 1u);
    EXPECT_EQ(discovery->published()[0].type, "_vxSendsecond._tcp.");
    EXPECT_EQ(r.op->currentChannel(), "Sendsecond");
    // The old channel reaches it no more.
    ASSERT_TRUE(send(doc, s, 4.0f));
    settle(doc, r);
    EXPECT_EQ(r.probe->seen().back(), 3.0f);
}

// A process that only converts documents keeps every broadcast inside it: no port, no
// publication, no browsing, while values still travel between its documents; turned back on,
// the next run of a receiver publishes again.
TEST_F(LocalBroadcastTest, WithTheNetworkOffBroadcastsStayInsideTheProcess) {
    Broadcast::setNetworkEnabled(false);
    VXDocument& doc = newDocument();
    Receiver r = makeReceiver(doc, attributes({{"CHANNEL", "quiet"}}));
    Sender s = makeSender(doc, attributes({{"CHANNEL", "quiet"}}), 5.0f);
    settle(doc, r);
    EXPECT_EQ(r.probe->seen().back(), 5.0f);
    EXPECT_EQ(r.op->currentChannel(), "Sendquiet");
    EXPECT_EQ(r.op->listeningPort(), 0);
    EXPECT_EQ(s.op->connectionCount(), 0u);
    EXPECT_EQ(discovery->asked(), 0);

    Broadcast::setNetworkEnabled(true);
    ASSERT_TRUE(runPass(doc, {r.node.get()}, false));
    ASSERT_EQ(discovery->published().size(), 1u);
    EXPECT_EQ(discovery->published()[0].type, "_vxSendquiet._tcp.");
    EXPECT_GE(r.op->listeningPort(), 7879);
}

TEST_F(LocalBroadcastTest, ASenderStoppingBrowsingAnnouncesNoServices) {
    VXDocument& doc = newDocument();
    Sender s = makeSender(doc, attributes({{"CHANNEL", "counted"}}));
    std::vector<uint32_t> counts;
    std::mutex m;
    ObserverToken token = NotificationCenter::defaultCenter().observe(
        Broadcast::kServiceListDidChange, s.op, [&](const Notification& note) {
            auto* info = as<Dictionary>(note.userInfo);
            auto* n = info ? as<Number>(info->objectForKey(std::string_view("ServicesCount"))) : nullptr;
            std::lock_guard lock(m);
            counts.push_back(n ? uint32_t(n->intValue()) : 999u);
        });
    s.attributes->setData(*attributes({{"CHANNEL", "counted"}, {"RESTRICT TO", "APPLICATION"}}));
    ASSERT_TRUE(runPass(doc, {s.node.get()}, false));
    std::lock_guard lock(m);
    EXPECT_EQ(counts, std::vector<uint32_t>{0});
}

}  // namespace
}  // namespace nettest
