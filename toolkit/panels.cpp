// Panels and controls: values, attributes, rings, the tab control, and the
// user's input as the front ends report it.
#include "toolkit/model.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

namespace tk {

// Keeps the state of panels and their controls in the shared model and changes it for both the
// program and the front ends that report user input. The public entry points lock model().mutex,
// resolve handles through Find, FindPanel or FindRing, check the request, write Panel or Control
// fields and then call Touch on what changed. Values the program sets are clamped, rounded or
// masked by StoreNumber, while user input in validate mode is refused instead. Panel handles are
// slot index plus one and control ids slot index plus two; discarding resets a slot rather than
// erasing it, so other handles and ids keep their slots. Tab controls list sheet panels by handle,
// and each sheet points back through hostPanel and hostTab, which DiscardPanelLocked,
// ResizeByAnchors and the EasyTab functions keep in step.
bool IsNumericKind(int kind) {
    return kind == CTRL_NUMERIC || kind == CTRL_NUMERIC_HSLIDE || kind == CTRL_NUMERIC_VSLIDE;
}

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Kinds whose value is a whole number kept in Control::number; ReadNumber accepts them alongside
// the numeric kinds, and NewCtrl gives them VAL_INTEGER.
bool HasIntValue(int kind) {
    return kind == CTRL_CHECK_BOX || kind == CTRL_TOGGLE_BUTTON || kind == CTRL_BINARY_SWITCH || kind == CTRL_RING ||
           kind == CTRL_RING_SLIDE || kind == CTRL_COLOR_NUMERIC;
}

// Kinds whose value lives in Control::text; only these accept a string through SetCtrlVal or give
// one through GetCtrlVal.
bool HasTextValue(int kind) { return kind == CTRL_STRING || kind == CTRL_TEXT_MSG; }

// Field order is height then width, so the brace lists below read as {height, width}: {30, 160}
// for a horizontal slide is 30 high and 160 wide.
struct DefaultSize {
    int height, width;
};

// Initial size NewCtrl gives each kind; a timer gets zero size, and any kind not listed, CTRL_TAB
// included, falls back to 24 by 100.
DefaultSize DefaultSizeOf(int kind) {
    switch (kind) {
    case CTRL_NUMERIC: return {24, 100};
    case CTRL_NUMERIC_HSLIDE: return {30, 160};
    case CTRL_NUMERIC_VSLIDE: return {160, 30};
    case CTRL_STRING: return {24, 160};
    case CTRL_TEXT_MSG: return {20, 120};
    case CTRL_COMMAND_BUTTON: return {28, 80};
    case CTRL_PICTURE_BUTTON: return {32, 32};
    case CTRL_CHECK_BOX: return {20, 20};
    case CTRL_TOGGLE_BUTTON: return {28, 90};
    case CTRL_BINARY_SWITCH: return {26, 130};
    case CTRL_RING: return {24, 140};
    case CTRL_RING_SLIDE: return {26, 200};
    case CTRL_COLOR_NUMERIC: return {24, 44};
    case CTRL_GRAPH: return {220, 320};
    case CTRL_CANVAS: return {100, 100};
    case CTRL_PICTURE: return {44, 177};
    case CTRL_TIMER: return {0, 0};
    case CTRL_DECORATION: return {100, 100};
    default: return {24, 100};
    }
}

// Looks up panel and control; returns an error code, or 0 with the pointers set.
int Find(int panelHandle, int controlId, Panel** panel, Control** control) {
    // The initialised check comes before model() is consulted, and a missing panel is reported
    // before a missing control.
    if (!initialised()) return TK_ERR_NOT_INITIALISED;
    *panel = model().panel(panelHandle);
    if (!*panel) return TK_ERR_BAD_PANEL;
    *control = (*panel)->control(controlId);
    if (!*control) return TK_ERR_BAD_CONTROL;
    return TK_OK;
}

// Panel-only counterpart of Find, with the same order of checks.
int FindPanel(int panelHandle, Panel** panel) {
    if (!initialised()) return TK_ERR_NOT_INITIALISED;
    *panel = model().panel(panelHandle);
    return *panel ? TK_OK : TK_ERR_BAD_PANEL;
}

// Snaps a value to what the data type can hold. For VAL_INTEGER, 2.5 rounds to 3 (std::round goes
// away from zero), 3e10 clamps to INT_MAX and NaN becomes 0; for VAL_FLOAT the value passes
// through float, so 0.1 becomes the nearest float; any other type returns the value untouched.
double RoundForType(int dataType, double value) {
    if (dataType == VAL_INTEGER) {
        if (std::isnan(value)) return 0;
        return std::clamp(std::round(value), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX));
    }
    if (dataType == VAL_FLOAT) return static_cast<double>(static_cast<float>(value));
    return value;
}

// Stores a value given by the program (not the user).
int StoreNumber(Control& control, double value) {
    // Numeric kinds are clamped before rounding, so an out-of-range program value is stored as the
    // nearest bound rather than refused: with min 0, max 10 and VAL_INTEGER, 12.7 becomes 10.
    if (IsNumericKind(control.kind)) {
        control.number = RoundForType(control.dataType, CoerceToRange(control, value));
        return TK_OK;
    }
    switch (control.kind) {
    case CTRL_CHECK_BOX:
    // Any non-zero input becomes 1, so 5 and -0.3 both set the box.
    case CTRL_TOGGLE_BUTTON: control.number = value != 0 ? 1 : 0; return TK_OK;
    case CTRL_BINARY_SWITCH: {
        // The rounded value must equal onValue or offValue exactly; with on 1 and off 0, storing 2
        // gives TK_ERR_BAD_VALUE and leaves the value as it was.
        int v = static_cast<int>(std::lround(value));
        if (v != control.onValue && v != control.offValue) return TK_ERR_BAD_VALUE;
        control.number = v;
        return TK_OK;
    }
    case CTRL_RING:
    case CTRL_RING_SLIDE: {
        // A ring is set by item value, not position: the first item whose value matches becomes
        // selected, so with duplicate values the earliest wins; no match leaves index and number
        // unchanged.
        int v = static_cast<int>(std::lround(value));
        for (size_t i = 0; i < control.items.size(); ++i) {
            if (control.items[i].value == v) {
                control.index = static_cast<int>(i);
                control.number = v;
                return TK_OK;
            }
        }
        return TK_ERR_BAD_VALUE;
    }
    // Only the low 24 bits are kept, so 0x12345678 stores 0x345678.
    case CTRL_COLOR_NUMERIC: control.number = static_cast<int>(std::lround(value)) & 0xFFFFFF; return TK_OK;
    default: return TK_ERR_TYPE_MISMATCH;
    }
}

// For a text message, text and label are kept equal here; SetAttr's ATTR_LABEL_TEXT mirrors them
// the other way.
int StoreText(Control& control, const std::string& value) {
    if (!HasTextValue(control.kind)) return TK_ERR_TYPE_MISMATCH;
    control.text = value;
    if (control.kind == CTRL_TEXT_MSG) control.label = value;
    return TK_OK;
}

// All numeric-valued kinds read the same number field; any other kind gives TK_ERR_TYPE_MISMATCH.
int ReadNumber(const Control& control, double* value) {
    if (IsNumericKind(control.kind) || HasIntValue(control.kind)) {
        *value = control.number;
        return TK_OK;
    }
    return TK_ERR_TYPE_MISMATCH;
}

