#pragma once
// A column that scrolls up and down only: its content is never cut at the sides, so the column
// asks its layout for at least the width its content needs (plus the vertical bar), and asks
// again whenever the content's layout changes (an area shown or hidden).

#include <QScrollArea>

class ColumnScrollArea : public QScrollArea {
public:
    explicit ColumnScrollArea(QWidget* parent = nullptr);

    // The widget must be set through this, so its layout changes are followed.
    void setColumnWidget(QWidget* widget);
    QSize minimumSizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
