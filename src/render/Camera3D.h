#pragma once
// The one record of a placement in 3-D: the camera of an OpenGL view (its viewport, projection
// and model-view matrices), the local transform of a container (zoom, trackball rotation and bias
// applied while its members are drawn) and its texture transform, and the calculator of a scene's
// camera (look-at, perspective, eye coordinates).
//
// Every matrix is computed here on the CPU in float, exactly as the library's matrix stack would
// (FloatMatrix), and kept as doubles, column-major. Only useInGLView, pushTransform,
// pushTexTransform, loadCumulatedTransformsTo, the local look-at, projectToEyeCoords and
// dumpProjectionMatrix touch the current GL context; the caller holds its view's lock.
//
// Update modes: noUpdateAtAll (after addPerspective) keeps both matrices; noUpdate (after
// initFromEye) keeps the model matrix and rebuilds the projection only; neither rebuilds both.
#include <array>
#include <cstdint>

#include "collections/ContainerTransforms.h"
#include "collections/Placement.h"
#include "core/DrawingTransform.h"
#include "platform/Object.h"
#include "render/FloatMatrix.h"

namespace vx {

class Quelcom;
class String;
class Vector;
class VXOpenGLView;

class Camera3D : public Object, public Placement, public DrawingTransform {
    VX_OBJECT(Camera3D)
public:
    Camera3D();
    // init, then the viewport and flip of the view, then updateMatrices.
    static Ref<Camera3D> initWithView(VXOpenGLView& view);
    // A new camera placing a container or its texture: the container operations' transforms.
    static Ref<Object> containerTransform(const TransformSettings& settings);

    // The same rotations, zoom, biases, translations, depth, viewport, matrices, name, thumbnail
    // and flip; the stretch factors and update flags keep their initial values.
    Ref<Object> copy() const override;
    Ref<Camera3D> copyCamera() const;
    Camera3D* camera() noexcept { return this; }

    // --- fields -----------------------------------------------------------------------------
    const float* m_rotation() const noexcept { return rotation_.data(); }
    const float* m_tbRot() const noexcept { return tbRot_.data(); }
    void set_rotation(const float v[4]) noexcept;
    void set_tbRot(const float v[4]) noexcept;
    void clear_tbRot() noexcept { tbRot_ = {0, 0, 0, 0}; }
    float zoomFactor() const noexcept { return zoom_; }
    void set_zoomFactor(float v) noexcept { zoom_ = v; }
    float xBias() const noexcept { return xBias_; }
    float yBias() const noexcept { return yBias_; }
    float zBias() const noexcept { return zBias_; }
    void set_xBias(float v) noexcept { xBias_ = v; }
    void set_yBias(float v) noexcept { yBias_ = v; }
    void set_zBias(float v) noexcept { zBias_ = v; }
    float xTrans() const noexcept { return xTrans_; }
    float yTrans() const noexcept { return yTrans_; }
    float zTrans() const noexcept { return zTrans_; }
    void set_xTrans(float v) noexcept { xTrans_ = v; }
    void set_yTrans(float v) noexcept { yTrans_ = v; }
    void set_zTrans(float v) noexcept { zTrans_ = v; }
    // Stored, copied and archived; nothing computes with it.
    float depth() const noexcept { return depth_; }
    void setDepth(float v) noexcept { depth_ = v; }
    float stretchS() const noexcept { return stretchS_; }
    float stretchT() const noexcept { return stretchT_; }
    void setStretchS(float v) noexcept { stretchS_ = v; }
    void setStretchT(float v) noexcept { stretchT_ = v; }
    bool flipped() const noexcept { return flipped_; }
    void setFlipped(bool f) noexcept { flipped_ = f; }
    bool noUpdate() const noexcept { return noUpdate_; }
    bool noUpdateAtAll() const noexcept { return noUpdateAtAll_; }
    void setNoUpdate(bool f) noexcept { noUpdate_ = f; }
    void setNoUpdateAtAll(bool f) noexcept { noUpdateAtAll_ = f; }

    const int32_t* viewport() const noexcept { return viewport_.data(); }
    int32_t viewport(int index) const override;
    void setViewport(int index, int32_t value);
    // Locks the view, reads its context's viewport and the view's flip, unlocks.
    void setViewport(VXOpenGLView& view);
    // The current context's viewport (the caller holds the context).
    void setViewportFromCurrentContext();

