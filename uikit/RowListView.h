#pragma once
// A list of rows laid out part by part: each normal row starts as a copy of the list's
// appearance (named texts, images and the accessory, each with its own box and visibility) and
// is then filled and placed row by row; header rows carry a caption. Rebuild a list between
// beginUpdate() and endUpdate() so it lays itself out once.

#include "RowItem.h"

#include <QListView>
#include <QVector>

class ImageList;
class RowItemDelegate;
class RowListModel;

// What a click on a row hit.
enum class RowClickKind {
    Row,        // the row outside any visible part (or chosen by keyboard)
    Text,       // a visible text part
    Image,      // a visible image part
    Accessory,  // the accessory mark
    Header,     // a header row
};

struct RowClick {
    int row = -1;
    int tag = 0;              // the row's tag
    RowClickKind kind = RowClickKind::Row;
    QString part;             // name of the part hit, empty for Row and Header
    int partTag = 0;
};

class RowListView : public QListView {
    Q_OBJECT
public:
    explicit RowListView(QWidget* parent = nullptr);
    ~RowListView() override;

    // Parts every new normal row starts with (the design-time appearance).
    void setAppearance(const QVector<RowPart>& parts) { m_appearance = parts; }
    const QVector<RowPart>& appearance() const { return m_appearance; }

    void setImageList(const ImageList* images);
    void setItemHeight(int height);       // default 50
    void setHeaderHeight(int height);     // default 30
    void setItemMargins(const QMargins& margins);
    // Whole-list opacity, for a list shown frozen while a record is being edited.
    void setOpacity(qreal opacity);
    qreal opacity() const;

    // The list's own tag, for callers that mark what a list holds.
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    void beginUpdate();
    void endUpdate();
    void clear();
    int addItem();                                  // a normal row with the appearance's parts
    int addHeader(const QString& text);
    void removeItem(int row);
    int count() const;
    const RowItem& item(int row) const;
    // For changes in place; call refreshItem() afterwards unless inside an update.
    RowItem& item(int row);
    void refreshItem(int row);

    int itemIndex() const;
    void setItemIndex(int row);                     // -1 clears the selection

    // Where a row or one of its parts stands in the viewport (empty when hidden or absent).
    QRect rowRect(int row) const;
    QRect partRect(int row, const QString& part) const;
    // Height a text part's text needs at width with word wrap, in this list's font.
    int measureTextHeight(int row, const QString& part, qreal width) const;

    RowListModel* rowModel() const { return m_model; }
    RowItemDelegate* rowDelegate() const { return m_delegate; }

signals:
    void clicked(const RowClick& click);
    // A normal row was clicked, anywhere on it.
    void itemClicked(int row);
    // The list's width changed: the row's width-dependent boxes should be placed again.
    void updateObjects(int row);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void report(const RowClick& click);

    RowListModel* m_model;
    RowItemDelegate* m_delegate;
    QVector<RowPart> m_appearance;
    int m_tag = 0;
    int m_pressRow = -1;
    int m_lastWidth = -1;
};
