// What a user sees of the main window on a small (800 x 600), a laptop (1366 x 768) and a large
// screen (1920 x 1080): the window as large as the screen allows, every area, the editor in each
// kind and type, the attendance editor, the text panel, and each pick list at its first and
// second opening. Every visible named control must show its whole text and lie inside the
// window's visible area; a screenshot of each step lands under the build folder.

#include "EditorFieldsFixture.h"
#include "FitCheck.h"
#include "ScreenRun.h"

#include <QScreen>

namespace {

class LayoutFit : public EditorFieldsWindow {
protected:
    // The window fills the screen's available area, as a user would make it on a small screen;
    // on the large screen it keeps the size it opens with as well.
    void openSized()
    {
        openMain();
        const QRect avail = main->screen()->availableGeometry();
        const QSize rahmen = main->frameGeometry().size() - main->size();
        main->resize(avail.size() - rahmen);
        main->move(avail.topLeft());
        QApplication::processEvents();
    }
    void expectFits(const QString& step)
    {
        QApplication::processEvents();
        const QString name = QStringLiteral("fit_%1_%2").arg(ScreenRun::inside(), step);
        UiDriver::screenshot(*main, name);
        const QStringList p = FitCheck::problems(*main);
        EXPECT_TRUE(p.isEmpty()) << step.toStdString() << " at " << ScreenRun::inside().toStdString() << ":\n  "
                                 << p.join("\n  ").toStdString();
    }
    void cancelPick()
    {
        click(main->findChild<QPushButton*>("Button_auswahlAbbruch"));
    }
};

} // namespace

TEST_F(LayoutFit, EveryControlShowsItsWholeTextOnEachScreen)
{
    if (ScreenRun::inside().isEmpty()) {
        ScreenRun::runAt("LayoutFit.EveryControlShowsItsWholeTextOnEachScreen",
                         {QSize(800, 600), QSize(1366, 768), QSize(1920, 1080)});
        return;
    }
    // Names as long as a tenant's: the lists and fields must show them whole or wrap them.
    execUi("insert into A_ADRESSEN (Mandant_ID, ADR_ID, ADR_Nr, ADR_Sortierung, ADR_Strasse, ADR_Ort) values (7, 2, 1002, "
           "'Elektro- und Sanitärtechnik Schneider GmbH & Co. KG', 'Hauptstraße 117', 'Mönchengladbach')");
    // With attendance, so the overview shows both starter rows.
    giveGroup(Person, 1, QString(Rechte) + ", BER_Praesenzzeit = 1");
    setNow(8, 0);
    openSized();
    expectFits("start");
    for (const int bereich : {1, 3}) {
        main->ZeigeBereich(bereich, true);
        expectFits(QString("bereich%1").arg(bereich));
    }
    // No key is stored for this login: its key fields are empty, not a dot for a 0.
    for (const char* feld : {"Edit_Crypto1", "Edit_Crypto2", "Edit_Crypto3"})
        EXPECT_EQ(main->findChild<QLineEdit*>(feld)->text(), "") << feld;

    // Each pick list, opened twice: the first opening after start lays its rows out like the second.
    const struct {
        TAuswahlTyp typ;
        const char* name;
    } listen[] = {{awtAdresse, "adresse"},   {awtKostenStelle, "kostenstelle"}, {awtKostenArt, "kostenart"},
                  {awtFaktura, "faktura"},   {awtProjekt, "projekt"},           {awtAuftrag, "auftrag"},
                  {awtWerkauftrag, "werkauftrag"}, {awtArt, "art"},              {awtMaterial, "material"},
                  {awtSpesen, "spesen"},     {awtKM, "km"}};
    for (const auto& l : listen) {
        for (const int mal : {1, 2}) {
            main->OeffneAuswahl(l.typ);
            // The rows were filled for the list's real width, not for the hidden overlay's default.
            EXPECT_EQ(main->FAuswahlDaten.Width, main->findChild<RowListView*>("ListView_Auswahl")->viewport()->width())
                << l.name << " " << mal;
            expectFits(QString("auswahl_%1_%2").arg(l.name).arg(mal));
            cancelPick();
        }
    }

    // The editor in each kind (object type) and each type of entry.
    newEntry();
    expectFits("editor_neu");
    const struct {
        const char* typ;
        const char* objekt;
    } typen[] = {{"SpeedButton_Intern", nullptr},      {"SpeedButton_Adresse", "1001"}, {"SpeedButton_Auftrag", "A-11"},
                 {"SpeedButton_WerkAuftrag", "W-12"}, {"SpeedButton_Projekt", "P-21"}};
    for (const auto& t : typen) {
        auto* b = main->findChild<QPushButton*>(t.typ);
        if (!b->isChecked())
            click(b);
        if (t.objekt)
            pick(t.objekt);
        expectFits(QString("editor_%1").arg(t.typ));
    }
    const struct {
        const char* art;
        const char* eintrag;
    } arten[] = {{"SpeedButton_Zeit", "100"}, {"SpeedButton_Zeit", "60"}, {"SpeedButton_Material", "M-5"},
                 {"SpeedButton_Spesen", "30"}, {"SpeedButton_km", "40"}};
    for (const auto& a : arten) {
        clickKind(main->findChild<QPushButton*>(a.art));
        pick(a.eintrag);
        // The largest quantity a field takes must show whole.
        if (editor->Layout_Erfassung_Menge->isVisible())
            typeInto(editor->Edit_Anzahl, "99999");
        expectFits(QString("editor_%1_%2").arg(a.art, a.eintrag));
    }

    // The text panel over the window's content area.
    UiDriver::focus(editor->Memo_Zusatztext);
    auto* panel = main->findChild<TextInputPanel*>("pnlTextEingabe");
    ASSERT_TRUE(panel->isVisible());
    expectFits("textpanel");
    EXPECT_EQ(panel->geometry(), main->centralWidget()->rect());
    click(main->findChild<QPushButton*>("btnText_Abbrechen"));

    // The attendance editor.
    click(main->Button_Fertig);
    main->ZeigeBereich(1, true);
    expectFits("praesenz");
    EXPECT_TRUE(main->findChild<QLabel*>("Label_ZPZ_Von")->isVisible());
    EXPECT_EQ(main->findChild<QLabel*>("Label_ZPZ_Bis")->text(), "bis");
}
