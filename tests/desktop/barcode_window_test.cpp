// A keyboard-wedge scanner driving the real window: each code arrives as a fast burst of key
// events on the test clock; the rows it books are checked in the file after every scan.

#include "EditorShows.h"
#include "StartLink.h"

#include "support/LocalStoreFixture.h"
#include "support/RemoteServiceFixture.h"
#include "support/TestEnv.h"
#include "support/VirtualTime.h"
#include "tests/uikit/UiDriver.h"

#include "desktop/TWindowsForm.h"
#include "desktop/TZerEditor.h"
#include "store/Tdm_barcode.h"
#include "uikit/TimeEdit.h"

#include <QApplication>
#include <QLineEdit>
#include <QMap>
#include <QPointer>

namespace {

class BarcodeWindowTest : public LocalStoreFixture {
protected:
    void SetUp() override
    {
        LocalStoreFixture::SetUp();
        clock = new FixedClock(QDateTime(QDate(2026, 12, 15), QTime(7, 0)));
        Clock::setInstance(clock);
        remote = std::make_unique<RemoteServiceFixture>();
        openModules();
        barcode = std::make_unique<Tdm_barcode>();
        tdm->InternalSchreibeBool("BarcodeScanAktiv", true);
        window = new TWindowsForm();
        window->show();
        QApplication::processEvents();
        window->VerarbeiteStartLink(demoStartLink());
        ASSERT_TRUE(window->bAngemeldet);
        window->BeendeCloudThread();
        // Arriving by scan starts attendance for a group whose attendance starts by itself.
        execUi("update Moravel_Gruppen set BER_ZPZ_automatik = 1 where Mandant_ID = 1 and BER_ID = 1");
        execUi("insert into A_PERSONAL (Mandant_ID, LPE_ID, LPE_Nr, LPE_KostenStd, LPE_VerrechnenStd) values (1, 101, 1, 55, 95)");
        execUi("insert into Z_KOSTENART (Mandant_ID, ZKA_Nr, ZKA_Bezeichnung, ZKA_TYPE, ZKA_StundenFaktor, ZKA_StdETyp) "
               "values (1, 'K100', 'Montage', 1, 1, 0)");
        execUi("insert into M_Material (Mandant_ID, MAT_ID, MAT_Nr, MAT_EANCODE, MAT_Suchbezeichnung, MAT_Mengeneinheit) "
               "values (1, 5, '4000', '4098765000013', 'Schraube', 'Stk')");
        execUi("insert into R_KAUFTRAG (Mandant_ID, RKA_ID, RKA_ExtAufNr) values (1, 31, 'A.7788')");
        // The typing goes to a text field: none of a code's keystrokes may land in it.
        field = window->findChild<QLineEdit*>("Edit_userKurz");
        window->ZeigeBereich(3, true);
        UiDriver::focus(field);
        field->setText("demo");
    }
    void TearDown() override
    {
        if (window) {
            window->close();
            delete window;
            QApplication::processEvents();
        }
        barcode.reset();
        tdm->RemoteDatabase1.disconnect();
        LocalStoreFixture::TearDown();
        remote.reset();
    }
    void wait(int ms) { passVirtualTime(*clock, *scheduler, ms); }
    // One scan: the code's keys 5 ms apart, the scanner's Enter, then the silence that ends it.
    void scan(const QString& code)
    {
        for (const QChar c : code) {
            UiDriver::key(QApplication::focusWidget() ? QApplication::focusWidget() : window.data(), Qt::Key_unknown, QString(c));
            wait(5);
        }
        UiDriver::key(QApplication::focusWidget() ? QApplication::focusWidget() : window.data(), Qt::Key_Return, "\r");
        wait(400);
    }
    QList<QMap<QString, QString>> rows(const QString& sql)
    {
        QList<QMap<QString, QString>> out;
        auto q = tdm->GetQueryInstance();
        q->setSql(sql);
        q->open();
        for (; !q->eof(); q->next()) {
            QMap<QString, QString> r;
            for (const QString& n : q->fieldNames())
                r[n] = q->fieldByName(n).asString();
            out << r;
        }
        return out;
    }
    QList<QMap<QString, QString>> entries()
    {
        // Newest first: a later MobileID is more negative.
        return rows("select MobileID, ZER_ZKA, ZER_Type, ZER_RKA_ID_A, ZER_Von, ZER_Std100, ZER_MAT_ID, "
                    "ZER_Bezeichnung, komplett, gesperrt, Owner from Z_ERFASSUNG where geloescht = 0 order by MobileID");
    }
    QList<QMap<QString, QString>> attendance()
    {
        return rows("select ZPZ_Von, ZPZ_Bis, BisIstNULL, komplett from Z_Praesenzzeit where geloescht = 0");
    }

