#pragma once
// The main window with the master data of the editor tests: cost centres, an address, an order, a
// work order, a project, cost types of each time mode and kind, a material; and the user's moves:
// pick a row, start an entry, type into a field, enter a text through the panel.

#include "MainWindowFixture.h"

#include "uikit/DateEdit.h"
#include "uikit/NumericEdit.h"
#include "uikit/RowListView.h"
#include "uikit/SelectionOverlay.h"
#include "uikit/TextInputPanel.h"

#include <QCalendarWidget>
#include <QPlainTextEdit>

class EditorFieldsWindow : public MainWindowEditor {
protected:
    void SetUp() override
    {
        MainWindowEditor::SetUp();
        giveGroup(Person, 1, Rechte);
        execUi("insert into Z_KOSTENSTELLE (Mandant_ID, ZKS_Nr, ZKS_Bezeichnung) values (7, 'K1', 'Werkstatt'), (7, 'K2', 'Lager')");
        execUi("insert into A_ADRESSEN (Mandant_ID, ADR_ID, ADR_Nr, ADR_Sortierung) values (7, 1, 1001, 'Bäckerei Kurz')");
        execUi("insert into R_KAUFTRAG (Mandant_ID, RKA_ID, RKA_ExtAufNr, RKA_Bezeichnung, RKA_KS, Fakturacode) values (7, 11, 'A-11', 'Heizung', 'K1', 'W')");
        execUi("insert into R_KWERKAUFTRAG (Mandant_ID, RKA_ID, RKA_ExtAufNr, RKA_Bezeichnung, Fakturacode) values (7, 12, 'W-12', 'Wartung', 'K')");
        execUi("insert into P_PROJEKT (Mandant_ID, PRO_ID, PRO_Nr, PRO_Bezeichnung, PRO_KS, Fakturacode) values (7, 21, 'P-21', 'Neubau', 'K2', 'G')");
        execUi("insert into Z_KOSTENART (Mandant_ID, ZKA_Nr, ZKA_Bezeichnung, ZKA_Type, ZKA_StdETyp, ZKA_KmAnsatz) values"
               " (7, '200', 'Fahrt', 1, 1, 0), (7, '30', 'Hotel', 4, 0, 80), (7, '40', 'Kilometer', 5, 0, 0.5),"
               " (7, '60', 'Pauschale', 1, 2, 0)");
        execUi("insert into M_Material (Mandant_ID, MAT_ID, MAT_Nr, MAT_Bezeichnung, MAT_Mengeneinheit, MAT_Preiseinheit)"
               " values (7, 5, 'M-5', 'Kabel', 'm', 1)");
    }

    static constexpr const char* Rechte = "BER_Runden = 15, BER_Typ = '11111', BER_Art = '1111', BER_KS = 2, BER_Fakt = 2";
    // The pick list is made when first reached.
    RowListView* list() { return main->ListView_Auswahl; }
    QWidget* overlay() { return main->Layout_Auswahl; }
    // Clicks the pick-list row whose number or code is `detail`.
    void pick(const QString& detail)
    {
        ASSERT_TRUE(overlay()->isVisible());
        int row = -1;
        for (int i = 0; i < list()->count(); ++i)
            if (list()->item(i).partText("AuswahlDetail") == detail)
                row = i;
        ASSERT_GE(row, 0) << detail.toStdString();
        list()->scrollTo(list()->model()->index(row, 0));
        UiDriver::click(list()->viewport(), list()->rowRect(row).center());
        QApplication::processEvents();
        EXPECT_FALSE(overlay()->isVisible());
    }
    // A new entry from the overview's "Neu" row: locked, the editor open on it.
    int newEntry()
    {
        clickRow(rowOfKind("ZERNEU"));
        return editor->FEditZER_MobileID;
    }
    void typeInto(QLineEdit* field, const QString& text)
    {
        UiDriver::focus(field);
        field->selectAll();
        UiDriver::type(field, text);
        UiDriver::key(field, Qt::Key_Return);
        QApplication::processEvents();
    }
    // The additional text through its panel.
    void enterText(const QString& text)
    {
        UiDriver::focus(editor->Memo_Zusatztext);
        auto* panel = main->findChild<TextInputPanel*>("pnlTextEingabe");
        ASSERT_TRUE(panel->isVisible());
        EXPECT_EQ(main->findChild<QLabel*>("Label_FeldName")->text(), "Zusatztext");
        panel->memo()->selectAll();
        for (const QChar c : text)
            UiDriver::key(panel->memo(), Qt::Key_unknown, QString(c));
        click(main->findChild<QPushButton*>("BtnText_OK"));
        EXPECT_FALSE(panel->isVisible());
    }
    // Moves the open calendar by a day with the arrow key and takes the day with Return.
    void chooseWithKeys(DateEdit* picker, int key)
    {
        if (!picker->isPickerOpen()) {
            UiDriver::click(picker == main->DateEdit2 ? static_cast<QWidget*>(main->Label_DatumEingabePZ) : editor->Label_DatumEingabe);
            QApplication::processEvents();
        }
        QCalendarWidget* kalender = picker->calendar();
        QWidget* tage = kalender->findChild<QAbstractItemView*>();
        UiDriver::key(tage ? tage : kalender, key);
        UiDriver::key(tage ? tage : kalender, Qt::Key_Return);
        QApplication::processEvents();
    }
    void clickKind(QPushButton* kind)
    {
        // A kind already pressed opens its list from the cost-type field.
        click(kind->isChecked() ? static_cast<QWidget*>(editor->Edit_KA) : kind);
    }
};

