// The main window's pick list: one overlay over the client area that shows the rows of one
// selection kind and writes the picked row into the time entry being edited or, for stored
// logins, into the login fields.

#include "TWindowsForm.h"
#include "FailureText.h"
#include "uikit/HandlerGuard.h"
#include "StoreOutcome.h"

#include "Clock.h"
#include "DbError.h"
#include "DialogService.h"
#include "Drawer.h"
#include "TFrameTagInfo.h"
#include "ListViewRows.h"
#include "NumericEdit.h"
#include "RowListView.h"
#include "TimeEdit.h"
#include "TZerEditor.h"
#include "Tdm.h"
#include "uikit/RowItemDelegate.h"
#include "uikit/FocusOrder.h"
#include "uikit/SelectionOverlay.h"
#include "uikit/WidgetNames.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <sqlite3.h>

namespace {

// Runs the window's pick list, from loading its rows to storing the chosen row. BaueAuswahl
// registers MacheAuswahl as the maker of every part, so the first part touched builds the
// SelectionOverlay and connects its signals. OeffneAuswahl sets FAuswahlTyp and opens the overlay,
// and AktualisiereAuswahl loads rows from the data module through FAuswahlDaten and lays out each
// row. A click hides the overlay and, depending on FAuswahlTyp, either fills the login fields or
// stores the row into the entry of the editor given by SetzeAuswahlEditor. FAuswahlTyp is shared
// state: set on open, reset to awtNone on cancel, and read by the click to choose its branch.
const QString kText = QStringLiteral("AuswahlText");
// Part names looked up in each row. kText is the name that is measured and shown; kDetail carries
// the code (cost type, cost centre, user short name) that is shown in front of it and stored.
const QString kDetail = QStringLiteral("AuswahlDetail");

// Header text for each kind; awtNone and any unlisted value fall through to an empty title.
QString titel(TAuswahlTyp typ)
{
    switch (typ) {
    case awtAdresse: return QStringLiteral("Adressen");
    case awtPersonal: return QStringLiteral("Personal");
    case awtKostenStelle: return QStringLiteral("Kostenstelle");
    case awtKostenArt: return QStringLiteral("Kostenart");
    case awtFaktura: return QStringLiteral("Faktura");
    case awtProjekt: return QStringLiteral("Projekt");
    case awtAuftrag: return QStringLiteral("Auftrag");
    case awtWerkauftrag: return QStringLiteral("Werkauftrag");
    case awtArt: return QStringLiteral("Art");
    case awtMaterial: return QStringLiteral("Artikel");
    case awtSpesen: return QStringLiteral("Spesen");
    case awtKM: return QStringLiteral("km");
    case awtTeam: return QStringLiteral("Team");
    case awtLogIn: return QStringLiteral("Login-Daten");
    case awtNone: break;
    }
    return QString();
}

} // namespace

void TWindowsForm::BaueAuswahl()
{
    // No start shows the pick list: it is made when one of its parts is first reached, all of
    // them at once.
    const auto machen = [this] { MacheAuswahl(); };
    // Every part gets the same maker, so whichever is reached first builds them all; the made()
    // check in MacheAuswahl keeps a later part from building a second overlay.
    Layout_Auswahl.setMadeWith(machen);
    Button_auswahlAbbruch.setMadeWith(machen);
    Label_AuswahlOben.setMadeWith(machen);
    Button_showSearch.setMadeWith(machen);
    Layout_AuswahlSearch.setMadeWith(machen);
    Edit_AuswahlSearch.setMadeWith(machen);
    btnEdit_AuswahlClear.setMadeWith(machen);
    ListView_Auswahl.setMadeWith(machen);
}

