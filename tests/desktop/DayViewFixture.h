#pragma once
// The day overview and the time-entry editor side by side in a real window on a real file, with
// one tenant, one logged-in person, a clock that stands still and a window host that records what
// the panels asked of it.

#include "tests/store/BusinessFixture.h"
#include "support/TestEnv.h"

#include "desktop/TDayHost.h"
#include "desktop/TFrameTagInfo.h"
#include "desktop/TZerEditor.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QMap>
#include <QWidget>
#include <functional>

struct RecordingHost : TDayHost {
    void ZeigeBereich(int bereich, bool enabled) override { bereiche << qMakePair(bereich, enabled); }
    void BeendeCloudThread() override { ++syncStops; }
    void StarteUpdatePruefung(bool) override { ++checkStarts; }
    void OeffneAuswahl(TAuswahlTyp typ) override { auswahl << int(typ); }
    bool Angemeldet() const override
    {
        if (beiAnmeldefrage)
            beiAnmeldefrage();
        return true;
    }
    // Runs whenever a panel asks whether someone is logged in (a piece of a build asks first).
    std::function<void()> beiAnmeldefrage;
    QList<QPair<int, bool>> bereiche;
    QList<int> auswahl;
    int syncStops = 0;
    int checkStarts = 0;
};

class DayViewFixture : public BusinessFixture {
protected:
    void SetUp() override
    {
        BusinessFixture::SetUp();
        setNow(2024, 5, 6, 8, 0);
        tdm->Arbeitsdatum = Clock::now();
        giveGroup(Person, 1, "BER_Runden = 15, BER_Praesenzzeit = 1");
        execUi(QString("INSERT INTO A_PERSONAL (Mandant_ID, LPE_ID, LPE_KostenStd, LPE_VerrechnenStd) VALUES (%1, %2, 40, 60)")
                   .arg(Mandant).arg(Person));
        execUi(QString("INSERT INTO Z_KOSTENART (Mandant_ID, ZKA_Nr, ZKA_Bezeichnung, ZKA_StdETyp, ZKA_StundenFaktor) VALUES (%1, '100', 'Montage', 0, 1)")
                   .arg(Mandant));
    }
    void TearDown() override
    {
        delete window;
        window = nullptr;
        BusinessFixture::TearDown();
    }

    void makeWindow()
    {
        window = new QWidget();
        window->resize(820, 600);
        auto* h = new QHBoxLayout(window);
        frame = new TFrameTagInfo(host, speichern, window);
        editor = new TZerEditor(host, speichern, *frame, window);
        frame->setEditor(editor);
        h->addWidget(frame, 1);
        h->addWidget(editor, 1);
        window->show();
        QApplication::processEvents();
        frame->ZeigeDatum();
        frame->ZeigeTagesUebersicht(true, true);
    }

    void setNow(int h, int mi) { BusinessFixture::setNow(2024, 5, 6, h, mi); }
    using BusinessFixture::setNow;

    // A running work-time entry from that time today, on cost type 100 unless told otherwise.
    int runningEntry(int h, int mi, const QString& ka = "100")
    {
        setNow(h, mi);
        const int id = tdm->ZER_Neu(TDateTime::encode(2024, 5, 6, h, mi));
        if (!ka.isEmpty())
            tdm->ZER_speichernKA(id, ka);
        return id;
    }

    // The overview's rows as "kind|from|to|status" texts, headers as "# caption".
    QStringList rows() const
    {
        QStringList out;
        for (int i = 0; i < frame->ListView_Uebersicht->count(); ++i) {
            const RowItem& it = frame->ListView_Uebersicht->item(i);
            if (it.isHeader())
                out << "# " + it.text;
            else
                out << QStringList{it.partText("ItemTyp"), it.partText("ItemZeitVon"), it.partText("ItemZeitBis"),
                                   it.partText("ItemAmpelStatus")}.join('|');
        }
        return out;
    }
    int rowOf(int mobileId) const
    {
        for (int i = 0; i < frame->ListView_Uebersicht->count(); ++i)
            if (!frame->ListView_Uebersicht->item(i).isHeader() && frame->ListView_Uebersicht->item(i).tag == mobileId)
                return i;
        return -1;
    }
    int rowOfKind(const QString& kind) const
    {
        for (int i = 0; i < frame->ListView_Uebersicht->count(); ++i)
            if (frame->ListView_Uebersicht->item(i).partText("ItemTyp") == kind)
                return i;
        return -1;
    }

    // The entry of 08:00 after its stop at 16:00 was taken: times, hours, costs at the person's
    // rate of 40, finished and still locked for the save.
    void expectStoppedAt16AndLocked(int id)
    {
        const auto r = zer(id);
        EXPECT_EQ(r["ZER_Von"], "1899-12-30 08:00:00.000");
        EXPECT_EQ(r["ZER_Bis"], "1899-12-30 16:00:00.000");
        EXPECT_EQ(r["BisIstNULL"], "0");
        EXPECT_EQ(r["ZER_Std100"].toDouble(), 8.0);
        EXPECT_EQ(r["ZER_KostenStd"].toDouble(), 40.0);
        EXPECT_EQ(r["ZER_Betrag"].toDouble(), 320.0);
        EXPECT_EQ(r["komplett"], "0");
        EXPECT_EQ(r["CloudStatus"], "0");
        EXPECT_EQ(r["gesperrt"], "1");
        EXPECT_EQ(r["Owner"], "1");
    }

    void screenshot(QWidget* w, const QString& name)
    {
        const QString dir = TestEnv::binaryDir() + "/screenshots";
        QDir().mkpath(dir);
        w->grab().save(dir + "/" + name + ".png");
    }

    RecordingHost host;
    bool speichern = true;
    QWidget* window = nullptr;
    TFrameTagInfo* frame = nullptr;
    TZerEditor* editor = nullptr;
};
