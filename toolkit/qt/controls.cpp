/*
 * Builds and updates the Qt widget that shows each model control. ControlView::create picks a
 * widget class by control kind and connects its signals to UserSet… and PostCtrlEvent calls; apply
 * then copies a ControlSnapshot's state onto that widget. Value changes made in apply run with the
 * widget's signals blocked, so only the user's own changes are reported back. apply finishes with
 * applyGeometry, which sizes texts, check boxes and choice rows after their text and fonts are
 * set, and it keeps the state in last_ so the next call can skip rebuilding unchanged item lists.
 * InstallAccessibleRoles lets widgets tagged with a role property report that role to assistive
 * tools.
 */
#include "toolkit/qt/controls.h"

#include "toolkit/qt/graph_widget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabWidget>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace tk::qt {

// Turns a label into Qt button text. A doubled underscore marks the next character as the
// mnemonic, a literal & is doubled so that Qt shows it, and a single underscore stays as it is.
// Example: "Freq __Mode & Span" becomes "Freq &Mode && Span".
QString MnemonicText(const std::string& label) {
    QString text;
    for (size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '_' && i + 1 < label.size() && label[i + 1] == '_') {
            text += '&';
            ++i;
            continue;
        }
        if (label[i] == '&') {
            text += "&&";
            continue;
        }
        // Keep multi-byte characters whole.
        size_t start = i;
        while (i + 1 < label.size() && (static_cast<unsigned char>(label[i + 1]) & 0xC0) == 0x80) ++i;
        text += QString::fromUtf8(label.data() + start, static_cast<int>(i - start + 1));
    }
    return text;
}

// Unpacks 0xRRGGBB. For example, 0x336699 gives red 0x33, green 0x66 and blue 0x99; bits above the
// low 24 are ignored.
QColor ToQColor(int rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

namespace {

// Posts EVENT_LEFT_DOUBLE_CLICK for its control and returns false, so the watched widget still
// handles the double click itself.
class DoubleClickFilter : public QObject {
public:
    DoubleClickFilter(int panel, int control, QObject* parent) : QObject(parent), panel_(panel), control_(control) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick) PostCtrlEvent(panel_, control_, EVENT_LEFT_DOUBLE_CLICK);
        return false;
    }

private:
    int panel_, control_;
};

class CanvasWidget : public QWidget {
public:
    using QWidget::QWidget;
    // Copies a row-major buffer of width×height pixels into an opaque image, forcing alpha to
    // full. A canvas with zero width or height still gets a 1×1 image filled with the background.
    // Precondition: pixels holds at least width*height values.
    void setPixels(const Canvas& canvas) {
        image_ = QImage(std::max(canvas.width, 1), std::max(canvas.height, 1), QImage::Format_RGB32);
        image_.fill(ToQColor(canvas.background));
        for (int y = 0; y < canvas.height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image_.scanLine(y));
            const uint32_t* src = canvas.pixels.data() + static_cast<size_t>(y) * canvas.width;
            for (int x = 0; x < canvas.width; ++x) line[x] = 0xFF000000u | src[x];
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(0, 0, image_);
    }

private:
    QImage image_;
};

// Radio buttons side by side: the two states of a switch, or a ring's items.
class ChoiceRow : public QWidget {
public:
    // The tab stop follows the checked choice each time the group reports a toggle.
    ChoiceRow(QWidget* parent) : QWidget(parent), group_(new QButtonGroup(this)) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(2, 0, 2, 0);
        layout->setSpacing(6);
        QObject::connect(group_, &QButtonGroup::idToggled, this, [this] { updateTabStop(); });
    }
    void setChoices(const QStringList& texts) {
        // The same texts keep the existing buttons and their checked state. Otherwise every button
        // is rebuilt with ids 0, 1, … in order, and these ids are the indices that idToggled
        // reports.
        if (texts == texts_) return;
        texts_ = texts;
        for (auto* button : group_->buttons()) {
            group_->removeButton(button);
            delete button;
        }
        int index = 0;
        for (const auto& text : texts) {
            auto* button = new QRadioButton(text, this);
            group_->addButton(button, index++);
            layout()->addWidget(button);
        }
        updateTabStop();
    }
    // The row's width for its place of `width` pixels. A panel scaled down
    // for a small screen keeps the controls' places but not the font: the
    // choices then draw closer together rather than reach over the control
    // beside them; only what still does not fit widens the row.
    int fitTo(int width) {
        auto* row = static_cast<QHBoxLayout*>(layout());
        constexpr int kMargin = 2, kSpacing = 6;
        // Tries spacings from 6 down to 0; the margins shrink along with the spacing once it drops
        // below 2. If no spacing fits, the row is as wide as its hint with zero margins and
        // spacing. The last setting tried stays on the layout.
        for (int spacing = kSpacing; spacing >= 0; --spacing) {
            const int margin = std::min(kMargin, spacing);
            row->setContentsMargins(margin, 0, margin, 0);
            row->setSpacing(spacing);
            if (sizeHint().width() <= width) return width;
        }
        return sizeHint().width();
    }
    void setChecked(int index) {
        {
            // The blocker keeps a choice made by the program from reaching the model as the
            // user's. It also silences the tab-stop connection, which is why updateTabStop is
            // called explicitly afterwards.
            QSignalBlocker block(group_);
            if (auto* button = group_->button(index)) button->setChecked(true);
        }
        updateTabStop();
    }
    // Each choice is read with the name of the control: "Freq Mode: Start"
    // is not taken for the Start button.
    void setNames(const QString& name) {
        for (auto* button : group_->buttons()) {
            // The & mnemonic markers are dropped from the spoken text.
            const QString text = button->text().remove('&');
            button->setAccessibleName(name.isEmpty() ? text : name + ": " + text);
        }
    }
    QButtonGroup* group() const { return group_; }