// Program-side setter behind both numeric SetCtrlVal overloads: unlike UserSetNumber it ignores
// dimming, indicator mode and VAL_VALIDATE and posts no event; Touch runs only after a successful
// store.
int SetNumber(int panelHandle, int controlId, double value) {
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = Find(panelHandle, controlId, &panel, &control)) return e;
    if (int e = StoreNumber(*control, value)) return e;
    Touch(*panel, *control);
    return TK_OK;
}

// ------------------------------------------------------------ attributes
struct AttrValue {
    // One attribute value in either form; isText says which member counts, and SetAttr refuses a
    // value whose form does not match the attribute.
    double number = 0;
    std::string text;
    bool isText = false;
};

// Attributes whose value is a string; GetAttr copies this into AttrValue::isText so the typed
// GetCtrlAttribute overloads can reject the wrong form.
bool IsTextAttribute(int attribute) {
    return attribute == ATTR_LABEL_TEXT || attribute == ATTR_ON_TEXT || attribute == ATTR_OFF_TEXT ||
           attribute == ATTR_CONSTANT_NAME || attribute == ATTR_ACCESSIBLE_NAME || attribute == ATTR_XNAME ||
           attribute == ATTR_YNAME || attribute == ATTR_TOOLTIP_TEXT;
}

int SetAttr(Panel& panel, Control& control, int attribute, const AttrValue& value) {
    // The form check comes first, so passing an int for ATTR_LABEL_TEXT fails before any field is
    // touched.
    if (IsTextAttribute(attribute) != value.isText) return TK_ERR_TYPE_MISMATCH;
    // Numeric values are rounded once here; a text value leaves number at 0, so i is 0 and unused
    // in the text cases.
    const int i = static_cast<int>(std::lround(value.number));
    switch (attribute) {
    case ATTR_DIMMED: control.dimmed = i != 0; break;
    case ATTR_VISIBLE: control.visible = i != 0; break;
    case ATTR_LABEL_TEXT:
        control.label = value.text;
        if (control.kind == CTRL_TEXT_MSG) control.text = value.text;
        break;
    case ATTR_LABEL_VISIBLE: control.labelVisible = i != 0; break;
    case ATTR_LABEL_COLOR: control.labelColor = i; break;
    case ATTR_TEXT_COLOR: control.textColor = i; break;
    case ATTR_TEXT_POINT_SIZE: control.textPointSize = i; break;
    case ATTR_LABEL_POINT_SIZE: control.labelPointSize = i; break;
    case ATTR_TEXT_BGCOLOR: control.textBg = i; break;
    // Changing the type re-rounds the current value, so 2.6 becomes 3 when a double control
    // switches to VAL_INTEGER; min and max stay as they were.
    case ATTR_DATA_TYPE: {
        if (!IsNumericKind(control.kind)) return TK_ERR_BAD_ATTRIBUTE;
        if (i < VAL_INTEGER || i > VAL_DOUBLE) return TK_ERR_BAD_VALUE;
        control.dataType = i;
        control.number = RoundForType(i, control.number);
        break;
    }
    case ATTR_CTRL_MODE:
        if (i < VAL_HOT || i > VAL_NORMAL) return TK_ERR_BAD_VALUE;
        control.mode = i;
        break;
    // The new bound is rounded to the data type, then the current value is clamped into the new
    // range; reversed bounds are allowed because CoerceToRange orders them itself.
    case ATTR_MIN_VALUE:
    case ATTR_MAX_VALUE:
        if (!IsNumericKind(control.kind)) return TK_ERR_BAD_ATTRIBUTE;
        (attribute == ATTR_MIN_VALUE ? control.minValue : control.maxValue) = RoundForType(control.dataType, value.number);
        control.number = RoundForType(control.dataType, CoerceToRange(control, control.number));
        break;
    case ATTR_INCR_VALUE:
        if (!IsNumericKind(control.kind)) return TK_ERR_BAD_ATTRIBUTE;
        // The negated test also refuses NaN, which fails every comparison.
        if (!(value.number > 0)) return TK_ERR_BAD_VALUE;
        control.increment = value.number;
        break;
    case ATTR_PRECISION:
        if (i < 0 || i > 15) return TK_ERR_BAD_VALUE;
        control.precision = i;
        break;
    case ATTR_ON_TEXT: control.onText = value.text; break;
    case ATTR_OFF_TEXT: control.offText = value.text; break;
    case ATTR_ON_VALUE:
    case ATTR_OFF_VALUE: {
        if (control.kind != CTRL_BINARY_SWITCH) return TK_ERR_BAD_ATTRIBUTE;
        // Keeps the side the switch was on: with on 1, off 0 and value 1, setting ATTR_ON_VALUE to
        // 5 makes the value 5. When on and off were equal the switch counts as off and takes the
        // new off value.
        const bool wasOn = control.number == control.onValue && control.onValue != control.offValue;
        (attribute == ATTR_ON_VALUE ? control.onValue : control.offValue) = i;
        control.number = wasOn ? control.onValue : control.offValue;
        break;
    }
    case ATTR_TOP: control.top = i; break;
    case ATTR_LEFT: control.left = i; break;
    case ATTR_WIDTH:
    case ATTR_HEIGHT:
        // An explicit size clears the shortfall that anchored stretching kept, so a later panel
        // resize starts from this size.
        if (i < 0) return TK_ERR_BAD_VALUE;
        (attribute == ATTR_WIDTH ? control.width : control.height) = i;
        (attribute == ATTR_WIDTH ? control.widthShortfall : control.heightShortfall) = 0;
        // A canvas gets a pixel buffer of the new size and a new canvasVersion.
        if (control.canvas) {
            control.canvas->resize(control.width, control.height);
            control.canvasVersion = model().nextVersion();
        }
        break;
    case ATTR_CONSTANT_NAME: control.constantName = value.text; break;
    case ATTR_ACCESSIBLE_NAME: control.accessibleName = value.text; break;
    case ATTR_INTERVAL:
        if (control.kind != CTRL_TIMER) return TK_ERR_BAD_ATTRIBUTE;
        if (!(value.number > 0)) return TK_ERR_BAD_VALUE;
        control.interval = value.number;
        // A new interval restarts the countdown from now rather than from the last tick.
        control.nextTick = Timer() + control.interval;
        break;
    case ATTR_ENABLED:
        if (control.kind != CTRL_TIMER) return TK_ERR_BAD_ATTRIBUTE;
        // Only an off-to-on change reschedules, so enabling a running timer does not push its next
        // tick back.
        if (!control.enabled && i) control.nextTick = Timer() + control.interval;
        control.enabled = i != 0;
        break;
    case ATTR_PEN_COLOR:
    case ATTR_PEN_FILL_COLOR:
        // Only canvases carry a pen; both colours keep their low 24 bits.
        if (!control.canvas) return TK_ERR_BAD_ATTRIBUTE;
        (attribute == ATTR_PEN_COLOR ? control.canvas->pen : control.canvas->fill) = i & 0xFFFFFF;
        return TK_OK;   // nothing to redraw
    case ATTR_XNAME:
    case ATTR_YNAME:
        if (!control.graph) return TK_ERR_BAD_ATTRIBUTE;
        (attribute == ATTR_XNAME ? control.graph->xName : control.graph->yName) = value.text;
        break;
    case ATTR_NUM_CURSORS:
        if (!control.graph) return TK_ERR_BAD_ATTRIBUTE;
        // A graph may have zero, one or two cursors.
        if (i < 0 || i > 2) return TK_ERR_BAD_VALUE;
        control.graph->numCursors = i;
        break;
    case ATTR_GRAPH_BGCOLOR:
        if (!control.graph) return TK_ERR_BAD_ATTRIBUTE;
        control.graph->graphBg = i;
        break;
    case ATTR_PLOT_BGCOLOR:
        // A graph's plot background takes precedence; a canvas uses this attribute for its
        // background, which Canvas::resize uses to fill newly exposed pixels.
        if (control.graph) {
            control.graph->plotBg = i;
        } else if (control.canvas) {
            control.canvas->background = i & 0xFFFFFF;
        } else {
            return TK_ERR_BAD_ATTRIBUTE;
        }
        break;
    case ATTR_PICTURE_KIND: control.pictureKind = i; break;
    case ATTR_CTRL_TAB_POSITION: control.tabPosition = i; break;
    case ATTR_ANCHOR:
        if (i < 0 || i > VAL_ANCHOR_ALL) return TK_ERR_BAD_VALUE;
        control.anchors = i;
        return TK_OK;   // nothing to redraw
    case ATTR_TEXT_JUSTIFY:
        if (i < VAL_LEFT_JUSTIFIED || i > VAL_CENTER_JUSTIFIED) return TK_ERR_BAD_VALUE;
        control.justify = i;
        break;
    case ATTR_TOOLTIP_TEXT:
        // Tooltips are kept only on graphs.
        if (!control.graph) return TK_ERR_BAD_ATTRIBUTE;
        if (control.tooltip == value.text) return TK_OK;   // the pointer moves often; nothing to redraw
        control.tooltip = value.text;
        break;
    case ATTR_RANGE_SELECT:
        if (!control.graph) return TK_ERR_BAD_ATTRIBUTE;
        control.graph->rangeSelect = i != 0;
        break;
    default: return TK_ERR_BAD_ATTRIBUTE;
    }
    // Reached only by cases that break; errors and the two early TK_OK returns skip Touch.
    Touch(panel, control);
    return TK_OK;
}

