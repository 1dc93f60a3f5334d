// The time-entry editor's fields in the main window, driven by clicks and keys only: a user picks
// the kind, type, object and cost type, types quantities, texts and times, and saves; the row in
// the file is checked afterwards. Also the layout by rights, refused input and the input panels.

#include "EditorFieldsFixture.h"

// Each row of faelle makes one entry through clicks and keys alone and then checks the saved row.
// The fields up to billingButton are what the user does; the ones after are the expected columns
// of Z_ERFASSUNG.
TEST_F(EditorFieldsWindow, EachKindAndTypeIsRecordedThroughTheFields)
{
    const struct {
        const char* name;
        const char* typeButton;
        const char* object;     // detail of the object row; nullptr for internal work
        const char* kindButton;
        const char* pickDetail;
        const char* quantity;   // typed into the quantity; nullptr: a time 08:00 to 12:00
        // A null billingButton means no billing button is clicked, so ZER_Verrechnen holds
        // whatever the entry got from its picks, for example "G" for the project row.
        const char* billingButton;
        // expected row
        const char* zerType;
        // This names the one object column, of the four checked in the save loop, that must hold
        // objectId; the other three must hold "0". A null value means all four are "0", as for
        // internal work.
        const char* objectColumn;
        const char* objectId;
        const char* zka;
        const char* zks;
        const char* billing;
        // For the two timed rows this is 4.0, the four hours from the start to the typed end. For
        // the km row the test expects 0.0, because the count goes to ZER_Km instead.
        double std100;
        const char* km;
        // This is what the quantity field must read after typing, compared only when quantity is
        // set. Material keeps "2,5", but the km row shows "2" for the same input, so km counts
        // whole units.
        const char* shownQuantity;
        double betrag;
    } faelle[] = {
        {"arbeitszeit_intern", "SpeedButton_Intern", nullptr, "SpeedButton_Zeit", "100", nullptr, "SpeedButton_Kulanz",
         "0", nullptr, nullptr, "100", "", "K", 4.0, "0", nullptr, 160.0},
        {"arbeitszeit_projekt", "SpeedButton_Projekt", "P-21", "SpeedButton_Zeit", "100", nullptr, nullptr,
         "0", "ZER_PRO", "21", "100", "K2", "G", 4.0, "0", nullptr, 160.0},
        {"material_auftrag", "SpeedButton_Auftrag", "A-11", "SpeedButton_Material", "M-5", "2,5", nullptr,
         "9", "ZER_RKA_ID_A", "11", "", "K1", "W", 2.5, "0", "2,5", 0.0},
        {"spesen_werkauftrag", "SpeedButton_WerkAuftrag", "W-12", "SpeedButton_Spesen", "30", "2", nullptr,
         "4", "ZER_RKA_ID_W", "12", "30", "", "K", 2.0, "0", "2", 160.0},
        {"km_adresse", "SpeedButton_Adresse", "1001", "SpeedButton_km", "40", "2,5", "SpeedButton_NichtVerrechnen",
         "5", "ZER_ADR_ID", "1", "40", "", "N", 0.0, "2", "2", 1.0},
    };
    // The window opens once. Every case starts its own new entry in it and saves it before the
    // next case.
    openMain();
    int n = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // The clock moves an hour per case. n is raised before the typed end is built, so case 0
        // runs from 08:00 to 12+1-1 = 12:00 and case 1 from 09:00 to 13:00. The expected ZER_Von
        // uses the same 8+n-1.
        setNow(8 + n, 0);
        ++n;
        const int id = newEntry();
        // An id of 0 means no entry was made; the case stops here, because every later check reads
        // the row by this id.
        ASSERT_NE(id, 0);
        // While an entry is open, the finish button reads "Speichern"; the save at the end of the
        // case goes through this button.
        ASSERT_EQ(main->Button_Fertig->text(), "Speichern");

        auto* typ = main->findChild<QPushButton*>(f.typeButton);
        // The type button is clicked only when it is not already checked, so a row whose type is
        // already shown does not click it again.
        if (!typ->isChecked())
            click(typ);
        if (f.object) {
            // The pick chooses the list row whose detail is f.object. The object field then starts
            // with that detail and " - ", for example "P-21 - ".
            pick(f.object);
            EXPECT_TRUE(editor->Edit_ART->text().startsWith(QString(f.object) + " - "));
        } else {
            EXPECT_EQ(editor->Edit_ART->text(), "Intern");
        }
        EXPECT_TRUE(typ->isChecked());

        auto* art = main->findChild<QPushButton*>(f.kindButton);
        // After the kind button, the pick takes the row by its detail: a cost type ("100", "30",
        // "40") or an article ("M-5").
        clickKind(art);
        pick(f.pickDetail);
        EXPECT_TRUE(art->isChecked());
        if (f.quantity) {
            EXPECT_TRUE(editor->Layout_Erfassung_Menge->isVisible());
            typeInto(editor->Edit_Anzahl, f.quantity);
            EXPECT_EQ(editor->Edit_Anzahl->text(), f.shownQuantity);
        } else {
            // The timed rows give no quantity. The end time is typed through the field named
            // TimeEdit1 after TimeEdit_bis gets focus: "1200" for case 0, then Return, and the
            // queued events are handled so the store runs.
            EXPECT_TRUE(editor->cbStopZER->isVisible());   // running from the start
            UiDriver::focus(editor->TimeEdit_bis);
            auto* typed = main->findChild<TimeEdit*>("TimeEdit1");
            typed->selectAll();
            UiDriver::type(typed, QString::number(12 + n - 1) + "00");
            UiDriver::key(typed, Qt::Key_Return);
            QApplication::processEvents();
        }
        typeInto(editor->Edit_Bezeichnung, QString("Notiz %1").arg(n));
        enterText(QString("Zusatz %1").arg(n));
        if (f.billingButton)
            click(main->findChild<QPushButton*>(f.billingButton));
        UiDriver::screenshot(*main, QString("editor_") + f.name);
        // Before the save the row is locked (gesperrt "1") by the edits; after the finish button
        // it must read "0" again.
        EXPECT_EQ(zer(id)["gesperrt"], "1");

        click(main->Button_Fertig);
        const auto r = zer(id);
        EXPECT_EQ(r["ZER_Type"], f.zerType);
        // For the project row, ZER_PRO must be "21" and the rest "0". For the km row, ZER_ADR_ID
        // must be "1" although the address was picked by its detail "1001".
        for (const char* col : {"ZER_PRO", "ZER_RKA_ID_A", "ZER_RKA_ID_W", "ZER_ADR_ID"})
            EXPECT_EQ(r[col], f.objectColumn && QString(col) == f.objectColumn ? f.objectId : "0") << col;
        EXPECT_EQ(r["ZER_ZKA"], f.zka);
        EXPECT_EQ(r["ZER_ZKS"], f.zks);
        EXPECT_EQ(r["ZER_Verrechnen"], f.billing);
        EXPECT_DOUBLE_EQ(r["ZER_Std100"].toDouble(), f.std100);
        EXPECT_EQ(r["ZER_Km"], f.km);
        EXPECT_EQ(r["ZER_Bezeichnung"], QString("Notiz %1").arg(n));
        EXPECT_EQ(r["ZER_Text"], QString("Zusatz %1").arg(n));
        // The amount follows the kind: 160.0 for both four-hour rows and for two expenses, 1.0 for
        // the km row, and 0.0 for material.
        EXPECT_DOUBLE_EQ(r["ZER_Betrag"].toDouble(), f.betrag);
        EXPECT_EQ(r["komplett"], "0");
        EXPECT_EQ(r["gesperrt"], "0");
        EXPECT_EQ(r["Owner"], "1");
        EXPECT_EQ(r["CloudStatus"], "0");
        if (!f.quantity) {
            // Times are stored on the date 1899-12-30. The hour is padded to two digits, so case 0
            // expects "08:00:00.000".
            EXPECT_EQ(r["ZER_Von"], QString("1899-12-30 %1:00:00.000").arg(8 + n - 1, 2, 10, QChar('0')));
            EXPECT_EQ(r["BisIstNULL"], "0");
        }
    }
    // No case may raise any dialog; all the messages collected are joined into the failure text.
    EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join(" | ").toStdString();
}

