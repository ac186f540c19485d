#pragma once
// Helper of the panel builders: creates controls one after the other, checks
// that each gets the identifier of ui/panel_ids.h, and keeps the first toolkit
// error. Once a call has failed every later call does nothing, so a builder
// reads as a plain list of controls and returns builder.result() at the end.

#include <initializer_list>
#include <string>
#include <utility>

#include "toolkit/toolkit.h"

class PanelBuilder {
public:
    // Creates the panel. Every later call acts on it.
    PanelBuilder(int parentPanel, const std::string& title, const std::string& constantName, int top, int left,
                 int height, int width);

    bool ok() const { return error_ == 0; }
    int panel() const { return panel_; }
    // The panel handle, or the first error.
    int result() const { return ok() ? panel_ : error_; }

    // Creates the next control; it must receive expectedId. The size is set
    // when width and height are positive. Following calls act on this control.
    PanelBuilder& add(int expectedId, const char* constantName, int kind, const std::string& label, int top,
                      int left, int width = 0, int height = 0, int dataType = VAL_NO_TYPE);

    PanelBuilder& attr(int attribute, int value);
    PanelBuilder& attr(int attribute, double value);
    PanelBuilder& attr(int attribute, const std::string& value);
    PanelBuilder& attr(int attribute, const char* value) { return attr(attribute, std::string(value)); }

    PanelBuilder& value(int v);
    PanelBuilder& value(double v);
    PanelBuilder& value(const std::string& v);
    PanelBuilder& value(const char* v) { return value(std::string(v)); }

    // Integer numerics (range and increment as ints).
    PanelBuilder& intRange(int min, int max, int increment);
    PanelBuilder& minInt(int min);
    // Float and double numerics.
    PanelBuilder& range(double min, double max, double increment, int precision);
    PanelBuilder& minOnly(double min, double increment, int precision);
    // No bounds: only increment and precision.
    PanelBuilder& unbounded(double increment, int precision);

    PanelBuilder& items(std::initializer_list<std::pair<const char*, int>> labelValuePairs);
    PanelBuilder& index(int itemIndex);

    PanelBuilder& callback(CtrlCallbackPtr cb);
    PanelBuilder& dimmed();
    PanelBuilder& hidden();
    PanelBuilder& mode(int ctrlMode) { return attr(ATTR_CTRL_MODE, ctrlMode); }
    PanelBuilder& labelColor(int color) { return attr(ATTR_LABEL_COLOR, color); }
    PanelBuilder& picture(int pictureKind) { return attr(ATTR_PICTURE_KIND, pictureKind); }
    // Two-state switch or toggle: the OFF and ON texts (and values for switches).
    PanelBuilder& states(const std::string& offText, const std::string& onText);
    PanelBuilder& switchStates(const std::string& offText, int offValue, const std::string& onText, int onValue);

    // Panel attributes.
    PanelBuilder& panelAttr(int attribute, int value);

    // Records err when it is negative (for toolkit calls made outside the helper).
    PanelBuilder& check(int err);

    int control() const { return control_; }

private:
    int panel_ = 0;
    int control_ = 0;
    int error_ = 0;
};
