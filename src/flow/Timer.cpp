#include "flow/Timer.h"

#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "core/ClockNotifications.h"
#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "platform/BinarySemaphore.h"
#include "platform/Class.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"
#include "platform/RunLoopTimer.h"
#include "platform/Thread.h"
#include "platform/TypedUnarchiver.h"
#include "values/Parameter.h"

namespace vx {

VX_DEFINE_CLASS(Timer, Operation, 1)

namespace {

constexpr size_t kTimerStackBytes = size_t(512) << 10;
// The run-loop timer never repeats by itself: each firing sets the next one from the schedule.
constexpr Duration kNeverByItself = std::chrono::seconds(9999999);
// How long a tick waits for updateLock before it looks again whether the timer is dying.
constexpr auto kLockSlice = std::chrono::milliseconds(20);

// Shared by the timers of the whole process and changed from several threads, hence atomic.
std::atomic<size_t> liveTimerThreads{0};

// Gives null for a node of another class, so callers test the result before reading a value.
Parameter* parameterOf(Quelcom* node) { return as<Parameter>(static_cast<Object*>(node)); }

// A changed value takes a new stamp, as an evaluation gives one.
void setCount(Parameter& count, float value) {
    count.setValue(value);
    count.setDateOfBirth(count.dateOfBirth() + 1000.0);
}

}  // namespace

Timer::Timer() = default;

Timer::~Timer() { shutDown(); }

Ref<Quelcom> Timer::initWithRepresentant(Quelcom* node) {
    Ref<Quelcom> rep = Operation::initWithRepresentant(node);
    initOperandsWithKeys({kStartStopKey, kIntervalKey, kResetKey});
    initNotifications();
    return rep;
}

void Timer::initNotifications() {
    NotificationCenter& center = NotificationCenter::defaultCenter();
    resetToken_ = center.observe(nameResetClocks(), nullptr, [this](const Notification& note) { reset(note); });
    startToken_ = center.observe(nameStartClocks(), nullptr, [this](const Notification& note) { start(note); });
    stopToken_ = center.observe(nameStopClocks(), nullptr, [this](const Notification& note) { stop(note); });
}

// Every document posts them: each timer keeps to its own.
bool Timer::isOurs(const Notification& note) const {
    VXDocument* doc = documentOfNode();
    return doc && note.object == static_cast<Object*>(doc);
}

const Class& Timer::expectedResult() const { return Parameter::staticClass(); }

Parameter* Timer::countNode() const { return parameterOf(representant()); }

// Null without a node or when the node's document is not a VXDocument; callers then work without
// updateLock or ignore the notification.
VXDocument* Timer::documentOfNode() const {
    Quelcom* node = representant();
    return node ? dynamic_cast<VXDocument*>(node->document()) : nullptr;
}

// --- definition and computation --------------------------------------------------------------

void Timer::updateDefinition() {
    Quelcom* startStop = operandForKey(kStartStopKey);
    Quelcom* interval = operandForKey(kIntervalKey);
    Quelcom* reset = operandForKey(kResetKey);
    // The parts add up, so one number tells several faults: no "Interval" together with a
    // "Start/Stop" of another class gives 1 + 256 = 257.
    uint32_t status = interval ? 0 : 1;
    if (startStop && !startStop->isKindOf<Parameter>()) status += 256;
    if (interval && !interval->isKindOf<Parameter>()) status += 512;
    if (reset && !reset->isKindOf<Parameter>()) status += 1024;
    setStatus(status);
    setDefined(status == 0);
    readIntervalOperand();
    {
        // The clock handlers may run on another thread, so they read this copy under the mutex
        // rather than the operation's own status.
        std::lock_guard lock(mutex_);
        definedForClock_ = status == 0;
    }
    // Tried at each definition until a thread exists: a node may get its document only later, and
    // a failed startThread() leaves hasThread() false.
    if (!hasThread() && !dying_.load() && representant() && representant()->document()) startThread();
}

void Timer::readIntervalOperand() {
    Parameter* interval = parameterOf(operandForKey(kIntervalKey));
    // A missing or non-numeric operand becomes NaN, which the schedule refuses like zero or a
    // negative number.
    const double seconds = interval ? double(interval->value()) : std::numeric_limits<double>::quiet_NaN();
    std::lock_guard lock(mutex_);
    // NaN never equals itself, so without the second test a missing interval would look like a
    // change at each evaluation and be logged again while the timer runs.
    if (seconds == requestedInterval_ || (std::isnan(seconds) && std::isnan(requestedInterval_))) return;
    requestedInterval_ = seconds;
    // A running timer takes a new period from its next period on.
    if (schedule_.running() && !schedule_.setTimeInterval(seconds))
        logf("Timer ! interval %g is not a positive number: the timer keeps its period", seconds);
}

uint32_t Timer::performOperation() {
    if (status() != 0) return result::kIrregular;
    readIntervalOperand();
    VXDocument* doc = documentOfNode();
    const bool timeRunning = doc && doc->isTimeRunning();
    Parameter* startStop = parameterOf(operandForKey(kStartStopKey));
    const TimePoint now = SteadyClock::now();
    const double documentTime = doc ? doc->sequenceTime() : 0.0;
    {
        std::lock_guard lock(mutex_);
        if (!startStop) {
            canRun_ = true;  // waits for "StartClocks"
        } else if (startStop->value() > 0) {
            canRun_ = true;
            if (timeRunning) startLocked(now, documentTime);
        } else {
            canRun_ = false;
            stopLocked(now);
        }
    }
    Parameter* reset = parameterOf(operandForKey(kResetKey));
    if (reset && reset->value() > 0) {
        // Under updateLock: no tick changes the count meanwhile.
        std::lock_guard lock(mutex_);
        resetScheduleLocked(now);
        applyResetLocked(resetGeneration_);
    }
    return result::kChanged;
}

// --- start, stop, reset ---------------------------------------------------------------------------

void Timer::start() {
    VXDocument* doc = documentOfNode();
    const double documentTime = doc ? doc->sequenceTime() : 0.0;
    std::lock_guard lock(mutex_);
    startLocked(SteadyClock::now(), documentTime);
}

void Timer::stop() {
    std::lock_guard lock(mutex_);
    stopLocked(SteadyClock::now());
}

void Timer::reset() {
    std::shared_ptr<RunLoop> loop;
    uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        resetScheduleLocked(SteadyClock::now());
        // Read in the same locked section as the increment, so the posted work carries the number
        // of this reset even if another follows at once.
        generation = resetGeneration_;
        if (thread_) loop = thread_->runLoop();
    }
    if (loop) {
        // The count changes under updateLock, which the timer thread waits for in our place.
        loop->post([this, generation] { resetCount(generation); });
    } else {
        std::lock_guard lock(mutex_);
        applyResetLocked(generation);
    }
}