// With no billing code chosen the billing buttons show "V"; a kind without buttons of its own
// (7, 8, above 9) leaves the kind buttons and the quantity block as they were.
TEST_F(EditorFieldsWindow, BillingShowsVAtStartAndOtherKindsLeaveTheKindButtons)
{
    openMain();
    // A freshly opened window has "Verrechnen" checked before any billing code is set.
    EXPECT_TRUE(editor->SpeedButton_Verrechnen->isChecked());
    // Each pair is a type that has a kind button (5 km, 4 expenses) and the unit label it leaves.
    // The types 7, 8 and 10 set after it must keep that button checked and the same unit.
    for (const auto& [vorher, einheit] : {std::pair{5, "km"}, std::pair{4, "x"}}) {
        editor->SetzeArtNachTyp(vorher);
        for (int anderer : {7, 8, 10}) {
            editor->SetzeArtNachTyp(anderer);
            EXPECT_EQ(editor->SpeedButton_km->isChecked(), vorher == 5) << anderer;
            EXPECT_EQ(editor->SpeedButton_Spesen->isChecked(), vorher == 4) << anderer;
            EXPECT_EQ(editor->Label_Einheit->text(), einheit) << anderer;
        }
    }
}

// A billing code presses the button of its first character; any other character, a lower-case
// letter among them, and an empty code press "Verrechnen".
TEST_F(EditorFieldsWindow, ABillingCodePressesTheButtonOfItsFirstCharacter)
{
    openMain();
    const struct {
        const char* code;
        const char* button;
    } faelle[] = {
        {"V", "SpeedButton_Verrechnen"}, {"W", "SpeedButton_Warten"},       {"K", "SpeedButton_Kulanz"},
        {"G", "SpeedButton_Garantie"},   {"N", "SpeedButton_NichtVerrechnen"}, {"Garantie", "SpeedButton_Garantie"},
        {"", "SpeedButton_Verrechnen"},  {"X", "SpeedButton_Verrechnen"},   {"k", "SpeedButton_Verrechnen"},
        {"w", "SpeedButton_Verrechnen"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.code);
        // Every code is applied to the same editor in turn. The check below demands that exactly
        // one of the five buttons is checked after each code: "Garantie" gives G by its first
        // letter, while "k", "w", "X" and "" give Verrechnen.
        editor->SetzeFakturaNachCode(f.code, true);
        for (const char* b : {"SpeedButton_Verrechnen", "SpeedButton_Warten", "SpeedButton_Kulanz", "SpeedButton_Garantie",
                              "SpeedButton_NichtVerrechnen"})
            EXPECT_EQ(main->findChild<QPushButton*>(b)->isChecked(), QString(b) == f.button) << b;
    }
}

