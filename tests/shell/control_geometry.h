#pragma once
// Where a control stands and how large it is, as the toolkit reports it.
#include "toolkit/toolkit.h"

struct Geometry {
    int left, top, width, height;
    bool operator==(const Geometry&) const = default;
};

inline Geometry GeometryOf(int panel, int control)
{
    Geometry g{};
    GetCtrlAttribute(panel, control, ATTR_LEFT, &g.left);
    GetCtrlAttribute(panel, control, ATTR_TOP, &g.top);
    GetCtrlAttribute(panel, control, ATTR_WIDTH, &g.width);
    GetCtrlAttribute(panel, control, ATTR_HEIGHT, &g.height);
    return g;
}
