#pragma once
// What single-node data may make. Such data reaches the program from outside: packets of peers on
// the network, the pasteboard, and the dictionaries and lists of documents, which carry their
// members in this form. Its header names the class to make, so only the value classes that have
// an explicit form are made from it (never windows, controls, movies, scopes or operations), and
// inside it only plain platform values are read (no node or operation frame, which would bring
// operations along). Every reader of such data goes through here.
#include <span>
#include <string_view>

namespace vx {

class Class;
class TypedUnarchiver;

namespace singleNodeData {

// The names of the node classes single-node data may make, exactly (subclasses are not implied).
std::span<const std::string_view> nodeClassNames();
// Whether a header naming this class may make a node of it.
bool mayMake(const Class& nodeClass);
// Keeps a reader of such data to plain values: strings, numbers, lists, dictionaries, sets, data
// blocks, styled strings, colours, fonts, dates. Any other object is a fault of the data.
void keepToPlainValues(TypedUnarchiver& coder);
// Adds a value class of a higher layer to those plain values (a bitmap, a picture: objects that
// hold pixels and properties, never nodes or operations). Called once at registration.
void addPlainValueClass(const Class& valueClass);

}  // namespace singleNodeData
}  // namespace vx
