// Watching passes: observers hear each pass begin and end on the update thread; those that trace
// hear every evaluation in order, those an operation runs itself nested inside its node's, with
// what each answered; a removed observer hears nothing more.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EngineTestSupport.h"
#include "core/PassObserver.h"
#include "core/UpdateEngine.h"
#include "platform/BinarySemaphore.h"

using namespace enginetest;

namespace {

class Recorder : public PassObserver {
public:
    explicit Recorder(bool traces) : traces_(traces) {}
    void passBegins(uint64_t serial) override { note("begin " + std::to_string(serial)); }
    void passEnds(uint64_t serial) override { note("end " + std::to_string(serial)); }
    bool tracesEvaluations() const override { return traces_; }
    void evaluationBegins(Quelcom& node) override { note("> " + node.nameText()); }
    void evaluationEnds(Quelcom& node, uint32_t result) override {
        note("< " + node.nameText() + " " + std::to_string(result));
    }
    std::vector<std::string> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(events_, {});
    }
    bool onlyOtherThreads(std::thread::id main) {
        std::lock_guard lock(mutex_);
        for (auto t : threads_)
            if (t == main) return false;
        return !threads_.empty();
    }

private:
    void note(std::string e) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(e));
        threads_.push_back(std::this_thread::get_id());
    }
    const bool traces_;
    std::mutex mutex_;
    std::vector<std::string> events_;
    std::vector<std::thread::id> threads_;
};

class PassObservers : public EngineFixture {
protected:
    void watch(VXDocument& doc, PassObserver& o) {
        ASSERT_TRUE(doc.engine().acquireUpdateLock(kPatience));
        doc.engine().addPassObserver(&o);
        doc.updateLock().release();
    }
    void unwatch(VXDocument& doc, PassObserver& o) {
        ASSERT_TRUE(doc.engine().acquireUpdateLock(kPatience));
        doc.engine().removePassObserver(&o);
        doc.updateLock().release();
    }
};

TEST_F(PassObservers, TracersHearEachEvaluationInOrderWithConfinedOnesNested) {
    auto doc = newDocument();
    Num* s = addValue(*doc, "s");
    Quelcom* loop = addStep(*doc, "loop", s);
    Quelcom* b1 = addStep(*doc, "b1", s);
    Quelcom* b2 = addStep(*doc, "b2", b1);
    loadPass(*doc);
    stepOf(loop)->compute = [&](Step& op) {
        NodeSet body{b2, b1};
        doc->needsUpdateOfConfinedItems(body);
        return op.stepValue();
    };
    stepOf(b2)->compute = [](Step&) { return result::kIrregular; };

    Recorder tracer(true), watcher(false);
    watch(*doc, tracer);
    watch(*doc, watcher);
    runPass(*doc, {loop}, false);
    const std::string serial = std::to_string(doc->engine().passSerial());
    EXPECT_EQ(tracer.take(), (std::vector<std::string>{"begin " + serial, "> loop", "> b1", "< b1 1", "> b2", "< b2 0",
                                                       "< loop 1", "end " + serial}));
    // One that does not trace hears the pass only.
    EXPECT_EQ(watcher.take(), (std::vector<std::string>{"begin " + serial, "end " + serial}));
    EXPECT_TRUE(tracer.onlyOtherThreads(std::this_thread::get_id()));

    unwatch(*doc, tracer);
    runPass(*doc, {loop}, false);
    EXPECT_TRUE(tracer.take().empty());
    EXPECT_EQ(watcher.take().size(), 2u);
    unwatch(*doc, watcher);
    doc->close();
}

// Evaluations of a pass that follows the users of changed nodes are all heard, a user handed on
// straight to the next turn included.
TEST_F(PassObservers, UsersReachedThroughThePassAreTracedToo) {
    auto doc = newDocument();
    Num* s = addValue(*doc, "s");
    Quelcom* a = addStep(*doc, "a", s);
    Quelcom* b = addStep(*doc, "b", a);
    addStep(*doc, "c", b);
    loadPass(*doc);
    Recorder tracer(true);
    watch(*doc, tracer);
    // A value change: the source's users are handed over, each changed node's users follow.
    s->value = 2;
    runPass(*doc, s->builtOnMe(), false);
    std::vector<std::string> evaluated;
    for (const std::string& e : tracer.take())
        if (e.starts_with("> ")) evaluated.push_back(e.substr(2));
    EXPECT_EQ(evaluated, (std::vector<std::string>{"a", "b", "c"}));
    unwatch(*doc, tracer);
    doc->close();
}

}  // namespace