// Each row gives one set of rights and the layout it must produce in a freshly opened window with
// a new entry.
TEST_F(EditorFieldsWindow, LayoutFollowsTheRights)
{
    const struct {
        // The five characters of typ switch the object buttons Intern, Adresse, Auftrag,
        // WerkAuftrag and Projekt, in that order; "01111" hides Intern. The four characters of art
        // do the same for Zeit, Material, Spesen and km.
        const char* typ;
        const char* art;
        // For ks and fakt, 0 hides the block, 1 shows it disabled, and 2 shows it enabled, as the
        // checks on visibility and enabled state require.
        int ks;
        int fakt;
        QStringList hidden;
        // The left and right lists name the buttons that must carry the end styles of their row.
        // When an end button is hidden, the next visible one takes its style: in the third case
        // WerkAuftrag is the right end of the objects and Spesen the right end of the kinds.
        QStringList left;
        QStringList right;
    } faelle[] = {
        {"11111", "1111", 2, 2, {}, {"SpeedButton_Intern", "SpeedButton_Zeit"}, {"SpeedButton_Projekt", "SpeedButton_km"}},
        {"01111", "1111", 1, 2, {"SpeedButton_Intern"}, {"SpeedButton_Adresse", "SpeedButton_Zeit"}, {"SpeedButton_Projekt", "SpeedButton_km"}},
        {"11110", "0110", 0, 0, {"SpeedButton_Projekt", "SpeedButton_Zeit", "SpeedButton_km"},
         {"SpeedButton_Intern", "SpeedButton_Material"}, {"SpeedButton_WerkAuftrag", "SpeedButton_Spesen"}},
    };
    int n = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE((QString(f.typ) + "/" + f.art).toStdString());
        // The rights are written as an SQL assignment list into the person's group. BER_Runden
        // stays 15 in every case; only type, kind, cost centre and billing vary.
        giveGroup(Person, 1, QString("BER_Runden = 15, BER_Typ = '%1', BER_Art = '%2', BER_KS = %3, BER_Fakt = %4")
                                 .arg(f.typ, f.art).arg(f.ks).arg(f.fakt));
        setNow(8 + n++, 0);
        // The window is opened anew for each set of rights and closed at the end of the case.
        openMain();
        newEntry();
        for (const char* name : {"SpeedButton_Intern", "SpeedButton_Adresse", "SpeedButton_Auftrag", "SpeedButton_WerkAuftrag", "SpeedButton_Projekt",
                                 "SpeedButton_Zeit", "SpeedButton_Material", "SpeedButton_Spesen", "SpeedButton_km"}) {
            auto* b = main->findChild<QPushButton*>(name);
            EXPECT_EQ(b->isVisible(), !f.hidden.contains(name)) << name;
            const QString stil = b->property("StyleLookup").toString();
            EXPECT_EQ(stil, f.left.contains(name) ? "toolbuttonleft" : f.right.contains(name) ? "toolbuttonright" : "toolbuttonmiddle") << name;
        }
        auto* ks = main->findChild<QWidget*>("Layout_3_KS");
        auto* fakt = main->findChild<QWidget*>("Layout_4_Fakt");
        EXPECT_EQ(ks->isVisible(), f.ks != 0);
        EXPECT_EQ(ks->isEnabled(), f.ks == 2);
        EXPECT_EQ(fakt->isVisible(), f.fakt != 0);
        EXPECT_EQ(fakt->isEnabled(), f.fakt == 2);
        // The combined cost-centre and billing layout must collapse to height 0 only when both of
        // its blocks are hidden.
        const int hoehe = main->findChild<QWidget*>("Layout_34_KS_Fakt")->height();
        if (f.ks == 0 && f.fakt == 0)
            EXPECT_EQ(hoehe, 0);
        else
            EXPECT_GT(hoehe, 0);
        // A read-only cost centre opens no list.
        if (f.ks == 1) {
            UiDriver::click(editor->Edit_KS);
            QApplication::processEvents();
            EXPECT_FALSE(overlay()->isVisible());
        }
        UiDriver::screenshot(*main, QString("editor_rights_%1_%2_%3%4").arg(f.typ, f.art).arg(f.ks).arg(f.fakt));
        // Saving is refused: internal work where it is not allowed, else the missing cost type,
        // whose list then opens.
        click(main->Button_Fertig);
        // The first character of typ decides the message. Without internal work the save fails on
        // the type ("Sie müssen den Typ angeben!"); otherwise it fails on the cost type, which
        // none of these entries has.
        EXPECT_EQ(dialogs->messages.last(), f.typ[0] == '0' ? "Sie müssen den Typ angeben!" : "Sie müssen eine Kostenart angeben!");
        // The cost-type list that the refused save may open is cancelled, so the window can close.
        if (overlay()->isVisible())
            click(main->findChild<QPushButton*>("Button_auswahlAbbruch"));
        main->close();
        QApplication::processEvents();
        // The refused save leaves the entry locked and current. Its lock is lifted and 0 is
        // written as the current mobile id before the next case opens the window.
        tdm->ZER_SetzeSperre(tdm->Zer_AktuelleMobileIDlese(), false);
        tdm->ZER_AktuelleMobileIDschreibe(0);
    }
}