bool Timer::applyResetLocked(uint64_t generation) {
    // Makes a late reset harmless. If reset 5 is posted and a tick of the new period comes first,
    // the tick applies reset 5 and counts to 1; the posted call then finds countGeneration_ at 5
    // and leaves the 1 alone.
    if (countGeneration_ >= generation) return false;
    countGeneration_ = generation;
    if (Parameter* count = countNode()) count->setValue(0);
    return true;
}

void Timer::startLocked(TimePoint now, double documentTime) {
    if (schedule_.running()) return;
    if (!schedule_.start(now, requestedInterval_)) {
        logf("Timer ! interval %g is not a positive number: the timer does not start", requestedInterval_);
        return;
    }
    originAt_ = now;
    originTime_ = documentTime;
    syncTickerLocked();
}

double Timer::documentTimeOfLocked(TimePoint t) const {
    if (t == TimePoint::max()) return std::numeric_limits<double>::infinity();
    return originTime_ + secondsOf(t - originAt_);
}

bool Timer::heldLocked() const {
    return schedule_.running() && documentTimeOfLocked(schedule_.nextFire()) > heldAfter_ + kTickTimeTolerance;
}

void Timer::stopLocked(TimePoint now) {
    schedule_.stop(now);
    syncTickerLocked();
}

void Timer::resetScheduleLocked(TimePoint now) {
    ++resetGeneration_;
    schedule_.reset(now);
    syncTickerLocked();
}

void Timer::syncTickerLocked() {
    if (ticker_) ticker_->setFireDate(heldLocked() ? TimePoint::max() : schedule_.nextFire());
}

void Timer::start(const Notification& note) {
    if (!isOurs(note)) return;
    // The clock has just started: the periods are dated from its start, so that the periods of
    // an interval that divides a document time end at that time, not a few microseconds after.
    const double clockStart = documentOfNode()->stopSequenceTime();
    std::lock_guard lock(mutex_);
    const TimePoint now = SteadyClock::now();
    if (schedule_.running()) {
        // The document time begins anew; the period under way goes on.
        originAt_ = now;
        originTime_ = clockStart;
        syncTickerLocked();
        return;
    }
    if (definedForClock_ && canRun_) startLocked(now, clockStart);
}

