#pragma once
// The creation time of a bubble's operation (seconds since the reference date), which tells a
// clone master: the document searches masters by it. The bubble operation (a higher layer)
// derives from it as well as from Operation.
namespace vx {

class BubbleTime {
public:
    virtual ~BubbleTime() = default;
    virtual double time() const = 0;
};

}  // namespace vx
