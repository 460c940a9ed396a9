#pragma once
// The document file layout, shared by both stored formats ("PimFormat" full, "CompactFormat"
// compact, written by "NativeFormat"). The file is a typed archive whose root is a list of four:
//  1. the names of the node and operation classes written into element 2;
//  2. the content: a data block holding a second archive whose root is the list
//     [window controllers, root container "All", root scope];
//  3. the document's resource information, made afresh at each save;
//  4. the settings dictionary.
// Older files have a root list of two or three elements, or hold the content list itself as
// their root (no class list, no nesting); their content has no root scope when the version it
// records for BubbleOp is below 4 or above 99 (none recorded counts as above).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bubbles/RootBulle.h"
#include "collections/ExplicitContainer.h"
#include "core/NodeCoderContext.h"
#include "core/VXResourceInfo.h"
#include "platform/Array.h"
#include "platform/DataBlock.h"
#include "platform/Dictionary.h"

namespace vx {

class PlaceholderClasses;
class VXDocument;

namespace NativeFormat {

// Whether the writer waits for the document's updateLock, so that no pass changes the graph while
// it is written. Best effort (no lock) is for the emergency save, which runs because a pass holds it.
enum class Lock { Wait, BestEffort };

// dataRepresentationOfTypeNativeFormat: the document in the layout above, with the flavour of
// `context` (compact or full) and its class repository; none when the document cannot be written
// (the reason is logged). Replaces the document's resource information and refreshes its settings.
std::optional<std::vector<uint8_t>> write(VXDocument& doc, NodeCoderContext& context, Lock lock = Lock::Wait);

// What a file holds, read with a node context (every node read lands in its depot) and
// placeholders for missing classes. Its data blocks point into the data read, which the caller
// keeps while it holds the parts.
struct Parts {
    Ref<Array> rootList;                 // R
    bool nested = false;                 // R[1] is a data block
    std::vector<std::string> classNames; // R[0] when nested
    Ref<DataBlock> contentData;          // the bytes the content was read from (in the data read)
    Ref<Array> content;                  // C
    Ref<VXResourceInfo> resourceInfo;    // R[2] when there is one
    Ref<Dictionary> settings;            // R[3] when there is one
    Ref<Array> windowControllers;        // C[0] when it is a list
    Ref<ExplicitContainer> rootContainer;  // C[1]
    Ref<RootBulle> rootScope;            // C[2] when the recorded BubbleOp version says it is there
    int bubbleOpVersion = 2147483647;    // as recorded by the content's archive
};

// Reads the layout. False with `error` set when the data is not a document of this layout or
// an element has a class it cannot have; the nodes read so far are then in the depot.
bool read(std::span<const uint8_t> data, NodeCoderContext& context, PlaceholderClasses& placeholders,
          int firstScopeVersion, Parts& parts, std::string& error);

// The content's root scope is archived for recorded BubbleOp versions in [first, 99]: 4 for full
// loads, 6 for incremental ones.
inline bool hasRootScope(int bubbleOpVersion, int firstScopeVersion) {
    return bubbleOpVersion >= firstScopeVersion && bubbleOpVersion <= 99;
}

}  // namespace NativeFormat
}  // namespace vx
