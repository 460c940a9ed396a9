// Picking on a real context: known geometry under the mouse gives its nodes in the pick order,
// excepted nodes go, a pick with more records than the first buffer retries, and the feedback
// pass reads the texture under the mouse.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <semaphore>
#include <thread>

#include "collections/Bitmap.h"
#include "core/Quelcom.h"
#include "core/VXDocument.h"
#include "files/EngineRegistration.h"
#include "platform/Log.h"
#include "platform/ManualMainLoop.h"
#include "render/ImageSupport.h"
#include "render/TextureTable.h"
#include "render/VXOpenGLView.h"
#include "render/ViewPicking.h"

using namespace vx;

namespace {

class Prioritised : public Quelcom {
public:
    explicit Prioritised(uint32_t p) : p_(p) {}
    uint32_t pickingPriority() const override { return p_; }

private:
    uint32_t p_;
};

// A view drawing its members the way a container does: a name 0 for the list, then each member
// under its index. Coordinates are clip coordinates (the view has no camera).
class MembersView : public VXOpenGLView {
public:
    using Draw = std::function<void()>;
    MembersView() : VXOpenGLView(64, 64) {}
    void add(Quelcom* node, Draw draw) { members.push_back({node, std::move(draw)}); }
    void drawContents() override {
        glPushName(0);
        for (size_t i = 0; i < members.size(); ++i) {
            if (onlyDraw() && onlyDraw() != members[i].node) continue;
            glLoadName(static_cast<GLuint>(i));
            members[i].draw();
        }
        glPopName();
    }
    // Names [the pick's 0, member index (loaded over the list's 0)].
    Quelcom* explore(std::span<const uint32_t> names, uint32_t depth) {
        if (depth < 2 || names[1] >= members.size()) return nullptr;
        return members[names[1]].node;
    }
    struct Member {
        Quelcom* node;
        Draw draw;
    };
    std::vector<Member> members;
};

void square(float half, float z) {
    glBegin(GL_QUADS);
    glVertex3f(-half, -half, z), glVertex3f(half, -half, z), glVertex3f(half, half, z), glVertex3f(-half, half, z);
    glEnd();
}

constexpr double kDepthScale = 4294967295.0;

TEST(PickingTest, HitsComeFrontToBackThenByPriority) {
    Ref<Quelcom> point = make<Prioritised>(1), contour = make<Prioritised>(2), surface = make<Prioritised>(3);
    MembersView view;
    view.add(surface.get(), [] { square(0.5f, 0.0f); });                 // window depth 0.5
    view.add(contour.get(), [] {                                        // depths 0.2 .. 0.8 across the centre
        glBegin(GL_LINES);
        glVertex3f(-0.5f, 0.0f, -0.6f), glVertex3f(0.5f, 0.0f, 0.6f);
        glEnd();
    });
    view.add(point.get(), [] {                                          // depth 0.25, in front of the surface
        glBegin(GL_POINTS);
        glVertex3f(0.0f, 0.0f, -0.5f);
        glEnd();
    });
    ViewPicking picking(view, [&](std::span<const uint32_t> n, uint32_t d) { return view.explore(n, d); });
    ASSERT_EQ(picking.pickUp(32, 32), 3u);
    const std::vector<HitRecord>& hits = picking.selected();
    EXPECT_EQ(hits[0].object(), point.get());
    EXPECT_EQ(hits[1].object(), contour.get());
    EXPECT_EQ(hits[2].object(), surface.get());
    EXPECT_NEAR(hits[0].minDepth() / kDepthScale, 0.25, 1e-3);
    EXPECT_NEAR(hits[2].maxDepth() / kDepthScale, 0.5, 1e-3);
    EXPECT_EQ(hits[2].stackHeight(), 2u);
    EXPECT_EQ(hits[2].lastOnStack(), 0u);
    EXPECT_EQ(hits[0].lastOnStack(), 2u);

    const std::vector<Quelcom*> except = {contour.get()};
    EXPECT_EQ(picking.pickUp(32, 32, &except), 2u);
    for (const HitRecord& h : picking.selected()) EXPECT_NE(h.object(), contour.get());
    // Away from everything.
    EXPECT_EQ(picking.pickUp(2, 2), 0u);
    EXPECT_TRUE(picking.selected().empty());
    EXPECT_FALSE(ViewPicking::magnify());
}

TEST(PickingTest, OfTwoPointsAtTheSameDepthTheLaterMemberComesFirst) {
    // Members 3 and 5 of one list, both points (no names of their own): paths [0, 3] and [0, 5].
    std::vector<Ref<Quelcom>> nodes;
    MembersView view;
    for (int i = 0; i < 6; ++i) {
        nodes.push_back(make<Prioritised>(1));
        const bool drawn = i == 3 || i == 5;
        view.add(nodes.back().get(), [drawn] {
            if (!drawn) return;
            glBegin(GL_POINTS);
            glVertex3f(0.0f, 0.0f, 0.0f);
            glEnd();
        });
    }
    ViewPicking picking(view, [&](std::span<const uint32_t> n, uint32_t d) { return view.explore(n, d); });
    ASSERT_EQ(picking.pickUp(32, 32), 2u);
    EXPECT_EQ(picking.selected()[0].object(), nodes[5].get());
    EXPECT_EQ(picking.selected()[1].object(), nodes[3].get());
}

TEST(PickingTest, ThePickSquareIsCentredOnTheMouse) {
    const PickArea a = ViewPicking::pickAreaAround(100.5f, 50.0f, 6);
    EXPECT_FLOAT_EQ(a.x, 97.5f);
    EXPECT_FLOAT_EQ(a.y, 47.0f);
    EXPECT_FLOAT_EQ(a.width, 6.0f);
    const PickArea odd = ViewPicking::pickAreaAround(10.0f, 10.0f, 7);
    EXPECT_FLOAT_EQ(odd.x, 7.0f);
}

TEST(PickingTest, MoreRecordsThanTheFirstBufferHoldsAreAllKept) {
    // 3000 members, each under 8 more names: 3000 x 13 entries, past 10,000.
    std::vector<Ref<Quelcom>> nodes;
    MembersView view;
    for (int i = 0; i < 3000; ++i) {
        nodes.push_back(make<Quelcom>());
        view.add(nodes.back().get(), [] {
            for (int k = 0; k < 8; ++k) glPushName(7);
            square(0.3f, 0.0f);
            for (int k = 0; k < 8; ++k) glPopName();
        });
    }
    ViewPicking picking(view, [&](std::span<const uint32_t> n, uint32_t d) { return view.explore(n, d); });
    EXPECT_EQ(picking.pickUp(32, 32), 3000u);
    EXPECT_EQ(picking.selected().front().stackHeight(), 10u);
    EXPECT_EQ(picking.selected().front().lastOnStack(), 7u);
}

TEST(PickingTest, FeedbackReadsTheAlphaOfTheTextureUnderTheMouse) {
    installImageSupport();
    // Alpha = 8 x + y on a 32 x 32 texture over the whole view.
    Ref<Bitmap> b = make<Bitmap>(32, 32, 32);
    for (uint32_t y = 0; y < 32; ++y)
        for (uint32_t x = 0; x < 32; ++x) b->mutableRow(y)[x * 4 + 3] = static_cast<uint8_t>(4 * x + y);
    Ref<Quelcom> textured = make<Quelcom>(), plain = make<Quelcom>(), lines = make<Quelcom>();
    MembersView view;
    uint32_t name = 0;
    view.add(textured.get(), [&] {
        name = view.submitTexture(b.get(), nullptr);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, name);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0), glVertex2f(-1, -1);
        glTexCoord2f(1, 0), glVertex2f(1, -1);
        glTexCoord2f(1, 1), glVertex2f(1, 1);
        glTexCoord2f(0, 1), glVertex2f(-1, 1);
        glEnd();
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        glPassThrough(static_cast<GLfloat>(bound));
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
    });
    view.add(plain.get(), [] {
        square(1.0f, 0.0f);
        glPassThrough(0);
    });
    // Lines whose coordinates read as tokens if the reader lost step.
    view.add(lines.get(), [] {
        glBegin(GL_LINE_STRIP);
        for (int i = 0; i < 50; ++i) glVertex2f(-1.0f + 0.04f * i, (i % 2) ? 1.0f : -1.0f);
        glEnd();
        glPassThrough(1);
    });
    ViewPicking picking(view);
    // The mouse at (40, 24) of 64 x 64: the clipped polygon's last vertex is a corner of the pick
    // square, 3 pixels (1.5 texels) at most from the texel (20, 12); the mean over the 5 x 5
    // texels around a texel (x, y) is 4 x + y.
    const float opacity = picking.feedbackObject(textured.get(), 40, 24);
    ASSERT_NE(name, 0u);
    EXPECT_GT(opacity, 4 * 18 + 10);
    EXPECT_LT(opacity, 4 * 22 + 14);
    EXPECT_EQ(picking.pickArea().width, 1.0f);
    EXPECT_EQ(picking.feedbackObject(plain.get(), 40, 24), 1.0f);
    EXPECT_EQ(picking.feedbackObject(lines.get(), 40, 24), 1.0f);
    {
        ViewLock locked(view);
        TextureTable::shared().registerTexture(nullptr, name, false, false);
    }
}

}  // namespace

