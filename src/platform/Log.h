#pragma once
// One-line logging with a replaceable sink, assertion failures with fixed messages, and the guard
// that every action boundary uses so that a failure is logged and the process goes on.
#include <cxxabi.h>

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

using LogSink = std::function<void(const std::string& line)>;

// Writes one line: to stderr unless a sink is installed. Safe from any thread.
void log(std::string_view line);
// printf-style, formatted in the C locale.
void logf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Installs a sink (an empty one restores stderr) and answers the previous one.
LogSink setLogSink(LogSink sink);

// Collects the lines logged while it lives (tests); restores the previous sink when destroyed.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const;
    bool contains(std::string_view fragment) const;
    void clear();

private:
    struct Store;
    std::shared_ptr<Store> store_;
    LogSink previous_;
};

// A programming error detected at run time. what() is the fixed message, exactly.
class AssertionFailure : public std::logic_error {
public:
    AssertionFailure(const std::string& message, const char* file, int line)
        : std::logic_error(message), file_(file), line_(line) {}
    const char* file() const noexcept { return file_; }
    int line() const noexcept { return line_; }

private:
    const char* file_;
    int line_;
};

[[noreturn]] void assertionFailed(const char* message, const char* file, int line);

// Reports a failure caught by guard(): one log line naming the action.
void logFailure(std::string_view action, const AssertionFailure& failure);
void logFailure(std::string_view action, const std::exception& failure);
void logUnknownFailure(std::string_view action);

// Runs fn; an assertion failure or any other exception is logged and abandons only this action.
// Answers whether fn completed.
template <class F>
bool guard(std::string_view action, F&& fn) {
    try {
        std::forward<F>(fn)();
        return true;
    } catch (const AssertionFailure& failure) {
        logFailure(action, failure);
    } catch (const std::exception& failure) {
        logFailure(action, failure);
    } catch (abi::__forced_unwind&) {
        throw;  // thread cancellation must keep unwinding
    } catch (...) {
        logUnknownFailure(action);
    }
    return false;
}

}  // namespace vx

// Throws vx::AssertionFailure carrying the fixed message when cond is false.
#define VX_ASSERT(cond, message)                                              \
    do {                                                                      \
        if (!(cond)) ::vx::assertionFailed((message), __FILE__, __LINE__);    \
    } while (0)
