#pragma once
// What documents do in the player beyond the engine: the start of an embedded document and the
// start-up actions a document may hold. Documents never get window controllers here: whatever
// they show comes from their own operations.
#include <vector>

namespace vx {

class Quelcom;
class VXDocument;

class PlayerDocument {
public:
    static constexpr int kEmbeddedUpdateTimeOut = 999999;

    // Under updateLock: "Update Time Out" := 999999 and the document clock started.
    static void startEmbedded(VXDocument& doc);
    // specialStart: the user nodes named "specialStart", in order, handed to the engine as
    // changed (not edited) when there is at least one. Answers them.
    static std::vector<Quelcom*> specialStart(VXDocument& doc);
    // Shows the window of every scene of a document opened by the user: a scene window loads
    // hidden, and the player has no other way to bring it up.
    static void showScenes(VXDocument& doc);
};

}  // namespace vx
