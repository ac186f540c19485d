/*
 * Builds a panel through one PanelBuilder: the constructor creates the panel, and each later call
 * either acts on it or does nothing once error_ holds a negative toolkit code. add creates a
 * control and makes it the target, through control_, of the following attr, value, range, items
 * and callback calls. It also requires that the control receive the identifier the caller
 * expected. The range and state helpers are chains of attr, so each chain stops at the first
 * failure, and result hands back the panel handle or that first error.
 */
#include "ui/panel_builder.h"

PanelBuilder::PanelBuilder(int parentPanel, const std::string& title, const std::string& constantName, int top,
                           int left, int height, int width)
{
    panel_ = NewPanel(parentPanel, title, top, left, height, width);
    // A failed NewPanel leaves its negative code in both panel_ and error_, and the panel's
    // constant name is never set.
    if (panel_ < 0) {
        error_ = panel_;
        return;
    }
    check(SetPanelAttribute(panel_, ATTR_PANEL_CONSTANT_NAME, constantName));
}

PanelBuilder& PanelBuilder::check(int err)
{
    // Keeps only the first negative code; later errors and non-negative values are ignored.
    if (error_ == 0 && err < 0) error_ = err;
    return *this;
}

PanelBuilder& PanelBuilder::add(int expectedId, const char* constantName, int kind, const std::string& label,
                                int top, int left, int width, int height, int dataType)
{
    if (!ok()) return *this;
    const int id = NewCtrl(panel_, kind, label, top, left, dataType);
    if (id < 0) return check(id);
    // control_ is set before the identifier check, but after a mismatch the error stops every
    // later call from acting on it.
    control_ = id;
    // Every other part of the program addresses this control by expectedId.
    if (id != expectedId) return check(TK_ERR_BAD_CONTROL);
    check(SetCtrlAttribute(panel_, id, ATTR_CONSTANT_NAME, std::string(constantName)));
    // A width or height of 0, the default, keeps the toolkit's own size for that dimension.
    if (width > 0) check(SetCtrlAttribute(panel_, id, ATTR_WIDTH, width));
    if (height > 0) check(SetCtrlAttribute(panel_, id, ATTR_HEIGHT, height));
    return *this;
}

PanelBuilder& PanelBuilder::attr(int attribute, int v)
{
    return ok() ? check(SetCtrlAttribute(panel_, control_, attribute, v)) : *this;
}

PanelBuilder& PanelBuilder::attr(int attribute, double v)
{
    return ok() ? check(SetCtrlAttribute(panel_, control_, attribute, v)) : *this;
}

PanelBuilder& PanelBuilder::attr(int attribute, const std::string& v)
{
    return ok() ? check(SetCtrlAttribute(panel_, control_, attribute, v)) : *this;
}

PanelBuilder& PanelBuilder::value(int v)
{
    return ok() ? check(SetCtrlVal(panel_, control_, v)) : *this;
}

PanelBuilder& PanelBuilder::value(double v)
{
    return ok() ? check(SetCtrlVal(panel_, control_, v)) : *this;
}

PanelBuilder& PanelBuilder::value(const std::string& v)
{
    return ok() ? check(SetCtrlVal(panel_, control_, v)) : *this;
}

PanelBuilder& PanelBuilder::intRange(int min, int max, int increment)
{
    // Applies minimum, maximum and increment in that order, each through attr, so a failure skips
    // the rest.
    return attr(ATTR_MIN_VALUE, min).attr(ATTR_MAX_VALUE, max).attr(ATTR_INCR_VALUE, increment);
}

PanelBuilder& PanelBuilder::minInt(int min)
{
    return attr(ATTR_MIN_VALUE, min);
}

PanelBuilder& PanelBuilder::range(double min, double max, double increment, int precision)
{
    // Sets the bounds first, then hands increment and precision to unbounded.
    return attr(ATTR_MIN_VALUE, min).attr(ATTR_MAX_VALUE, max).unbounded(increment, precision);
}

PanelBuilder& PanelBuilder::minOnly(double min, double increment, int precision)
{
    return attr(ATTR_MIN_VALUE, min).unbounded(increment, precision);
}

PanelBuilder& PanelBuilder::unbounded(double increment, int precision)
{
    return attr(ATTR_INCR_VALUE, increment).attr(ATTR_PRECISION, precision);
}

PanelBuilder& PanelBuilder::items(std::initializer_list<std::pair<const char*, int>> labelValuePairs)
{
    for (const auto& [label, v] : labelValuePairs) {
        if (!ok()) break;
        // Index -1 appends, so items appear in list order and keep their given values.
        check(InsertListItem(panel_, control_, -1, label, v));
    }
    return *this;
}

PanelBuilder& PanelBuilder::index(int itemIndex)
{
    // Selects by position, not by value: index(2) on a ring with items valued 1, 2, 4 selects the
    // one valued 4.
    return ok() ? check(SetCtrlIndex(panel_, control_, itemIndex)) : *this;
}

PanelBuilder& PanelBuilder::callback(CtrlCallbackPtr cb)
{
    return ok() ? check(InstallCtrlCallback(panel_, control_, cb, nullptr)) : *this;
}

PanelBuilder& PanelBuilder::dimmed()
{
    return attr(ATTR_DIMMED, 1);
}

PanelBuilder& PanelBuilder::hidden()
{
    return attr(ATTR_VISIBLE, 0);
}

PanelBuilder& PanelBuilder::states(const std::string& offText, const std::string& onText)
{
    return attr(ATTR_OFF_TEXT, offText).attr(ATTR_ON_TEXT, onText);
}

PanelBuilder& PanelBuilder::switchStates(const std::string& offText, int offValue, const std::string& onText,
                                         int onValue)
{
    // The texts go through states, then the switch gets its OFF and ON values.
    return states(offText, onText).attr(ATTR_OFF_VALUE, offValue).attr(ATTR_ON_VALUE, onValue);
}

PanelBuilder& PanelBuilder::panelAttr(int attribute, int v)
{
    // Acts on the panel itself, not on the current control.
    return ok() ? check(SetPanelAttribute(panel_, attribute, v)) : *this;
}
