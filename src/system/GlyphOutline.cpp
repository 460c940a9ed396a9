/*
 * Replays a Qt path as pen calls in element order, joining the three elements of a cubic into one
 * curveTo and supplying the closePath calls. Its one piece of state is whether a subpath is open,
 * so an empty path makes no calls at all.
 */
#include "system/GlyphOutline.h"

namespace vx {

void walkOutline(const QPainterPath& path, GlyphPen& pen) {
    bool open = false;
    const int n = path.elementCount();
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
            case QPainterPath::MoveToElement:
                if (open) pen.closePath();
                pen.moveTo(e);
                open = true;
                break;
            case QPainterPath::LineToElement:
                pen.lineTo(e);
                break;
            case QPainterPath::CurveToElement:
                // A curve is its first control point followed by two data elements.
                if (i + 2 < n && path.elementAt(i + 1).type == QPainterPath::CurveToDataElement &&
                    path.elementAt(i + 2).type == QPainterPath::CurveToDataElement) {
                    pen.curveTo(e, path.elementAt(i + 1), path.elementAt(i + 2));
                    // With the loop's own step this passes both data elements: a curve at index 4
                    // continues at 7.
                    i += 2;
                }
                break;
            case QPainterPath::CurveToDataElement:
                break;  // only inside a curve
        }
    }
    if (open) pen.closePath();
}

}  // namespace vx