    FixedClock* clock = nullptr;
    std::unique_ptr<RemoteServiceFixture> remote;
    std::unique_ptr<Tdm_barcode> barcode;
    QPointer<TWindowsForm> window;
    QLineEdit* field = nullptr;
};

TEST_F(BarcodeWindowTest, ArriveObjectCostTypeArticleAndLeave)
{
    scan("KOMMT");
    auto pz = attendance();
    ASSERT_EQ(pz.size(), 1);
    EXPECT_EQ(pz[0]["ZPZ_Von"], "1899-12-30 07:00:00.000");
    EXPECT_EQ(pz[0]["BisIstNULL"], "1");
    EXPECT_EQ(window->windowTitle().contains("Barcode: KOMMT"), true) << window->windowTitle().toStdString();
    EXPECT_EQ(field->text(), "demo") << "a code's keystrokes reached the focused field";

    clock->advanceMSecs(15 * 60 * 1000);
    scan("$A.7788");
    EXPECT_EQ(tdm->InternalLeseINT("ScanLetztesObjekt_Typ", -9), 0);
    EXPECT_EQ(tdm->InternalLeseINT("ScanLetztesObjekt_ID", -9), 31);
    EXPECT_TRUE(entries().isEmpty());

    scan("/k100");
    auto e = entries();
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e[0]["ZER_ZKA"], "K100");
    EXPECT_EQ(e[0]["ZER_Type"], "1");
    EXPECT_EQ(e[0]["ZER_RKA_ID_A"], "31");
    EXPECT_EQ(e[0]["ZER_Von"], "1899-12-30 07:15:00.000");
    EXPECT_EQ(e[0]["ZER_Bezeichnung"], "Montage");
    EXPECT_EQ(e[0]["komplett"], "0");
    EXPECT_EQ(e[0]["gesperrt"], "0");
    EXPECT_EQ(e[0]["Owner"], "1");

    clock->advanceMSecs(60 * 60 * 1000);
    scan("+3-4098765000013");
    e = entries();
    ASSERT_EQ(e.size(), 2);
    EXPECT_EQ(e[0]["ZER_Type"], "9");
    EXPECT_EQ(e[0]["ZER_MAT_ID"], "5");
    EXPECT_EQ(e[0]["ZER_Std100"].toDouble(), 3.0);
    EXPECT_EQ(e[0]["ZER_Bezeichnung"], "Schraube");
    EXPECT_EQ(e[0]["ZER_RKA_ID_A"], "31");
    // The editor opened the material entry with its quantity field ready.
    EXPECT_EQ(window->ZerEditor->FEditZER_MobileID, e[0]["MobileID"].toInt());
    EXPECT_EQ(QApplication::focusWidget(), window->ZerEditor->Edit_Anzahl);

    // The next article without a quantity gets 1; the typing still never reaches the field.
    scan("4098765000013");
    e = entries();
    ASSERT_EQ(e.size(), 3);
    EXPECT_EQ(e[0]["ZER_Std100"].toDouble(), 1.0);
    EXPECT_EQ(window->ZerEditor->Edit_Anzahl->text().contains("4098"), false);

