#pragma once
// One cyclic column of a spinner: whole numbers from 0 to an upper bound in a fixed increment.
// It shows the values above and below the chosen one; clicking them or turning the wheel moves.

#include <QWidget>

class SpinnerColumn : public QWidget {
    Q_OBJECT
public:
    explicit SpinnerColumn(QWidget* parent = nullptr);

    // Values 0, increment, 2*increment, ... up to upperBound; an increment below 1 counts as 1.
    void setRange(int increment, int upperBound);
    int increment() const { return m_increment; }
    int upperBound() const { return m_upper; }
    int valueCount() const { return m_upper / m_increment + 1; }

    int value() const { return m_index * m_increment; }
    // Takes the nearest value of the column (a value between two goes to the nearer one, ties
    // downwards; values beyond the bound go to the last one).
    void setValue(int value);
    void stepBackward();   // the previous value; from the first to the last
    void stepForward();    // the next value; from the last to the first

    QSize sizeHint() const override;

signals:
    void valueChanged(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void setIndex(int index);
    int nearestIndex(int value) const;

    int m_increment = 1;
    int m_upper = 59;
    int m_index = 0;
};
