#pragma once
// A colour picker: a field of hues and brightness, a row of common colours and a text field for
// "#RRGGBB". A text that is no colour is refused: the field is marked and the colour stays.
// Bound to a ColorBox, every pick shows in the box at once.
#include <QPointer>
#include <QWidget>

class ColorBox;
class QLabel;
class QLineEdit;

class ColorPanel : public QWidget {
    Q_OBJECT
public:
    explicit ColorPanel(QWidget* parent = nullptr);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    void setColorBox(ColorBox* box);
    QLineEdit* textEdit() const { return m_text; }
    // The colour a text names ("#RRGGBB", "#AARRGGBB" or an SVG name); invalid when none.
    static QColor parseColor(const QString& text);
    QSize sizeHint() const override { return {260, 200}; }

signals:
    void colorPicked(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect feld() const;
    QRect farbReihe() const;
    void pickAt(const QPoint& pos);
    void pick(const QColor& color);
    void textEntered();

    QColor m_color = Qt::white;
    QLineEdit* m_text;
    QLabel* m_fehler;
    QPointer<ColorBox> m_box;
};
