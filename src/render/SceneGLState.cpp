/*
 * Copies a SceneState into the current fixed-function OpenGL context: smoothing first, then fog,
 * then lighting. The context remembers every setting between frames, so the smoothing switches,
 * lighting and, once lighting is given, each light are explicitly turned on or off. Otherwise what
 * an earlier scene enabled would leak into this one.
 */
#include "render/SceneGLState.h"

#include <GL/gl.h>

#include "render/SceneState.h"

namespace vx {
namespace {

void setEnabled(GLenum cap, bool on) {
    if (on)
        glEnable(cap);
    else
        glDisable(cap);
}

// OpenGL reads a colour from four consecutive floats; copying by component avoids depending on the
// layout of DeviceColor.
void colorArray(const DeviceColor& c, GLfloat out[4]) {
    out[0] = c.red;
    out[1] = c.green;
    out[2] = c.blue;
    out[3] = c.alpha;
}

void applyFog(const FogSettings& fog) {
    // Returns before the parameters are sent, so density, range and colour keep their earlier
    // values in the context.
    if (fog.mode == FogSettings::Mode::off) {
        glDisable(GL_FOG);
        return;
    }
    glEnable(GL_FOG);
    const GLint mode = fog.mode == FogSettings::Mode::exp ? GL_EXP : fog.mode == FogSettings::Mode::exp2 ? GL_EXP2 : GL_LINEAR;
    glFogi(GL_FOG_MODE, mode);
    glFogf(GL_FOG_DENSITY, fog.density);
    glFogf(GL_FOG_START, fog.start);
    glFogf(GL_FOG_END, fog.end);
    GLfloat color[4];
    colorArray(fog.color, color);
    glFogfv(GL_FOG_COLOR, color);
}

void applyLight(GLenum light, const LightSettings& l) {
    GLfloat c[4];
    colorArray(l.ambient, c);
    glLightfv(light, GL_AMBIENT, c);
    colorArray(l.diffuse, c);
    glLightfv(light, GL_DIFFUSE, c);
    colorArray(l.specular, c);
    glLightfv(light, GL_SPECULAR, c);
    // The fourth component selects the kind of light: 1 is a point in space, while 0, as in the
    // default, is a direction, which OpenGL does not attenuate.
    glLightfv(light, GL_POSITION, l.position.data());
    glLightfv(light, GL_SPOT_DIRECTION, l.spotDirection.data());
    glLightf(light, GL_SPOT_EXPONENT, l.spotExponent);
    glLightf(light, GL_SPOT_CUTOFF, l.spotCutoffDegrees);
    glLightf(light, GL_CONSTANT_ATTENUATION, l.constantAttenuation);
    glLightf(light, GL_LINEAR_ATTENUATION, l.linearAttenuation);
    glLightf(light, GL_QUADRATIC_ATTENUATION, l.quadraticAttenuation);
    glEnable(light);
}

void applyLighting(const LightingSettings& s) {
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, s.localViewer ? GL_TRUE : GL_FALSE);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, s.twoSided ? GL_TRUE : GL_FALSE);
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, s.separateSpecular ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
    GLfloat c[4];
    colorArray(s.ambient, c);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, c);
    for (int i = 0; i < LightingSettings::kLights; ++i) {
        // OpenGL numbers its light constants consecutively and guarantees at least eight, so the
        // index can simply be added.
        const GLenum light = GL_LIGHT0 + GLenum(i);
        if (s.lights[i])
            applyLight(light, *s.lights[i]);
        else
            glDisable(light);
    }
    glEnable(GL_LIGHTING);
}

}  // namespace

void applySceneGLState(const SceneState& state) {
    setEnabled(GL_LINE_SMOOTH, state.lineSmooth);
    setEnabled(GL_POLYGON_SMOOTH, state.polygonSmooth);
    if (state.fog) applyFog(*state.fog);
    if (state.lighting)
        applyLighting(*state.lighting);
    else
        glDisable(GL_LIGHTING);
}

}  // namespace vx