// Reads back what SetAttr stores, except that ATTR_ACCESSIBLE_NAME gives the computed name, and
// data type, on and off values, interval and enabled are readable on any kind even where SetAttr
// restricts setting them.
int GetAttr(const Control& control, int attribute, AttrValue* value) {
    // isText is set even when the attribute is unknown or refused; callers check the error first.
    value->isText = IsTextAttribute(attribute);
    switch (attribute) {
    case ATTR_DIMMED: value->number = control.dimmed; break;
    case ATTR_VISIBLE: value->number = control.visible; break;
    case ATTR_LABEL_TEXT: value->text = control.label; break;
    case ATTR_LABEL_VISIBLE: value->number = control.labelVisible; break;
    case ATTR_LABEL_COLOR: value->number = control.labelColor; break;
    case ATTR_TEXT_COLOR: value->number = control.textColor; break;
    case ATTR_TEXT_POINT_SIZE: value->number = control.textPointSize; break;
    case ATTR_LABEL_POINT_SIZE: value->number = control.labelPointSize; break;
    case ATTR_TEXT_BGCOLOR: value->number = control.textBg; break;
    case ATTR_DATA_TYPE: value->number = control.dataType; break;
    case ATTR_CTRL_MODE: value->number = control.mode; break;
    case ATTR_MIN_VALUE:
        if (!IsNumericKind(control.kind)) return TK_ERR_BAD_ATTRIBUTE;
        value->number = control.minValue;
        break;
    case ATTR_MAX_VALUE:
        if (!IsNumericKind(control.kind)) return TK_ERR_BAD_ATTRIBUTE;
        value->number = control.maxValue;
        break;
    case ATTR_INCR_VALUE:
        if (!IsNumericKind(control.kind)) return TK_ERR_BAD_ATTRIBUTE;
        value->number = control.increment;
        break;
    case ATTR_PRECISION: value->number = control.precision; break;
    case ATTR_ON_TEXT: value->text = control.onText; break;
    case ATTR_OFF_TEXT: value->text = control.offText; break;
    case ATTR_ON_VALUE: value->number = control.onValue; break;
    case ATTR_OFF_VALUE: value->number = control.offValue; break;
    case ATTR_TOP: value->number = control.top; break;
    case ATTR_LEFT: value->number = control.left; break;
    case ATTR_WIDTH: value->number = control.width; break;
    case ATTR_HEIGHT: value->number = control.height; break;
    case ATTR_CONSTANT_NAME: value->text = control.constantName; break;
    // A control with no explicit name still reports its picture kind, label or toggle text.
    case ATTR_ACCESSIBLE_NAME: value->text = AccessibleName(control); break;
    case ATTR_INTERVAL: value->number = control.interval; break;
    case ATTR_ENABLED: value->number = control.enabled; break;
    case ATTR_PEN_COLOR:
        if (!control.canvas) return TK_ERR_BAD_ATTRIBUTE;
        value->number = control.canvas->pen;
        break;
    case ATTR_PEN_FILL_COLOR:
        if (!control.canvas) return TK_ERR_BAD_ATTRIBUTE;
        value->number = control.canvas->fill;
        break;
    case ATTR_XNAME:
        if (!control.graph) return TK_ERR_BAD_ATTRIBUTE;
        value->text = control.graph->xName;
        break;
    case ATTR_YNAME:
        if (!control.graph) return TK_ERR_BAD_ATTRIBUTE;
        value->text = control.graph->yName;
        break;
    case ATTR_NUM_CURSORS:
        if (!control.graph) return TK_ERR_BAD_ATTRIBUTE;
        value->number = control.graph->numCursors;
        break;
    case ATTR_GRAPH_BGCOLOR:
        if (!control.graph) return TK_ERR_BAD_ATTRIBUTE;
        value->number = control.graph->graphBg;
        break;
    case ATTR_PLOT_BGCOLOR:
        if (control.graph) value->number = control.graph->plotBg;
        else if (control.canvas) value->number = control.canvas->background;
        else return TK_ERR_BAD_ATTRIBUTE;
        break;
    case ATTR_PICTURE_KIND: value->number = control.pictureKind; break;
    case ATTR_CTRL_TAB_POSITION: value->number = control.tabPosition; break;
    case ATTR_ANCHOR: value->number = control.anchors; break;
    case ATTR_TEXT_JUSTIFY: value->number = control.justify; break;
    case ATTR_TOOLTIP_TEXT:
        if (!control.graph) return TK_ERR_BAD_ATTRIBUTE;
        value->text = control.tooltip;
        break;
    case ATTR_RANGE_SELECT:
        if (!control.graph) return TK_ERR_BAD_ATTRIBUTE;
        value->number = control.graph->rangeSelect;
        break;
    default: return TK_ERR_BAD_ATTRIBUTE;
    }
    return TK_OK;
}

int SetCtrlAttr(int panelHandle, int controlId, int attribute, const AttrValue& value) {
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = Find(panelHandle, controlId, &panel, &control)) return e;
    return SetAttr(*panel, *control, attribute, value);
}

