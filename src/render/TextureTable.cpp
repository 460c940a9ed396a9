#include "render/TextureTable.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <bit>
#include <cstring>

#include "geometry/TextureSizes.h"
#include "platform/Log.h"
#include "render/GLTextureBackend.h"

namespace vx {

TextureTable::TextureTable(std::unique_ptr<TextureBackend> backend) : backend_(std::move(backend)) {
    freeSlots_.reserve(kCapacity);
    // Lowest slots first.
    for (uint32_t i = kCapacity; i >= 1; --i) freeSlots_.push_back(i);
}

TextureTable::~TextureTable() = default;

TextureTable& TextureTable::shared() {
    // Never destroyed: views on other threads may still draw while the process exits.
    static TextureTable* table = new TextureTable(std::make_unique<GLTextureBackend>());
    return *table;
}

uint32_t TextureTable::slotOfBitmap(const Bitmap* bitmap) const {
    if (!bitmap) return 0;
    auto it = byBitmap_.find(bitmap->uniqueId());
    return it == byBitmap_.end() ? 0 : it->second;
}

uint32_t TextureTable::slotOfName(uint32_t name) const {
    if (name == 0) return 0;
    auto it = byName_.find(name);
    return it == byName_.end() ? 0 : it->second;
}

int64_t TextureTable::footprintOf(const Bitmap& bitmap, bool economic) {
    const auto pixels = static_cast<int64_t>(static_cast<float>(bitmap.pixelsWide()) * static_cast<float>(bitmap.pixelsHigh()));
    return economic ? pixels : pixels * bitmap.bytesPerPixel();
}

TextureUpload TextureTable::uploadFor(const Bitmap& b, bool economic, std::vector<uint8_t>& repacked) {
    TextureUpload u;
    u.width = b.pixelsWide();
    u.height = b.pixelsHigh();
    switch (b.bitsPerPixel()) {
    case 32:
        if (b.isARGB()) {
            // A, R, G, B in memory: one 32-bit word per pixel whose most significant byte is the
            // first in memory on a big-endian machine, the last on a little-endian one.
            u.format = GL_BGRA;
            u.type = std::endian::native == std::endian::little ? GL_UNSIGNED_INT_8_8_8_8 : GL_UNSIGNED_INT_8_8_8_8_REV;
        } else {
            u.format = GL_RGBA;
            u.type = GL_UNSIGNED_BYTE;
        }
        u.internalFormat = GL_RGBA;
        break;
    case 24:
        u.format = GL_RGB;
        u.type = GL_UNSIGNED_BYTE;
        u.internalFormat = GL_RGB;
        break;
    default:
        u.format = GL_ALPHA;
        u.type = GL_UNSIGNED_BYTE;
        u.internalFormat = GL_ALPHA;
        break;
    }
    if (economic) u.internalFormat = GL_ALPHA;
    u.target = TextureSizes::needsRectangleTexture(u.width, u.height) ? GL_TEXTURE_RECTANGLE : GL_TEXTURE_2D;

    // Rows: a whole number of pixels apart is a row length; otherwise an alignment that rounds
    // the packed row up to bytesPerRow; otherwise the rows are packed tightly here.
    const uint32_t pixelBytes = b.bytesPerPixel();
    const uint32_t tight = u.width * pixelBytes;
    const uint32_t stride = b.bytesPerRow();
    u.pixels = b.bytes().data();
    if (stride % pixelBytes == 0) {
        // Tight rows go without a row length (the library's direct path).
        u.rowLength = stride == tight ? 0 : stride / pixelBytes;
        u.alignment = 1;
        return u;
    }
    for (uint32_t a : {8u, 4u, 2u}) {
        if ((tight + a - 1) / a * a == stride) {
            u.rowLength = 0;
            u.alignment = a;
            return u;
        }
    }
    repacked.resize(size_t(tight) * u.height);
    for (uint32_t y = 0; y < u.height; ++y) std::memcpy(repacked.data() + size_t(y) * tight, b.row(y), tight);
    u.pixels = repacked.data();
    u.rowLength = 0;
    u.alignment = 1;
    return u;
}

void TextureTable::upload(Slot& slot, Bitmap& bitmap, bool economic, bool replace) {
    std::vector<uint8_t> repacked;
    TextureUpload u = uploadFor(bitmap, economic, repacked);
    u.replace = replace;
    backend_->upload(slot.name, u);
    footprintTotal_ -= slot.footprint;
    slot.footprint = footprintOf(bitmap, economic);
    footprintTotal_ += slot.footprint;
    slot.target = u.target;
}

void TextureTable::freeSlot(uint32_t index) {
    Slot& s = slots_[index];
    byBitmap_.erase(s.bitmapId);
    byName_.erase(s.name);
    footprintTotal_ -= s.footprint;
    s = Slot{};
    freeSlots_.push_back(index);
}

uint32_t TextureTable::submitTexture(Bitmap* bitmap, Bitmap* old) {
    if (!bitmap) return 0;
    std::lock_guard guard(lock_);
    // The old bitmap is looked up first: submitting a bitmap as its own old one changes nothing.
    const uint32_t o = old ? slotOfBitmap(old) : 0;
    uint32_t k = slotOfBitmap(bitmap);
    if (k != 0 && k == o) return slots_[k].name;
    // The old texture goes first, so that a full table has room for its replacement.
    if (o != 0 && --slots_[o].count == 0) {
        backend_->destroy(slots_[o].name);
        freeSlot(o);
    }
    if (k != 0) {
        ++slots_[k].count;
        return slots_[k].name;
    }
    if (freeSlots_.empty()) {
        logf("Texture table overflow %u", kCapacity + 1);
        return 0;
    }
    // Nothing to upload: drawn without texture.
    if (bitmap->empty()) return 0;
    const uint32_t name = backend_->generate();
    if (name == 0) return 0;
    k = freeSlots_.back();
    freeSlots_.pop_back();
    Slot& s = slots_[k];
    s.bitmap = bitmap;
    s.bitmapId = bitmap->uniqueId();
    s.name = name;
    s.count = 1;
    byBitmap_.emplace(s.bitmapId, k);
    byName_.emplace(name, k);
    upload(s, *bitmap, false, false);
    return name;
}

bool TextureTable::registerTexture(Bitmap* bitmap, uint32_t name, bool economic, bool replace) {
    std::lock_guard guard(lock_);
    const uint32_t k = slotOfName(name);
    if (k == 0) return false;
    Slot& s = slots_[k];
    if (!bitmap || bitmap->empty()) {
        backend_->destroy(s.name);
        freeSlot(k);
        return true;
    }
    // Replacing needs the same size; a bitmap of another size defines the level anew.
    if (replace && s.bitmap &&
        (s.bitmap->pixelsWide() != bitmap->pixelsWide() || s.bitmap->pixelsHigh() != bitmap->pixelsHigh()))
        replace = false;
    if (bitmap->uniqueId() != s.bitmapId) {
        if (slotOfBitmap(bitmap) != 0) return false;  // that bitmap has a texture of its own
        byBitmap_.erase(s.bitmapId);
        s.bitmap = bitmap;
        s.bitmapId = bitmap->uniqueId();
        byBitmap_.emplace(s.bitmapId, k);
    }
    upload(s, *bitmap, economic, replace);
    return true;
}

uint32_t TextureTable::findTextureIdenticalTo(const Bitmap* bitmap) const {
    std::lock_guard guard(lock_);
    const uint32_t k = slotOfBitmap(bitmap);
    return k ? slots_[k].name : 0;
}

Ref<Bitmap> TextureTable::bitmapForTexture(uint32_t name) const {
    std::lock_guard guard(lock_);
    const uint32_t k = slotOfName(name);
    return k ? slots_[k].bitmap : nullptr;
}

uint32_t TextureTable::retainCount(uint32_t name) const {
    std::lock_guard guard(lock_);
    const uint32_t k = slotOfName(name);
    return k ? slots_[k].count : 0;
}

int64_t TextureTable::footprint(uint32_t name) const {
    std::lock_guard guard(lock_);
    const uint32_t k = slotOfName(name);
    return k ? slots_[k].footprint : 0;
}

uint32_t TextureTable::targetOf(uint32_t name) const {
    std::lock_guard guard(lock_);
    const uint32_t k = slotOfName(name);
    return k ? slots_[k].target : 0;
}

int64_t TextureTable::textureFootPrint() const {
    std::lock_guard guard(lock_);
    return footprintTotal_;
}

uint32_t TextureTable::liveCount() const {
    std::lock_guard guard(lock_);
    return kCapacity - static_cast<uint32_t>(freeSlots_.size());
}

}  // namespace vx