private:
    // Tab stops at the chosen one only; the arrow keys move between choices.
    void updateTabStop() {
        QAbstractButton* stop = group_->checkedButton();
        // With nothing checked, the first choice takes the tab stop, so the row can still be
        // reached by keyboard.
        if (!stop && !group_->buttons().isEmpty()) stop = group_->buttons().first();
        for (auto* button : group_->buttons()) button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
    }

    QButtonGroup* group_;
    QStringList texts_;
};

// A numeric entry that takes a typed number whole. A plain spin box drops
// every key that would leave its range, so 99999 typed into a field that
// ends at 70000 became 9999 without a word. Here any number may be typed;
// when the entry ends, one outside the range is held to the nearest limit
// and a hint beside the field says so.
class NumericBox : public QDoubleSpinBox {
public:
    using QDoubleSpinBox::QDoubleSpinBox;

    // Where the base spin box rejects the text, a lone sign or anything Parse reads as a number
    // still counts as Intermediate, so typing can go past the range. The final value is settled in
    // fixup.
    QValidator::State validate(QString& text, int& pos) const override {
        QValidator::State state = QDoubleSpinBox::validate(text, pos);
        if (state != QValidator::Invalid) return state;
        const QString entry = text.trimmed();
        if (entry == "-" || entry == "+") return QValidator::Intermediate;
        bool ok = false;
        Parse(entry, &ok);
        return ok ? QValidator::Intermediate : state;
    }

    void fixup(QString& text) const override {
        bool ok = false;
        const double typed = Parse(text.trimmed(), &ok);
        if (!ok) {
            QDoubleSpinBox::fixup(text);
            return;
        }
        // Example: with a range of 1 to 10, a typed 25 is held at 10 and the hint appears below
        // the field for kHintMilliseconds. A number inside the range is only reformatted. The hint
        // is also kept in the tkRangeHint property.
        const double held = std::clamp(typed, minimum(), maximum());
        text = textFromValue(held);
        if (held != typed) {
            const QString hint = QString("%1 is outside %2 … %3: set to %4")
                                     .arg(locale().toString(typed, 'g', 12), textFromValue(minimum()),
                                          textFromValue(maximum()), text);
            // fixup is const, but showing the hint and storing the property both need the widget
            // itself.
            auto* self = const_cast<NumericBox*>(this);
            QToolTip::showText(self->mapToGlobal(QPoint(0, height())), hint, self, QRect(), kHintMilliseconds);
            self->setProperty("tkRangeHint", hint);
        }
    }

private:
    static constexpr int kHintMilliseconds = 5000;

    // Group separators are removed first. If reading in the widget's locale fails, the C locale is
    // tried on the same stripped text.
    double Parse(const QString& entry, bool* ok) const {
        QString plain = entry;
        plain.remove(locale().groupSeparator());
        double value = locale().toDouble(plain, ok);
        if (!*ok) value = QLocale::c().toDouble(plain, ok);
        return value;
    }
};

