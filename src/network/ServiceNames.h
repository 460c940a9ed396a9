#pragma once
// The names under which broadcasts meet on the network. For the channel string c ("Send" and the
// channel name): the service type "_vx" c "._tcp.", a receiver's service name "VX" host c port,
// in the domain "local.". Names come from document data, so they are checked before use and
// never rewritten: a peer must compute the same ones.
#include <cstdint>
#include <string>
#include <string_view>

namespace vx::serviceNames {

inline constexpr const char* kDomain = "local.";

// "Send" followed by the channel name: the channel string, also the local notification's name.
std::string channelString(std::string_view channelName);
std::string serviceType(std::string_view channel);
std::string receiverName(std::string_view host, std::string_view channel, uint16_t port);

// A type of exactly two labels: "_vx..." (no dot, 2 to 63 bytes after the underscore) and "_tcp".
bool isValidType(std::string_view type);
// A service name of 1 to 63 bytes without control characters.
bool isValidName(std::string_view name);
// The name is the one a receiver of this host publishes for the channel: exactly "VX", the host,
// the channel string and a port number (host "lab1" does not own "VXlab10Send...").
bool isOwnReceiverName(std::string_view name, std::string_view host, std::string_view channel);

}  // namespace vx::serviceNames
