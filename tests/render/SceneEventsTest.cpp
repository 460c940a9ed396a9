// Mouse events as dictionary values, the hit zones of a press, and their delivery to a hosting
// control on a document's update thread.
#include <gtest/gtest.h>

#include "SceneEventHostTest.h"
#include "SceneTestSupport.h"
#include "collections/ExplicitContainer.h"
#include "core/SharedParameters.h"
#include "core/VXDocument.h"
#include "files/EngineRegistration.h"
#include "platform/ManualMainLoop.h"

namespace {

using namespace vxtest;
using vx::Ref;

class SceneEventsTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite, so no test body registers the classes itself.
    static void SetUpTestSuite() { vx::registerEngineClasses(); }
};

// Collects the strings of an Array in their order. Anything that is not an Array gives an empty
// list, and elements that are not Strings are dropped, so a wrong type shows up as a shorter list
// in the comparison.
std::vector<std::string> texts(vx::Object* list) {
    std::vector<std::string> out;
    if (auto* a = vx::as<vx::Array>(list))
        for (size_t i = 0; i < a->count(); ++i)
            if (auto* s = vx::as<vx::String>(a->objectAtIndex(i))) out.push_back(s->utf8());
    return out;
}

TEST_F(SceneEventsTest, EventsListTheirKeysAndValuesInOrder) {
    Ref<vx::Data> press = vx::mousePressEvent({{"left", 2}, {"right", 1}}, 12.5f, 40);
    // The vectors are compared element by element, so the order of the keys counts as well as
    // their presence.
    EXPECT_EQ(texts(vx::Data::keysOf(press->myDic())),
              (std::vector<std::string>{"EVENT", "MOUSE DOWN", "X POSITION", "Y POSITION", "EVENTCODE"}));
    EXPECT_EQ(entry(*press, "EVENT"), "MOUSE DOWN");
    EXPECT_EQ(entry(*press, "X POSITION"), "12.500000");
    EXPECT_EQ(entry(*press, "Y POSITION"), "40.000000");
    EXPECT_EQ(entry(*press, "EVENTCODE"), "1");
    // The value under "MOUSE DOWN" is itself a dictionary, from zone name to count, in the order
    // the pairs were given.
    Ref<vx::Data> zones = vx::Data::readFromData(press->valueForKey("MOUSE DOWN"));
    ASSERT_TRUE(zones);
    EXPECT_EQ(texts(vx::Data::keysOf(zones->myDic())), (std::vector<std::string>{"left", "right"}));
    EXPECT_EQ(texts(vx::Data::valuesOf(zones->myDic())), (std::vector<std::string>{"2", "1"}));

    struct Case {
        Ref<vx::Data> event;
        const char* name;
        const char* code;
    } cases[] = {{vx::mouseDragEvent(1, 2), "MOUSE DRAGGED", "2"}, {vx::mouseUpEvent(1, 2), "MOUSE UP", "3"}};
    // Drag and release events carry no hit zones, so the "MOUSE DOWN" key is absent and four keys
    // remain.
    for (const Case& c : cases) {
        EXPECT_EQ(texts(vx::Data::keysOf(c.event->myDic())),
                  (std::vector<std::string>{"EVENT", "X POSITION", "Y POSITION", "EVENTCODE"}));
        EXPECT_EQ(entry(*c.event, "EVENT"), c.name);
        EXPECT_EQ(entry(*c.event, "EVENTCODE"), c.code);
        EXPECT_EQ(entry(*c.event, "Y POSITION"), "2.000000");
    }
}