void TWindowsForm::MacheAuswahl()
{
    // Once one part has made the overlay, reaching any other part returns here without doing
    // anything.
    if (Layout_Auswahl.made())
        return;
    // The overlay is a child of the central widget, so it lies over the client area and is
    // destroyed with it.
    auto* overlay = new SelectionOverlay(centralWidget(), "Layout_AuswahlSearch", QString(), 15);
    Layout_Auswahl.setMade(overlay);
    Button_auswahlAbbruch.setMade(overlay->Button_auswahlAbbruch);
    Label_AuswahlOben.setMade(overlay->Label_AuswahlOben);
    Button_showSearch.setMade(overlay->Button_showSearch);
    Layout_AuswahlSearch.setMade(overlay->Layout_Search);
    Edit_AuswahlSearch.setMade(overlay->Edit_AuswahlSearch);
    btnEdit_AuswahlClear.setMade(overlay->btnEdit_AuswahlClear);
    ListView_Auswahl.setMade(overlay->ListView_Auswahl);
    // In the focus order where it was made with the window: before the team drawers.
    FocusOrder::placeBefore(overlay, {MultiView_TeamAuswahl.made(), MultiView_TeamEinzelauswahl.made(), Button_TeamAuswahl});

    connect(overlay->Button_auswahlAbbruch, &QPushButton::clicked, this, handlerSlot(this, &TWindowsForm::Button_auswahlAbbruchClick));
    connect(overlay->Button_showSearch, &QPushButton::clicked, this, handlerSlot(this, &TWindowsForm::Button_showSearchClick));
    // Every change of the text reloads, typed or cleared.
    connect(overlay->Edit_AuswahlSearch, &QLineEdit::textChanged, this, handlerSlot(this, &TWindowsForm::Edit_AuswahlSearchChangeTracking));
    connect(overlay->ListView_Auswahl, &RowListView::itemClicked, this, handlerSlot(this, &TWindowsForm::ListView_AuswahlItemClick));
    // The list asks for one row's layout through this signal; it runs the same method
    // AktualisiereAuswahl calls for every row.
    connect(overlay->ListView_Auswahl, &RowListView::updateObjects, this, &TWindowsForm::ListView_AuswahlUpdateObjects);
}

void TWindowsForm::SetzeAuswahlEditor(TZerEditor* editor)
{
    // May be null: a non-login pick is then taken by nobody, and a cancel restores no editor.
    FAuswahlEditor = editor;
}

void TWindowsForm::PasseAuswahlAn()
{
    // Uses made() rather than ->, so an overlay that was never opened is not built just to be
    // placed.
    if (SelectionOverlay* overlay = Layout_Auswahl.made(); overlay && centralWidget())
        overlay->place(centralWidget()->rect());
}

void TWindowsForm::OeffneAuswahl(TAuswahlTyp typ, Qt::Alignment align)
{
    // The alignment is ignored: the overlay always covers the whole client area.
    Q_UNUSED(align);
    // Hides and clears the search with signals blocked, so the new kind starts unfiltered and the
    // old kind is not reloaded.
    SchliesseAuswahl(false);
    FAuswahlTyp = typ;
    Label_AuswahlOben->setText(titel(typ));
    // Faktura and Art get no search button.
    Button_showSearch->setVisible(typ != awtFaktura && typ != awtArt);
    // Shown before the rows are filled: they are laid out for the list's width.
    if (centralWidget())
        Layout_Auswahl->open(centralWidget()->rect());
    // Loaded with the same arguments a cleared search uses.
    AktualisiereAuswahl(typ, 0, QString());
    // Checked against the overlay, so focus goes to the search only if the load opened it (20 or
    // more rows).
    if (Layout_AuswahlSearch->isVisibleTo(Layout_Auswahl))
        Edit_AuswahlSearch->setFocus();
}