void Timer::holdTicksAfter(double documentTime) {
    std::lock_guard lock(mutex_);
    heldAfter_ = documentTime;
    syncTickerLocked();
}

bool Timer::hasTickDueBy(double documentTime) const {
    std::lock_guard lock(mutex_);
    if (tickUnderWay_) return true;
    return schedule_.running() && documentTimeOfLocked(schedule_.nextFire()) <= documentTime + kTickTimeTolerance;
}

void Timer::stop(const Notification& note) {
    if (isOurs(note)) stop();
}

void Timer::reset(const Notification& note) {
    if (isOurs(note)) reset();
}

double Timer::queryELAPSED() const {
    std::lock_guard lock(mutex_);
    return schedule_.elapsedAt(SteadyClock::now());
}

// --- the timer thread -------------------------------------------------------------------------------

void Timer::startThread() {
    // Counted before the thread exists: its body subtracts 1 when the loop ends, which could
    // otherwise come before the addition and wrap the unsigned counter. If creation throws, the
    // body never runs and the catch block subtracts instead.
    liveTimerThreads.fetch_add(1);
    std::unique_ptr<Thread> thread;
    std::shared_ptr<RunLoopTimer> ticker;
    try {
        thread = std::make_unique<Thread>("Timer", kTimerStackBytes, [](RunLoop& loop) {
            loop.run();
            liveTimerThreads.fetch_sub(1);
        });
    } catch (const std::exception& failure) {
        liveTimerThreads.fetch_sub(1);
        logFailure("Timer thread", failure);
        return;
    }
    // The loop exists already: a start made before the thread runs is served when it does.
    ticker = RunLoopTimer::scheduleAt(*thread->runLoop(), TimePoint::max(), kNeverByItself, true,
                                      [this](RunLoopTimer&) { trigger(); });
    std::lock_guard lock(mutex_);
    thread_ = std::move(thread);
    ticker_ = std::move(ticker);
    syncTickerLocked();
}

void Timer::trigger() {
    uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        if (dying_.load()) return;
        if (heldLocked()) {
            syncTickerLocked();  // the tick waits until the held time is raised
            return;
        }
        // Held ticks are each due at their time: none is skipped for being served late.
        const bool ended = schedule_.fire(SteadyClock::now(), std::isinf(heldAfter_));
        syncTickerLocked();
        if (!ended) return;  // moved or stopped meanwhile
        ++firings_;
        tickUnderWay_ = true;
        generation = resetGeneration_;
    }
    fired_.notify_all();
    // The tick is no longer under way once it holds updateLock with the count changed (whoever
    // waits for that lock then waits for its pass), or once it gave up.
    struct HandedOver {
        Timer* timer;
        void now() {
            std::lock_guard lock(timer->mutex_);
            timer->tickUnderWay_ = false;
            timer = nullptr;
        }
        ~HandedOver() {
            if (timer) now();
        }
    } handedOver{this};

    Parameter* count = countNode();
    if (!count) {
        Quelcom* node = representant();
        log(std::string(" Timer ! representant is a ") + (node ? node->description() : std::string("(null)")));
        return;
    }
    VXDocument* doc = documentOfNode();
    if (!doc) {
        countTick(*count, generation);
        return;
    }
    if (!takeUpdateLock(*doc)) return;
    if (!countTick(*count, generation)) {
        doc->updateLock().release();
        return;
    }
    handedOver.now();  // whoever waits for updateLock from here waits for this tick's pass
    const std::vector<Quelcom*> users = count->builtOnMe();
    doc->propagatesUpdateWithChangedItems(users, false);
    doc->updateViews();
}

bool Timer::countTick(Parameter& count, uint64_t generation) {
    std::lock_guard lock(mutex_);  // and updateLock, when the node is in a document
    // A period that ended before a later reset belongs to the count that reset has restarted.
    if (generation < resetGeneration_) return false;
    // The reset it follows may not have reached the count yet: it does now.
    applyResetLocked(generation);
    ++ticks_;
    setCount(count, count.value() + 1);
    return true;
}

void Timer::resetCount(uint64_t generation) {
    Parameter* count = countNode();
    if (!count) return;
    VXDocument* doc = documentOfNode();
    if (!doc) {
        std::lock_guard lock(mutex_);
        applyResetLocked(generation);
        return;
    }
    if (!takeUpdateLock(*doc)) return;
    {
        // A tick of a later period may have applied it already; it must not be undone. The pass
        // computes the node, which gives it its new stamp.
        std::lock_guard lock(mutex_);
        applyResetLocked(generation);
    }
    Quelcom* items[1] = {count};
    doc->propagatesUpdateWithChangedItems(items, false);
    doc->updateViews();
}