TEST_F(SceneEventsTest, HitZonesCountThePickedObjectsEachZoneHoldsAtAnyDepth) {
    auto a = vx::Vector::with(0, 0, 0), b = vx::Vector::with(1, 0, 0), c = vx::Vector::with(2, 0, 0),
         outside = vx::Vector::with(3, 0, 0);
    auto inner = vx::make<vx::ExplicitContainer>();
    inner->addObject(b.get());
    auto left = vx::make<vx::ExplicitContainer>();
    left->addObject(a.get());
    left->addObject(inner.get());  // b is in "left" one level down
    auto right = vx::make<vx::ExplicitContainer>();
    right->addObject(c.get());
    auto empty = vx::make<vx::ExplicitContainer>();
    // Neither "label", which is no container, nor "none", which holds nothing, may appear in the
    // counts.
    auto sensitive = data({{"left", left}, {"label", text("not a zone")}, {"right", right}, {"none", empty}});

    std::vector<vx::Quelcom*> hits{a.get(), b.get(), c.get(), outside.get()};
    // "left" gets a directly and b through inner, which makes 2; "right" gets c, which makes 1;
    // outside lies in no zone and adds nothing.
    auto counts = vx::countHitZones(sensitive, hits);
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0].zone, "left");
    EXPECT_EQ(counts[0].count, 2);
    EXPECT_EQ(counts[1].zone, "right");
    EXPECT_EQ(counts[1].count, 1);

    std::vector<vx::Quelcom*> miss{outside.get()};
    // Zones with a count of zero are left out, so a miss gives an empty list and not a row of
    // zeros.
    EXPECT_TRUE(vx::countHitZones(sensitive, miss).empty());
    EXPECT_TRUE(vx::zonesHoldNodes(sensitive));
    EXPECT_FALSE(vx::zonesHoldNodes(data({{"none", empty}, {"label", text("x")}})));
    EXPECT_FALSE(vx::zonesHoldNodes(text("not a dictionary")));
}

// Builds the chain scene, control, probe, lets the document compute it once, then delivers two
// events to the control and reads what the probe recorded on the update thread.
TEST_F(SceneEventsTest, AnEventReachesTheNodesBuiltOnTheHostingControlThroughAPass) {
    vx::ManualMainLoop mainLoop;
    // Set through a static call, not on an object of this test, so the last line sets it back for
    // later tests.
    vx::SharedParameters::setPlayerMode(true);
    Ref<vx::VXDocument> doc = vx::make<vx::VXDocument>();
    registerTestControls();

    Ref<vx::Quelcom> scene = vx::make<vx::Quelcom>();
    scene->setDocument(doc.get());
    Ref<vx::Quelcom> control = vx::Operation::makeNode<TestControlOp>();
    control->operation()->connect(scene.get(), "Scene");
    control->setDocument(doc.get());
    Ref<vx::Quelcom> probeNode = vx::Operation::makeNode<EventProbe>();
    auto* probe = static_cast<EventProbe*>(probeNode->operation());
    // The probe reads the control through "In", so an event delivered to the control reaches it
    // only when a pass computes the probe again.
    probe->connect(control.get(), "In");
    probeNode->setDocument(doc.get());

    // The document's first pass computes every node once.
    std::vector<vx::Quelcom*> all{scene.get(), control.get(), probeNode.get()};
    doc->needsUpdateDueToChangedItems(all, true);
    ASSERT_TRUE(doc->engine().waitUntilIdle(std::chrono::seconds(30)));

    ASSERT_EQ(vx::SceneEventHosts::retrieveControl(scene.get()), control.get());
    ASSERT_TRUE(vx::SceneEventHosts::deliver(control.get(), vx::mouseDragEvent(3, 4)));
    // Waiting here before the second delivery keeps the result independent of whether two
    // deliveries could share one pass.
    ASSERT_TRUE(probe->waitForEvents(1));
    ASSERT_TRUE(vx::SceneEventHosts::deliver(control.get(), vx::mouseUpEvent(5, 6)));
    // The probe's list is never cleared, so 2 is the total since the start, not the number of new
    // events.
    ASSERT_TRUE(probe->waitForEvents(2));
    auto events = probe->events();
    // The drag being at index 0 also shows that the first pass recorded nothing: the probe keeps
    // only Data values.
    EXPECT_EQ(entry(*events[0], "EVENT"), "MOUSE DRAGGED");
    EXPECT_EQ(entry(*events[1], "EVENT"), "MOUSE UP");
    EXPECT_EQ(entry(*events[1], "X POSITION"), "5.000000");
    // The lock taken for the request was given back by the pass.
    ASSERT_TRUE(doc->engine().waitUntilIdle(std::chrono::seconds(30)));
    // The probe signals from inside its computation, when the pass may still be running, so the
    // lock is checked only after the engine is idle.
    EXPECT_TRUE(doc->updateLock().isAvailable());

    // A scene no control is built on has no host.
    Ref<vx::Quelcom> lonely = vx::make<vx::Quelcom>();
    EXPECT_EQ(vx::SceneEventHosts::retrieveControl(lonely.get()), nullptr);
    doc->close();
    vx::SharedParameters::setPlayerMode(false);
}

}  // namespace
