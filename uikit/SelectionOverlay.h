#pragma once
// The pick list that covers a window while a value is chosen: a head with "Abbruch", the list's
// title and "Fertig" (which shows the search), an optional search bar, and the row list. The
// windows keep their own handlers; this only builds and places the controls, so both windows
// that offer pick lists look and behave alike.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class RowListView;
class RowItem;

class SelectionOverlay : public QWidget {
public:
    // searchName names the search bar; searchLabel, when not empty, stands before its field;
    // fontSize is the pixel size of the rows' texts (0: the list's font).
    SelectionOverlay(QWidget* parent, const char* searchName, const QString& searchLabel, qreal fontSize);

    // Places the overlay over area and lays it out at once.
    void place(const QRect& area);
    // Shows it over area, laid out, so rows filled afterwards are sized for the list's real width.
    void open(const QRect& area);
    // Lays out a row of the team list for a list that wide: the name at the bottom of the row,
    // and a team colour, where the row has one, as a bar from the middle of the row (the row is
    // then 60 high, else 50). Empty texts are hidden.
    static void layOutTeamRow(RowItem& row, qreal listWidth);

    QLabel* Label_AuswahlOben = nullptr;
    QPushButton* Button_auswahlAbbruch = nullptr;
    QPushButton* Button_showSearch = nullptr;
    QWidget* Layout_Search = nullptr;
    QLineEdit* Edit_AuswahlSearch = nullptr;
    QPushButton* btnEdit_AuswahlClear = nullptr;
    RowListView* ListView_Auswahl = nullptr;
};
