#pragma once
// Where editing calls register their inverse before they change anything. A document without
// undo (the player) answers no recorder, and recordUndo then costs a pointer test: the inverse is
// never even wrapped.
#include <functional>
#include <string_view>
#include <utility>

namespace vx {

class Object;

class UndoRecorder {
public:
    virtual ~UndoRecorder() = default;
    // `selector` and `argument` name the inverse for traces ("UNDO ... [target selector argument]").
    virtual void registerInverse(const Object* target, std::string_view selector, const Object* argument,
                                 std::function<void()> inverse) = 0;
};

template <class F>
inline void recordUndo(UndoRecorder* recorder, const Object* target, std::string_view selector,
                       const Object* argument, F&& inverse) {
    if (recorder) recorder->registerInverse(target, selector, argument, std::function<void()>(std::forward<F>(inverse)));
}

}  // namespace vx
