// The main window's pick list on the offscreen platform: the stored logins fill the login fields
// without logging in, the search narrows the list, cancel closes it, and picks for the time-entry
// editor write the entry.

#include "DayViewFixture.h"

#include "desktop/TWindowsForm.h"
#include "uikit/RowListView.h"
#include "uikit/SelectionOverlay.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

namespace {

// Each test builds its own window through makeWindow and, for editor picks, an editor through
// editedEntry; the list helpers below read the window's list and so need makeWindow to have run
// first.
class SelectionWindowTest : public BusinessFixture {
protected:
    // The editor is deleted while the window whose FrameTagInfo it was built from still exists;
    // delete on a null editor does nothing when the test made none. The QPointer is null if the
    // window is already gone, and processEvents lets the close finish before the fixture tears
    // down the data.
    void TearDown() override
    {
        delete editor;
        if (window) {
            window->close();
            QApplication::processEvents();
        }
        BusinessFixture::TearDown();
    }
    // Shows the window and processes events before the list pointer is read, because the list is
    // only made once the window is first shown and reached.
    TWindowsForm* makeWindow()
    {
        window = new TWindowsForm();
        window->show();
        QApplication::processEvents();
        list = window->ListView_Auswahl;   // made when first reached
        return window;
    }
    // Finds a line edit anywhere in the window by object name.
    QLineEdit* edit(const char* name) { return window->findChild<QLineEdit*>(name); }
    QWidget* overlay() { return window->Layout_Auswahl; }
    // Builds one "detail|text" string per row in list order, for example "EVA|Bau GmbH", so a
    // whole list can be compared with one expectation.
    QStringList rows()
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i).partText("AuswahlDetail") + "|" + list->item(i).partText("AuswahlText");
        return out;
    }
    // Returns the first row whose detail part equals the given text, or -1 when no row has it.
    int rowOf(const QString& detail)
    {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i).partText("AuswahlDetail") == detail)
                return i;
        // Reached when no row matched.
        return -1;
    }
    // A real click in the middle of the row.
    void clickRow(int row)
    {
        // Scrolls first so the row has a visible rectangle to click in; the assert below stops
        // this helper when the row still has no area.
        list->scrollTo(list->model()->index(row, 0));
        const QPointF at = list->rowRect(row).center();
        ASSERT_FALSE(list->rowRect(row).isEmpty());
        // Press and release go to the viewport at the row's centre, so the list's own mouse
        // handling decides which row is picked.
        QMouseEvent press(QEvent::MouseButtonPress, at, list->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, list->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &release);
        // Lets the reactions to the click run before the test checks the fields and the entry.
        QApplication::processEvents();
    }
    // A new entry of today, loaded into an editor the window's picks write into.
    int editedEntry()
    {
        // The editor gets the recording host, the save flag (true here) and the window's day
        // frame; SetzeAuswahlEditor makes it the target of the window's picks.
        editor = new TZerEditor(host, speichern, *window->FrameTagInfo);
        window->SetzeAuswahlEditor(editor);
        // The work date is set to now before ZER_Neu creates today's entry; an id of 0 or -1
        // counts as failure.
        tdm->Arbeitsdatum = Clock::now();
        const int id = tdm->ZER_Neu(Clock::now());
        EXPECT_TRUE(id != 0 && id != -1);
        editor->LadeZERInEingabe(id);
        return id;
    }
    // Stores count logins with PINs 3000, 3001 and so on, users "U0", "U1" and so on, and firms
    // "Firma 0", "Firma 1" and so on; with 20 of them, "U1" matches U1 and U10 to U19, which is 11
    // rows.
    void storeLogins(int count)
    {
        for (int i = 0; i < count; ++i)
            tdm->LoginDatenSpeichern(3000 + i, "fpw" + QString::number(i), "U" + QString::number(i), "upw" + QString::number(i),
                                     "Firma " + QString::number(i), "Name", 20 + i);
    }

    QPointer<TWindowsForm> window;
    RowListView* list = nullptr;
    TZerEditor* editor = nullptr;
    RecordingHost host;
    bool speichern = true;
};