    const double* projMatrix() const noexcept { return proj_.data(); }
    const double* modelMatrix() const noexcept { return model_.data(); }
    const double* cumulMatrix() const noexcept { return cumul_.data(); }
    void setProjMatrix(int index, double v);
    void setModelMatrix(int index, double v);
    void setCumulMatrix(int index, double v);

    String* cameraName() const noexcept { return name_.get(); }
    // Keeps a copy (nothing when the same object is set again).
    void setCameraName(String* name);
    Object* cameraThumbnail() const noexcept { return thumbnail_.get(); }
    void setCameraThumbnail(Object* image);

    // --- matrices ---------------------------------------------------------------------------
    // The orthographic projection of the viewport, zoom and bias, and (unless noUpdate) the model
    // matrix trackball * rotation * translation * cumulMatrix. Nothing when noUpdateAtAll.
    void updateMatrices();
    // Multiplies projMatrix onto the current projection matrix and loads modelMatrix as the
    // model-view matrix.
    void useInGLView() const;
    // On the current context: model-view mode, push, scale by the zoom, the trackball rotation and
    // the bias as a translation (the caller pops); and the texture matrix loaded (nothing pushed),
    // back in model-view mode.
    void pushTransform() const;
    void pushTexTransform() const;
    // The same two as matrices: what pushTransform multiplies onto the model-view matrix and what
    // pushTexTransform loads.
    std::array<double, 16> containerMatrix() const override;
    std::array<double, 16> textureMatrix() const override;
    // The container transform (scale, trackball rotation, bias) multiplied onto m, and the
    // texture transform loaded into m: what the two pushes do to the GL matrices.
    void applyTransform(FloatMatrix& m) const noexcept;
    FloatMatrix texTransformMatrix() const noexcept;
    // Applies, without pushing, the transforms of the containers from the outermost ancestor of
    // node down to node itself: the matrix its contents are drawn under.
    static void loadCumulatedTransformsTo(Quelcom* node);
    static void cumulatedTransformsOnto(FloatMatrix& m, Quelcom* node);

    // A look-at model matrix (onto the current model-view matrix when local, else onto the
    // identity), then noUpdate. Points given as none count as the origin.
    Camera3D* initFromEye(const Vector* eye, const Vector* center, const Vector* up, bool flipped, bool local);
    Camera3D* initFromEye(const Vector* eye, const Vector* center, const Vector* up, bool flipped,
                          const FloatMatrix& base);
    // A perspective projection (angle in radians), then noUpdateAtAll.
    void addPerspective(float angle, float zNear, float zFar);

    Ref<Vector> project(const Vector* point) const override;
    Ref<Vector> unproject(const Vector* point) const override;
    // The point under the current model-view matrix (logs "t[3] not 1.0" for a projective row).
    static Ref<Vector> projectToEyeCoords(const Vector* point);
    static Ref<Vector> projectToEyeCoords(const Vector* point, const FloatMatrix& modelView);

    // The camera frame of `frame` out of `count` on the way to `other`.
    Ref<Camera3D> morphingTo(const Camera3D& other, int frame, int count) const;
    // Freezes the current rotations into cumulMatrix and turns about `point` from now on, the
    // picture staying where it is.
    void cumulateWithNewCenter(const Vector* point);

    // The extents of the orthographic view in eye coordinates (left, right, bottom, top).
    void getOrtho(double& left, double& right, double& bottom, double& top) const noexcept;
    // Logs the current GL projection matrix as four lines "{ %f , %f , %f , %f }".
    static void dumpProjectionMatrix();

    // Class version 3; older versions read as their fields allow.
    void encodeWithCoder(TypedArchiver& coder) const override;
    void initWithCoder(TypedUnarchiver& coder) override;
    std::string description() const override;

private:
    std::array<float, 4> rotation_{0, 1, 0, 0};
    std::array<float, 4> tbRot_{0, 1, 0, 0};
    float zoom_ = 1.0f;
    float xBias_ = 0, yBias_ = 0, zBias_ = 0;
    float depth_ = 1.0f;
    float stretchS_ = 0, stretchT_ = 0;
    float xTrans_ = 0, yTrans_ = 0, zTrans_ = 0;
    bool noUpdate_ = false;
    bool noUpdateAtAll_ = false;
    std::array<int32_t, 4> viewport_{0, 0, 0, 0};
    std::array<double, 16> proj_;
    std::array<double, 16> model_;
    std::array<double, 16> cumul_;
    bool flipped_ = false;
    Ref<String> name_;
    Ref<Object> thumbnail_;
};

}  // namespace vx