TEST_F(EditorFieldsWindow, RefusedQuantitiesLeaveTheRowAsItWas)
{
    const struct {
        const char* kindButton;
        const char* pickDetail;
        const char* typed;
        // A null message means the input must raise no dialog at all: "abc" is taken silently and
        // leaves an empty field with ZER_Std100 "0".
        const char* message;   // nullptr: taken
        const char* shown;
        const char* column;
        // The refused cases expect the field and the column back at "1", the quantity the pick of
        // "30" set. The refused km value leaves an empty field and 0, and "12,9" is cut to 12.
        const char* stored;
        const char* trigger = nullptr;   // makes the file refuse the store
    } faelle[] = {
        {"SpeedButton_Spesen", "30", "abc", nullptr, "", "ZER_Std100", "0"},
        {"SpeedButton_Spesen", "30", "7", "Die Anzahl konnte nicht gespeichert werden: gesperrt", "1", "ZER_Std100", "1",
         "CREATE TRIGGER nein BEFORE UPDATE OF ZER_Std100 ON Z_ERFASSUNG BEGIN SELECT RAISE(ABORT, 'gesperrt'); END"},
        {"SpeedButton_Spesen", "30", "-3", "Die Anzahl muss zwischen 0 und 1000000 liegen!", "1", "ZER_Std100", "1"},
        {"SpeedButton_Spesen", "30", "5000000", "Die Anzahl muss zwischen 0 und 1000000 liegen!", "1", "ZER_Std100", "1"},
        {"SpeedButton_km", "40", "200000", "Die Kilometer müssen zwischen 0 und 100000 liegen!", "", "ZER_Km", "0"},
        {"SpeedButton_km", "40", "12,9", nullptr, "12", "ZER_Km", "12"},
    };
    openMain();
    int n = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE((QString(f.kindButton) + " " + f.typed).toStdString());
        setNow(8 + n++, 0);
        const int id = newEntry();
        clickKind(main->findChild<QPushButton*>(f.kindButton));
        pick(f.pickDetail);
        // The dialog count is taken after the pick, so only messages caused by the typing are
        // counted.
        const int meldungen = dialogs->messages.size();
        if (f.trigger)
            execUi(f.trigger);
        typeInto(editor->Edit_Anzahl, f.typed);
        // IF EXISTS lets this run for every case, including those that created no trigger.
        execUi("DROP TRIGGER IF EXISTS nein");
        if (f.message) {
            ASSERT_EQ(dialogs->messages.size(), meldungen + 1);
            EXPECT_EQ(dialogs->messages.last(), f.message);
        } else {
            EXPECT_EQ(dialogs->messages.size(), meldungen);
        }
        EXPECT_EQ(editor->Edit_Anzahl->text(), f.shown);
        EXPECT_EQ(zer(id)[f.column], f.stored);
        click(main->Button_Fertig);
    }
}

