#pragma once
// The texture table shared by every view of the process. Nodes that draw pictures hand it the
// bitmap they draw now and the one they drew before (submitTexture) and get back the texture name
// to bind; the table uploads a bitmap once and deletes its texture when its submission balance
// falls to zero (each submission adds one to the new bitmap and takes one from the old).
//
// Entries live in slots of our own (at most kCapacity live textures): the graphics library never
// reuses texture names, so a table indexed by names would fill up after a few hundred textures
// over the life of the process. Bitmaps are found by their unique id and held while their
// texture lives. One lock serialises the table: views drawing on different threads share it.
//
// Every call runs with a context current on the calling thread (inside a view's drawingLock):
// the backend's library calls go to that context, whose objects are shared with all the others.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "collections/Bitmap.h"
#include "render/TextureBackend.h"

namespace vx {

class TextureTable {
public:
    // Slots 1..kCapacity; slot 0 stands for no texture.
    static constexpr uint32_t kCapacity = 399;

    explicit TextureTable(std::unique_ptr<TextureBackend> backend);
    ~TextureTable();
    TextureTable(const TextureTable&) = delete;
    TextureTable& operator=(const TextureTable&) = delete;

    // The process's table, on the OpenGL backend. It lives for the whole process.
    static TextureTable& shared();

    // The texture name to bind for `bitmap` (0 when it is none or the table is full); the
    // texture of `old` loses one submission and goes when it has none left.
    uint32_t submitTexture(Bitmap* bitmap, Bitmap* old);
    // Uploads `bitmap` again into the texture `name` (replace: the same size, pixels only), or
    // with none deletes that texture and frees its entry. economic keeps the alpha channel only.
    // False when no live texture has that name.
    bool registerTexture(Bitmap* bitmap, uint32_t name, bool economic, bool replace);
    // The texture of a bitmap already in the table, or 0.
    uint32_t findTextureIdenticalTo(const Bitmap* bitmap) const;

    // The bitmap drawn as texture `name` (none when no live texture has that name).
    Ref<Bitmap> bitmapForTexture(uint32_t name) const;
    uint32_t retainCount(uint32_t name) const;
    int64_t footprint(uint32_t name) const;
    // The target the texture was made on (GL_TEXTURE_2D or GL_TEXTURE_RECTANGLE), or 0.
    uint32_t targetOf(uint32_t name) const;
    // Bytes of every live texture.
    int64_t textureFootPrint() const;
    uint32_t liveCount() const;

    // The upload the table makes for a bitmap: formats by memory byte order, the target by the
    // allowed texture sizes, the row layout from bytesPerRow. `repacked` receives tightly packed
    // rows when the bitmap's rows cannot be described to the library as they are.
    static TextureUpload uploadFor(const Bitmap& bitmap, bool economic, std::vector<uint8_t>& repacked);
    // width x height (a float product truncated), times the bytes per pixel unless economic.
    static int64_t footprintOf(const Bitmap& bitmap, bool economic);

private:
    struct Slot {
        Ref<Bitmap> bitmap;
        uint64_t bitmapId = 0;
        uint32_t name = 0;
        uint32_t count = 0;
        int64_t footprint = 0;
        uint32_t target = 0;
    };

    uint32_t slotOfBitmap(const Bitmap* bitmap) const;
    uint32_t slotOfName(uint32_t name) const;
    void upload(Slot& slot, Bitmap& bitmap, bool economic, bool replace);
    void freeSlot(uint32_t index);

    mutable std::mutex lock_;
    std::unique_ptr<TextureBackend> backend_;
    std::array<Slot, kCapacity + 1> slots_{};
    std::vector<uint32_t> freeSlots_;
    std::unordered_map<uint64_t, uint32_t> byBitmap_;
    std::unordered_map<uint32_t, uint32_t> byName_;
    int64_t footprintTotal_ = 0;
};

}  // namespace vx
