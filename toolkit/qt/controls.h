#pragma once
// Widgets that show one control of the model each, and pass the user's
// input back to the model (never the other way round: the model is the
// truth, widgets are refreshed from snapshots of it).
#include "toolkit/model.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <memory>

class QTabWidget;

namespace tk::qt {

// "__S" mnemonic marks to Qt's "&S" (a literal "&" doubled).
QString MnemonicText(const std::string& label);
QColor ToQColor(int rgb);
// Lets graphs, canvases, pictures and frames report their own accessibility
// roles (chart, graphic, grouping). Once per application.
void InstallAccessibleRoles();

// A snapshot of one control, taken under the model lock.
struct ControlSnapshot {
    int panel = 0;
    ControlState state;
    std::shared_ptr<Graph> graph;     // copy of the graph (plots shared)
    std::shared_ptr<Canvas> canvas;   // copy of the pixels when they changed
};

// Draws the play, pause, stop and record symbols (and the logo picture).
class SymbolButton : public QAbstractButton {
public:
    explicit SymbolButton(QWidget* parent) : QAbstractButton(parent) {}
    void setKind(int kind);
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int kind_ = PICTURE_NONE;
};

class ControlView {
public:
    ControlView(int panel, const ControlState& state, QWidget* content);
    ~ControlView();
    ControlView(const ControlView&) = delete;
    ControlView& operator=(const ControlView&) = delete;

    void apply(const ControlSnapshot& snapshot);
    int kind() const { return kind_; }
    QWidget* widget() const { return widget_; }
    QLabel* label() const { return label_; }
    // The tab control's stack of sheets (CTRL_TAB only).
    QTabWidget* tabs() const;

private:
    void create(const ControlState& state);
    void applyGeometry(const ControlState& state);

    int panel_, id_, kind_;
    QWidget* content_;
    // Guarded: Qt deletes the widgets with their panel.
    QPointer<QWidget> widget_;
    QPointer<QLabel> label_;
    uint64_t canvasVersion_ = 0;
    ControlState last_;
    bool hasLast_ = false;
};

}  // namespace tk::qt