// Only login 4711 gets crypto values, so they must come from the picked row. The list shows EVA
// before MAX. After the pick the user is still not signed in, the window is in area 3, the
// Firma_PIN setting stays unwritten and no message is shown.
TEST_F(SelectionWindowTest, StoredLoginPickFillsTheFieldsWithoutLoggingIn)
{
    tdm->LoginDatenSpeichern(4711, "geheim", "MAX", "maxpw", "Handwerk AG", "Max", 1);
    tdm->LoginDatenSpeichern(815, "anders", "EVA", "evapw", "Bau GmbH", "Eva", 2);
    tdm->LoginDatenSetCrypto(4711, "11", "22", "33");
    auto* w = makeWindow();
    w->findChild<QPushButton*>("Button_LoginAuswahl")->click();
    ASSERT_TRUE(overlay()->isVisible());
    EXPECT_EQ(w->findChild<QLabel*>("Label_AuswahlOben")->text(), "Login-Daten");
    EXPECT_TRUE(w->findChild<QWidget*>("Button_showSearch")->isVisible());
    EXPECT_FALSE(w->findChild<QWidget*>("Layout_AuswahlSearch")->isVisible());   // fewer than 20 rows
    EXPECT_EQ(rows(), (QStringList{"EVA|Bau GmbH", "MAX|Handwerk AG"}));
    w->grab().save(TestEnv::binaryDir() + "/pick-list-logins.png");

    clickRow(rowOf("MAX"));
    EXPECT_FALSE(overlay()->isVisible());
    EXPECT_EQ(edit("Edit_FirmaPin")->text(), "4711");
    EXPECT_EQ(edit("Edit_FirmaKennwort")->text(), "geheim");
    EXPECT_EQ(edit("Edit_userKurz")->text(), "MAX");
    EXPECT_EQ(edit("Edit_userKennwort")->text(), "maxpw");
    EXPECT_EQ(edit("Edit_Crypto1")->text(), "11");
    EXPECT_EQ(edit("Edit_Crypto2")->text(), "22");
    EXPECT_EQ(edit("Edit_Crypto3")->text(), "33");
    EXPECT_FALSE(w->bAngemeldet);
    EXPECT_EQ(w->AktuellerBereich(), 3);
    EXPECT_EQ(tdm->InternalLeseTXT("Firma_PIN", "none"), "none");
    EXPECT_TRUE(dialogs->messages.isEmpty());
}

// Twenty stored logins reach the count at which the search bar opens by itself.
TEST_F(SelectionWindowTest, SearchNarrowsTheListAndCancelClosesIt)
{
    storeLogins(20);
    auto* w = makeWindow();
    w->OeffneAuswahl(awtLogIn);
    // 20 rows bring the search bar up at once.
    EXPECT_TRUE(w->findChild<QWidget*>("Layout_AuswahlSearch")->isVisible());
    EXPECT_EQ(list->count(), 20);
    edit("Edit_AuswahlSearch")->setText("U1");   // U1, U10 ... U19
    EXPECT_EQ(list->count(), 11);
    edit("Edit_AuswahlSearch")->setText("Firma 7 ");
    EXPECT_EQ(rows(), QStringList{"U7|Firma 7"});
    w->findChild<QPushButton*>("btnEdit_AuswahlClear")->click();
    EXPECT_EQ(list->count(), 20);
    // Searching lists up to 200 rows; an empty search goes back to the setting's limit.
    tdm->InternalSchreibeINT("AuswahlAnzahl", 5);
    edit("Edit_AuswahlSearch")->setText("Firma");
    EXPECT_EQ(list->count(), 20);
    edit("Edit_AuswahlSearch")->setText("  ");
    EXPECT_EQ(list->count(), 5);

    // Cancel hides the list, resets the kind to awtNone, hides and clears the search bar and fills
    // no login field.
    w->findChild<QPushButton*>("Button_auswahlAbbruch")->click();
    EXPECT_FALSE(overlay()->isVisible());
    EXPECT_EQ(w->FAuswahlTyp, awtNone);
    EXPECT_FALSE(w->findChild<QWidget*>("Layout_AuswahlSearch")->isVisibleTo(overlay()));
    EXPECT_TRUE(edit("Edit_AuswahlSearch")->text().isEmpty());
    EXPECT_EQ(edit("Edit_FirmaPin")->text(), "");
}

// Nineteen logins stay below the count at which the search bar opens by itself. The Faktura list
// offers no search toggle, shows 5 rows and records its kind in the list's tag.
TEST_F(SelectionWindowTest, KindsWithoutSearchAndTheLimitWhileSearching)
{
    storeLogins(19);
    auto* w = makeWindow();
    w->OeffneAuswahl(awtLogIn);
    EXPECT_FALSE(w->findChild<QWidget*>("Layout_AuswahlSearch")->isVisible());
    w->OeffneAuswahl(awtFaktura);
    EXPECT_EQ(w->findChild<QLabel*>("Label_AuswahlOben")->text(), "Faktura");
    EXPECT_FALSE(w->findChild<QWidget*>("Button_showSearch")->isVisible());
    EXPECT_EQ(list->count(), 5);
    EXPECT_EQ(list->tag(), int(awtFaktura));
    // The search toggle shows the bar and hides it again.
    w->OeffneAuswahl(awtLogIn);
    w->findChild<QPushButton*>("Button_showSearch")->click();
    EXPECT_TRUE(w->findChild<QWidget*>("Layout_AuswahlSearch")->isVisible());
    w->findChild<QPushButton*>("Button_showSearch")->click();
    EXPECT_FALSE(w->findChild<QWidget*>("Layout_AuswahlSearch")->isVisible());
}