// Every keystroke locks the entry; a lock the file refuses is said where it happens, with its
// reason, once for the entry, not at every key and not only at the next save.
TEST_F(EditorFieldsWindow, AKeystrokeStoreTheFileRefusesIsSaidOnce)
{
    openMain();
    const int id = newEntry();
    clickKind(editor->SpeedButton_Spesen);
    pick("30");
    // The trigger aborts every update of gesperrt, so the lock that each keystroke stores fails.
    execUi("CREATE TRIGGER nein BEFORE UPDATE OF gesperrt ON Z_ERFASSUNG BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
    const int meldungen = dialogs->messages.size();
    // Both values are typed while the trigger refuses the lock, yet the check below allows only
    // one new message.
    typeInto(editor->Edit_Anzahl, "75");
    typeInto(editor->Edit_Anzahl, "8");
    execUi("DROP TRIGGER nein");
    ASSERT_EQ(dialogs->messages.size(), meldungen + 1) << dialogs->messages.join(" | ").toStdString();
    EXPECT_EQ(dialogs->messages.last(), "Die Eingabe konnte nicht gespeichert werden: gesperrt. Der Eintrag bleibt, "
                                        "wie er zuletzt gespeichert wurde; „Speichern“ versucht es erneut.");
    // Once a store goes through again, a later failure is said again.
    typeInto(editor->Edit_Anzahl, "9");
    EXPECT_EQ(dialogs->messages.size(), meldungen + 1);
    // With the trigger dropped, "9" is stored without a dialog. That successful store lets the
    // next refusal be reported again, which makes the second message.
    EXPECT_EQ(zer(id)["ZER_Std100"], "9");
    execUi("CREATE TRIGGER nein BEFORE UPDATE OF gesperrt ON Z_ERFASSUNG BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
    typeInto(editor->Edit_Anzahl, "1");
    execUi("DROP TRIGGER nein");
    EXPECT_EQ(dialogs->messages.size(), meldungen + 2);
    click(main->Button_Fertig);
}

// A pick whose stores the file refuses says so with the reason, instead of showing the pick as if
// it had been stored.
TEST_F(EditorFieldsWindow, APickTheFileRefusesIsSaid)
{
    openMain();
    newEntry();
    // The trigger is on ZER_Bezeichnung, so the pick of expense "30" fails at its store of the
    // name, and the message must carry the reason "gesperrt".
    execUi("CREATE TRIGGER nein BEFORE UPDATE OF ZER_Bezeichnung ON Z_ERFASSUNG BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
    const int meldungen = dialogs->messages.size();
    clickKind(editor->SpeedButton_Spesen);
    pick("30");
    execUi("DROP TRIGGER nein");
    ASSERT_EQ(dialogs->messages.size(), meldungen + 1) << dialogs->messages.join(" | ").toStdString();
    EXPECT_TRUE(dialogs->messages.last().startsWith("Die Eingabe konnte nicht gespeichert werden: gesperrt.")) << dialogs->messages.last().toStdString();
    click(main->Button_Fertig);
}

TEST_F(EditorFieldsWindow, StepperCountsWholeUnitsAndNothingIsStoredWithoutTheStoreFlag)
{
    openMain();
    const int id = newEntry();
    clickKind(editor->SpeedButton_Spesen);
    pick("30");
    // The pick alone sets the quantity to 1.
    EXPECT_EQ(editor->Edit_Anzahl->text(), "1");
    click(editor->SpeedButton_StepperPlus);
    click(editor->SpeedButton_StepperPlus);
    EXPECT_EQ(editor->Edit_Anzahl->text(), "3");
    EXPECT_DOUBLE_EQ(zer(id)["ZER_Std100"].toDouble(), 3.0);
    // Three units of expense "30" give 240.0, that is 80 each.
    EXPECT_DOUBLE_EQ(zer(id)["ZER_Betrag"].toDouble(), 240.0);
    typeInto(editor->Edit_Anzahl, "2,7");
    click(editor->SpeedButton_StepperMinus);   // 2,7 -> 2 -> 1
    EXPECT_EQ(editor->Edit_Anzahl->text(), "1");
    EXPECT_DOUBLE_EQ(zer(id)["ZER_Std100"].toDouble(), 1.0);
    click(editor->SpeedButton_StepperMinus);   // 0 empties the field
    EXPECT_EQ(editor->Edit_Anzahl->text(), "");
    click(editor->SpeedButton_StepperMinus);   // 1 less than nothing is 0 again
    EXPECT_EQ(editor->Edit_Anzahl->text(), "");
    EXPECT_DOUBLE_EQ(zer(id)["ZER_Std100"].toDouble(), 0.0);

    // While the window loads (store flag off) typing and clicking store nothing.
    const auto vorher = zer(id);
    // With bSpeichern false, field edits and button clicks must leave the whole row equal to the
    // snapshot; the flag is set back to true afterwards.
    main->bSpeichern = false;
    typeInto(editor->Edit_Anzahl, "7");
    typeInto(editor->Edit_Bezeichnung, "nicht gespeichert");
    click(editor->SpeedButton_Garantie);
    EXPECT_EQ(zer(id), vorher);
    main->bSpeichern = true;
}

TEST_F(EditorFieldsWindow, HoursEditSetsTheEndOfAFromToEntry)
{
    setNow(8, 0);
    openMain();
    const int id = newEntry();
    click(editor->Edit_KA);
    // The clock is set to 08:00, so the entry starts at 08:00.
    pick("200");   // from-to with hours, mode 1
    ASSERT_TRUE(editor->Button_EditZeitTotal->isVisible());
    click(editor->Button_EditZeitTotal);
    ASSERT_TRUE(editor->Edit_ZeitTotal->isVisible());
    EXPECT_EQ(editor->Edit_ZeitTotal->text(), "0,00");
    typeInto(editor->Edit_ZeitTotal, "2,5");
    // Hours from the start: 08:00 plus 2,5 hours gives the end 10:30, and the label shows 2,50.
    EXPECT_EQ(editor->TimeEdit_bis->text(), "10:30");
    EXPECT_EQ(editor->Label_Std100->text(), "2,50");
    const auto r = zer(id);
    EXPECT_EQ(r["ZER_Bis"], "1899-12-30 10:30:00.000");
    EXPECT_DOUBLE_EQ(r["ZER_Std100"].toDouble(), 2.5);
    // More than a day is refused.
    typeInto(editor->Edit_ZeitTotal, "30");
    // 30 hours are outside 0 to 24. The message appears and the stored 2.5 stays.
    EXPECT_EQ(dialogs->messages.last(), "Die Stunden müssen zwischen 0 und 24 liegen!");
    EXPECT_DOUBLE_EQ(zer(id)["ZER_Std100"].toDouble(), 2.5);
}

TEST_F(EditorFieldsWindow, AnHoursOnlyCostTypeShowsAndFocusesTheHoursAndStoresThem)
{
    setNow(8, 0);
    openMain();
    const int id = newEntry();
    click(editor->Edit_KA);
    pick("60");    // hours only, mode 2
    ASSERT_TRUE(editor->Edit_ZeitTotal->isVisible());
    // With an hours-only cost type, the hours field takes focus and every time control is hidden:
    // from, to, their labels, the hours button and the stop box.
    EXPECT_EQ(QApplication::focusWidget(), editor->Edit_ZeitTotal);
    EXPECT_FALSE(editor->TimeEdit_von->isVisible());
    EXPECT_FALSE(editor->TimeEdit_bis->isVisible());
    EXPECT_FALSE(main->findChild<QLabel*>("Label_von")->isVisible());
    EXPECT_FALSE(main->findChild<QLabel*>("Label_bis")->isVisible());
    EXPECT_FALSE(editor->Button_EditZeitTotal->isVisible());
    EXPECT_FALSE(editor->cbStopZER->isVisible());
    typeInto(editor->Edit_ZeitTotal, "3,5");
    EXPECT_DOUBLE_EQ(zer(id)["ZER_Std100"].toDouble(), 3.5);
    click(main->Button_Fertig);
    EXPECT_DOUBLE_EQ(zer(id)["ZER_Std100"].toDouble(), 3.5);
    // After the save, the hours stay 3.5 and the lock is lifted.
    EXPECT_EQ(zer(id)["gesperrt"], "0");
}

TEST_F(EditorFieldsWindow, DatePickersCheckTheDateRules)
{
    giveGroup(Person, 1, QString(Rechte) + ", BER_DatumMutieren = 1");
    openMain();
    const int id = newEntry();
    const struct {
        int key;
        bool refused;
        const char* stored;
    } faelle[] = {{Qt::Key_Right, true, "2024-05-06"}, {Qt::Key_Left, false, "2024-05-05"}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.stored);
        UiDriver::click(editor->Label_DatumEingabe);
        QApplication::processEvents();
        ASSERT_TRUE(editor->DateEdit1->isVisible());
        ASSERT_TRUE(editor->DateEdit1->isPickerOpen());
        chooseWithKeys(editor->DateEdit1, f.key);
        // In both cases the picker closes after the choice.
        EXPECT_FALSE(editor->DateEdit1->isVisible());
        if (f.refused) {
            EXPECT_EQ(dialogs->messages.last(), "Datum ausserhalb der Datumsberechtigung!");
            EXPECT_EQ(tdm->Arbeitsdatum.date(), QDate(2024, 5, 6));
        } else {
            EXPECT_EQ(tdm->Arbeitsdatum.date(), QDate(2024, 5, 5));
            EXPECT_TRUE(editor->Label_DatumEingabe->text().contains("05.05.2024"));
        }
        EXPECT_TRUE(zer(id)["ZER_Datum"].startsWith(f.stored)) << zer(id)["ZER_Datum"].toStdString();
    }
    // The attendance date is checked alike.
    main->ZeigeBereich(1, true);
    UiDriver::click(main->Label_DatumEingabePZ);
    QApplication::processEvents();
    ASSERT_TRUE(main->DateEdit2->isPickerOpen());
    chooseWithKeys(main->DateEdit2, Qt::Key_Right);
    chooseWithKeys(main->DateEdit2, Qt::Key_Right);
    EXPECT_EQ(dialogs->messages.last(), "Datum ausserhalb der Datumsberechtigung!");
    EXPECT_FALSE(main->DateEdit2->isVisible());

    // Without the right the label opens nothing.
    main->ZeigeBereich(2, true);
    // The right is taken away while the window is still open, and the next click on the date label
    // must open no picker.
    giveGroup(Person, 1, QString(Rechte) + ", BER_DatumMutieren = 0");
    UiDriver::click(editor->Label_DatumEingabe);
    EXPECT_FALSE(editor->DateEdit1->isVisible());
}

// A quantity entry is moved through "Anzahl eingeben:" without the date rules.
TEST_F(EditorFieldsWindow, QuantityDateTakesAnyDay)
{
    giveGroup(Person, 1, QString(Rechte) + ", BER_DatumMutieren = 1");
    openMain();
    const int id = newEntry();
    clickKind(editor->SpeedButton_Spesen);
    pick("30");
    UiDriver::click(editor->Label_AnzahlDatum);
    QApplication::processEvents();
    ASSERT_TRUE(editor->DateEdit3->isPickerOpen());
    // Right moves from 2024-05-06 to 2024-05-07 with no refusal, although the date tests refuse
    // the same day through the entry's date label. The label then reads "Di 07.05.2024".
    chooseWithKeys(editor->DateEdit3, Qt::Key_Right);
    EXPECT_TRUE(dialogs->messages.isEmpty());
    EXPECT_EQ(tdm->Arbeitsdatum.date(), QDate(2024, 5, 7));
    EXPECT_TRUE(zer(id)["ZER_Datum"].startsWith("2024-05-07"));
    EXPECT_TRUE(editor->Label_AnzahlDatum->text().startsWith("Anzahl eingeben: Di 07.05.2024"));
}

TEST_F(EditorFieldsWindow, TextPanelCancelAndPhotoButtons)
{
    openMain();
    const int id = newEntry();
    UiDriver::focus(editor->Memo_Zusatztext);
    auto* panel = main->findChild<TextInputPanel*>("pnlTextEingabe");
    ASSERT_TRUE(panel->isVisible());
    // One key "x" is typed into the panel's memo and then cancelled, so the additional text stays
    // empty both in the field and in ZER_Text.
    UiDriver::key(panel->memo(), Qt::Key_unknown, "x");
    click(main->findChild<QPushButton*>("btnText_Abbrechen"));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(editor->Memo_Zusatztext->toPlainText(), "");
    EXPECT_EQ(zer(id)["ZER_Text"], "");

    // Button2 and Button3 are toggles: a second click on Button2, or a click on Button4, hides the
    // layout again.
    click(editor->Button2);   // ">>" shows the additional text
    EXPECT_TRUE(editor->Layout_6_Text->isVisible());
    click(editor->Button2);
    EXPECT_FALSE(editor->Layout_6_Text->isVisible());

    click(editor->Button3);
    EXPECT_TRUE(main->findChild<QWidget*>("Layout_Info")->isVisible());
    click(main->findChild<QPushButton*>("Button4"));
    EXPECT_FALSE(main->findChild<QWidget*>("Layout_Info")->isVisible());
}

// An entry that was an expense (no times) becomes work time through a cost-type pick: it starts
// at the rounded current time and runs, so the stop box is offered; with the start/stop right the
// time fields stay closed to typing.
TEST_F(EditorFieldsWindow, CostTypePickAfterAnExpenseStartsTheTimeByTheNullFlags)
{
    const struct {
        int startStop;
        bool fieldsOpen;
    } faelle[] = {{0, true}, {1, false}};
    int n = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.startStop);
        giveGroup(Person, 1, QString(Rechte) + QString(", BER_ZER_startstop = %1").arg(f.startStop));
        // Case 0 starts at 08:07 and switches at 10:22, which must show and store 10:15. Case 1,
        // with n now 2, starts at 09:07 and switches at 11:22, which gives 11:15.
        setNow(8 + n++, 7);
        openMain();
        const int id = newEntry();
        clickKind(editor->SpeedButton_Spesen);
        pick("30");
        // After an expense pick, the entry has no start time.
        EXPECT_EQ(zer(id)["VonIstNULL"], "1");
        setNow(9 + n, 22);
        click(editor->SpeedButton_Zeit);
        pick("100");
        EXPECT_TRUE(editor->Layout_Erfassung_Zeit->isVisible());
        EXPECT_EQ(editor->TimeEdit_von->text(), QString("%1:15").arg(9 + n, 2, 10, QChar('0')));
        EXPECT_TRUE(editor->cbStopZER->isVisible());
        EXPECT_EQ(editor->TimeEdit_von->isEnabled(), f.fieldsOpen);
        EXPECT_EQ(editor->TimeEdit_bis->isEnabled(), f.fieldsOpen);
        const auto r = zer(id);
        EXPECT_EQ(r["VonIstNULL"], "0");
        // After the cost-type pick the start is set and the end is still empty, so the entry runs.
        EXPECT_EQ(r["BisIstNULL"], "1");
        EXPECT_EQ(r["ZER_Von"], QString("1899-12-30 %1:15:00.000").arg(9 + n, 2, 10, QChar('0')));
        EXPECT_EQ(r["ZER_ZKA"], "100");
        click(main->Button_Fertig);
        // The window is closed after each case so the next case opens it under its new rights.
        main->close();
        QApplication::processEvents();
    }
}

