#pragma once
// An on/off switch: a checkable button painted as a sliding knob. toggled() follows every change,
// switched() only the user's (a click, or Space while focused), so loading a stored state
// stores nothing.
#include <QAbstractButton>

class Switch : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

signals:
    void switched(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override;
};