int GetCtrlAttr(int panelHandle, int controlId, int attribute, AttrValue* value) {
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = Find(panelHandle, controlId, &panel, &control)) return e;
    return GetAttr(*control, attribute, value);
}

// Scales each control's position and size by the factors, truncating toward zero: with fx 1.5, a
// control at left 10 and 33 wide moves to 15 and becomes 49 wide. Shortfalls are cleared, canvases
// get buffers of the new size, and each control takes a new version from model().nextVersion().
void ScaleControls(Panel& panel, double fx, double fy) {
    for (auto& control : panel.controls) {
        if (!control) continue;
        control->left = static_cast<int>(control->left * fx);
        control->top = static_cast<int>(control->top * fy);
        control->width = static_cast<int>(control->width * fx);
        control->height = static_cast<int>(control->height * fy);
        control->widthShortfall = control->heightShortfall = 0;
        if (control->canvas) {
            control->canvas->resize(control->width, control->height);
            control->canvasVersion = model().nextVersion();
        }
        control->version = model().nextVersion();
    }
}

// Called by DiscardPanel with model().mutex held; discards the panel together with all panels
// below it.
void DiscardPanelLocked(int handle) {
    Model& m = model();
    Panel* panel = m.panel(handle);
    if (!panel) return;
    for (auto& other : m.panels) {
        // Children are discarded before their parent, depth first, so a grandchild goes before its
        // parent too.
        if (other && other->parent == handle) DiscardPanelLocked(other->handle);
    }
    // A sheet leaves its tab control.
    if (panel->hostPanel) {
        if (Panel* host = m.panel(panel->hostPanel)) {
            if (Control* tab = host->control(panel->hostTab)) {
                auto& sheets = tab->sheets;
                // The sheet's handle leaves its host tab; if it was the active sheet, the first
                // remaining sheet becomes active, or 0 when none is left.
                sheets.erase(std::remove(sheets.begin(), sheets.end(), handle), sheets.end());
                if (tab->activeSheet == handle) tab->activeSheet = sheets.empty() ? 0 : sheets.front();
                Touch(*host, *tab);
            }
        }
    }
    // Clearing the active panel keeps GetActivePanel from returning a discarded handle.
    if (m.activePanel == handle) m.activePanel = 0;
    // The slot is reset, not erased, so the vector keeps its length and every other handle still
    // equals its index plus one; NewPanel never hands this handle out again.
    m.panels[handle - 1].reset();
}

}  // namespace

// Keeps the overlapping top-left block of pixels and fills the rest with the background colour:
// going from 4×3 to 2×5 copies the first 2 pixels of rows 0 to 2 and leaves rows 3 and 4 as
// background. Negative sizes become 0, and an unchanged size returns without reallocating.
void Canvas::resize(int w, int h) {
    w = std::max(w, 0);
    h = std::max(h, 0);
    if (w == width && h == height) return;
    std::vector<uint32_t> resized(static_cast<size_t>(w) * h, static_cast<uint32_t>(background));
    for (int y = 0; y < std::min(h, height); ++y)
        std::copy_n(pixels.begin() + static_cast<size_t>(y) * width, std::min(w, width),
                    resized.begin() + static_cast<size_t>(y) * w);
    pixels.swap(resized);
    width = w;
    height = h;
}

namespace {
// Trims spaces and tabs only; a string made only of them becomes empty.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}
}  // namespace

// Drops each pair of adjacent underscores and keeps single ones: "Save__As" gives "SaveAs", and
// "a___b" gives "a_b" because the scan skips the first pair and keeps the lone third underscore.
std::string PlainLabel(const std::string& label) {
    std::string plain;
    plain.reserve(label.size());
    for (size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '_' && i + 1 < label.size() && label[i + 1] == '_') {
            ++i;
            continue;
        }
        plain += label[i];
    }
    return plain;
}

// Precedence: an explicit accessible name, then a fixed word for the four media picture kinds,
// then the plain trimmed label, then for a toggle button the text of its current side.
std::string AccessibleName(const ControlState& control) {
    if (!control.accessibleName.empty()) return control.accessibleName;
    switch (control.pictureKind) {
    case PICTURE_PLAY: return "Play";
    case PICTURE_PAUSE: return "Pause";
    case PICTURE_STOP: return "Stop";
    case PICTURE_RECORD: return "Record";
    default: break;
    }
    std::string plain = Trimmed(PlainLabel(control.label));
    if (!plain.empty()) return plain;
    // The name of an unlabelled toggle button follows its state, changing between onText and
    // offText as it toggles.
    if (control.kind == CTRL_TOGGLE_BUTTON) return Trimmed(PlainLabel(control.number != 0 ? control.onText : control.offText));
    // A constant name is the program's, not the user's: a control that has
    // no name a person would read has none at all.
    return {};
}

// Gives the visible label as a description only when an explicit accessible name replaced it and
// differs from the label; text messages never get one.
std::string AccessibleDescription(const ControlState& control) {
    if (control.accessibleName.empty() || !control.labelVisible || control.kind == CTRL_TEXT_MSG) return {};
    std::string plain = Trimmed(PlainLabel(control.label));
    return plain == control.accessibleName ? std::string() : plain;
}

// Clamps numeric kinds to the range between min and max in either order, so min 10 and max 0 clamp
// 15 to 10; NaN maps to minValue; other kinds return the value untouched.
double CoerceToRange(const ControlState& control, double value) {
    if (!IsNumericKind(control.kind)) return value;
    if (std::isnan(value)) return control.minValue;
    return std::clamp(value, std::min(control.minValue, control.maxValue), std::max(control.minValue, control.maxValue));
}

// ---------------------------------------------------------------- user input
int UserSetNumber(int panelHandle, int controlId, double value, bool commit) {
    {
        // The model changes inside this block; the commit event is posted after the block ends,
        // once this function's lock is released.
        Lock lock(model().mutex);
        Panel* panel;
        Control* control;
        if (int e = Find(panelHandle, controlId, &panel, &control)) return e;
        // Dimmed controls and indicators refuse user input with TK_ERR_BAD_CONTROL rather than a
        // value error.
        if (control->dimmed || control->mode == VAL_INDICATOR) return TK_ERR_BAD_CONTROL;
        if (IsNumericKind(control->kind)) {
            // In validate mode an out-of-range value is refused rather than clamped; NaN is
            // refused too, because CoerceToRange turns it into minValue. Other modes clamp as for
            // the program.
            if (control->mode == VAL_VALIDATE && CoerceToRange(*control, value) != value) return TK_ERR_BAD_VALUE;
            control->number = RoundForType(control->dataType, CoerceToRange(*control, value));
        } else if (int e = StoreNumber(*control, value)) {
            return e;
        }
        Touch(*panel, *control);
    }
    if (commit) PostCtrlEvent(panelHandle, controlId, EVENT_COMMIT);
    return TK_OK;
}

int UserSetText(int panelHandle, int controlId, const std::string& value, bool commit) {
    {
        Lock lock(model().mutex);
        Panel* panel;
        Control* control;
        if (int e = Find(panelHandle, controlId, &panel, &control)) return e;
        // Only CTRL_STRING takes text from the user, even though text messages also hold a text
        // value.
        if (control->dimmed || control->mode == VAL_INDICATOR || control->kind != CTRL_STRING) return TK_ERR_BAD_CONTROL;
        control->text = value;
        Touch(*panel, *control);
    }
    if (commit) PostCtrlEvent(panelHandle, controlId, EVENT_COMMIT);
    return TK_OK;
}