// Rows removed by the download while their list was open: the pick is refused with a message
// and the entry stays as it was.
TEST_F(EditorFieldsWindow, PickOfARowDeletedMeanwhileIsRefused)
{
    const struct {
        const char* opener;
        const char* detail;
        const char* deleteSql;
    } faelle[] = {{"Edit_KA", "100", "delete from Z_KOSTENART where ZKA_Nr = '100'"},
                  {"SpeedButton_Projekt", "P-21", "delete from P_PROJEKT where PRO_ID = 21"},
                  {"Edit_KS", "K1", "delete from Z_KOSTENSTELLE where ZKS_Nr = 'K1'"},
                  {"SpeedButton_Material", "M-5", "delete from M_Material where MAT_ID = 5"}};
    openMain();
    const int id = newEntry();
    // All four cases work on the same entry. Each one opens a list, deletes the chosen row from
    // the file underneath it, and then picks it.
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.detail);
        click(main->findChild<QWidget*>(f.opener));
        ASSERT_TRUE(overlay()->isVisible());
        const auto vorher = zer(id);
        execUi(f.deleteSql);
        pick(f.detail);
        EXPECT_EQ(dialogs->messages.last(), "Der gewählte Eintrag ist nicht mehr vorhanden!");
        // The refused pick must leave the whole row equal to the snapshot taken before the delete.
        EXPECT_EQ(zer(id), vorher);
    }
}

