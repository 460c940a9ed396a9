// A 1024 x 1024 RGBA upload through the texture table (a new bitmap each time, replacing the one
// before) against a bare glTexImage2D of the same bytes into a fresh texture, on the same
// context. The counter ratio_to_raw_upload is the table's time over the bare upload's.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <chrono>

#include "collections/Bitmap.h"
#include "geometry/TextureSizes.h"
#include "render/EglContext.h"
#include "render/TextureTable.h"

using namespace vx;

namespace {

constexpr uint32_t kSide = 1024;

struct Context {
    Context() {
        context.makeCurrent();
        GLint maxTexture = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
        TextureSizes::setMaxTextureSize(static_cast<uint32_t>(maxTexture));
    }
    EglContext context;
};

Ref<Bitmap> texels() {
    Ref<Bitmap> b = make<Bitmap>(kSide, kSide, 32);
    auto bytes = b->mutableBytes();
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
    return b;
}

// The texture before deleted, then a new one with the bytes: what the table does when a bitmap
// replaces another.
double rawUploadSeconds(const Bitmap& b, GLuint& previous) {
    const auto start = std::chrono::steady_clock::now();
    if (previous) glDeleteTextures(1, &previous);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, b.bytes().data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glFinish();
    previous = name;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Upload_table_1024(benchmark::State& state) {
    Context gl;
    TextureTable& table = TextureTable::shared();
    // Bitmaps made before timing: the measure is the upload, not the filling of pixels.
    std::vector<Ref<Bitmap>> pool;
    for (int i = 0; i < 4; ++i) pool.push_back(texels());
    Ref<Bitmap> previous;
    double tableSeconds = 0, rawSeconds = 0;
    size_t i = 0;
    GLuint raw = 0;
    for (auto _ : state) {
        Ref<Bitmap> next = as<Bitmap>(pool[i % pool.size()]->copy().get());  // a bitmap the table has not seen
        // The two uploads take turns going first, so that neither gains from the other's traces.
        if (i % 2) rawSeconds += rawUploadSeconds(*next, raw);
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(table.submitTexture(next.get(), previous.get()));
        glFinish();
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (i % 2 == 0) rawSeconds += rawUploadSeconds(*next, raw);
        ++i;
        tableSeconds += t;
        state.SetIterationTime(t);
        previous = next;
    }
    if (raw) glDeleteTextures(1, &raw);
    table.registerTexture(nullptr, table.findTextureIdenticalTo(previous.get()), false, false);
    state.counters["ratio_to_raw_upload"] = rawSeconds > 0 ? tableSeconds / rawSeconds : 0;
    state.counters["raw_upload_ms"] = rawSeconds * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(Upload_table_1024)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