int UserSetIndex(int panelHandle, int controlId, int index, bool commit) {
    {
        Lock lock(model().mutex);
        Panel* panel;
        Control* control;
        if (int e = Find(panelHandle, controlId, &panel, &control)) return e;
        if (control->dimmed || control->mode == VAL_INDICATOR) return TK_ERR_BAD_CONTROL;
        // Selection is by position; the value becomes that item's value.
        if (index < 0 || index >= static_cast<int>(control->items.size())) return TK_ERR_BAD_VALUE;
        control->index = index;
        control->number = control->items[index].value;
        Touch(*panel, *control);
    }
    if (commit) PostCtrlEvent(panelHandle, controlId, EVENT_COMMIT);
    return TK_OK;
}

// Switches the visible sheet of a tab control; only a handle already in its sheets list is
// accepted, and no commit event is posted.
int UserSetActiveSheet(int panelHandle, int tabControl, int sheet) {
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = Find(panelHandle, tabControl, &panel, &control)) return e;
    if (std::find(control->sheets.begin(), control->sheets.end(), sheet) == control->sheets.end())
        return TK_ERR_BAD_VALUE;
    control->activeSheet = sheet;
    Touch(*panel, *control);
    return TK_OK;
}

// The panel is hidden only when no close control is set or that control has been discarded;
// otherwise it stays visible and the close control gets EVENT_COMMIT after the lock is released.
int UserClosePanel(int panelHandle) {
    int closeCtrl = 0;
    {
        Lock lock(model().mutex);
        Panel* panel;
        if (int e = FindPanel(panelHandle, &panel)) return e;
        closeCtrl = panel->closeCtrl;
        if (!closeCtrl || !panel->control(closeCtrl)) {
            panel->visible = false;
            Touch(*panel);
            return TK_OK;
        }
    }
    PostCtrlEvent(panelHandle, closeCtrl, EVENT_COMMIT);
    return TK_OK;
}

namespace {

// One direction of an anchored control: its start and length after the
// panel's extent went from oldExtent to newExtent. Moves are whole-pixel
// steps of the panel's change, so resizing back restores every control to
// the pixel; a centred control moves by the change of half the extent,
// which adds up the same way.
void FollowEdges(bool nearEdge, bool farEdge, int oldExtent, int newExtent, int* start, int* length, int* shortfall) {
    // Stretch example: length 10, shortfall 0 and change -15 give stretched -5, so length 0 and
    // shortfall 5; growing back by 15 gives 0 - 5 + 15 = 10 and shortfall 0. Centred example: 101
    // to 99 moves by 49 - 50 = -1, and back moves by 50 - 49 = +1. Anchored only to the near edge,
    // start and length stay put.
    const int change = newExtent - oldExtent;
    if (nearEdge && farEdge) {
        const int stretched = *length - *shortfall + change;
        *length = std::max(0, stretched);
        *shortfall = std::max(0, -stretched);
    } else if (farEdge) {
        *start += change;
    } else if (!nearEdge) {
        *start += newExtent / 2 - oldExtent / 2;
    }
}

// Sets the panel's new size and moves each control by its anchors; controls whose geometry did not
// change are skipped without Touch.
void ResizeByAnchors(Panel& panel, int width, int height) {
    const int oldWidth = panel.width, oldHeight = panel.height;
    if (width == oldWidth && height == oldHeight) return;
    panel.width = width;
    panel.height = height;
    for (auto& control : panel.controls) {
        if (!control) continue;
        Control& c = *control;
        const int left = c.left, top = c.top, controlWidth = c.width, controlHeight = c.height;
        FollowEdges(c.anchors & VAL_ANCHOR_LEFT, c.anchors & VAL_ANCHOR_RIGHT, oldWidth, width, &c.left, &c.width,
                    &c.widthShortfall);
        FollowEdges(c.anchors & VAL_ANCHOR_TOP, c.anchors & VAL_ANCHOR_BOTTOM, oldHeight, height, &c.top, &c.height,
                    &c.heightShortfall);
        if (c.left == left && c.top == top && c.width == controlWidth && c.height == controlHeight) continue;
        if (c.canvas && (c.width != controlWidth || c.height != controlHeight)) {
            c.canvas->resize(c.width, c.height);
            c.canvasVersion = model().nextVersion();
        }
        // A tab control passes its own change in size to each sheet, which is resized by the same
        // rules: a tab that grew 20 wide grows each of its sheets 20 wide.
        if (c.kind == CTRL_TAB) {
            for (int sheet : c.sheets) {
                if (Panel* sheetPanel = model().panel(sheet))
                    ResizeByAnchors(*sheetPanel, sheetPanel->width + c.width - controlWidth,
                                    sheetPanel->height + c.height - controlHeight);
            }
        }
        Touch(panel, c);
    }
    Touch(panel);
}

}  // namespace

// Only sizable panels can be resized by the user, and the request is raised to the minimums: with
// minWidth 200, a request for 150 becomes 200.
int UserResizePanel(int panelHandle, int width, int height) {
    Lock lock(model().mutex);
    Panel* panel;
    if (int e = FindPanel(panelHandle, &panel)) return e;
    if (!panel->sizable) return TK_ERR_BAD_PANEL;
    ResizeByAnchors(*panel, std::max(width, panel->minWidth), std::max(height, panel->minHeight));
    return TK_OK;
}

}  // namespace tk

using namespace tk;
using Lock = std::lock_guard<std::recursive_mutex>;

// ---------------------------------------------------------------- panels
int NewPanel(int parentPanel, const std::string& title, int top, int left, int height, int width) {
    // The initialised check precedes the lock. Parent 0 makes a top-level panel; any other parent
    // must exist. The handle is the slot count plus one, so handles start at 1 and discarded ones
    // are not reused.
    if (!initialised()) return TK_ERR_NOT_INITIALISED;
    Lock lock(model().mutex);
    if (parentPanel != 0 && !model().panel(parentPanel)) return TK_ERR_BAD_PANEL;
    if (height < 0 || width < 0) return TK_ERR_BAD_VALUE;
    auto panel = std::make_unique<Panel>();
    panel->handle = static_cast<int>(model().panels.size()) + 1;
    panel->parent = parentPanel;
    panel->title = title;
    panel->top = top;
    panel->left = left;
    panel->height = height;
    panel->width = width;
    Panel& ref = *panel;
    model().panels.push_back(std::move(panel));
    Touch(ref);
    return ref.handle;
}

int DisplayPanel(int panelHandle) {
    Lock lock(model().mutex);
    Panel* panel;
    if (int e = FindPanel(panelHandle, &panel)) return e;
    panel->visible = true;
    // A sheet inside a tab control is shown but does not become the active panel.
    if (!panel->hostPanel) model().activePanel = panelHandle;
    Touch(*panel);
    return TK_OK;
}

int HidePanel(int panelHandle) {
    Lock lock(model().mutex);
    Panel* panel;
    if (int e = FindPanel(panelHandle, &panel)) return e;
    panel->visible = false;
    Touch(*panel);
    return TK_OK;
}