class PictureWidget : public QWidget {
public:
    using QWidget::QWidget;
    int kind = PICTURE_NONE;

protected:
    // Draws only for PICTURE_LOGO; every other kind leaves the widget blank.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (kind != PICTURE_LOGO) return;
        QRectF r = rect().adjusted(1, 1, -1, -1);
        QLinearGradient gradient(r.topLeft(), r.bottomRight());
        gradient.setColorAt(0, QColor(0x1F, 0x3A, 0x5F));
        gradient.setColorAt(1, QColor(0x2E, 0x6D, 0xA4));
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        p.drawRoundedRect(r, 6, 6);
        // A small spectrum trace beside the name.
        QPainterPath trace;
        // The trace is at most 1.4 times the height wide and never wider than a third of the
        // width. Its nine points start 6 pixels in from the left and are spaced w/10 apart.
        const double w = std::min(r.height() * 1.4, r.width() / 3);
        const double base = r.bottom() - r.height() * 0.2;
        trace.moveTo(r.left() + 6, base);
        const double peaks[] = {0.1, 0.2, 0.15, 0.7, 0.25, 0.12, 0.45, 0.1, 0.18};
        for (int i = 0; i < 9; ++i)
            trace.lineTo(r.left() + 6 + (i + 1) * w / 10, base - peaks[i] * r.height() * 0.75);
        p.setPen(QPen(QColor(0x7F, 0xE0, 0x7F), 2));
        p.setBrush(Qt::NoBrush);
        p.drawPath(trace);
        QFont font = this->font();
        font.setBold(true);
        // The name starts at half the height and is never smaller than 8 pixels.
        font.setPixelSize(std::max(8, static_cast<int>(r.height() * 0.5)));
        // Shrink the name until it fits beside the trace.
        const double room = r.width() - w - 18;
        while (font.pixelSize() > 8 && QFontMetrics(font).horizontalAdvance("Tivarel") > room)
            font.setPixelSize(font.pixelSize() - 1);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(r.adjusted(w + 14, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, "Tivarel");
    }
};

// This is an unchecked cast: callers choose T by kind_, which also decided the widget's class in
// create.
template <class T> T* As(QWidget* w) { return static_cast<T*>(w); }

// Sets a colour for the enabled states only: a dimmed control keeps the
// style's grey text, so a coloured label (Start, Stop, markers) still looks dimmed.
void SetColor(QWidget* w, QPalette::ColorRole role, int rgb) {
    QPalette palette = w->palette();
    // Returning early when the active colour already matches avoids setting the palette again on
    // every apply.
    if (palette.color(QPalette::Active, role) == ToQColor(rgb)) return;
    palette.setColor(QPalette::Active, role, ToQColor(rgb));
    palette.setColor(QPalette::Inactive, role, ToQColor(rgb));
    w->setPalette(palette);
}

// Keeps huge or infinite limits out of the spin box: both range ends are bounded to ±1e15.
double DisplayLimit(double v) { return std::clamp(v, -1e15, 1e15); }

// True only when both the left and the right anchor bits are set.
bool StretchesWithPanel(const ControlState& s) {
    return (s.anchors & VAL_ANCHOR_LEFT) && (s.anchors & VAL_ANCHOR_RIGHT);
}

// Frames, texts, pictures and labels only show something. Where one reaches
// over another control (a label above its field, a frame round a group, a
// text beside a check box) the mouse must still reach that control.
bool IsDisplayOnly(int kind) {
    return kind == CTRL_TEXT_MSG || kind == CTRL_DECORATION || kind == CTRL_PICTURE;
}

// Clicks pass through to whatever lies beneath, and the widget never takes keyboard focus.
void MakeDisplayOnly(QWidget* w) {
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    w->setFocusPolicy(Qt::NoFocus);
    w->lower();   // drawn beneath every control already there
}

// The accessibility role of widgets Qt would otherwise report as a plain
// client area (see InstallAccessibleRoles).
void SetAccessibleRole(QWidget* w, QAccessible::Role role) { w->setProperty("tkAccessibleRole", static_cast<int>(role)); }

// Widgets without the tkAccessibleRole property get null, so Qt falls back to its usual interface
// for them.
QAccessibleInterface* RoleFactory(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    const QVariant role = widget->property("tkAccessibleRole");
    if (!role.isValid()) return nullptr;
    return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
}

// Sets a font point size; 0 hands the widget back to the font it inherits.
void ApplyPointSize(QWidget* w, int pointSize) {
    if (pointSize > 0) {
        // Skips only when this size is already set explicitly on the widget. An inherited font of
        // the same size is still pinned with setFont.
        if (w->font().pointSize() == pointSize && w->testAttribute(Qt::WA_SetFont)) return;
        QFont f = w->font();
        f.setPointSize(pointSize);
        w->setFont(f);
    } else if (w->testAttribute(Qt::WA_SetFont)) {
        w->setFont(QFont());
    }
}

}  // namespace

// The factory is installed once; later calls do nothing.
void InstallAccessibleRoles() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(RoleFactory);
}

