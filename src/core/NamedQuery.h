#pragma once
// Named queries: a node or operation answers the query KEY through its method named
// "query" + KEY + ":", registered on its class. The answer is the number the Query operation
// writes into its parameter node.
#include <functional>
#include <string>
#include <string_view>

namespace vx {

class Class;
class Object;

using QueryMethod = std::function<float(Object& receiver)>;

// Registers "query" + key + ":" on `c` (at start-up, before other threads run).
void addQuery(const Class& c, std::string_view key, QueryMethod method);
// The method of the receiver's class (or its nearest ancestor) for a full selector name such as
// "queryUPDATES:"; none when it answers no such query.
const QueryMethod* findQuery(const Object& receiver, std::string_view selector);
// "query" + key + ":".
std::string querySelector(std::string_view key);

}  // namespace vx
