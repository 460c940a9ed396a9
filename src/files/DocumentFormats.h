#pragma once
// The document's file formats, found by type name: saving calls the document's method named
// "dataRepresentationOfType" + type, loading the one named "loadDataRepresentationOfType" + type
// + ":". registerFileFormats() enters them on VXDocument's class:
//   dataRepresentationOfTypePimFormat, dataRepresentationOfTypeCompactFormat,
//   dataRepresentationOfTypeNativeFormat (writers), and
//   loadDataRepresentationOfTypePimFormat:, loadDataRepresentationOfTypeCompactFormat: (readers).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class VXDocument;

namespace DocumentFormats {

inline constexpr std::string_view kPimFormat = "PimFormat";
inline constexpr std::string_view kCompactFormat = "CompactFormat";
inline constexpr std::string_view kNativeFormat = "NativeFormat";

// The signatures of the named methods.
using Writer = std::optional<std::vector<uint8_t>>(VXDocument&);
using Reader = bool(VXDocument&, std::span<const uint8_t>);

std::string writerName(std::string_view type);  // "dataRepresentationOfType" + type
std::string readerName(std::string_view type);  // "loadDataRepresentationOfType" + type + ":"

// dataRepresentationOfType: — none when the document has no writer of that type (or the writer
// fails). Before writing, the undo manager's actions are cleared and its state named
// "Document just saved".
std::optional<std::vector<uint8_t>> dataRepresentationOfType(VXDocument& doc, std::string_view type);

// loadDataRepresentation:ofType: — false when there is no reader of that type or the load fails.
// The load runs with undo registration disabled; the undo state is then "Document just loaded".
bool loadDataRepresentation(VXDocument& doc, std::span<const uint8_t> data, std::string_view type);

}  // namespace DocumentFormats

// Enters the formats on VXDocument's class (idempotent; at start-up, after the classes of every
// engine layer are registered).
void registerFileFormats();

}  // namespace vx
