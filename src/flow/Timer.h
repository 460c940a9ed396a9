#pragma once
// Counts ticks. The node is a number that grows by 1 at the end of every period of a timer that
// runs on a thread of its own; after each tick the users of the count are handed to the
// document's update engine and the views are asked to redraw. The operands "Start/Stop",
// "Interval" and "Reset" and the document's "StartClocks", "StopClocks" and "ResetClocks" start,
// stop and reset it.
//
// Threads. The period arithmetic (TimerSchedule) is kept under the timer's mutex; start, stop and
// reset run on the calling thread (the update thread, or the one posting the clock notifications)
// and only move the next firing of the timer thread's run-loop timer. The node's value is changed
// only under the document's updateLock: by a tick, or by a reset handed to the timer thread, so
// that no notification handler ever waits for updateLock. No mutex of the timer is held while
// waiting for updateLock, and the timer thread gives up that wait as soon as the timer dies, so
// that deleting a timer (under updateLock when a document closes) can always join its thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>

#include "core/Operation.h"
#include "flow/TimerSchedule.h"
#include "platform/NotificationCenter.h"
#include "platform/Ref.h"

namespace vx {

class Parameter;
class RunLoopTimer;
class Thread;
class VXDocument;

class Timer : public Operation {
    VX_OBJECT(Timer)
public:
    static constexpr const char* kStartStopKey = "Start/Stop";
    static constexpr const char* kIntervalKey = "Interval";
    static constexpr const char* kResetKey = "Reset";

    Timer();
    ~Timer() override;

    // Declares the keys, then observes the document clock.
    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    // The clock notifications of the node's document: "ResetClocks", "StartClocks", "StopClocks".
    void initNotifications();

    // Status 1 without "Interval"; 256, 512, 1024 for a "Start/Stop", "Interval", "Reset" that
    // is not a number. Starts the timer thread at the first definition in a document.
    void updateDefinition() override;
    // Follows "Start/Stop" and "Reset"; answers 2 (1 while the status is not 0).
    uint32_t performOperation() override;
    const Class& expectedResult() const override;
    // The node is the count itself, never an alias.
    bool indirection() const override { return false; }

    // Starts with the "Interval" in force (nothing while running, nor for an interval that is
    // zero, negative or not a number, which is logged).
    void start();
    // Keeps the time spent in the current period.
    void stop();
    // The count and the times go back to 0; a running timer begins a full period now.
    void reset();

    // The handlers of "StartClocks", "StopClocks" and "ResetClocks" (start:, stop:, reset:): they
    // ignore other documents' notifications. start: starts only a defined timer that may run;
    // reset: also has the count's users brought up to date and the views redrawn.
    void start(const Notification& note);
    void stop(const Notification& note);
    void reset(const Notification& note);

    // queryELAPSED: seconds counted since the last reset, the current period included.
    double queryELAPSED() const;

    // The operation is deleted: the timer thread ends, whatever its state, and is joined.
    void willDie() override;

    // --- state, for the views and for tests --------------------------------------------------
    bool canRun() const;
    bool isRunning() const;
    double timeInterval() const;
    double elapsed() const;
    double accumulated() const;
    bool hasThread() const;
    // Periods that have ended (counted or not), since the timer was made.
    uint64_t firings() const;
    // Ticks that have reached the count. Changes under updateLock only, so that a thread holding
    // that lock sees a tick waiting for it as firings() beyond ticks() (and resets).
    uint64_t ticks() const;
    // Waits until `count` periods have ended; false on time-out.
    bool waitForFirings(uint64_t count, Duration timeout) const;
    // Waits until the timer thread has served what was given to it before the call (a tick or a
    // reset under way included); true at once without a thread.
    bool syncWithTimerThread(Duration timeout) const;
    // Timer threads alive in the process.
    static size_t liveThreadCount() noexcept;

    // --- running a document up to a time (vexilo-tool run) ---------------------------------------
    // The tick of a period that ends after this document time waits until it is raised (infinity,
    // the default: no tick waits). A period that ends within kTickTimeTolerance after it counts
    // as ending at it. While a time is held, the periods that ended while their ticks waited (or
    // were served late) are not skipped: each ticks in turn, up to the held time.
    void holdTicksAfter(double documentTime);
    // True while a period that ends by `documentTime` has not had its tick handed to the document:
    // it has not ended yet, or its tick is under way on the timer thread.
    bool hasTickDueBy(double documentTime) const;
    // An "Interval" is a float: 0.1 s is 0.10000000149 s, so ten periods end 15 ns after 1 s.
    static constexpr double kTickTimeTolerance = 1e-6;

    // Only the operation frame; an archive of version 0 declares the keys again.
    void initWithCoder(TypedUnarchiver& coder) override;

private:
    // `documentTime`: the document time at `now`, from which the periods' ends are dated.
    void startLocked(TimePoint now, double documentTime);
    // The document time at which the timer's clock reads `t` (while running).
    double documentTimeOfLocked(TimePoint t) const;
    // The current period ends after the held time: its tick waits.
    bool heldLocked() const;
    void stopLocked(TimePoint now);
    void resetScheduleLocked(TimePoint now);
    void syncTickerLocked();
    void startThread();
    void shutDown();
    // On the timer thread.
    void trigger();
    void resetCount(uint64_t generation);
    // Zeroes the count for the reset `generation` unless it reflects that reset (or a later one)
    // already; answers whether it did.
    bool applyResetLocked(uint64_t generation);
    // Counts the tick of a period that ended under the reset `generation`; false for a period
    // that a later reset has voided.
    bool countTick(Parameter& count, uint64_t generation);
    bool takeUpdateLock(VXDocument& doc) const;
    Parameter* countNode() const;
    VXDocument* documentOfNode() const;
    bool isOurs(const Notification& note) const;
    void readIntervalOperand();

    mutable std::mutex mutex_;
    mutable std::condition_variable fired_;
    TimerSchedule schedule_;
    bool canRun_ = false;
    bool definedForClock_ = false;  // the definition as the clock handlers read it
    double requestedInterval_ = 0.0;  // the "Interval" value last read
    uint64_t resetGeneration_ = 0;     // grows at every reset of the schedule
    uint64_t countGeneration_ = 0;     // the last reset the count reflects
    uint64_t firings_ = 0;
    uint64_t ticks_ = 0;
    TimePoint originAt_{};       // the steady time at which the document time was originTime_
    double originTime_ = 0.0;
    double heldAfter_ = std::numeric_limits<double>::infinity();
    bool tickUnderWay_ = false;  // a period has ended and its tick is not handed over yet
    std::unique_ptr<Thread> thread_;
    std::shared_ptr<RunLoopTimer> ticker_;  // its fire date is the schedule's next firing
    std::atomic<bool> dying_{false};
    ObserverToken resetToken_;
    ObserverToken startToken_;
    ObserverToken stopToken_;
};

}  // namespace vx
