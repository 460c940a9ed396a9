#pragma once
// Operations that split one value into separate outputs, made and removed while they run:
// Demuxer gives one output per key of a dictionary value, Unpack one per member of a container.
//
// An output is a plain node computed by a plain operation whose one operand "Demuxer" is the
// operation's node; its value is reached through its indirection. Insertions and removals of
// outputs are written into a result move log that grows with the edits (read by absolute index,
// as the bubbles' logs are); the log is not archived.
#include <cstdint>
#include <string>
#include <vector>

#include "core/Operation.h"

namespace vx {

class Demuxer : public Operation {
    VX_OBJECT(Demuxer)
public:
    static constexpr uint32_t kNotFound = 2147483647u;
    static constexpr const char* kOutputKey = "Demuxer";

    Demuxer();
    ~Demuxer() override;

    Ref<Quelcom> initWithRepresentant(Quelcom* node) override;
    // Status 1 without "Data", +256 when it is not a dictionary value; "Keys" missing sets bit 1,
    // +512 when it is not a dictionary value.
    void updateDefinition() override;
    // One output per key of the "KEYS" dictionary of "Keys", aliasing or converting the value of
    // "Data" (or of the key dictionary) under that key.
    uint32_t performOperation() override;

    void insertCoupleAtIndex(uint32_t index, const std::string& name);
    void removeCoupleAtIndex(uint32_t index);
    uint32_t movResFromWithIndex(uint32_t k) const noexcept { return k < movResFrom_.size() ? movResFrom_[k] : kNotFound; }
    uint32_t movResToWithIndex(uint32_t k) const noexcept { return k < movResTo_.size() ? movResTo_[k] : kNotFound; }
    uint32_t movedRes() const noexcept { return static_cast<uint32_t>(movResFrom_.size()); }

    bool multipleOutput() const override { return true; }
    bool mainOutputValid() const override { return false; }
    std::vector<Quelcom*> outputs() const override;
    std::vector<Quelcom*> results() const { return outputs(); }

    void willDie() override;

    // The operation frame, then the list of outputs.
    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

protected:
    size_t outputCount() const noexcept { return results_.size(); }
    Quelcom* outputAt(size_t i) const noexcept { return i < results_.size() ? results_[i].get() : nullptr; }
    // Outputs past `count` are removed from the end; every output is handed to the pass.
    void trimAndQueue(size_t count);
    // The outputs join the node's document and scope.
    void attachOutputs();

private:
    void logMove(uint32_t from, uint32_t to);

    std::vector<Ref<Quelcom>> results_;
    std::vector<uint32_t> movResFrom_;
    std::vector<uint32_t> movResTo_;
};

// "Data" (a container), "Keys" (a container of fallback members): output i takes member i
// ("Item #i"), or with a negative mode the member i places from the end ("Item n", "Item n-i");
// the number of outputs is the member count for mode 0, else |mode| (at most kMaxOutputs).
class Unpack : public Demuxer {
    VX_OBJECT(Unpack)
public:
    static constexpr int64_t kMaxOutputs = 4096;

    int32_t unpackMode() const noexcept { return unpackMode_; }
    void setUnpackMode(int32_t mode) noexcept { unpackMode_ = mode; }
    void updateDefinition() override;
    uint32_t performOperation() override;
    // The Demuxer fields, then "i" unpackMode.
    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;

private:
    int32_t unpackMode_ = 0;
};

}  // namespace vx
