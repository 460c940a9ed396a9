#pragma once
// Byte builders and small archivable classes shared by the archive tests.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Class.h"
#include "platform/TypedArchiver.h"
#include "platform/TypedUnarchiver.h"

namespace vxtest {

// Builds byte strings from hex ("84 01 40") and length-prefixed text.
class Bytes {
public:
    Bytes& hex(std::string_view h) {
        int nibble = -1;
        for (char c : h) {
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (d < 0) continue;
            if (nibble < 0) {
                nibble = d;
            } else {
                b_.push_back(static_cast<uint8_t>(nibble * 16 + d));
                nibble = -1;
            }
        }
        return *this;
    }
    // A one-byte length, then the text.
    Bytes& str(std::string_view s) {
        b_.push_back(static_cast<uint8_t>(s.size()));
        b_.insert(b_.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& littleHeader() { return hex("04 0b").text("streamtyped").hex("81 e8 03"); }
    Bytes& bigHeader() { return hex("04 0b").text("typedstream").hex("81 03 e8"); }
    Bytes& text(std::string_view s) {
        b_.insert(b_.end(), s.begin(), s.end());
        return *this;
    }
    const std::vector<uint8_t>& get() const { return b_; }
    operator const std::vector<uint8_t>&() const { return b_; }

private:
    std::vector<uint8_t> b_;
};

inline std::string hexOf(const std::vector<uint8_t>& b) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t x : b) {
        if (!s.empty()) s += ' ';
        s += digits[x >> 4];
        s += digits[x & 15];
    }
    return s;
}

// A node with a name, owned children and one conditional plain link.
class ArchTestNode : public vx::Object {
    VX_OBJECT(ArchTestNode)

public:
    std::string name;
    std::vector<vx::Ref<vx::Object>> children;
    vx::Object* link = nullptr;
    mutable int encodes = 0;

    void encodeWithCoder(vx::TypedArchiver& c) const override {
        ++encodes;
        c.encodeBytes(name);
        c.encodeInt(static_cast<int32_t>(children.size()));
        for (const auto& child : children) c.encodeObject(child);
        c.encodeConditionalObject(link);
    }
    void initWithCoder(vx::TypedUnarchiver& c) override {
        name = c.decodeBytes();
        const int32_t n = c.decodeInt();
        for (int32_t i = 0; i < n; ++i) children.push_back(c.decodeObject());
        link = c.decodeObject().get();  // a plain link: the graph owns its target
    }
};

// A base of version 2 and a subclass of version 3; the subclass records what the reader says about
// both versions while it is being read.
class ArchTestBase : public vx::Object {
    VX_OBJECT(ArchTestBase)

public:
    int32_t value = 0;
    int baseVersionSeen = -1;
    void encodeWithCoder(vx::TypedArchiver& c) const override { c.encodeInt(value); }
    void initWithCoder(vx::TypedUnarchiver& c) override {
        baseVersionSeen = c.versionForClassName("ArchTestBase");
        value = c.decodeInt();
    }
};

class ArchTestSub : public ArchTestBase {
    VX_OBJECT(ArchTestSub)

public:
    float ratio = 0;
    int subVersionSeen = -1;
    void encodeWithCoder(vx::TypedArchiver& c) const override {
        ArchTestBase::encodeWithCoder(c);
        c.encodeFloat(ratio);
    }
    void initWithCoder(vx::TypedUnarchiver& c) override {
        ArchTestBase::initWithCoder(c);
        subVersionSeen = c.versionForClassName("ArchTestSub");
        ratio = c.decodeFloat();
    }
};

// Reads its first "i" group and skips whatever follows.
class ArchTestSkipper : public vx::Object {
    VX_OBJECT(ArchTestSkipper)

public:
    int32_t first = 0;
    void initWithCoder(vx::TypedUnarchiver& c) override {
        first = c.decodeInt();
        c.skipToEndOfObject();
    }
};

// Enters the test classes in the registry (their entries are made on first use).
inline void registerArchiveTestClasses() {
    ArchTestNode::staticClass();
    ArchTestBase::staticClass();
    ArchTestSub::staticClass();
    ArchTestSkipper::staticClass();
}

}  // namespace vxtest
