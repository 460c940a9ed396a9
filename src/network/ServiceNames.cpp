/*
 * Builds the service type and names for a channel, and checks such strings without altering them.
 * The builders do no checking, so a caller runs the result through the matching test before using
 * it.
 */
#include "network/ServiceNames.h"

namespace vx::serviceNames {

std::string channelString(std::string_view channelName) { return "Send" + std::string(channelName); }

std::string serviceType(std::string_view channel) { return "_vx" + std::string(channel) + "._tcp."; }

std::string receiverName(std::string_view host, std::string_view channel, uint16_t port) {
    return "VX" + std::string(host) + std::string(channel) + std::to_string(port);
}

bool isValidType(std::string_view type) {
    if (type.ends_with('.')) type.remove_suffix(1);
    const size_t dot = type.find('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view first = type.substr(0, dot);
    const std::string_view second = type.substr(dot + 1);
    if (second != "_tcp") return false;
    // The size includes the underscore. "_vxSend" takes 7 of the 63 bytes, which leaves 56 for the
    // channel name.
    if (first.size() < 3 || first.size() > 63 || first[0] != '_') return false;
    // Read as unsigned, so that the bytes of UTF-8 text, 0x80 and up, are not taken for control
    // characters.
    for (unsigned char ch : first.substr(1))
        if (ch < 0x20 || ch == 0x7f || ch == '.' || ch == '\\') return false;
    return true;
}

bool isValidName(std::string_view name) {
    if (name.empty() || name.size() > 63) return false;
    for (unsigned char ch : name)
        if (ch < 0x20 || ch == 0x7f) return false;
    return true;
}

bool isOwnReceiverName(std::string_view name, std::string_view host, std::string_view channel) {
    const std::string prefix = "VX" + std::string(host) + std::string(channel);
    if (host.empty() || !name.starts_with(prefix)) return false;
    const std::string_view port = name.substr(prefix.size());
    // For host "lab1" and channel "SendA", the name "VXlab1SendAB7000" leaves "B7000", which the
    // digit test rejects.
    if (port.empty() || port.size() > 5) return false;
    for (char ch : port)
        if (ch < '0' || ch > '9') return false;
    return true;
}

}  // namespace vx::serviceNames