// Repaints only when the picture kind actually changes.
void SymbolButton::setKind(int kind) {
    if (kind_ == kind) return;
    kind_ = kind;
    update();
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    QRectF r = rect().adjusted(1, 1, -1, -1);
    // A pressed button's face takes the Mid colour, and focus adds an inner ring inset 2 pixels.
    QColor face = isDown() ? palette().color(QPalette::Mid) : palette().color(QPalette::Button);
    p.setPen(QPen(palette().color(QPalette::Shadow), 1));
    p.setBrush(face);
    p.drawRoundedRect(r, 4, 4);
    if (hasFocus()) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 3, 3);
    }
    // Symbols are sized from half the shorter side, so they stay in proportion in a stretched
    // button. Play and record use their own fill when enabled; a disabled symbol takes the
    // palette's disabled button-text colour.
    const double s = std::min(r.width(), r.height()) * 0.5;
    const QPointF c = r.center();
    QColor ink = enabled ? QColor(0x20, 0x20, 0x20) : palette().color(QPalette::Disabled, QPalette::ButtonText);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    switch (kind_) {
    case PICTURE_PLAY: {
        QPolygonF triangle;
        triangle << QPointF(c.x() - s * 0.4, c.y() - s * 0.5) << QPointF(c.x() + s * 0.5, c.y())
                 << QPointF(c.x() - s * 0.4, c.y() + s * 0.5);
        p.setBrush(enabled ? QColor(0x1E, 0x8C, 0x2F) : ink);
        p.drawPolygon(triangle);
        break;
    }
    case PICTURE_PAUSE:
        p.drawRect(QRectF(c.x() - s * 0.4, c.y() - s * 0.5, s * 0.28, s));
        p.drawRect(QRectF(c.x() + s * 0.12, c.y() - s * 0.5, s * 0.28, s));
        break;
    case PICTURE_STOP: p.drawRect(QRectF(c.x() - s * 0.42, c.y() - s * 0.42, s * 0.84, s * 0.84)); break;
    case PICTURE_RECORD:
        p.setBrush(enabled ? QColor(0xD0, 0x20, 0x20) : ink);
        p.drawEllipse(c, s * 0.45, s * 0.45);
        break;
    // Any other kind shows the button's text centred in place of a symbol.
    default: {
        p.setPen(ink);
        p.drawText(r, Qt::AlignCenter, text());
        break;
    }
    }
}

// The widget exists from construction, but its text, value and geometry arrive only with apply.
ControlView::ControlView(int panel, const ControlState& state, QWidget* content)
    : panel_(panel), id_(state.id), kind_(state.kind), content_(content) {
    create(state);
}

// The widget and its label are children of content_; deleting them here removes them from the
// panel together with the view.
ControlView::~ControlView() {
    delete label_;
    delete widget_;
}

QTabWidget* ControlView::tabs() const { return kind_ == CTRL_TAB ? As<QTabWidget>(widget_) : nullptr; }