int DiscardPanel(int panelHandle) {
    Lock lock(model().mutex);
    Panel* panel;
    if (int e = FindPanel(panelHandle, &panel)) return e;
    DiscardPanelLocked(panelHandle);
    if (frontEnd()) frontEnd()->modelChanged();
    return TK_OK;
}

int SetActivePanel(int panelHandle) {
    Lock lock(model().mutex);
    Panel* panel;
    if (int e = FindPanel(panelHandle, &panel)) return e;
    model().activePanel = panelHandle;
    Touch(*panel);
    return TK_OK;
}

int GetActivePanel() {
    if (!initialised()) return TK_ERR_NOT_INITIALISED;
    Lock lock(model().mutex);
    return model().activePanel;
}

int SetPanelAttribute(int panelHandle, int attribute, int value) {
    Lock lock(model().mutex);
    Panel* panel;
    if (int e = FindPanel(panelHandle, &panel)) return e;
    switch (attribute) {
    case ATTR_PANEL_TOP:
    case ATTR_PANEL_LEFT: {
        int v = value;
        // Centres on the front end's screen, or on 1280×770 without one: a panel 300 high gets top
        // (770 - 300) / 2 = 235, and a panel taller than the screen gets 0.
        if (v == VAL_AUTO_CENTER) {
            int w = 1280, h = 770;
            if (frontEnd()) frontEnd()->screenSize(&w, &h);
            v = attribute == ATTR_PANEL_TOP ? (h - panel->height) / 2 : (w - panel->width) / 2;
            v = std::max(v, 0);
        }
        (attribute == ATTR_PANEL_TOP ? panel->top : panel->left) = v;
        break;
    }
    case ATTR_PANEL_WIDTH:
    case ATTR_PANEL_HEIGHT: {
        if (value < 0) return TK_ERR_BAD_VALUE;
        int& field = attribute == ATTR_PANEL_WIDTH ? panel->width : panel->height;
        // With scaleContents set, controls scale by new over old in that one direction: width 200
        // to 300 scales x by 1.5. Scaling is skipped when the old size is 0, which would divide by
        // zero, or unchanged.
        if (panel->scaleContents && field > 0 && value != field) {
            double f = static_cast<double>(value) / field;
            ScaleControls(*panel, attribute == ATTR_PANEL_WIDTH ? f : 1.0, attribute == ATTR_PANEL_HEIGHT ? f : 1.0);
        }
        field = value;
        break;
    }
    case ATTR_SCALE_CONTENTS_ON_RESIZE: panel->scaleContents = value != 0; break;
    case ATTR_SIZABLE: panel->sizable = value != 0; break;
    case ATTR_PANEL_MIN_WIDTH:
    case ATTR_PANEL_MIN_HEIGHT:
        if (value < 0) return TK_ERR_BAD_VALUE;
        (attribute == ATTR_PANEL_MIN_WIDTH ? panel->minWidth : panel->minHeight) = value;
        break;
    case ATTR_CLOSE_CTRL:
        // The close control must exist on this panel, or be 0 to clear it.
        if (value != 0 && !panel->control(value)) return TK_ERR_BAD_CONTROL;
        panel->closeCtrl = value;
        break;
    default: return TK_ERR_BAD_ATTRIBUTE;
    }
    Touch(*panel);
    return TK_OK;
}

int SetPanelAttribute(int panelHandle, int attribute, const std::string& value) {
    Lock lock(model().mutex);
    Panel* panel;
    if (int e = FindPanel(panelHandle, &panel)) return e;
    switch (attribute) {
    case ATTR_TITLE: panel->title = value; break;
    case ATTR_PANEL_CONSTANT_NAME: panel->constantName = value; break;
    default: return TK_ERR_TYPE_MISMATCH;
    }
    // The host tab is touched too, because its tab label falls back to the sheet's title when none
    // was set.
    if (panel->hostPanel) {
        if (Panel* host = model().panel(panel->hostPanel))
            if (Control* tab = host->control(panel->hostTab)) Touch(*host, *tab);
    }
    Touch(*panel);
    return TK_OK;
}

int GetPanelAttribute(int panelHandle, int attribute, int* value) {
    Lock lock(model().mutex);
    Panel* panel;
    if (int e = FindPanel(panelHandle, &panel)) return e;
    // The pointer is checked after the lookup, so a bad handle is reported first.
    if (!value) return TK_ERR_BAD_VALUE;
    switch (attribute) {
    case ATTR_PANEL_TOP: *value = panel->top; break;
    case ATTR_PANEL_LEFT: *value = panel->left; break;
    case ATTR_PANEL_WIDTH: *value = panel->width; break;
    case ATTR_PANEL_HEIGHT: *value = panel->height; break;
    case ATTR_SCALE_CONTENTS_ON_RESIZE: *value = panel->scaleContents; break;
    case ATTR_CLOSE_CTRL: *value = panel->closeCtrl; break;
    case ATTR_PANEL_VISIBLE: *value = panel->visible; break;
    case ATTR_PANEL_PARENT: *value = panel->parent; break;
    case ATTR_SIZABLE: *value = panel->sizable; break;
    case ATTR_PANEL_MIN_WIDTH: *value = panel->minWidth; break;
    case ATTR_PANEL_MIN_HEIGHT: *value = panel->minHeight; break;
    case ATTR_TITLE:
    // Text attributes need the std::string overload.
    case ATTR_PANEL_CONSTANT_NAME: return TK_ERR_TYPE_MISMATCH;
    default: return TK_ERR_BAD_ATTRIBUTE;
    }
    return TK_OK;
}

int GetPanelAttribute(int panelHandle, int attribute, std::string* value) {
    Lock lock(model().mutex);
    Panel* panel;
    if (int e = FindPanel(panelHandle, &panel)) return e;
    if (!value) return TK_ERR_BAD_VALUE;
    switch (attribute) {
    case ATTR_TITLE: *value = panel->title; break;
    case ATTR_PANEL_CONSTANT_NAME: *value = panel->constantName; break;
    default: return TK_ERR_TYPE_MISMATCH;
    }
    return TK_OK;
}