// The short address keeps the row height of 50. The long one has its line break removed and its
// row grows to the text height measured at the viewport width plus 25, never less than 50.
TEST_F(SelectionWindowTest, AddressNamesWrapToTheListWidth)
{
    execUi("insert into A_ADRESSEN (Mandant_ID, ADR_ID, ADR_Nr, ADR_Sortierung) values (7, 1, 1, 'Kurz'),"
           " (7, 2, 2, 'Eine sehr lange Sortierung\nmit Zeilenumbruch, die gewiss nicht in eine einzige Zeile der Liste passt, "
           "weil sie so viele Worte hat, dass sie umbrechen muss')");
    auto* w = makeWindow();
    w->OeffneAuswahl(awtAdresse);
    ASSERT_EQ(list->count(), 2);
    const int kurz = rowOf("1"), lang = rowOf("2");
    EXPECT_EQ(list->item(kurz).height, 50);
    EXPECT_FALSE(list->item(lang).partText("AuswahlText").contains('\n'));
    EXPECT_GT(list->item(lang).height, 50);
    EXPECT_EQ(list->item(lang).height, std::max(50, list->measureTextHeight(lang, "AuswahlText", list->viewport()->width()) + 25));
}

// Each pick is written to the entry at once. A cost centre sets ZER_ZKS and gesperrt to 1, and the
// "<keine>" row clears ZER_ZKS with the editor showing "-". A material turns the entry into type
// 9, taking its text from MTE_ZusatzText, the quantity from MAT_Preiseinheit (100) and the unit
// from MAT_Mengeneinheit.
TEST_F(SelectionWindowTest, PicksForTheEditorWriteTheEntry)
{
    execUi("insert into Z_KOSTENSTELLE (Mandant_ID, ZKS_Nr, ZKS_Bezeichnung) values (7, 'K1', 'Werkstatt')");
    execUi("insert into M_Material (Mandant_ID, MAT_ID, MAT_Nr, MAT_Bezeichnung, MAT_Mengeneinheit, MAT_Preiseinheit, MTE_ZusatzText)"
           " values (7, 5, 'M-5', 'Kabel', 'm', 100, 'NYM')");
    auto* w = makeWindow();
    const int id = editedEntry();

    w->OeffneAuswahl(awtKostenStelle);
    clickRow(rowOf("K1"));
    EXPECT_EQ(editor->Edit_KS->text(), "K1 - Werkstatt");
    EXPECT_EQ(zer(id)["ZER_ZKS"], "K1");
    EXPECT_EQ(zer(id)["gesperrt"], "1");
    w->OeffneAuswahl(awtKostenStelle);
    clickRow(rowOf("<keine>"));
    EXPECT_EQ(editor->Edit_KS->text(), "-");
    EXPECT_EQ(zer(id)["ZER_ZKS"], "");

    w->OeffneAuswahl(awtMaterial);
    clickRow(rowOf("M-5"));
    EXPECT_EQ(editor->Edit_KA->text(), "M-5 - Kabel");
    EXPECT_EQ(editor->Edit_Anzahl->text(), "100");
    EXPECT_EQ(editor->Label_Einheit->text(), "m");
    EXPECT_EQ(zer(id)["ZER_Type"], "9");
    EXPECT_EQ(zer(id)["ZER_Text"], "NYM");
    EXPECT_EQ(zer(id)["ZER_Bezeichnung"], "Kabel");
    EXPECT_EQ(zer(id)["ZER_MAT_ID"], "5");
}

