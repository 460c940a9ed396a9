#pragma once
// The renderer state of one drawing context: a stack of fixed-length byte records holding the
// drawing flags (single bytes) and parameters (32-bit floats) that a container hands down to the
// subtree it draws. Containers push a copy of the top record around their members and write into
// it; values read the top record when they draw.
//
// A frame is bracketed by reset (one fresh record, the frame lock taken) and finish (the lock
// released), so that a second thread starting a frame on the same context waits until the first
// frame's state is finished. Use RendererFrame and RendererStatePush rather than the bare calls:
// they keep the brackets balanced when drawing fails half-way.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace vx {

class VXRendererStack {
public:
    static constexpr size_t kRecordLength = 34;

    // Byte offsets in the record.
    static constexpr size_t kGalleryFlag = 0;
    static constexpr size_t kSymbolFlag = 1;           // draw the container's texture at each point
    static constexpr size_t kAnchorFlag = 2;           // 1..9 like a numeric keypad, 5 = centre
    static constexpr size_t kTexScaleModeFlag = 3;     // 0 none, 1 pixel to pixel, 2 pixel to unit
    static constexpr size_t kFrameScaleParameter = 4;
    static constexpr size_t kTextureWidthParameter = 8;    // pixels of the current texture's bitmap
    static constexpr size_t kTextureHeightParameter = 12;
    static constexpr size_t kStretchSParameter = 16;   // the texture's coordinate extent in s and t
    static constexpr size_t kStretchTParameter = 20;
    static constexpr size_t kFlipXParameter = 24;      // mirror factors
    static constexpr size_t kFlipYParameter = 28;
    static constexpr size_t kRectangleTextureFlag = 32;
    static constexpr size_t kTexLinesFlag = 33;        // contours keep lighting on

    // One zero-filled record of `length` bytes.
    explicit VXRendererStack(size_t length = kRecordLength);
    VXRendererStack(const VXRendererStack&) = delete;
    VXRendererStack& operator=(const VXRendererStack&) = delete;

    size_t length() const noexcept { return length_; }
    size_t depth() const noexcept { return records_.size() / length_; }

    // Appends a copy of the top record.
    void push();
    // Removes the top record. The last record stays: "Error in VXRendererStack : pop in void
    // stack" is printed on the standard output, the beep sounds, and false is answered.
    bool pop();

    // Reads and writes of the top record. Offsets beyond the record read 0 and write nothing.
    uint8_t getFlag(size_t offset) const noexcept;
    void setFlag(size_t offset, int value) noexcept;  // the value's low byte
    float getParameter(size_t offset) const noexcept;
    void setParameter(size_t offset, float value) noexcept;

    // Takes the frame lock (waiting while another thread's frame holds it), then leaves one
    // zero-filled record. A thread that already holds the lock keeps it.
    void reset();
    // reset, then the values every frame starts from: anchor 5, frame scale 1, texture size and
    // extents 0, mirror factors 1.
    void resetState();
    // Releases the frame lock (nothing when the calling thread does not hold it).
    void finish();
    bool inFrame() const;

    // Sounds the beep of a pop on the void stack; the windowing layer installs the system's.
    using BeepHook = void (*)();
    static void setBeepHook(BeepHook hook) noexcept;

private:
    uint8_t* top() noexcept { return records_.data() + records_.size() - length_; }
    const uint8_t* top() const noexcept { return records_.data() + records_.size() - length_; }

    size_t length_;
    std::vector<uint8_t> records_;  // depth × length bytes, the top record last
    mutable std::mutex frameMutex_;
    std::condition_variable frameFree_;
    std::thread::id frameOwner_{};
    bool framed_ = false;
};

// A frame of the renderer state: resetState on entry, finish on exit.
class RendererFrame {
public:
    explicit RendererFrame(VXRendererStack& stack) : stack_(stack) { stack_.resetState(); }
    ~RendererFrame() { stack_.finish(); }
    RendererFrame(const RendererFrame&) = delete;
    RendererFrame& operator=(const RendererFrame&) = delete;

private:
    VXRendererStack& stack_;
};

// A push of the renderer state, popped on exit.
class RendererStatePush {
public:
    explicit RendererStatePush(VXRendererStack& stack) : stack_(stack) { stack_.push(); }
    ~RendererStatePush() { stack_.pop(); }
    RendererStatePush(const RendererStatePush&) = delete;
    RendererStatePush& operator=(const RendererStatePush&) = delete;

private:
    VXRendererStack& stack_;
};

}  // namespace vx