    clock->advanceMSecs(8 * 60 * 60 * 1000);
    scan("%1/GEHT");
    pz = attendance();
    ASSERT_EQ(pz.size(), 1);
    EXPECT_EQ(pz[0]["ZPZ_Bis"], "1899-12-30 16:15:00.000");
    EXPECT_EQ(pz[0]["BisIstNULL"], "0");
    EXPECT_EQ(pz[0]["komplett"], "0");
}

TEST_F(BarcodeWindowTest, UnknownCodesBookNothingAndShortBurstsAreTyping)
{
    scan("/NICHTDA");
    scan("$A.0000");
    scan("9999999");
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_TRUE(attendance().isEmpty());
    EXPECT_EQ(tdm->InternalLeseINT("ScanLetztesObjekt_Typ", -9), 4);
    EXPECT_EQ(tdm->InternalLeseINT("ScanLetztesObjekt_ID", -9), -1);
    EXPECT_TRUE(window->windowTitle().contains("Barcode: $A.0000"));

    // Two keys are no code: they reach the field they were typed into, in order.
    field->clear();
    UiDriver::key(field, Qt::Key_unknown, "a");
    wait(5);
    UiDriver::key(field, Qt::Key_unknown, "b");
    EXPECT_EQ(field->text(), "") << "held until the burst is decided";
    wait(400);
    EXPECT_EQ(field->text(), "ab");
    // A person typing slowly: every key arrives.
    for (const char* c : {"c", "d", "e"}) {
        UiDriver::key(field, Qt::Key_unknown, c);
        wait(300);
    }
    EXPECT_EQ(field->text(), "abcde");
    EXPECT_TRUE(entries().isEmpty());
}

// A scanned quantity that is no whole number, or one the entry cannot hold, books nothing and
// says why; the next code books as usual.
TEST_F(BarcodeWindowTest, AQuantityThatIsNoNumberOrTooLargeBooksNothingAndSaysSo)
{
    const struct {
        const char* code;
        const char* meldung;
    } faelle[] = {
        {"+x-4098765000013", "'x' ist kein gültiger Integerwert"},
        {"+5000000-4098765000013", "Die Anzahl muss zwischen 0 und 1000000 liegen!"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.code);
        execUi("delete from Z_ERFASSUNG");
        dialogs->messages.clear();
        scan(f.code);
        EXPECT_TRUE(entries().isEmpty());
        ASSERT_EQ(dialogs->messages.size(), 1);
        EXPECT_EQ(dialogs->messages.last(), f.meldung);
        // The collector was released: the next code works, with its own quantity.
        scan("+2-4098765000013");
        ASSERT_EQ(entries().size(), 1);
        EXPECT_EQ(entries()[0]["ZER_Std100"].toDouble(), 2.0);
        EXPECT_EQ(entries()[0]["komplett"], "0");
    }
}

// A booking whose store the file refuses says why and opens the entry in the editor, unfinished
// and locked, to be completed there: it is not booked as finished without what was refused.
TEST_F(BarcodeWindowTest, ABookingTheFileRefusesSaysWhyAndLeavesTheEntryUnfinished)
{
    const struct {
        const char* code;
        const char* spalte;   // the column the file refuses to write
    } faelle[] = {
        {"+3-4098765000013", "ZER_Std100"},
        {"/k100", "ZER_ZKA"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.code);
        execUi("delete from Z_ERFASSUNG");
        execUi(QString("create trigger nein before update of %1 on Z_ERFASSUNG begin select raise(abort, 'gesperrt'); end")
                   .arg(f.spalte));
        dialogs->messages.clear();
        scan(f.code);
        execUi("drop trigger nein");
        ASSERT_EQ(dialogs->messages.size(), 1);
        EXPECT_EQ(dialogs->messages.last(), "Der gescannte Eintrag konnte nicht vollständig gespeichert werden: gesperrt");
        ASSERT_EQ(entries().size(), 1);
        EXPECT_EQ(entries()[0]["komplett"], "1");
        EXPECT_EQ(entries()[0]["gesperrt"], "1");
        EXPECT_EQ(window->ZerEditor->FEditZER_MobileID, entries()[0]["MobileID"].toInt());
        EXPECT_EQ(window->ZerEditor->Button_Fertig->text(), "Speichern");
        window->ZerEditor->GibGesperrtenEintragFrei();
    }
}