// Picking project P-1 sets the object id 21, takes the project's cost centre K2 and, for
// FakturaCode 'G', checks the guarantee button and writes "G" to ZER_Verrechnen.
TEST_F(SelectionWindowTest, ObjectAndExpensePicksDeriveCodesAndQuantities)
{
    execUi("insert into Z_KOSTENSTELLE (Mandant_ID, ZKS_Nr, ZKS_Bezeichnung) values (7, 'K2', 'Lager')");
    execUi("insert into P_PROJEKT (Mandant_ID, PRO_ID, PRO_Nr, PRO_Bezeichnung, PRO_KS, FakturaCode) values (7, 21, 'P-1', 'Neubau', 'K2', 'G')");
    execUi("insert into Z_KOSTENART (Mandant_ID, ZKA_Nr, ZKA_Bezeichnung, ZKA_Type) values (7, '30', 'Hotel', 4), (7, '40', 'Kilometer', 5)");
    auto* w = makeWindow();
    const int id = editedEntry();
    editor->FObjektTyp = int(TObjektTyp::Projekt);

    w->OeffneAuswahl(awtProjekt);
    clickRow(rowOf("P-1"));
    EXPECT_EQ(editor->Edit_ART->text(), "P-1 - Neubau");
    EXPECT_EQ(editor->FObjektID, 21);
    EXPECT_EQ(editor->Edit_KS->text(), "K2 - Lager");
    EXPECT_TRUE(editor->SpeedButton_Garantie->isChecked());
    EXPECT_EQ(zer(id)["ZER_Verrechnen"], "G");
    EXPECT_EQ(zer(id)["ZER_PRO"], "21");
    EXPECT_EQ(zer(id)["ZER_ZKS"], "K2");

    // Cost type 30 has type 4: the entry becomes type 4 with quantity 1 and no start time or
    // hours.
    w->OeffneAuswahl(awtSpesen);
    clickRow(rowOf("30"));
    EXPECT_EQ(editor->Edit_KA->text(), "30 - Hotel");
    EXPECT_EQ(editor->Edit_Anzahl->text(), "1");
    EXPECT_EQ(zer(id)["ZER_Type"], "4");
    EXPECT_EQ(zer(id)["ZER_ZKA"], "30");
    EXPECT_EQ(zer(id)["VonIstNULL"], "1");
    EXPECT_EQ(zer(id)["StdIstNULL"], "1");

    // Cost type 40 has type 5: the quantity field stays empty and ZER_Km is 0.
    w->OeffneAuswahl(awtKM);
    clickRow(rowOf("40"));
    EXPECT_TRUE(editor->Edit_Anzahl->text().isEmpty());
    EXPECT_EQ(zer(id)["ZER_Type"], "5");
    EXPECT_EQ(zer(id)["ZER_Km"], "0");
}

// Project 21's only phase ran in January 2020 and lists cost type 10. As an address object the
// list is not narrowed to the project and shows that one cost type.
TEST_F(SelectionWindowTest, ListsAreLoadedWithTheEditorsProjectAsFilter)
{
    execUi("insert into Z_KOSTENART (Mandant_ID, ZKA_Nr, ZKA_Bezeichnung, ZKA_Type) values (7, '10', 'Montage', 1)");
    execUi("insert into P_PROJEKTPHASEN (Mandant_ID, PPH_ID, PPH_PRO_ID, PPH_Start, PPH_Ende) values (7, 1, 21, '2020-01-01 00:00:00.000', '2020-02-01 00:00:00.000')");
    execUi("insert into P_PROJEKTPHASEN_DETAIL (Mandant_ID, PPD_ID, PPD_PPH_ID, PPD_ZKA_Nr) values (7, 1, 1, '10')");
    auto* w = makeWindow();
    editedEntry();
    editor->FObjektTyp = int(TObjektTyp::Adresse);
    editor->FObjektID = 21;
    w->OeffneAuswahl(awtKostenArt);
    EXPECT_EQ(list->count(), 1);
    // Project 21 has phases, none running today: it offers no cost type.
    editor->FObjektTyp = int(TObjektTyp::Projekt);
    w->OeffneAuswahl(awtKostenArt);
    EXPECT_EQ(list->count(), 0);
}

} // namespace

// The person is given group 3, the MVF_BER_ID of the standard filter on P_PROJEKT. That filter's
// recursive query has no end, and the list reports the 1 s time-out and stays empty.
TEST_F(SelectionWindowTest, ProjectListUnderAFilterThatNeverEndsGivesTheListsMessage)
{
    giveGroup(Person, 3);
    execUi("insert into P_PROJEKT (Mandant_ID, PRO_ID, PRO_Nr, PRO_Bezeichnung) values (7, 21, 'P-1', 'Neubau')");
    execUi("insert into Moravel_Filter (Mandant_ID, MVF_ID, MVF_BER_ID, MVF_Tabelle, MVF_SQL, MVF_Standard)"
           " values (7, 1, 3, 'P_PROJEKT', 'PRO_ID in (with recursive n(i) as (select 1 union all select i + 1 from n) "
           "select i from n where i < 0)', 1)");
    auto* w = makeWindow();
    w->OeffneAuswahl(awtProjekt);
    ASSERT_FALSE(dialogs->messages.isEmpty());
    EXPECT_EQ(dialogs->messages.last(),
              "Die Auswahl konnte nicht gelesen werden: Die Abfrage dauerte länger als 1 s und wurde abgebrochen.");
    EXPECT_EQ(list->count(), 0);
    // The window goes on working: the next list fills.
    execUi("update Moravel_Filter set MVF_SQL = 'PRO_ID = 21'");
    w->OeffneAuswahl(awtProjekt);
    EXPECT_EQ(rows(), QStringList{"P-1|Neubau"});
}
