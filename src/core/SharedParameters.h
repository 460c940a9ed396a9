#pragma once
// The process-wide table of 100 float parameters of the application. Index 12 is 1.0 in the
// player (player mode: documents have no undo manager); index 11 tells node archiving which
// archive flavour is being read or written. Read and written from any thread.
#include <cstddef>

namespace vx {

class SharedParameters {
public:
    static constexpr size_t kCount = 100;
    static constexpr size_t kPlayerMode = 12;
    static constexpr size_t kArchiveFlavour = 11;

    // 0 for an index past the table.
    static float getP(size_t index) noexcept;
    // Ignored for an index past the table.
    static void setP(size_t index, float value) noexcept;

    // p[12] = 1.0.
    static bool isPlayerMode() noexcept { return getP(kPlayerMode) == 1.0f; }
    static void setPlayerMode(bool player) noexcept { setP(kPlayerMode, player ? 1.0f : 0.0f); }
};

}  // namespace vx