// A code whose lookup the file cannot answer books nothing and says why.
TEST_F(BarcodeWindowTest, ACodeTheFileCannotLookUpBooksNothingAndSaysWhy)
{
    execUi("alter table M_Material rename to M_Material_weg");
    dialogs->messages.clear();
    scan("+3-4098765000013");
    execUi("alter table M_Material_weg rename to M_Material");
    EXPECT_TRUE(entries().isEmpty());
    ASSERT_EQ(dialogs->messages.size(), 1);
    // In German, SQLite's own text ("no such table") only in the log.
    EXPECT_EQ(dialogs->messages.last(), "Der Barcode konnte nicht gebucht werden: Die lokale Datenbank hat die Anweisung nicht ausgeführt");
    scan("+3-4098765000013");
    EXPECT_EQ(entries().size(), 1);
}

// One key of a typing or scanning table: a character, or a special key with no text.
struct Taste {
    int key;
    QString text;
};
QList<Taste> zeichen(const QString& s)
{
    QList<Taste> out;
    for (const QChar c : s)
        out << Taste{Qt::Key_unknown, QString(c)};
    return out;
}
const Taste kBack{Qt::Key_Backspace, "\b"};
const Taste kDel{Qt::Key_Delete, "\x7f"};
const Taste kLinks{Qt::Key_Left, ""};
const Taste kHome{Qt::Key_Home, ""};
const Taste kEnde{Qt::Key_End, ""};

TEST_F(BarcodeWindowTest, TypingAtAnySpeedReachesTheFieldExactlyInOrder)
{
    // "Hallo", two corrections, a cursor walk and an insert, then Home and Delete.
    QList<Taste> woerter = zeichen("Hallo");
    woerter << kBack << kBack << kLinks << kLinks << zeichen("X") << kEnde << zeichen("!") << kHome << kDel;
    const QList<Taste> nachKorrektur = QList<Taste>{} << zeichen("a") << kBack;
    const struct {
        const char* vorher;
        QList<Taste> tasten;
        int msProTaste;
        const char* erwartet;
    } faelle[] = {
        {"", woerter, 40, "Xal!"},   {"", woerter, 80, "Xal!"},   {"", woerter, 120, "Xal!"},
        {"", woerter, 250, "Xal!"},  {"xy", nachKorrektur, 50, "xy"}, {"", zeichen("Hallo Welt"), 120, "Hallo Welt"},
        {"", zeichen("9999999"), 40, "9999999"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(std::string(f.erwartet) + " at " + std::to_string(f.msProTaste) + " ms");
        // The same keys straight into a field of no window with a key filter: what a person expects.
        QLineEdit referenz;
        referenz.setText(f.vorher);
        field->setText(f.vorher);
        for (const Taste& t : f.tasten) {
            UiDriver::key(&referenz, t.key, t.text);
            UiDriver::key(field, t.key, t.text);
            wait(f.msProTaste);
        }
        wait(400);
        EXPECT_EQ(field->text(), referenz.text());
        EXPECT_EQ(field->text(), f.erwartet);
        EXPECT_FALSE(window->windowTitle().contains("Barcode:")) << window->windowTitle().toStdString();
    }
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_TRUE(attendance().isEmpty());
    EXPECT_TRUE(dialogs->messages.isEmpty());
}

TEST_F(BarcodeWindowTest, FastCodesBookAndNeverReachTheField)
{
    field->setText("demo");
    const auto scanne = [&](const QString& code) {
        QList<Taste> tasten = zeichen(code);
        tasten << Taste{Qt::Key_Return, "\r"};
        for (const Taste& t : tasten) {
            UiDriver::key(field, t.key, t.text);
            wait(10);
        }
        wait(400);
    };
    scanne("KOMMT");
    EXPECT_EQ(attendance().size(), 1);
    scanne("/K100");
    ASSERT_EQ(entries().size(), 1);
    EXPECT_EQ(entries()[0]["ZER_ZKA"], "K100");
    scanne("4098765000013");
    ASSERT_EQ(entries().size(), 2);
    EXPECT_EQ(entries()[0]["ZER_MAT_ID"], "5");
    // The article opened the editor: its quantity field got the focus, not a keystroke.
    EXPECT_FALSE(window->ZerEditor->Edit_Anzahl->text().contains("4098"));
    EXPECT_EQ(field->text(), "demo");
}

TEST_F(BarcodeWindowTest, ABurstWithAControlCharacterBooksNothingAndSaysSo)
{
    field->setText("demo");
    QList<Taste> burst = zeichen("/K1");
    burst << Taste{0, QString(QChar(0))} << zeichen("00") << Taste{Qt::Key_Return, "\r"};
    for (const Taste& t : burst) {
        UiDriver::key(field, t.key, t.text);
        wait(5);
    }
    wait(400);
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_TRUE(attendance().isEmpty());
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_TRUE(dialogs->messages.last().contains("nicht druckbares Zeichen"));
    EXPECT_EQ(field->text(), "demo");
    // The next clean code books.
    scan("/K100");
    EXPECT_EQ(entries().size(), 1);
}

} // namespace