void TWindowsForm::AktualisiereAuswahl(TAuswahlTyp typ, int limit, const QString& filter)
{
    Tdm* d = dm();
    if (!d)
        return;
    // Only an entry bound to a project passes its object id; every other case, including no
    // editor, passes 0.
    const int projekt = FAuswahlEditor && FAuswahlEditor->FObjektTyp == int(TObjektTyp::Projekt) ? FAuswahlEditor->FObjektID : 0;
    // The list's width is recorded before reading, so the data module can size the rows for it.
    FAuswahlDaten.Width = ListView_Auswahl->viewport()->width();
    try {
        d->ZeigeAuswahlRefreshDaten(FAuswahlDaten, typ, limit, filter, projekt);
    } catch (const DbError& e) {
        // The rows read before the failure stay in the list.
        DialogService::instance().showMessage(
            QStringLiteral("Die Auswahl konnte nicht gelesen werden: ")
            + (e.primaryCode() == SQLITE_INTERRUPT
                   ? QStringLiteral("Die Abfrage dauerte länger als %1 s und wurde abgebrochen.")
                         .arg(Tdm::TListenFilter::ZeitLimitMs / 1000)
                   : e.message()));
    } catch (const std::exception& e) {
        DialogService::instance().showMessage(QStringLiteral("Die Auswahl konnte nicht gelesen werden: ") + QString::fromUtf8(e.what()));
    }
    // Runs after a caught failure too, so partial rows are shown.
    UebertrageListViewDaten(FAuswahlDaten, *ListView_Auswahl);
    // All rows are laid out again between beginUpdate and endUpdate, because their heights depend
    // on the width and kind.
    ListView_Auswahl->beginUpdate();
    for (int row = 0; row < ListView_Auswahl->count(); ++row)
        ListView_AuswahlUpdateObjects(row);
    ListView_Auswahl->endUpdate();
    // Only an unfiltered load with many rows opens the search: 25 rows show it empty, 12 rows
    // leave it as it was. The blocker keeps the clear from emitting textChanged, which would
    // reload the list a second time.
    if (ListView_Auswahl->count() >= 20 && filter.isEmpty()) {
        const QSignalBlocker still(Edit_AuswahlSearch);
        Edit_AuswahlSearch->clear();
        Layout_AuswahlSearch->show();
    }
}

void TWindowsForm::SchliesseAuswahl(bool showSearch)
{
    // Showing the search only focuses it; the text and rows stay as they are.
    if (showSearch) {
        Layout_AuswahlSearch->show();
        Edit_AuswahlSearch->setFocus();
        return;
    }
    Layout_AuswahlSearch->hide();
    // Clearing is not a search of its own: the caller reloads when it needs to.
    const QSignalBlocker still(Edit_AuswahlSearch);
    Edit_AuswahlSearch->clear();
}

void TWindowsForm::Edit_AuswahlSearchChangeTracking()
{
    // Trimmed, so "  " counts as empty and reloads the full list; any real text reloads with limit
    // 200.
    const QString text = Edit_AuswahlSearch->text().trimmed();
    if (!text.isEmpty())
        AktualisiereAuswahl(FAuswahlTyp, 200, text);
    else
        AktualisiereAuswahl(FAuswahlTyp, 0, QString());
}

void TWindowsForm::btnEdit_AuswahlClearClick()
{
    // Not blocked here: the clear emits textChanged, whose handler reloads the unfiltered list.
    Edit_AuswahlSearch->clear();
}

void TWindowsForm::Button_showSearchClick()
{
    // Toggles the search row. A hidden row is shown and focused; a shown row is hidden and cleared
    // without a reload, so a filtered list keeps its rows.
    SchliesseAuswahl(!Layout_AuswahlSearch->isVisibleTo(Layout_Auswahl));
}

void TWindowsForm::Button_auswahlAbbruchClick()
{
    // Kept before the reset to awtNone, so the login check below still knows which kind was open.
    const TAuswahlTyp offen = FAuswahlTyp;
    Layout_Auswahl->hide();
    FAuswahlTyp = awtNone;
    SchliesseAuswahl(false);
    // A type or kind button changes the entry only through its pick: without one, the editor
    // shows again what the entry holds.
    if (TZerEditor* editor = FAuswahlEditor; editor && offen != awtLogIn)
        editor->ZeigeTypUndArtDesEintrags();
}

