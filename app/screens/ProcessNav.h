#pragma once

#include <QColor>
#include <QWidget>

class AppState;

// The step indicator over every screen: "Card › Cull › Review › Delete", the current step green,
// earlier steps brighter than later ones, any other step that cannot be clicked dimmed to half of
// that; a click on an enabled step moves there. Derived from the state's phase and session at every
// paint.
class ProcessNav : public QWidget {
    Q_OBJECT

public:
    static constexpr int stepCount = 4;
    // Space outside the capsule, to the window's top and right edges.
    static constexpr int marginTop = 6;
    static constexpr int marginRight = 10;

    explicit ProcessNav(AppState& state, QWidget* parent = nullptr);

    static QString label(int step);
    int currentStep() const;
    bool isStepEnabled(int step) const;
    // The colour of a step's place in the process: green, or white brighter before the current step.
    QColor stepColor(int step) const;
    // What the label is painted in: the step's colour, at half its opacity while it cannot be
    // clicked, unless it is the current step.
    QColor stepInk(int step) const;
    // Where a step's label lies, in this widget's coordinates.
    QRect stepRect(int step) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int stepAt(const QPoint& position) const;
    // A pointing hand over a step that can be clicked, the arrow elsewhere.
    void updateCursor(const QPoint& position);
    void stateChanged();

    AppState& m_state;
};
