/*
 * Sends log lines to one process-wide sink or, when none is installed, to stderr. log() takes the
 * sink's pointer under a mutex and calls it after unlocking, so a sink may install another sink
 * without deadlock. LogCapture builds on setLogSink(): it swaps in a sink that appends to a shared
 * store and puts the previous one back when destroyed, so nested captures must end in the reverse
 * order of their creation.
 */
#include "platform/Log.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <utility>

#include "platform/Numbers.h"

namespace vx {
namespace {

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}

// Held by pointer so that a sink can be swapped while another thread is calling the old one.
std::shared_ptr<const LogSink>& currentSink() {
    static auto* sink = new std::shared_ptr<const LogSink>();  // outlives threads that log at exit
    return *sink;
}

void writeToStderr(std::string_view line) {
    // Apart from sinkMutex(), this lock keeps a line and its newline together when several threads
    // log at once.
    static std::mutex writeMutex;
    std::lock_guard lock(writeMutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace

void log(std::string_view line) {
    std::shared_ptr<const LogSink> sink;
    {
        std::lock_guard lock(sinkMutex());
        sink = currentSink();
    }
    // This runs unlocked, so a sink replaced a moment ago may still receive this line.
    if (sink && *sink)
        (*sink)(std::string(line));
    else
        writeToStderr(line);
}

void logf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string line = vformatC(format, args);
    va_end(args);
    log(line);
}

LogSink setLogSink(LogSink sink) {
    // An empty function becomes a null pointer, which log() reads as stderr.
    auto next = sink ? std::make_shared<const LogSink>(std::move(sink)) : nullptr;
    std::lock_guard lock(sinkMutex());
    std::shared_ptr<const LogSink> old = std::exchange(currentSink(), std::move(next));
    // The answer is a copy, because another thread may still be calling the old sink through its
    // own pointer.
    return old ? *old : LogSink();
}

struct LogCapture::Store {
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

LogCapture::LogCapture() : store_(std::make_shared<Store>()) {
    // The sink holds the store, not the capture, so a line logged late by another thread stays safe.
    std::shared_ptr<Store> store = store_;
    previous_ = setLogSink([store](const std::string& line) {
        std::lock_guard lock(store->mutex);
        store->lines.push_back(line);
    });
}

LogCapture::~LogCapture() { setLogSink(std::move(previous_)); }

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(store_->mutex);
    // Copied under the lock, so the answer is a snapshot that later lines do not change.
    return store_->lines;
}

bool LogCapture::contains(std::string_view fragment) const {
    std::lock_guard lock(store_->mutex);
    for (const std::string& line : store_->lines)
        if (line.find(fragment) != std::string::npos) return true;
    return false;
}

void LogCapture::clear() {
    std::lock_guard lock(store_->mutex);
    store_->lines.clear();
}

void assertionFailed(const char* message, const char* file, int line) {
    throw AssertionFailure(message, file, line);
}

void logFailure(std::string_view action, const AssertionFailure& failure) {
    log(std::string(action) + ": assertion failed: " + failure.what());
}

void logFailure(std::string_view action, const std::exception& failure) {
    log(std::string(action) + ": exception: " + failure.what());
}

void logUnknownFailure(std::string_view action) { log(std::string(action) + ": unknown exception"); }

}  // namespace vx