// ---------------------------------------------------------------- controls
int NewCtrl(int panelHandle, int kind, const std::string& label, int top, int left, int dataType) {
    Lock lock(model().mutex);
    Panel* panel;
    if (int e = FindPanel(panelHandle, &panel)) return e;
    // Kinds outside CTRL_NUMERIC to CTRL_TAB are refused.
    if (kind < CTRL_NUMERIC || kind > CTRL_TAB) return TK_ERR_BAD_VALUE;
    auto control = std::make_unique<Control>();
    // Ids are slot count plus two, so the first control is 2; DiscardCtrl and the slot layout rely
    // on controls[id - 2], and the tab position starts as that slot index.
    control->id = static_cast<int>(panel->controls.size()) + 2;
    control->kind = kind;
    control->label = label;
    control->top = top;
    control->left = left;
    control->tabPosition = control->id - 2;
    DefaultSize size = DefaultSizeOf(kind);
    control->height = size.height;
    control->width = size.width;
    if (IsNumericKind(kind)) {
        // An unsupported data type falls back to VAL_DOUBLE; an integer control gets the int range
        // and precision 0 so its value fits an int, others the full double range.
        control->dataType = (dataType >= VAL_INTEGER && dataType <= VAL_DOUBLE) ? dataType : VAL_DOUBLE;
        if (control->dataType == VAL_INTEGER) {
            control->minValue = INT_MIN;
            control->maxValue = INT_MAX;
            control->precision = 0;
        } else {
            control->minValue = -DBL_MAX;
            control->maxValue = DBL_MAX;
        }
    } else if (HasIntValue(kind)) {
        control->dataType = VAL_INTEGER;
    } else if (HasTextValue(kind)) {
        control->dataType = VAL_STRING;
    }
    switch (kind) {
    case CTRL_TEXT_MSG:
        control->text = label;
        // A text message is an indicator whose text starts as its label.
        control->mode = VAL_INDICATOR;
        break;
    case CTRL_DECORATION:
    case CTRL_PICTURE: control->mode = VAL_INDICATOR; break;
    case CTRL_TOGGLE_BUTTON:
    case CTRL_BINARY_SWITCH:
        control->onText = "On";
        control->offText = "Off";
        break;
    case CTRL_GRAPH: control->graph = std::make_shared<Graph>(); break;
    case CTRL_CANVAS:
        control->canvas = std::make_shared<Canvas>();
        // The canvas gets a pixel buffer of the default size.
        control->canvas->resize(control->width, control->height);
        break;
    // The first tick is one interval after creation.
    case CTRL_TIMER: control->nextTick = Timer() + control->interval; break;
    default: break;
    }
    int id = control->id;
    Control& ref = *control;
    panel->controls.push_back(std::move(control));
    Touch(*panel, ref);
    return id;
}

int DiscardCtrl(int panelHandle, int controlId) {
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = Find(panelHandle, controlId, &panel, &control)) return e;
    // The slot is reset, not erased, so other ids keep matching index plus two; a close control
    // that pointed here is cleared.
    panel->controls[controlId - 2].reset();
    if (panel->closeCtrl == controlId) panel->closeCtrl = 0;
    Touch(*panel);
    return TK_OK;
}

int InstallCtrlCallback(int panelHandle, int controlId, CtrlCallbackPtr callback, void* callbackData) {
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = Find(panelHandle, controlId, &panel, &control)) return e;
    // Replaces any earlier callback and its data; nothing is called here.
    control->callback = callback;
    control->callbackData = callbackData;
    return TK_OK;
}

// The int overload widens to double; both go through SetNumber's coercion.
int SetCtrlVal(int panel, int control, int value) { return SetNumber(panel, control, value); }
int SetCtrlVal(int panel, int control, double value) { return SetNumber(panel, control, value); }

int SetCtrlVal(int panelHandle, int controlId, const std::string& value) {
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = Find(panelHandle, controlId, &panel, &control)) return e;
    if (int e = StoreText(*control, value)) return e;
    Touch(*panel, *control);
    return TK_OK;
}

// A null C string is stored as an empty string.
int SetCtrlVal(int panel, int control, const char* value) {
    return SetCtrlVal(panel, control, std::string(value ? value : ""));
}

// The value is read under the lock and converted after: 2.5 gives 3, -2.5 gives -3, 1e12 clamps to
// INT_MAX. The pointer is checked only after the read, so a bad control is reported first.
int GetCtrlVal(int panelHandle, int controlId, int* value) {
    double number;
    {
        Lock lock(model().mutex);
        Panel* panel;
        Control* control;
        if (int e = Find(panelHandle, controlId, &panel, &control)) return e;
        if (int e = ReadNumber(*control, &number)) return e;
    }
    if (!value) return TK_ERR_BAD_VALUE;
    *value = static_cast<int>(std::lround(std::clamp(number, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX))));
    return TK_OK;
}

int GetCtrlVal(int panelHandle, int controlId, double* value) {
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = Find(panelHandle, controlId, &panel, &control)) return e;
    if (!value) return TK_ERR_BAD_VALUE;
    return ReadNumber(*control, value);
}

// Reads as double, then narrows to float.
int GetCtrlVal(int panel, int control, float* value) {
    double number;
    int e = GetCtrlVal(panel, control, &number);
    if (e == TK_OK && value) *value = static_cast<float>(number);
    return e;
}

int GetCtrlVal(int panelHandle, int controlId, std::string* value) {
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = Find(panelHandle, controlId, &panel, &control)) return e;
    if (!HasTextValue(control->kind)) return TK_ERR_TYPE_MISMATCH;
    if (!value) return TK_ERR_BAD_VALUE;
    *value = control->text;
    return TK_OK;
}

// int and double build the number form; std::string and C strings build the text form, with a null
// C string treated as empty.
int SetCtrlAttribute(int panel, int control, int attribute, int value) {
    return SetCtrlAttr(panel, control, attribute, AttrValue{static_cast<double>(value), {}, false});
}
int SetCtrlAttribute(int panel, int control, int attribute, double value) {
    return SetCtrlAttr(panel, control, attribute, AttrValue{value, {}, false});
}
int SetCtrlAttribute(int panel, int control, int attribute, const std::string& value) {
    return SetCtrlAttr(panel, control, attribute, AttrValue{0, value, true});
}
int SetCtrlAttribute(int panel, int control, int attribute, const char* value) {
    return SetCtrlAttr(panel, control, attribute, AttrValue{0, value ? value : "", true});
}

// Rounds and clamps as the int GetCtrlVal does; a text attribute gives TK_ERR_TYPE_MISMATCH.
int GetCtrlAttribute(int panel, int control, int attribute, int* value) {
    AttrValue v;
    if (int e = GetCtrlAttr(panel, control, attribute, &v)) return e;
    if (v.isText) return TK_ERR_TYPE_MISMATCH;
    if (!value) return TK_ERR_BAD_VALUE;
    *value = static_cast<int>(std::lround(std::clamp(v.number, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX))));
    return TK_OK;
}

int GetCtrlAttribute(int panel, int control, int attribute, double* value) {
    AttrValue v;
    if (int e = GetCtrlAttr(panel, control, attribute, &v)) return e;
    if (v.isText) return TK_ERR_TYPE_MISMATCH;
    if (!value) return TK_ERR_BAD_VALUE;
    *value = v.number;
    return TK_OK;
}

int GetCtrlAttribute(int panel, int control, int attribute, std::string* value) {
    AttrValue v;
    if (int e = GetCtrlAttr(panel, control, attribute, &v)) return e;
    if (!v.isText) return TK_ERR_TYPE_MISMATCH;
    if (!value) return TK_ERR_BAD_VALUE;
    *value = v.text;
    return TK_OK;
}

// Inverted: a non-zero enabled clears ATTR_DIMMED, zero sets it.
int SetInputMode(int panel, int control, int enabled) {
    return SetCtrlAttribute(panel, control, ATTR_DIMMED, enabled ? 0 : 1);
}

// ---------------------------------------------------------------- rings
namespace {
// Find narrowed to rings and ring slides; other kinds give TK_ERR_TYPE_MISMATCH.
int FindRing(int panelHandle, int controlId, Panel** panel, Control** control) {
    if (int e = Find(panelHandle, controlId, panel, control)) return e;
    if ((*control)->kind != CTRL_RING && (*control)->kind != CTRL_RING_SLIDE) return TK_ERR_TYPE_MISMATCH;
    return TK_OK;
}
}  // namespace