// True means that updateLock is held; on false it is not. Waiting in slices lets the loop notice
// dying_ or a closed document, even when the thread that holds the lock is the one waiting to join
// this thread.
bool Timer::takeUpdateLock(VXDocument& doc) const {
    while (!dying_.load()) {
        if (doc.isClosed()) return false;
        if (doc.updateLock().tryAcquireFor(kLockSlice)) {
            // The timer may have begun to die during the wait, so the flag is read again before
            // the lock is kept.
            if (!dying_.load()) return true;
            doc.updateLock().release();
            return false;
        }
    }
    return false;
}

void Timer::willDie() { shutDown(); }

// Reached from willDie() and again from the destructor; the second call finds no thread and
// returns early. dying_ comes first, so that a waiting tick gives up and trigger() does nothing
// more.
void Timer::shutDown() {
    dying_.store(true);
    // Outside the mutex: a handler under way on another thread is waited for.
    resetToken_.reset();
    startToken_.reset();
    stopToken_.reset();
    std::unique_ptr<Thread> thread;
    std::shared_ptr<RunLoopTimer> ticker;
    {
        std::lock_guard lock(mutex_);
        // Moved out so that the join below happens without mutex_, which a tick under way may
        // still need in order to finish.
        thread = std::move(thread_);
        ticker = std::move(ticker_);
        schedule_.stop(SteadyClock::now());
    }
    // dying_ was set outside the mutex, but the locked section above lies between it and this
    // call, so a waiter that had just read the old flag is already waiting and gets woken.
    fired_.notify_all();
    if (ticker) ticker->invalidate();
    if (!thread) return;
    thread->stop();
    // A thread cannot join itself, so a timer deleted from its own thread detaches it.
    if (thread->isCurrent())
        thread->detach();
    else
        thread->join();  // a tick waiting for updateLock gives up within one slice
}

// --- state ------------------------------------------------------------------------------------------

bool Timer::canRun() const {
    std::lock_guard lock(mutex_);
    return canRun_;
}

bool Timer::isRunning() const {
    std::lock_guard lock(mutex_);
    return schedule_.running();
}

double Timer::timeInterval() const {
    std::lock_guard lock(mutex_);
    return schedule_.timeInterval();
}

double Timer::elapsed() const {
    std::lock_guard lock(mutex_);
    return schedule_.elapsed();
}

double Timer::accumulated() const {
    std::lock_guard lock(mutex_);
    return schedule_.accumulated();
}

bool Timer::hasThread() const {
    std::lock_guard lock(mutex_);
    return thread_ != nullptr;
}

uint64_t Timer::firings() const {
    std::lock_guard lock(mutex_);
    return firings_;
}

uint64_t Timer::ticks() const {
    std::lock_guard lock(mutex_);
    return ticks_;
}

bool Timer::waitForFirings(uint64_t count, Duration timeout) const {
    std::unique_lock lock(mutex_);
    // Death also ends the wait, so the result is taken from firings_ afterwards and is false if
    // the periods were not reached.
    fired_.wait_until(lock, deadlineAfter(timeout), [&] { return firings_ >= count || dying_.load(); });
    return firings_ >= count;
}

bool Timer::syncWithTimerThread(Duration timeout) const {
    std::shared_ptr<RunLoop> loop;
    {
        std::lock_guard lock(mutex_);
        if (!thread_) return true;
        loop = thread_->runLoop();
    }
    // Owned jointly with the posted function, which may run after this call has timed out and
    // returned.
    auto served = std::make_shared<BinarySemaphore>(false);
    loop->post([served] { served->release(); });
    return served->tryAcquireFor(timeout);
}

size_t Timer::liveThreadCount() noexcept { return liveTimerThreads.load(); }

// --- archive ----------------------------------------------------------------------------------------

void Timer::initWithCoder(TypedUnarchiver& coder) {
    Operation::initWithCoder(coder);
    if (coder.versionForClassName("Timer") == 0) {
        // Set up again as a new timer: the keys it lacks are declared.
        for (const char* key : {kStartStopKey, kIntervalKey, kResetKey})
            if (!coupleForKey(key)) addOperandWithKey(key);
    }
    // The observers are not part of the archive, so a timer that was read in registers them here,
    // as initWithRepresentant() does for a new one.
    initNotifications();
}

}  // namespace vx