void TWindowsForm::ListView_AuswahlUpdateObjects(int row)
{
    if (row < 0 || row >= ListView_Auswahl->count())
        return;
    RowItem& item = ListView_Auswahl->item(row);
    RowPart* text = item.part(kText);
    if (!text)
        return;
    // A negative viewport width is clamped to 0.
    const qreal breite = std::max(0, ListView_Auswahl->viewport()->width());
    // The text stands inside the row's margins; the business module sized it for the whole width.
    const QMargins rand = ListView_Auswahl->rowDelegate()->itemMargins();
    text->offset = QPointF(0, 20);
    text->width = 0;
    text->wordWrap = false;
    text->elide = false;
    text->textAlign = Qt::AlignLeft | Qt::AlignTop;
    // Switches on the list's tag, not on FAuswahlTyp.
    switch (ListView_Auswahl->tag()) {
    case awtAdresse: {
        text->wordWrap = true;
        // An address wraps at the width inside the margins. The row is the text height plus 25, at
        // least 50: text 40 gives 65, text 20 gives 50.
        const int hoehe = ListView_Auswahl->measureTextHeight(row, kText, breite - rand.left() - rand.right());
        text->height = hoehe;
        item.height = std::max(50, hoehe + 20 + 5);
        break;
    }
    case awtTeam:
        SelectionOverlay::layOutTeamRow(item, breite);
        break;
    default:
        item.height = 50;
        text->height = 30;
        break;
    }
    // Applies the changed parts and height to the shown row.
    ListView_Auswahl->refreshItem(row);
}

void TWindowsForm::ListView_AuswahlItemClick(int row)
{
    Tdm* d = dm();
    // processEvents below can deliver a second click on the same list.
    const ReentryGuard::Entry lauf = FAuswahlKlick.enter();
    if (!d || !lauf || row < 0 || row >= ListView_Auswahl->count())
        return;
    // Copied, so changes made to the list while events are processed cannot alter the picked row.
    const RowItem gewaehlt = ListView_Auswahl->item(row);
    Layout_Auswahl->hide();
    // Pending events, including the repaint that removes the overlay, run before any store starts.
    QCoreApplication::processEvents();
    if (FAuswahlTyp == awtLogIn) {
        // A stored login touches the login fields only, never an entry that may be open.
        AuswahlLogin(gewaehlt);
    } else if (TZerEditor* editor = FAuswahlEditor) {
        // The row's tag and detail are checked against the database for the open kind.
        if (!d->AuswahlZeileVorhanden(FAuswahlTyp, gewaehlt.tag, gewaehlt.partText(kDetail))) {
            // Removed by the download while the list was open: nothing is taken.
            DialogService::instance().showMessage(QStringLiteral("Der gewählte Eintrag ist nicht mehr vorhanden!"));
        } else {
            // The pick's stores catch their errors and note them: a failed one is said here.
            editor->FeldGespeichert([&] {
                // The current entry type is stored before the pick is applied.
                d->ZER_speichernType(editor->Eintrag(), d->AktuellerZerTyp);
                AuswahlInEditor(*editor, gewaehlt);
            });
        }
    }
}

void TWindowsForm::AuswahlLogin(const RowItem& row)
{
    Tdm* d = dm();
    // The row's tag is the PIN and its detail the user short name; both passwords are looked up by
    // this pair.
    const int pin = row.tag;
    const QString userKurz = row.partText(kDetail);
    Edit_FirmaPin->setText(QString::number(pin));
    Edit_FirmaKennwort->setText(d->LoginDatenGibFirmaPW(pin, userKurz));
    Edit_userKurz->setText(userKurz);
    Edit_userKennwort->setText(d->LoginDatenGibUserPW(pin, userKurz));
    ZeigeGespeicherteSchluessel(pin, userKurz);
}