// A field whose store the full disk refuses keeps what the user typed and says why, once; with
// room again the same entry stores it.
TEST_F(EditorFieldsWindow, AFieldStoreOnAFullDiskSaysSoAndKeepsTheInput)
{
    const auto disk = aufKleinePlatte();
    // The test is skipped, with the helper's reason, where no small disk can be set up.
    if (!disk->available())
        GTEST_SKIP() << disk->reason().toStdString();
    openMain();
    const int id = newEntry();
    const auto vorher = zer(id);
    disk->fill();
    // The messages are cleared after the disk is filled, so the check below sees only what the
    // typing caused: exactly one full-disk text.
    dialogs->messages.clear();
    typeInto(editor->Edit_Bezeichnung, "Notiz auf voller Platte");
    QApplication::processEvents();
    EXPECT_EQ(dialogs->messages, QStringList{Tdm::SpeicherVollText()});
    EXPECT_EQ(editor->Edit_Bezeichnung->text(), "Notiz auf voller Platte");
    disk->free();
    // After space is freed, the row still holds the old name; the typed text lives only in the
    // field until the same text is stored again.
    EXPECT_EQ(zer(id)["ZER_Bezeichnung"], vorher["ZER_Bezeichnung"]);
    dialogs->messages.clear();
    typeInto(editor->Edit_Bezeichnung, "Notiz auf voller Platte");
    QApplication::processEvents();
    EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join("\n").toStdString();
    EXPECT_EQ(zer(id)["ZER_Bezeichnung"], "Notiz auf voller Platte");
    main->close();
    QApplication::processEvents();
    closeModules();
}

