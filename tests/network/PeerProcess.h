#pragma once
// A child process with its input and output on pipes: the peer program or the tool, started here
// or inside one of the network namespaces of scripts/with-netns.sh. Lines are read with a
// deadline; the process is ended by its id when the object goes.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace nettest {

class PeerProcess {
public:
    // `inNamespace` 0 runs it here; 1 or 2 inside that namespace (which must exist).
    PeerProcess(std::vector<std::string> argv, int inNamespace = 0) {
        if (inNamespace) {
            const char* pid = std::getenv(inNamespace == 1 ? "VX_NETNS_PID1" : "VX_NETNS_PID2");
            std::vector<std::string> enter = {"nsenter", "-t", pid ? pid : "0", "-m", "-n", "-u", "--"};
            argv.insert(argv.begin(), enter.begin(), enter.end());
        }
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        char errTemplate[] = "/tmp/vexilo-peer-err.XXXXXX";
        const int err = ::mkstemp(errTemplate);
        errPath_ = errTemplate;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err, 2);
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err);
        toChild_ = in[1];
        fromChild_ = out[0];
    }
    ~PeerProcess() {
        if (toChild_ >= 0) ::close(toChild_);
        if (pid_ > 0) {
            // A chance to end by itself (its input closed), then by signal.
            if (!waitExit(std::chrono::seconds(5))) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
            }
        }
        if (fromChild_ >= 0) ::close(fromChild_);
        if (!errPath_.empty()) ::unlink(errPath_.c_str());
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    void writeLine(const std::string& line) {
        const std::string text = line + "\n";
        [[maybe_unused]] const ssize_t n = ::write(toChild_, text.data(), text.size());
    }
    // The next line of output; false at the end of output or after `timeout`.
    bool readLine(std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fromChild_, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) <= 0) return false;
            char chunk[4096];
            const ssize_t n = ::read(fromChild_, chunk, sizeof chunk);
            if (n <= 0) return false;
            buffer_.append(chunk, size_t(n));
        }
    }
    // Reads lines until one starts with `prefix` (answered in `line`); false when none comes.
    bool expect(const std::string& prefix, std::string* line = nullptr,
                std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        std::string l;
        while (readLine(l, timeout))
            if (l.rfind(prefix, 0) == 0) {
                if (line) *line = l;
                return true;
            }
        return false;
    }
    // Closes its input and waits for it to end; false when it is still running after `timeout`.
    bool waitExit(std::chrono::milliseconds timeout, int* status = nullptr) {
        if (toChild_ >= 0) {
            ::close(toChild_);
            toChild_ = -1;
        }
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            int s = 0;
            const pid_t r = ::waitpid(pid_, &s, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                if (status) *status = s;
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) return false;
            // Drains its output meanwhile, so that it never waits on a full pipe.
            pollfd p{fromChild_, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                char chunk[4096];
                const ssize_t n = ::read(fromChild_, chunk, sizeof chunk);
                if (n > 0) buffer_.append(chunk, size_t(n));
            }
        }
    }
    // Stops it and returns once all its threads have stopped: kill() only marks the signal, and
    // until each thread takes it, one already awake goes on (it may read a packet and answer it).
    // The parent learns that the whole group has stopped from waitpid. False when it ended instead.
    bool stop() {
        if (pid_ <= 0 || ::kill(pid_, SIGSTOP) != 0) return false;
        int s = 0;
        pid_t r = -1;
        do r = ::waitpid(pid_, &s, WUNTRACED);
        while (r < 0 && errno == EINTR);
        if (r != pid_) return false;
        if (WIFSTOPPED(s)) return true;
        pid_ = -1;
        return false;
    }
    void resume() {
        if (pid_ > 0) ::kill(pid_, SIGCONT);
    }
    // What it wrote to its error output so far.
    std::string errors() const {
        std::ifstream f(errPath_);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    std::string buffer_;
    std::string errPath_;
};

inline bool haveNamespaces() { return std::getenv("VX_NETNS_PID1") && std::getenv("VX_NETNS_PID2"); }

}  // namespace nettest
