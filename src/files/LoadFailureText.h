#pragma once
// What a user is told when a document does not load. The reader's message says where and why in
// the archive's own terms ("at byte 0: expected the streamer version, found the end of the
// data"); the summary says what happened to the file in plain words, and the message follows it
// as the detail.
#include <string>

namespace vx {

struct LoadFailureText {
    // A sentence: "The file is empty.", "The file cannot be opened: No such file or directory.";
    // the message itself when no plainer words fit.
    std::string summary;
    // The message as the reader gave it; empty when the summary says all of it.
    std::string detail;

    // The summary, then the detail, on one line.
    std::string line() const { return detail.empty() ? summary : summary + " " + detail; }
};

// `path`: the file the load read, whose size tells an empty file and a failure at its end (the
// reader expected more) apart from other damage; empty when there is none to look at.
LoadFailureText describeLoadFailure(const std::string& message, const std::string& path = {});

}  // namespace vx