void ControlView::create(const ControlState& state) {
    const int panel = panel_, id = id_;
    // The kinds listed either draw their own text, show none, or only display; every other kind
    // gets a separate QLabel placed above it.
    auto needsLabel = [&] {
        switch (kind_) {
        case CTRL_TEXT_MSG:
        case CTRL_COMMAND_BUTTON:
        case CTRL_PICTURE_BUTTON:
        case CTRL_CHECK_BOX:
        case CTRL_TIMER:
        case CTRL_DECORATION:
        case CTRL_CANVAS:
        case CTRL_TAB:
        case CTRL_PICTURE: return false;
        default: return true;
        }
    };
    switch (kind_) {
    case CTRL_NUMERIC: {
        auto* spin = new NumericBox(content_);
        // Without keyboard tracking, valueChanged arrives when typing ends or an arrow steps, not
        // with each key, so partial numbers never reach the model.
        spin->setKeyboardTracking(false);
        spin->setAccelerated(true);
        QObject::connect(spin, &QDoubleSpinBox::valueChanged,
                         [panel, id](double v) { UserSetNumber(panel, id, v, true); });
        spin->installEventFilter(new DoubleClickFilter(panel, id, spin));
        widget_ = spin;
        break;
    }
    case CTRL_NUMERIC_HSLIDE:
    case CTRL_NUMERIC_VSLIDE: {
        auto* slider = new QSlider(kind_ == CTRL_NUMERIC_HSLIDE ? Qt::Horizontal : Qt::Vertical, content_);
        slider->setTickPosition(QSlider::TicksBelow);
        // Turns the integer position back into a value using the step that apply stored. The last
        // argument is false while the handle is being dragged, and the release then posts
        // EVENT_COMMIT.
        auto send = [panel, id, slider](int position) {
            UserSetNumber(panel, id, position * slider->property("tkStep").toDouble(), !slider->isSliderDown());
        };
        QObject::connect(slider, &QSlider::valueChanged, send);
        QObject::connect(slider, &QSlider::sliderReleased, [panel, id] { PostCtrlEvent(panel, id, EVENT_COMMIT); });
        widget_ = slider;
        break;
    }
    case CTRL_STRING: {
        auto* edit = new QLineEdit(content_);
        QObject::connect(edit, &QLineEdit::editingFinished, [panel, id, edit] {
            // A read-only indicator field never reports its text.
            if (edit->isReadOnly()) return;
            UserSetText(panel, id, edit->text().toStdString(), true);
        });
        edit->installEventFilter(new DoubleClickFilter(panel, id, edit));
        widget_ = edit;
        break;
    }
    case CTRL_TEXT_MSG: {
        auto* text = new QLabel(content_);
        text->setTextFormat(Qt::PlainText);
        widget_ = text;
        break;
    }
    case CTRL_COMMAND_BUTTON: {
        auto* button = new QPushButton(content_);
        QObject::connect(button, &QPushButton::clicked, [panel, id] { PostCtrlEvent(panel, id, EVENT_COMMIT); });
        widget_ = button;
        break;
    }
    case CTRL_PICTURE_BUTTON: {
        auto* button = new SymbolButton(content_);
        button->setFocusPolicy(Qt::StrongFocus);
        QObject::connect(button, &QAbstractButton::clicked, [panel, id] { PostCtrlEvent(panel, id, EVENT_COMMIT); });
        widget_ = button;
        break;
    }
    case CTRL_CHECK_BOX: {
        auto* box = new QCheckBox(content_);
        // toggled, not clicked: a screen reader's Toggle action or the space
        // key changes the box without a click. The program's own changes come
        // with the signals blocked.
        QObject::connect(box, &QCheckBox::toggled, [panel, id](bool on) { UserSetNumber(panel, id, on ? 1 : 0, true); });
        widget_ = box;
        break;
    }
    case CTRL_TOGGLE_BUTTON: {
        auto* button = new QPushButton(content_);
        button->setCheckable(true);
        QObject::connect(button, &QPushButton::toggled, [panel, id](bool on) { UserSetNumber(panel, id, on ? 1 : 0, true); });
        widget_ = button;
        break;
    }
    case CTRL_BINARY_SWITCH:
    case CTRL_RING_SLIDE: {
        auto* row = new ChoiceRow(content_);
        const int kind = kind_;
        QObject::connect(row->group(), &QButtonGroup::idToggled, [panel, id, kind, row](int index, bool checked) {
            if (!checked) return;   // the choice left; the one taken reports
            if (kind == CTRL_RING_SLIDE) {
                UserSetIndex(panel, id, index, true);
            } else {
                // Index 1 is the on choice; the value sent is the tkOn or tkOff property that
                // apply stored on the row.
                UserSetNumber(panel, id, row->property(index ? "tkOn" : "tkOff").toInt(), true);
            }
        });
        widget_ = row;
        break;
    }
    case CTRL_RING: {
        auto* combo = new QComboBox(content_);
        // activated, unlike currentIndexChanged, fires only for the user's choice.
        QObject::connect(combo, &QComboBox::activated, [panel, id](int index) { UserSetIndex(panel, id, index, true); });
        widget_ = combo;
        break;
    }
    case CTRL_COLOR_NUMERIC: {
        auto* button = new QPushButton(content_);
        // The dialog opens at the colour apply last stored in tkColor. Cancelling gives an invalid
        // colour, and then nothing is sent.
        QObject::connect(button, &QPushButton::clicked, [panel, id, button] {
            QColor current = button->property("tkColor").value<QColor>();
            QColor chosen = QColorDialog::getColor(current, button->window(), button->accessibleName());
            if (chosen.isValid()) UserSetNumber(panel, id, MakeColor(chosen.red(), chosen.green(), chosen.blue()), true);
        });
        widget_ = button;
        break;
    }
    case CTRL_GRAPH:
        widget_ = new GraphWidget(panel, id, content_);
        SetAccessibleRole(widget_, QAccessible::Chart);
        break;
    case CTRL_CANVAS:
        widget_ = new CanvasWidget(content_);
        SetAccessibleRole(widget_, QAccessible::Graphic);
        break;
    case CTRL_PICTURE:
        widget_ = new PictureWidget(content_);
        SetAccessibleRole(widget_, QAccessible::Graphic);
        break;
    case CTRL_DECORATION: {
        auto* frame = new QFrame(content_);
        SetAccessibleRole(frame, QAccessible::Grouping);
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setFrameShadow(QFrame::Raised);
        frame->setAutoFillBackground(false);
        widget_ = frame;
        break;
    }
    case CTRL_TAB: {
        auto* tabs = new QTabWidget(content_);
        // currentChanged gives -1 when no page remains. Each page's tkPanel property names the
        // sheet panel that is reported as active.
        QObject::connect(tabs, &QTabWidget::currentChanged, [panel, id, tabs](int index) {
            if (index < 0) return;
            if (QWidget* page = tabs->widget(index)) UserSetActiveSheet(panel, id, page->property("tkPanel").toInt());
        });
        widget_ = tabs;
        break;
    }
    case CTRL_TIMER:
    // Timers and unknown kinds get no widget and no label; apply then only records kind_.
    default: widget_ = nullptr; break;
    }
    if (widget_) {
        // The object name ctrl_<id> ties the widget to its control id.
        widget_->setObjectName(QString("ctrl_%1").arg(id_));
        if (IsDisplayOnly(kind_)) MakeDisplayOnly(widget_);
        widget_->show();
    }
    if (widget_ && needsLabel()) {
        label_ = new QLabel(content_);
        // As the widget's buddy, the label's mnemonic moves focus to the control.
        label_->setBuddy(widget_);
        MakeDisplayOnly(label_);
        label_->show();
    }
    (void)state;
}