namespace {

// A pick waits for the document's update lock: while another thread holds it (a pass running),
// the pick draws nothing and answers no hits; once it is released, the pick runs.
TEST(PickingLockTest, APickNeverDrawsWhileTheDocumentUpdates) {
    registerEngineClasses();
    ManualMainLoop mainLoop;
    Ref<VXDocument> doc = make<VXDocument>();
    Ref<Quelcom> node = make<Quelcom>();
    MembersView view;
    view.setDocument(doc.get());
    std::atomic<int> draws{0};
    view.add(node.get(), [&] {
        ++draws;
        square(0.5f, 0.0f);
    });
    ViewPicking picking(view, [&](std::span<const uint32_t> n, uint32_t d) { return view.explore(n, d); });
    picking.setUpdateLockWait(std::chrono::milliseconds(20));

    std::binary_semaphore held(0), done(0);
    std::thread pass([&] {
        doc->updateLock().acquire();
        held.release();
        done.acquire();
        doc->updateLock().release();
    });
    held.acquire();
    LogCapture log;
    EXPECT_EQ(picking.pickUp(32, 32), 0u);
    EXPECT_EQ(draws.load(), 0);
    EXPECT_TRUE(log.contains("Pick skipped"));
    done.release();
    pass.join();
    EXPECT_EQ(picking.pickUp(32, 32), 1u);
    EXPECT_EQ(draws.load(), 1);
    EXPECT_TRUE(doc->updateLock().isAvailable());
    view.setDocument(nullptr);
    doc->close();
}

}  // namespace