// "Abbruch" in the pick list that a type or kind button opened leaves nothing changed: the
// buttons, the object, the kind and its block show what the entry holds, before and after a save.
TEST_F(EditorFieldsWindow, AbbruchInThePickListLeavesTheButtonsOnWhatTheEntryHolds)
{
    openMain();
    const int id = newEntry();
    ASSERT_NE(id, 0);
    clickKind(editor->SpeedButton_Zeit);
    pick("100");
    // After the pick of "100", the new entry is internal work time. zeigtWasDerEintragHaelt checks
    // this state: buttons, object text, kind block, KA label and type 0.
    ASSERT_TRUE(editor->SpeedButton_Intern->isChecked());
    ASSERT_TRUE(editor->SpeedButton_Zeit->isChecked());
    auto* abbruch = main->findChild<QPushButton*>("Button_auswahlAbbruch");
    const auto zeigtWasDerEintragHaelt = [&] {
        EXPECT_TRUE(editor->SpeedButton_Intern->isChecked());
        EXPECT_FALSE(editor->SpeedButton_Auftrag->isChecked());
        EXPECT_EQ(editor->Edit_ART->text(), "Intern");
        EXPECT_EQ(editor->FObjektTyp, int(TObjektTyp::Intern));
        EXPECT_TRUE(editor->SpeedButton_Zeit->isChecked());
        for (QPushButton* b : {editor->SpeedButton_Material, editor->SpeedButton_Spesen, editor->SpeedButton_km})
            EXPECT_FALSE(b->isChecked()) << b->objectName().toStdString();
        EXPECT_TRUE(editor->Layout_Erfassung_Zeit->isVisible());
        EXPECT_FALSE(editor->Layout_Erfassung_Menge->isVisible());
        EXPECT_EQ(editor->Label_KAVorne->text(), "KA");
        EXPECT_EQ(tdm->AktuellerZerTyp, 0);
    };
    // Each of these buttons opens a pick list. Cancelling it must leave the state above unchanged,
    // for object buttons and kind buttons alike.
    for (QPushButton* knopf : {editor->SpeedButton_Auftrag, editor->SpeedButton_Projekt, editor->SpeedButton_Material, editor->SpeedButton_km,
                               editor->SpeedButton_Spesen}) {
        SCOPED_TRACE(knopf->objectName().toStdString());
        click(knopf);
        ASSERT_TRUE(overlay()->isVisible());
        click(abbruch);
        EXPECT_FALSE(overlay()->isVisible());
        zeigtWasDerEintragHaelt();
    }
    // The save must store type 0 with all four object columns at "0", the window must still show
    // the same state, and no dialog may appear.
    click(main->Button_Fertig);
    EXPECT_EQ(zer(id)["ZER_Type"], "0");
    for (const char* col : {"ZER_PRO", "ZER_RKA_ID_A", "ZER_RKA_ID_W", "ZER_ADR_ID"})
        EXPECT_EQ(zer(id)[col], "0") << col;
    zeigtWasDerEintragHaelt();
    EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join(" | ").toStdString();
}

// Choosing another kind changes the block under the kind buttons only: the day list keeps its
// width and every control of the right column its place, so the next click lands where it aims.
TEST_F(EditorFieldsWindow, ChoosingAKindKeepsTheDayListAndTheRightColumnWhereTheyAre)
{
    openMain();
    // A fixed window size makes the positions taken now comparable with those after each kind
    // change.
    main->resize(900, 720);
    QApplication::processEvents();
    ASSERT_NE(newEntry(), 0);
    clickKind(editor->SpeedButton_Zeit);
    pick("100");
    // The origin of each widget is mapped into the main window's coordinates, so any move within
    // nested layouts shows up.
    const auto ort = [&](QWidget* w) { return w->mapTo(main.data(), QPoint(0, 0)); };
    QWidget* liste = frame->ListView_Uebersicht;
    const int breite = liste->width();
    const QList<QWidget*> rechts{editor->SpeedButton_Zeit, editor->SpeedButton_km, editor->SpeedButton_Intern, editor->SpeedButton_Projekt,
                                 editor->Edit_ART, editor->Edit_KA, editor->SpeedButton_Verrechnen, editor->Edit_Bezeichnung,
                                 editor->Button_Fertig};
    QList<QPoint> orte;
    for (QWidget* w : rechts)
        orte << ort(w);
    const struct { QPushButton* kind; const char* row; } arten[] = {
        {editor->SpeedButton_Material, "M-5"}, {editor->SpeedButton_km, "40"}, {editor->SpeedButton_Spesen, "30"}, {editor->SpeedButton_Zeit, "100"}};
    // The kinds are gone through in turn and end back on Zeit. After each pick, the list width and
    // every recorded position must equal those taken with Zeit.
    for (const auto& a : arten) {
        SCOPED_TRACE(a.kind->objectName().toStdString());
        clickKind(a.kind);
        pick(a.row);
        QApplication::processEvents();
        EXPECT_EQ(liste->width(), breite);
        for (int i = 0; i < rechts.size(); ++i)
            EXPECT_EQ(ort(rechts[i]), orte[i]) << rechts[i]->objectName().toStdString();
    }
}