void ControlView::applyGeometry(const ControlState& s) {
    if (!widget_) return;
    int left = s.left, width = s.width, height = s.height;
    switch (kind_) {
    case CTRL_TEXT_MSG:
    case CTRL_CHECK_BOX: {
        // A text longer than its place grows away from its justified edge.
        QSize hint = widget_->sizeHint();
        // A text that stretches with the panel keeps its width and is shortened in apply; others
        // grow to their hint. Example: right-justified text in an 80 pixel place with a 120 pixel
        // hint becomes 120 wide and its left edge moves 40 pixels left; centred text moves 20.
        const int wider = kind_ == CTRL_TEXT_MSG && StretchesWithPanel(s) ? width : std::max(width, hint.width());
        if (kind_ == CTRL_TEXT_MSG && s.justify == VAL_RIGHT_JUSTIFIED) left -= wider - width;
        if (kind_ == CTRL_TEXT_MSG && s.justify == VAL_CENTER_JUSTIFIED) left -= (wider - width) / 2;
        width = wider;
        height = std::max(height, hint.height());
        break;
    }
    case CTRL_BINARY_SWITCH:
    // Switch and ring-slide rows may widen past their place when squeezing the spacing is not
    // enough.
    case CTRL_RING_SLIDE: width = static_cast<ChoiceRow*>(widget_.data())->fitTo(width); break;
    default: break;
    }
    widget_->setGeometry(left, s.top, width, height);
    if (label_) {
        label_->adjustSize();
        // The label sits one pixel above the place at its original left, not at any left that was
        // shifted for justification.
        label_->move(s.left, s.top - label_->height() - 1);
    }
}