int InsertListItem(int panelHandle, int controlId, int index, const std::string& label, int value) {
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = FindRing(panelHandle, controlId, &panel, &control)) return e;
    auto& items = control->items;
    // -1 appends, as does an index equal to the item count; anything else outside 0 to count is
    // refused.
    if (index < -1 || index > static_cast<int>(items.size())) return TK_ERR_BAD_VALUE;
    if (index == -1) index = static_cast<int>(items.size());
    items.insert(items.begin() + index, ListItem{label, value});
    // The same item stays selected: with [A, B, C] and B at 1, inserting at 1 pushes B to 2 and
    // the index follows. A ring with a negative index selects item 0. The value then follows the
    // selected item.
    if (control->index < 0) {
        control->index = 0;
    } else if (index <= control->index) {
        ++control->index;
    }
    control->number = items[control->index].value;
    Touch(*panel, *control);
    return TK_OK;
}

int ClearListCtrl(int panelHandle, int controlId) {
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = FindRing(panelHandle, controlId, &panel, &control)) return e;
    control->items.clear();
    // Index -1 means nothing selected; GetCtrlIndex reports it as is, and the next InsertListItem
    // selects item 0.
    control->index = -1;
    control->number = 0;
    Touch(*panel, *control);
    return TK_OK;
}

int GetNumListItems(int panelHandle, int controlId, int* count) {
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = FindRing(panelHandle, controlId, &panel, &control)) return e;
    if (!count) return TK_ERR_BAD_VALUE;
    *count = static_cast<int>(control->items.size());
    return TK_OK;
}

int SetCtrlIndex(int panelHandle, int controlId, int index) {
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = FindRing(panelHandle, controlId, &panel, &control)) return e;
    if (index < 0 || index >= static_cast<int>(control->items.size())) return TK_ERR_BAD_VALUE;
    control->index = index;
    control->number = control->items[index].value;
    Touch(*panel, *control);
    return TK_OK;
}

int GetCtrlIndex(int panelHandle, int controlId, int* index) {
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = FindRing(panelHandle, controlId, &panel, &control)) return e;
    if (!index) return TK_ERR_BAD_VALUE;
    *index = control->index;
    return TK_OK;
}

int GetLabelFromIndex(int panelHandle, int controlId, int index, std::string* label) {
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = FindRing(panelHandle, controlId, &panel, &control)) return e;
    if (index < 0 || index >= static_cast<int>(control->items.size()) || !label) return TK_ERR_BAD_VALUE;
    *label = control->items[index].label;
    return TK_OK;
}

int GetValueFromIndex(int panelHandle, int controlId, int index, int* value) {
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = FindRing(panelHandle, controlId, &panel, &control)) return e;
    if (index < 0 || index >= static_cast<int>(control->items.size()) || !value) return TK_ERR_BAD_VALUE;
    *value = control->items[index].value;
    return TK_OK;
}

// ---------------------------------------------------------------- tab control
int EasyTab_ConvertFromCanvas(int panelHandle, int canvas) {
    // Turns a canvas control into a tab in place, keeping its id, dropping the pixel buffer and
    // making it hot; the id is returned instead of TK_OK.
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = Find(panelHandle, canvas, &panel, &control)) return e;
    if (control->kind != CTRL_CANVAS) return TK_ERR_TYPE_MISMATCH;
    control->kind = CTRL_TAB;
    control->canvas.reset();
    control->mode = VAL_HOT;
    Touch(*panel, *control);
    return canvas;
}

int EasyTab_AddPanels(int panelHandle, int tabControl, int row, const std::vector<int>& sheets) {
    (void)row;   // one row of tabs
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = Find(panelHandle, tabControl, &panel, &control)) return e;
    if (control->kind != CTRL_TAB) return TK_ERR_TYPE_MISMATCH;
    // Every sheet is checked before any is attached: a missing sheet, the host panel itself or a
    // sheet already hosted elsewhere fails with nothing changed.
    for (int sheet : sheets) {
        Panel* sheetPanel = model().panel(sheet);
        if (!sheetPanel || sheet == panelHandle) return TK_ERR_BAD_PANEL;
        if (sheetPanel->hostPanel) return TK_ERR_BAD_PANEL;
    }
    // Each sheet points back to host and tab, becomes visible and is appended in the given order.
    for (int sheet : sheets) {
        Panel* sheetPanel = model().panel(sheet);
        sheetPanel->hostPanel = panelHandle;
        sheetPanel->hostTab = tabControl;
        sheetPanel->visible = true;
        control->sheets.push_back(sheet);
        Touch(*sheetPanel);
    }
    // The first sheet becomes active only when none was active yet.
    if (!control->activeSheet && !control->sheets.empty()) control->activeSheet = control->sheets.front();
    Touch(*panel, *control);
    return TK_OK;
}

int EasyTab_SetAttribute(int panelHandle, int tabControl, int attribute, int value) {
    // Only the active-sheet attribute exists; setting it goes through UserSetActiveSheet, which
    // takes the lock and requires a handle already among the sheets.
    if (attribute != ATTR_EASY_TAB_ACTIVE_PANEL) return TK_ERR_BAD_ATTRIBUTE;
    return UserSetActiveSheet(panelHandle, tabControl, value);
}

int EasyTab_GetAttribute(int panelHandle, int tabControl, int attribute, int* value) {
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = Find(panelHandle, tabControl, &panel, &control)) return e;
    if (control->kind != CTRL_TAB) return TK_ERR_TYPE_MISMATCH;
    if (attribute != ATTR_EASY_TAB_ACTIVE_PANEL) return TK_ERR_BAD_ATTRIBUTE;
    if (!value) return TK_ERR_BAD_VALUE;
    *value = control->activeSheet;
    return TK_OK;
}

int EasyTab_SetTabAttribute(int panelHandle, int tabControl, int sheet, int attribute, const std::string& value) {
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = Find(panelHandle, tabControl, &panel, &control)) return e;
    if (control->kind != CTRL_TAB) return TK_ERR_TYPE_MISMATCH;
    if (attribute != ATTR_EASY_TAB_LABEL_TEXT) return TK_ERR_BAD_ATTRIBUTE;
    if (std::find(control->sheets.begin(), control->sheets.end(), sheet) == control->sheets.end())
        return TK_ERR_BAD_PANEL;
    // A label set here, keyed by sheet handle, overrides the sheet's title.
    control->tabLabels[sheet] = value;
    Touch(*panel, *control);
    return TK_OK;
}

int EasyTab_GetTabAttribute(int panelHandle, int tabControl, int sheet, int attribute, std::string* value) {
    Lock lock(model().mutex);
    Panel* panel;
    Control* control;
    if (int e = Find(panelHandle, tabControl, &panel, &control)) return e;
    if (control->kind != CTRL_TAB) return TK_ERR_TYPE_MISMATCH;
    if (attribute != ATTR_EASY_TAB_LABEL_TEXT) return TK_ERR_BAD_ATTRIBUTE;
    if (std::find(control->sheets.begin(), control->sheets.end(), sheet) == control->sheets.end())
        return TK_ERR_BAD_PANEL;
    if (!value) return TK_ERR_BAD_VALUE;
    // Without an override the tab shows the sheet panel's title, so retitling the sheet renames
    // its tab.
    auto it = control->tabLabels.find(sheet);
    if (it != control->tabLabels.end()) {
        *value = it->second;
    } else {
        Panel* sheetPanel = model().panel(sheet);
        *value = sheetPanel ? sheetPanel->title : std::string();
    }
    return TK_OK;
}
