#pragma once
// Walks a glyph's outline as the four steps of a pen: move, line, cubic curve and close. Qt's
// outlines hold moves, lines and cubic curves (quadratic font curves arrive raised to cubics) and
// no close element: each subpath already ends on its start point. A close is given at every new
// subpath and at the end.
#include <QPainterPath>
#include <QPointF>

namespace vx {

class GlyphPen {
public:
    virtual ~GlyphPen() = default;
    virtual void moveTo(QPointF p) = 0;
    virtual void lineTo(QPointF p) = 0;
    virtual void curveTo(QPointF c1, QPointF c2, QPointF p) = 0;
    virtual void closePath() = 0;
};

// The outline in its own coordinates (y pointing down).
void walkOutline(const QPainterPath& path, GlyphPen& pen);

}  // namespace vx