void ControlView::apply(const ControlSnapshot& snapshot) {
    const ControlState& s = snapshot.state;
    kind_ = s.kind;
    if (!widget_) return;
    // first stays true until an apply completes; last_ holds the previous state for the item
    // comparison below.
    const bool first = !hasLast_;
    const ControlState& old = last_;
    QWidget* w = widget_;

    if (label_) {
        label_->setText(MnemonicText(s.label));
        // The label hides with the control, when its own flag is off, or when it has no text.
        label_->setVisible(s.visible && s.labelVisible && !s.label.empty());
        label_->setEnabled(!s.dimmed);
        SetColor(label_, QPalette::WindowText, s.labelColor);
        ApplyPointSize(label_, s.labelPointSize);
    }
    ApplyPointSize(w, s.textPointSize);
    w->setEnabled(!s.dimmed);
    w->setAccessibleName(QString::fromStdString(AccessibleName(s)));
    w->setAccessibleDescription(QString::fromStdString(AccessibleDescription(s)));
    const bool indicator = s.mode == VAL_INDICATOR;

    switch (kind_) {
    case CTRL_NUMERIC: {
        auto* spin = As<QDoubleSpinBox>(w);
        QSignalBlocker block(spin);
        // Integers show no decimals, whatever the precision says.
        spin->setDecimals(s.dataType == VAL_INTEGER ? 0 : s.precision);
        spin->setRange(DisplayLimit(s.minValue), DisplayLimit(s.maxValue));
        spin->setSingleStep(s.increment);
        spin->setReadOnly(indicator);
        spin->setButtonSymbols(indicator ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
        spin->setFocusPolicy(indicator ? Qt::NoFocus : Qt::StrongFocus);
        // The value is set only when it differs, except on the first apply, when it is always set.
        if (spin->value() != s.number || first) spin->setValue(s.number);
        // A range tooltip appears only in control mode, and only when at least one limit is below
        // 1e15 in size.
        const bool bounded = std::fabs(s.minValue) < 1e15 || std::fabs(s.maxValue) < 1e15;
        spin->setToolTip(indicator || !bounded ? QString()
                                               : QString("From %1 to %2").arg(spin->textFromValue(spin->minimum()),
                                                                              spin->textFromValue(spin->maximum())));
        SetColor(spin, QPalette::Text, s.textColor);
        SetColor(spin, QPalette::Base, s.textBg);
        break;
    }
    case CTRL_NUMERIC_HSLIDE:
    case CTRL_NUMERIC_VSLIDE: {
        auto* slider = As<QSlider>(w);
        QSignalBlocker block(slider);
        // A non-positive increment counts as 1. Limits at or beyond 1e12 in size, or NaN, fall
        // back to 0…100. Example: 0 to 1,000,000 with step 1 is 1,000,000 steps, so the step
        // becomes 10.
        double min = s.minValue, max = s.maxValue, step = s.increment > 0 ? s.increment : 1;
        if (!(std::fabs(min) < 1e12 && std::fabs(max) < 1e12)) {
            min = 0;
            max = 100;
        }
        // Too fine a step for the slider's positions becomes coarser.
        if ((max - min) / step > 100000) step = (max - min) / 100000;
        // A position is the value in steps counted from zero, not from the
        // minimum: with a step of 1 the slider's own value, which a screen
        // reader reads, is the value shown (Speed 1 read 11 before).
        const int lowest = static_cast<int>(std::ceil(min / step - 1e-9));
        // Example: 0.5 to 10 with step 0.5 gives positions 1 to 20. A value of 3.2 sits at
        // lround(6.4) = 6, which the slider reports back as 3.0. The 1e-9 keeps limits that are
        // exact multiples of the step from rounding away.
        const int highest = std::max(lowest, static_cast<int>(std::floor(max / step + 1e-9)));
        slider->setProperty("tkStep", step);
        slider->setRange(lowest, highest);
        // Gives about ten ticks across the range, never closer together than one position.
        slider->setTickInterval(std::max(1, (highest - lowest) / 10));
        slider->setValue(static_cast<int>(std::lround(s.number / step)));
        // A slider has no read-only mode, so indicators are shown disabled.
        slider->setEnabled(!s.dimmed && !indicator);
        slider->setToolTip(QString::number(s.number, 'f', s.dataType == VAL_INTEGER ? 0 : s.precision));
        break;
    }
    case CTRL_STRING: {
        auto* edit = As<QLineEdit>(w);
        QSignalBlocker block(edit);
        QString text = QString::fromStdString(s.text);
        // Setting the text only when it changed leaves the cursor and selection alone while the
        // user edits.
        if (edit->text() != text) edit->setText(text);
        edit->setReadOnly(indicator);
        SetColor(edit, QPalette::Text, s.textColor);
        SetColor(edit, QPalette::Base, s.textBg);
        break;
    }
    case CTRL_TEXT_MSG: {
        auto* text = As<QLabel>(w);
        // A text that stretches with the panel keeps to its place (it would
        // reach into its neighbours when the panel narrows) and shortens
        // what does not fit; the whole text stays its description.
        const QString full = QString::fromStdString(s.text);
        QString shown = full;
        // Multi-line texts are never shortened.
        if (StretchesWithPanel(s) && !full.contains('\n'))
            shown = text->fontMetrics().elidedText(full, Qt::ElideRight, std::max(0, s.width));
        text->setText(shown);
        // When the text is shortened, this replaces the description set above with the full text.
        if (shown != full) text->setAccessibleDescription(full);
        const Qt::Alignment horizontal = s.justify == VAL_RIGHT_JUSTIFIED    ? Qt::AlignRight
                                         : s.justify == VAL_CENTER_JUSTIFIED ? Qt::AlignHCenter
                                                                             : Qt::AlignLeft;
        text->setAlignment(horizontal | Qt::AlignVCenter);
        // A label colour of 0 falls back to the text colour.
        SetColor(text, QPalette::WindowText, s.labelColor != 0 ? s.labelColor : s.textColor);
        break;
    }
    case CTRL_COMMAND_BUTTON: {
        auto* button = As<QPushButton>(w);
        button->setText(MnemonicText(s.label));
        SetColor(button, QPalette::ButtonText, s.labelColor);
        break;
    }
    case CTRL_PICTURE_BUTTON: {
        auto* button = As<SymbolButton>(w);
        button->setKind(s.pictureKind);
        button->setText(MnemonicText(s.label));
        // The tooltip carries the accessible name, because the symbol kinds draw no text.
        button->setToolTip(QString::fromStdString(AccessibleName(s)));
        break;
    }
    case CTRL_CHECK_BOX: {
        auto* box = As<QCheckBox>(w);
        QSignalBlocker block(box);
        box->setText(MnemonicText(s.label));
        box->setChecked(s.number != 0);
        SetColor(box, QPalette::WindowText, s.labelColor);
        break;
    }
    case CTRL_TOGGLE_BUTTON: {
        auto* button = As<QPushButton>(w);
        QSignalBlocker block(button);
        button->setChecked(s.number != 0);
        button->setText(MnemonicText(s.number != 0 ? s.onText : s.offText));
        break;
    }
    case CTRL_BINARY_SWITCH: {
        auto* row = static_cast<ChoiceRow*>(w);
        row->setProperty("tkOn", s.onValue);
        row->setProperty("tkOff", s.offValue);
        // Off is choice 0 and on is choice 1, matching the index read in create's handler.
        row->setChoices({MnemonicText(s.offText), MnemonicText(s.onText)});
        row->setNames(QString::fromStdString(AccessibleName(s)));
        // On is checked only when the number equals onValue and the two values differ; any other
        // number shows off.
        row->setChecked(s.number == s.onValue && s.onValue != s.offValue ? 1 : 0);
        break;
    }
    case CTRL_RING_SLIDE:
    case CTRL_RING: {
        // Items count as changed on the first apply, when the count differs, or when any label
        // differs; only then is the combo cleared and refilled.
        bool itemsChanged = first || old.items.size() != s.items.size() ||
                            !std::equal(old.items.begin(), old.items.end(), s.items.begin(),
                                        [](const ListItem& a, const ListItem& b) { return a.label == b.label; });
        if (kind_ == CTRL_RING) {
            auto* combo = As<QComboBox>(w);
            QSignalBlocker block(combo);
            if (itemsChanged) {
                combo->clear();
                for (const auto& item : s.items) combo->addItem(QString::fromStdString(item.label));
            }
            combo->setCurrentIndex(s.index);
            combo->setEnabled(!s.dimmed && !indicator);
        } else {
            auto* row = static_cast<ChoiceRow*>(w);
            QStringList texts;
            for (const auto& item : s.items) texts << QString::fromStdString(item.label);
            row->setChoices(texts);
            row->setNames(QString::fromStdString(AccessibleName(s)));
            row->setChecked(s.index);
        }
        break;
    }
    case CTRL_COLOR_NUMERIC: {
        auto* button = As<QPushButton>(w);
        QColor color = ToQColor(static_cast<int>(s.number));
        button->setProperty("tkColor", color);
        // A style sheet shows the colour as the button's background, while tkColor feeds the
        // dialog opened in create.
        button->setStyleSheet(QString("QPushButton { background-color: %1; border: 1px solid #606060; }").arg(color.name()));
        button->setToolTip(color.name().toUpper());
        break;
    }
    case CTRL_GRAPH:
        // Graph and canvas data arrive only when the snapshot carries them; without data the
        // widget keeps what it last showed.
        if (snapshot.graph) static_cast<GraphWidget*>(w)->setGraph(*snapshot.graph);
        static_cast<GraphWidget*>(w)->setTooltip(s.tooltip);
        break;
    case CTRL_CANVAS:
        if (snapshot.canvas) static_cast<CanvasWidget*>(w)->setPixels(*snapshot.canvas);
        break;
    case CTRL_PICTURE: {
        auto* picture = static_cast<PictureWidget*>(w);
        if (picture->kind != s.pictureKind) {
            picture->kind = s.pictureKind;
            picture->update();
        }
        break;
    }
    default: break;
    }
    // Geometry comes after texts and fonts are set, because applyGeometry sizes texts, check boxes
    // and choice rows from their size hints.
    applyGeometry(s);
    w->setVisible(s.visible);
    // On its first apply a frame is lowered again, so it stays beneath the controls it encloses.
    if (kind_ == CTRL_DECORATION && first) w->lower();
    last_ = s;
    hasLast_ = true;
}

}  // namespace tk::qt