namespace {

// A leave the attendance record cannot take is refused with the reason and leaves the record as
// it was: one before its start, one the file refuses, and one whose closing of a running time
// entry fails, the person's own or, with team recording, an active team member's (the leave ends
// the work that runs, so the two go together or not at all).
TEST_F(BarcodeWindowTest, LeavingThatCannotBeStoredIsRefusedAndSaysWhy)
{
    const struct {
        const char* name;
        const char* von;
        const char* trigger;
        const char* meldung;
        bool team = false;
    } faelle[] = {
        {"before the attendance began (it is 07:00)", "09:00", nullptr, "Die bis-Zeit darf nicht vor der von-Zeit liegen!"},
        {"the file refuses the end", "06:00",
         "create trigger nein before update on Z_Praesenzzeit begin select raise(abort, 'gesperrt'); end",
         "Die Präsenzzeit konnte nicht gespeichert werden: gesperrt"},
        {"the running time entry cannot be closed", "06:00",
         "create trigger nein before update of ZER_Std100 on Z_ERFASSUNG begin select raise(abort, 'gesperrt'); end",
         "Die Präsenzzeit konnte nicht gespeichert werden: gesperrt"},
        {"an active team member's running entry cannot be closed", "06:00",
         "create trigger nein before update of ZER_Std100 on Z_ERFASSUNG when old.ZER_LPE = 102 begin select raise(abort, 'gesperrt'); end",
         "Die Präsenzzeit konnte nicht gespeichert werden: gesperrt", true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // A running attendance record, already known to the server.
        execUi("delete from Z_Praesenzzeit");
        execUi(QString("insert into Z_Praesenzzeit (Mandant_ID, ZPZ_ID, MobileID, ZPZ_LPE_ID, ZPZ_Datum, ZPZ_Von, BisIstNULL, StdIstNULL,"
                       " komplett, Owner, CloudStatus, ZPZ_MUTDAT, ZPZ_MUTUSER) values (1, 900, -32400000, 101, '2026-12-15 00:00:00.000',"
                       " '1899-12-30 %1:00.000', 1, 1, 0, 0, 2, '2026-12-15 06:00:00.000', 'srv')")
                   .arg(f.von));
        // The person's running time entry of today, which the leave ends.
        execUi("delete from Z_ERFASSUNG");
        execUi("insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_Datum, ZER_Von, ZER_Type, ZER_ZKA, BisIstNULL,"
               " ZER_Std100, komplett, Owner, ZER_ERFDAT, ZER_ERFUSER) values (1, -23400000, -23400000, 101, '2026-12-15 00:00:00.000',"
               " '1899-12-30 06:30:00.000', 1, 'K100', 1, 0, 1, 1, '2026-12-15 06:30:00.000', 'ABC-mv')");
        // With team recording, the leave ends the running entries of the active team too.
        tdm->FBER_Teamerfassung = f.team;
        execUi("delete from Moravel_TeamAktiveLPE");
        if (f.team) {
            execUi("insert into Moravel_TeamAktiveLPE (Mandant_ID, MVA_LPE_ID) values (1, 101), (1, 102)");
            execUi("insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_Datum, ZER_Von, ZER_Type, ZER_ZKA, BisIstNULL,"
                   " ZER_Std100, komplett, Owner, ZER_ERFDAT, ZER_ERFUSER) values (1, -23300000, -23300000, 102, '2026-12-15 00:00:00.000',"
                   " '1899-12-30 06:30:00.000', 1, 'K100', 1, 0, 1, 1, '2026-12-15 06:30:00.000', 'ABC-mv')");
        }
        if (f.trigger)
            execUi(f.trigger);
        const auto vorher = rows("select * from Z_Praesenzzeit");
        const auto zeitenVorher = rows("select * from Z_ERFASSUNG");
        dialogs->messages.clear();
        scan("%1/GEHT");
        execUi("drop trigger if exists nein");
        EXPECT_EQ(rows("select * from Z_Praesenzzeit"), vorher);
        EXPECT_EQ(rows("select * from Z_ERFASSUNG"), zeitenVorher);
        ASSERT_EQ(dialogs->messages.size(), 1);
        EXPECT_EQ(dialogs->messages.last(), f.meldung);
    }
}

} // namespace

namespace {

// Scans while the editor holds an entry, then a field edit: the editor always shows the record
// its stores write, as stored, the edit lands in the record shown, and no record is left locked
// that the editor does not hold. "Neu" after an order's scan takes the order's cost centre.
TEST_F(BarcodeWindowTest, ScansWhileAnEntryIsOpenKeepTheEditorOnTheRecordItShows)
{
    execUi("update R_KAUFTRAG set RKA_KS = 'K1' where Mandant_ID = 1 and RKA_ID = 31");
    execUi("insert into Z_KOSTENSTELLE (Mandant_ID, ZKS_Nr, ZKS_Bezeichnung) values (1, 'K1', 'Werkstatt')");
    const struct {
        const char* name;
        bool inArbeit;        // the open entry is locked by an edit before the scan
        const char* code;
        bool neu;             // "Neu" is pressed after the scan
        const char* kostenstelle;   // of the record the editor holds at the end; nullptr: not checked
    } faelle[] = {
        {"a cost type while an entry is shown", false, "/K100", false, nullptr},
        {"a cost type while an entry is edited", true, "/K100", false, nullptr},
        {"an article while an entry is shown", false, "4098765000013", false, nullptr},
        {"an article while an entry is edited", true, "4098765000013", false, nullptr},
        {"the end of the work while it is shown", false, "%1/ENDE", false, nullptr},
        {"an order, then Neu", false, "$A.7788", true, "K1"},
    };
    TZerEditor* editor = window->ZerEditor;
    RowListView* liste = window->FrameTagInfo->ListView_Uebersicht;
    const auto tippe = [&](QLineEdit* feld, const QString& text) {
        UiDriver::focus(feld);
        feld->selectAll();
        for (const QChar c : text) {
            UiDriver::key(feld, Qt::Key_unknown, QString(c));
            wait(5);
        }
        UiDriver::key(feld, Qt::Key_Return, "\r");
        wait(400);
    };
    const auto klicke = [&](QWidget* w) {
        ASSERT_TRUE(w->isVisible() && w->isEnabled()) << w->objectName().toStdString();
        UiDriver::click(w);
        wait(400);
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        execUi("delete from Z_ERFASSUNG");
        execUi("delete from Z_Praesenzzeit");
        tdm->ZER_AktuelleMobileIDschreibe(0);
        tdm->InternalSchreibeINT("ScanLetztesObjekt_Typ", 4);
        tdm->InternalSchreibeINT("ScanLetztesObjekt_ID", -1);
        window->ZeigeBereich(3, true);
        UiDriver::focus(field);
        // The open entry: booked by a scan, opened from the overview.
        scan("/K100");
        ASSERT_EQ(entries().size(), 1);
        const int offen = entries()[0]["MobileID"].toInt();
        int row = -1;
        for (int i = 0; i < liste->count(); ++i)
            if (!liste->item(i).isHeader() && liste->item(i).tag == offen)
                row = i;
        ASSERT_GE(row, 0);
        UiDriver::click(liste->viewport(), liste->rowRect(row).center());
        wait(400);
        ASSERT_EQ(editor->FEditZER_MobileID, offen);
        if (f.inArbeit) {
            klicke(editor->Button_LoescheZER);   // "Bearbeiten"
            tippe(editor->Edit_Bezeichnung, "in Arbeit");
            ASSERT_EQ(entries()[0]["gesperrt"], "1");
        }

        clock->advanceMSecs(30 * 60 * 1000);
        scan(f.code);
        if (f.neu)
            klicke(window->Button_Fertig);
        const int gehalten = editor->FEditZER_MobileID;
        const QString vonGezeigt = editor->TimeEdit_von->text();
        for (const auto& e : entries()) {
            if (e["MobileID"].toInt() != gehalten) {
                EXPECT_EQ(e["gesperrt"], "0") << "entry " << e["MobileID"].toStdString() << " locked without the editor";
            }
        }
        const int gemerkt = tdm->InternalLeseINT("aktuelleZER", 0);
        EXPECT_TRUE(gemerkt == 0 || gemerkt == gehalten) << gemerkt;
        if (f.kostenstelle) {
            const auto r = rows(QString("select ZER_ZKS, ZER_RKA_ID_A from Z_ERFASSUNG where MobileID = %1").arg(gehalten));
            ASSERT_EQ(r.size(), 1);
            EXPECT_EQ(r[0]["ZER_ZKS"], f.kostenstelle);
            EXPECT_EQ(r[0]["ZER_RKA_ID_A"], "31");
        }

        // The next edit: the description of the record shown, which is the one the editor holds.
        if (editor->Button_LoescheZER->text() == "Bearbeiten")
            klicke(editor->Button_LoescheZER);
        tippe(editor->Edit_Bezeichnung, "Notiz");
        const auto notiert = rows("select MobileID, ZER_Von from Z_ERFASSUNG where ZER_Bezeichnung = 'Notiz'");
        ASSERT_EQ(notiert.size(), 1);
        EXPECT_EQ(notiert[0]["ZER_Von"].mid(11, 5), vonGezeigt);
        EXPECT_EQ(notiert[0]["MobileID"].toInt(), editor->FEditZER_MobileID);
        const auto [gezeigt, gespeichert] = editorsShowAndStored(*window);
        EXPECT_EQ(gezeigt, gespeichert);
        // Saved, so that the next case starts with nothing locked.
        if (window->Button_Fertig->text() == "Speichern" && !editor->FKostenArt.isEmpty())
            klicke(window->Button_Fertig);
    }
}

} // namespace