void TWindowsForm::AuswahlInEditor(TZerEditor& editor, const RowItem& row)
{
    Tdm* d = dm();
    // Fixed once: every store in the lambdas and cases below goes to this entry.
    const RecordKey id = editor.Eintrag();
    const QString text = row.partText(kText);
    const QString detail = row.partText(kDetail);
    // A new name replaces the description and empties the additional text, both in the editor and
    // in storage.
    const auto beschreibungNeu = [&](const QString& bezeichnung) {
        editor.FBezeichnung = bezeichnung;
        editor.Edit_Bezeichnung->setText(bezeichnung);
        d->ZER_speichernBez(id, bezeichnung);
        editor.FZusatztext.clear();
        editor.Memo_Zusatztext->clear();
        d->ZER_speichernText(id, QString());
    };
    const auto zusatztextZeigen = [&](const QString& zusatz) {
        editor.FZusatztext = zusatz;
        editor.Memo_Zusatztext->setPlainText(zusatz);
        d->ZER_speichernText(id, zusatz);
        // The text row is shown only when the text has non-blank content.
        editor.Layout_6_Text->setVisible(!zusatz.trimmed().isEmpty());
    };
    // A failed cost-type store is logged and swallowed, so the rest of the pick still runs.
    const auto kostenArtSpeichern = [&] {
        try {
            d->ZER_speichernKA(id, editor.FKostenArt);
        } catch (const std::exception&) {
            FailureText::logCaught(QStringLiteral("Auswahl: Steuer- und Kontenfelder der Kostenart nicht übernommen, die bisherigen bleiben"));
            // A cost type whose row cannot be read keeps the entry's former tax and account fields.
        }
    };
    const auto typSpeichern = [&](int typ) {
        d->AktuellerZerTyp = typ;
        d->ZER_speichernType(id, typ);
    };
    const auto fakturaSpeichern = [&] {
        editor.FFaktura = editor.FakturaVonBeleg();
        editor.SetzeFakturaNachCode(editor.FFaktura, true);
        d->ZER_speichernFAKT(id, editor.FFaktura);
    };
    const auto kostenstelleSpeichern = [&] {
        editor.KostenstelleVonBelegOderKASetzen();
        d->ZER_speichernKS(id, editor.FKostenStelle);
    };

    // Each case that takes the pick locks the entry first with SperreEintrag(true).
    switch (FAuswahlTyp) {
    case awtAdresse:
        editor.SperreEintrag(true);
        editor.Edit_ART->setText(detail + QStringLiteral(" - ") + text);
        editor.FObjektID = row.tag;
        d->ZER_speichernBeleg(id, editor.FObjektTyp, editor.FObjektID);
        ZeigeTagesUebersicht(false, false);
        break;
    case awtProjekt:
    case awtAuftrag:
    case awtWerkauftrag: {
        editor.SperreEintrag(true);
        editor.Edit_ART->setText(detail + QStringLiteral(" - ") + text);
        editor.FObjektID = row.tag;
        // For documents, the cost centre and billing come from the document; the cost centre is
        // stored before the document link.
        editor.KostenstelleVonBelegSetzen();
        editor.FakturaVonBelegSetzen();
        d->ZER_speichernKS(id, editor.FKostenStelle);
        d->ZER_speichernBeleg(id, editor.FObjektTyp, editor.FObjektID);
        ZeigeTagesUebersicht(false, false);
        break;
    }
    case awtKostenStelle:
        editor.SperreEintrag(true);
        // Tag -1 is the row for no cost centre: the field shows "-" and an empty code is stored.
        if (row.tag == -1) {
            editor.FKostenStelle.clear();
            editor.Edit_KS->setText(QStringLiteral("-"));
        } else {
            editor.FKostenStelle = detail;
            editor.Edit_KS->setText(detail + QStringLiteral(" - ") + text);
        }
        d->ZER_speichernKS(id, editor.FKostenStelle);
        break;
    case awtKostenArt: {
        editor.SperreEintrag(true);
        editor.FKostenArt = detail;
        editor.Edit_KA->setText(detail + QStringLiteral(" - ") + text);
        beschreibungNeu(text);
        fakturaSpeichern();
        kostenstelleSpeichern();
        kostenArtSpeichern();
        // The cost type's entry type is stored, and type 3 below also takes the cost type's linked
        // service.
        const int typ = d->GibKAtype(editor.FKostenArt);
        typSpeichern(typ);
        editor.Layout_7_Zeit->show();
        const int modus = d->GibKAStdETyp(editor.FKostenArt);
        if (modus == 2) {
            // Hours only: the time fields go, their row stays, for it holds the hours field.
            editor.TimeEdit_von->setTime(TDateTime());
            editor.TimeEdit_bis->setTime(TDateTime());
            editor.Layout_Erfassung_Zeit->show();
            editor.Layout_Erfassung_Menge->hide();
            editor.TimeEdit_von->hide();
            editor.TimeEdit_bis->hide();
            editor.Label_Std100->hide();
            editor.Button_EditZeitTotal->hide();
            editor.cbStopZER->hide();
            editor.Edit_ZeitTotal->show();
            editor.Edit_ZeitTotal->setFocus();
        } else {
            editor.ZeigeZeitenNachKostenart();
        }
        editor.BerechneZERZeiten(false, false);
        // Only if the cost type has a linked service article does it replace the name and
        // additional text; without one nothing changes, and a failure is reported with this
        // message.
        if (typ == 3) {
            OhneFehler(QStringLiteral("Die Leistung der Kostenart konnte nicht übernommen werden"), [&] {
                auto q = d->GetQueryInstance();
                q->setSql(QStringLiteral(
                    "select m.MAT_ID from Z_KOSTENART k join M_Material m on m.MAT_ID = k.zka_leistung and m.Mandant_ID = :Mandant"
                    " where k.ZKA_Nr = :KA and k.Mandant_ID = :Mandant limit 1"));
                q->paramByName(QStringLiteral("Mandant")).setAsInteger(d->FMandantID);
                q->paramByName(QStringLiteral("KA")).setAsString(editor.FKostenArt);
                q->open();
                if (!q->eof()) {
                    const int leistung = q->field(0).asInteger();
                    d->ZER_speichernZerLeistung(id, leistung);
                    const QString name = d->GibMaterialBezeichnungZuMatID(leistung, false);
                    editor.FBezeichnung = name;
                    editor.Edit_Bezeichnung->setText(name);
                    d->ZER_speichernBez(id, name);
                    zusatztextZeigen(d->GibMaterialZusatztextZuMatID(leistung));
                }
            });
        }
        ZeigeTagesUebersicht(false, false);
        break;
    }
    case awtMaterial: {
        editor.SperreEintrag(true);
        // The article id is kept in FKostenArt as text, while the stored cost type is set empty.
        editor.FKostenArt = QString::number(row.tag);
        editor.Edit_KA->setText(detail + QStringLiteral(" - ") + text);
        beschreibungNeu(text);
        editor.Layout_7_Zeit->show();
        OhneFehler(QStringLiteral("Die Kostenart konnte nicht gespeichert werden"), [&] { d->ZER_speichernKA(id, QString()); });
        d->ZER_speichernMaterial(id, row.tag);
        // The quantity starts at the article's price unit, for example 1 or 100, and is shown and
        // stored; the entry type is 9.
        const double menge = d->GibPreiseinheitZuMatID(row.tag);
        editor.Edit_Anzahl->setText(KurzeZahl(menge));
        d->ZER_speichernAnzahl(id, menge);
        editor.Label_Einheit->setText(d->GibMengenEinheitZuMatID(row.tag));
        typSpeichern(9);
        zusatztextZeigen(d->GibMaterialZusatztextZuMatID(row.tag));
        editor.FakturaVonBelegSetzen();
        ZeigeTagesUebersicht(false, false);
        break;
    }
    case awtSpesen:
    case awtKM:
        editor.SperreEintrag(true);
        // Only expenses clear the time fields; they then get a count of 1, while km entries get an
        // empty count and 0 for count and km.
        if (FAuswahlTyp == awtSpesen)
            d->ZeitenSetzeIstNull(id, true, true, true, true, true);
        editor.FKostenArt = detail;
        editor.Edit_KA->setText(detail + QStringLiteral(" - ") + text);
        beschreibungNeu(text);
        fakturaSpeichern();
        kostenstelleSpeichern();
        editor.Layout_7_Zeit->show();
        kostenArtSpeichern();
        if (FAuswahlTyp == awtSpesen) {
            editor.Edit_Anzahl->setText(QStringLiteral("1"));
            d->ZER_speichernAnzahl(id, 1);
        } else {
            editor.Edit_Anzahl->clear();
            d->ZER_speichernAnzahl(id, 0);
            d->ZER_speichernKM(id, 0);
        }
        typSpeichern(d->GibKAtype(editor.FKostenArt));
        ZeigeTagesUebersicht(false, false);
        break;
    // These kinds take nothing into the entry here.
    case awtPersonal:
    case awtFaktura:
    case awtArt:
    case awtTeam:
    case awtLogIn:
    case awtNone:
        break;
    }
}
