// Barcodes: the burst collector on the test clock and scheduler, the parser as a table of codes,
// random and hostile input, and the look-ups of what a code names on a real local file.

#include "store/TBarcodeStringScan.h"
#include "store/Tdm_barcode.h"
#include "support/LocalStoreFixture.h"
#include "support/VirtualTime.h"

#include <QRandomGenerator>

namespace {

// ---- the collector ----

class BarcodeCollector : public ::testing::Test {
protected:
    // Installs a fixed clock and a manual scheduler as the global instances, so time passes only
    // through warte.
    void SetUp() override
    {
        clock = new FixedClock(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
        Clock::setInstance(clock);
        scheduler = new ManualScheduler();
        Scheduler::setInstance(scheduler);
    }
    // Frees the scanner first, then runs the scheduler 50 ms further, and only then removes the
    // global instances.
    void TearDown() override
    {
        scan.reset();
        scheduler->advance(50);
        Scheduler::setInstance(nullptr);
        Clock::resetInstance();
    }
    // Advances the test clock and the scheduler together by ms.
    void warte(int ms) { passVirtualTime(*clock, *scheduler, ms); }
    void beginne(const QString& zeichen)
    {
        // The scanner starts with its first characters; a barcode is appended to codes and a burst
        // that is no barcode increments keine. 200 is the silence in ms after which a burst is
        // handed over.
        scan = TBarcodeStringScan::createWithCallBack([this](const QString& b) { codes << b; }, [this] { ++keine; },
                                                      zeichen, 200);
    }
    // Types the characters `abstand` ms apart, into the existing scanner (or a new one for the first).
    void tippe(const QString& text, int abstand)
    {
        // The first character creates a scanner when there is none; later characters are fed to
        // the existing one.
        for (QChar c : text) {
            if (!scan)
                beginne(QString(c));
            else
                scan->SetBarcode(QString(c));
            warte(abstand);
        }
    }

    FixedClock* clock = nullptr;
    ManualScheduler* scheduler = nullptr;
    std::unique_ptr<TBarcodeStringScan> scan;
    QStringList codes;
    int keine = 0;
};

TEST_F(BarcodeCollector, FastCharactersFormOneBurstThatSilenceHandsOver)
{
    // tippe already waits 150 ms after the last character, so the 60 ms below makes 210 ms of
    // silence.
    tippe(QStringLiteral("%4711"), 150);  // 150 ms apart: still one burst
    EXPECT_TRUE(codes.isEmpty()) << "handed over before the keyboard fell silent";
    warte(60);                            // 200 ms since the last character
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes.first(), QStringLiteral("%4711"));
    // After the hand-over no watch is pending and the collected text is empty.
    EXPECT_FALSE(scan->CallBackGestartet());
    EXPECT_TRUE(scan->Barcode().isEmpty());

    // The next character starts a new burst and a new watch.
    tippe(QStringLiteral("/K1"), 5);
    warte(200);
    ASSERT_EQ(codes.size(), 2);
    EXPECT_EQ(codes.at(1), QStringLiteral("/K1"));
}

TEST_F(BarcodeCollector, ShortBurstIsNoBarcodeAndSlowTypingNeverForms_one)
{
    // Two characters are too short, so the burst ends in one no-barcode call.
    tippe(QStringLiteral("ab"), 5);
    warte(250);
    EXPECT_EQ(keine, 1);
    EXPECT_TRUE(codes.isEmpty());

    // A person typing 250 ms apart: every key is its own burst of one, never a barcode.
    keine = 0;
    // Resetting makes tippe create a fresh scanner for the slow run.
    scan.reset();
    tippe(QStringLiteral("12345"), 250);
    warte(250);
    EXPECT_TRUE(codes.isEmpty());
    EXPECT_EQ(keine, 5);
}

TEST_F(BarcodeCollector, ThreeCharactersAreABarcodeTrimmedOfControlsAndNul)
{
    beginne(QStringLiteral("\t "));
    // A leading NUL and a trailing CR LF are removed; the starting "\t " is dropped too, leaving
    // A12.
    scan->SetBarcode(QString(QChar(0)) + QStringLiteral("A1"));
    scan->SetBarcode(QStringLiteral("2\r\n"));
    warte(210);
    ASSERT_EQ(codes.size(), 1);
    EXPECT_EQ(codes.first(), QStringLiteral("A12"));
}

TEST_F(BarcodeCollector, OneWatchPerBurstAndAFreedScannerIsLeftAlone)
{
    // Nine characters 1 ms apart must start at most one pending watch.
    tippe(QStringLiteral("123456789"), 1);
    EXPECT_TRUE(scan->CallBackGestartet());
    EXPECT_LE(scheduler->pendingCount(), 1) << "more than one watch for one burst";
    scan.reset(); // freed while its watch waits
    // The watch runs after the scanner is freed and must deliver nothing.
    warte(300);
    EXPECT_TRUE(codes.isEmpty());
}

TEST_F(BarcodeCollector, MissingCallbackKeepsTheText)
{
    // Without callbacks the text stays in the scanner and no watch counts as started.
    scan = TBarcodeStringScan::createWithCallBack(nullptr, nullptr, QStringLiteral("xyz"), 200);
    warte(210);
    EXPECT_EQ(scan->Barcode(), QStringLiteral("xyz"));
    EXPECT_FALSE(scan->CallBackGestartet());
}

// Random keys at random gaps, long bursts, controls and text beyond ASCII: every burst ends in
// exactly one hand-over, a barcode is never empty of content and never longer than what was typed.
TEST_F(BarcodeCollector, RandomTypingAlwaysEndsInOneHandOverPerBurst)
{
    // A fixed seed makes every run type the same sequence.
    QRandomGenerator rng(99);
    const QString zeichen = QStringLiteral("%/$!+-*.AZaz09 \t\r\x01\u00e4\u20ac");
    int bursts = 0;
    for (int runde = 0; runde < 300; ++runde) {
        // Every 50th round types a 3000-character burst; the others type 1 to 12 characters.
        const int laenge = runde % 50 == 0 ? 3000 : 1 + static_cast<int>(rng.bounded(12u));
        QString getippt;
        const qsizetype vorher = codes.size();
        for (int k = 0; k < laenge; ++k) {
            const QString c(zeichen.at(static_cast<int>(rng.bounded(static_cast<quint32>(zeichen.size())))));
            getippt += c;
            if (!scan) {
                beginne(c);
            } else {
                scan->SetBarcode(c);
            }
            // Gaps stay under 150 ms, below the 200 ms silence, so each round is one burst.
            warte(static_cast<int>(rng.bounded(150u)));
        }
        // Waits for the silence plus one watch interval, so the hand-over has surely happened.
        warte(200 + TBarcodeStringScan::WatchIntervalMs);
        ++bursts;
        // Each burst adds exactly one to either codes or keine.
        ASSERT_EQ(codes.size() + keine, bursts) << "burst " << runde;
        if (codes.size() > vorher) {
            ASSERT_LE(codes.last().size(), getippt.size());
        }
        ASSERT_FALSE(scan->CallBackGestartet());
        // Every 7th round the scanner is freed, so the next round's first character creates a new
        // one.
        if (runde % 7 == 0)
            scan.reset(); // the window drops its collector now and then
    }
}

// ---- the parser ----

struct Fall {
    // Each field holds the parser's expected result as text, e.g. "%4711/kommt" gives person 4711
    // and presence KOMMT.
    const char* code;
    const char* typ;
    const char* personalNr;
    const char* praesenz;
    const char* kostenArt;
    const char* faktura;
    const char* text;
    const char* kostenStelle;
    const char* materialID;
    const char* auftrag;
    const char* werkauftrag;
    const char* adresse;
    const char* projekt;
    const char* anzahl;
    const char* artikel;
    bool anzahlGescannt;
};

// code, Typ, PersonalNr, PraesenzCode, KostenArt, Faktura, Text, KostenStelle, MaterialID,
// Auftrag, Werkauftrag, Adresse, Projekt, Anzahl, Artikel, AnzahlGescannt
const Fall kFaelle[] = {
    {"%4711", "Z", "4711", "", "", "", "", "", "", "", "", "", "", "", "", false},
    {"%4711/kommt", "Z", "4711", "KOMMT", "", "", "", "", "", "", "", "", "", "", "", false},
    {"%4711/Geht", "Z", "4711", "GEHT", "", "", "", "", "", "", "", "", "", "", "", false},
    {"PAUSEENDE", "Z", "", "ENDE", "", "", "", "", "", "", "", "", "", "", "", false},
    {"KOMMT", "Z", "", "KOMMT", "", "", "", "", "", "", "", "", "", "", "", false},
    {"/K100*F2*TBaustelle", "Z", "", "", "K100", "2", "Baustelle", "", "", "", "", "", "", "", "", false},
    {"/K100*KKS7*MM55*F1*F3*Xnix", "Z", "", "", "K100", "3", "", "KS7", "M55", "", "", "", "", "", "", false},
    {"$A.7788/K100", "Z", "", "", "K100", "", "", "", "", "A.7788", "", "", "", "", "", false},
    {"$W.12/K2*TText", "Z", "", "", "K2", "", "Text", "", "", "", "W.12", "", "", "", "", false},
    {"!.512", "Z", "", "", "", "", "", "", "", "", "", "512", "", "", "", false},
    {"$P-88", "Z", "", "", "", "", "", "", "", "", "", "", "P-88", "", "", false},
    {"$/K9", "Z", "", "", "K9", "", "", "", "", "", "", "", "", "", "", false},
    {"%4711/$A.55", "Z", "4711", "", "$A.55", "", "", "", "", "", "", "", "", "", "", false},
    {"%4711/x/$A.55/kommt", "Z", "4711", "KOMMT", "", "", "", "", "", "", "", "", "", "", "", false},
    {"+3-4098765000013", "A", "", "", "", "", "", "", "", "", "", "", "", "3", "4098765000013", true},
    {"+12", "A", "", "", "", "", "", "", "", "", "", "", "", "12", "", true},
    {"+-7", "A", "", "", "", "", "", "", "", "", "", "", "", "", "7", true},
    {"4098765000013", "A", "", "", "", "", "", "", "", "", "", "", "", "1", "4098765000013", false},
    {"///", "Z", "", "", "//", "", "", "", "", "", "", "", "", "", "", false},
    {"%%%", "Z", "%%", "", "", "", "", "", "", "", "", "", "", "", "", false},
};

// Makes gtest print the code itself when a case fails.
void PrintTo(const Fall& f, std::ostream* os) { *os << f.code; }

class BarcodeSplitTable : public ::testing::TestWithParam<Fall> {};

// The table also pins down edge cases: with two F parts the last one wins, an unknown X part is
// ignored, and a plain EAN has Anzahl 1 with AnzahlGescannt false.
TEST_P(BarcodeSplitTable, ParsesEveryField)
{
    const Fall& f = GetParam();
    Tdm_barcode dm;
    const auto d = dm.BarcodeSplit(QString::fromUtf8(f.code));
    const auto s = [](const char* t) { return QString::fromUtf8(t); };
    EXPECT_EQ(d->Barcode(), s(f.code));
    EXPECT_EQ(d->Typ(), s(f.typ));
    EXPECT_EQ(d->PersonalNr(), s(f.personalNr));
    EXPECT_EQ(d->PraesenzCode(), s(f.praesenz));
    EXPECT_EQ(d->KostenArt(), s(f.kostenArt));
    EXPECT_EQ(d->Faktura(), s(f.faktura));
    EXPECT_EQ(d->Text(), s(f.text));
    EXPECT_EQ(d->KostenStelle(), s(f.kostenStelle));
    EXPECT_EQ(d->MaterialID(), s(f.materialID));
    EXPECT_EQ(d->Auftrag(), s(f.auftrag));
    EXPECT_EQ(d->Werkauftrag(), s(f.werkauftrag));
    EXPECT_EQ(d->Adresse(), s(f.adresse));
    EXPECT_EQ(d->Projekt(), s(f.projekt));
    EXPECT_EQ(d->Anzahl(), s(f.anzahl));
    EXPECT_EQ(d->Artikel(), s(f.artikel));
    EXPECT_EQ(d->AnzahlGescannt(), f.anzahlGescannt);
}

// Cases are named by index, since codes hold characters that are not allowed in test names.
INSTANTIATE_TEST_SUITE_P(Codes, BarcodeSplitTable, ::testing::ValuesIn(kFaelle),
                         [](const ::testing::TestParamInfo<Fall>& i) { return "code" + std::to_string(i.index); });

// Random, truncated and hostile codes: the parser takes any text (the sanitizers watch the reads).
TEST(BarcodeSplitFuzz, AnyTextParsesWithoutFault)
{
    Tdm_barcode dm;
    QRandomGenerator rng(4711);
    // The emoji takes two QChars, so picking single characters also produces lone surrogate
    // halves.
    const QString alphabet = QStringLiteral("%/$!+-*.AWFMTK kommtGEHTende0123456789\t\r\n\x01\x7f\u00e4\u20ac\U0001F600");
    for (int i = 0; i < 20000; ++i) {
        QString code;
        // Every 100th code is up to 4999 characters long; the others are under 24.
        const int n = static_cast<int>(rng.bounded(i % 100 == 0 ? 5000 : 24));
        for (int k = 0; k < n; ++k)
            code += alphabet.at(static_cast<int>(rng.bounded(static_cast<quint32>(alphabet.size()))));
        const auto d = dm.BarcodeSplit(code);
        // The parser keeps the input text unchanged and always decides on type A or Z.
        ASSERT_EQ(d->Barcode(), code);
        ASSERT_TRUE(d->Typ() == QStringLiteral("A") || d->Typ() == QStringLiteral("Z"));
        // Every prefix of a valid code too.
        if (i < 200) {
            const QString voll = QStringLiteral("%12/$A.7788/K100*F2*TBau*KKS*M7");
            // In the first 200 rounds, prefixes of length i % size of a full code are parsed as
            // well, from empty up to one character short.
            const auto t = dm.BarcodeSplit(voll.left(i % voll.size()));
            ASSERT_NE(t, nullptr);
        }
    }
}

// ---- the look-ups ----

class BarcodeLookups : public LocalStoreFixture {
protected:
    void SetUp() override
    {
        LocalStoreFixture::SetUp();
        openModules();
        ASSERT_TRUE(sqlite->isReady());
        // The module works for tenant 1; the tenant 2 rows check that every look-up filters by
        // tenant.
        tdm->FMandantID = 1;
        for (const char* sql : {
                 "insert into Z_KOSTENART (Mandant_ID, ZKA_Nr) values (1, 'K100'), (2, 'K200')",
                 "insert into Z_KOSTENSTELLE (Mandant_ID, ZKS_Nr) values (1, 'Ks7'), (2, 'KS8')",
                 "insert into M_Material (Mandant_ID, MAT_ID, MAT_Nr, MAT_EANCODE, MAT_AlternativNr, MAT_Suchbezeichnung, MAT_Mengeneinheit) values "
                 "(1, 5, '4000', '111', 'ALT1', 'Schraube', 'Stk'), (1, 6, '111', '222', '', 'Mutter', 'kg'), "
                 "(1, 7, '7000', '', 'ALT2', 'Dübel', 'Pak'), (2, 8, '9999', '999', '', 'Fremd', 'm')",
                 "insert into R_KAUFTRAG (Mandant_ID, RKA_ID, RKA_ExtAufNr) values (1, 31, 'A.7788'), (2, 32, 'A.9')",
                 "insert into R_KWERKAUFTRAG (Mandant_ID, RKA_ID, RKA_ExtAufNr) values (1, 41, 'W.12')",
                 "insert into P_PROJEKT (Mandant_ID, PRO_ID, PRO_Nr) values (1, 51, 'P-88')",
                 "insert into A_ADRESSEN (Mandant_ID, ADR_ID, ADR_Nr) values (1, 61, 512), (2, 62, 513)",
             })
            execUi(QString::fromUtf8(sql));
    }
};

TEST_F(BarcodeLookups, CostTypeAndCentreIgnoreCaseAndKeepToTheTenant)
{
    // Case is ignored and the stored spelling comes back.
    EXPECT_EQ(tdm->ScanGibKostenart("k100"), QStringLiteral("K100"));
    EXPECT_EQ(tdm->ScanGibKostenart("K200"), QStringLiteral("KostenArtNichtVorhanden"));
    // Text with quotes finds nothing and yields the not-found text.
    EXPECT_EQ(tdm->ScanGibKostenart("K100' or '1'='1"), QStringLiteral("KostenArtNichtVorhanden"));
    EXPECT_EQ(tdm->ScanGibKostenStelle("KS7"), QStringLiteral("Ks7"));
    // A missing cost centre answers with the same not-found text as a missing cost type.
    EXPECT_EQ(tdm->ScanGibKostenStelle("KS8"), QStringLiteral("KostenArtNichtVorhanden"));
}

TEST_F(BarcodeLookups, MaterialPrefersEanThenNumberThenAlternative)
{
    QString nr = "-", bez = "-", einheit = "-";
    // "111" is both the EAN of 5 and the number of 6, and the EAN wins.
    EXPECT_EQ(tdm->ScanGibMatID("111", nr, bez, einheit), 5); // EAN of 5 beats the number of 6
    EXPECT_EQ(nr, QStringLiteral("4000"));
    EXPECT_EQ(bez, QStringLiteral("Schraube"));
    EXPECT_EQ(einheit, QStringLiteral("Stk"));
    EXPECT_EQ(tdm->ScanGibMatID("7000", nr, bez, einheit), 7);
    EXPECT_EQ(tdm->ScanGibMatID("ALT1", nr, bez, einheit), 5);
    nr = bez = einheit = "-";
    // The only match belongs to tenant 2. The call returns -1 and leaves all three out-parameters
    // untouched.
    EXPECT_EQ(tdm->ScanGibMatID("999", nr, bez, einheit), -1); // another tenant's
    EXPECT_EQ(nr + bez + einheit, QStringLiteral("---"));
}

TEST_F(BarcodeLookups, ObjectsByNumber)
{
    // Order numbers match regardless of case.
    EXPECT_EQ(tdm->ScanGibObjektID(TObjektTyp::Auftrag, "a.7788"), 31);
    EXPECT_EQ(tdm->ScanGibObjektID(TObjektTyp::Auftrag, "A.9"), -1);
    EXPECT_EQ(tdm->ScanGibObjektID(TObjektTyp::Werkauftrag, "W.12"), 41);
    EXPECT_EQ(tdm->ScanGibObjektID(TObjektTyp::Projekt, "p-88"), 51);
    EXPECT_EQ(tdm->ScanGibObjektID(TObjektTyp::Adresse, "512"), 61);
    EXPECT_EQ(tdm->ScanGibObjektID(TObjektTyp::Adresse, "513"), -1);
    // The address number must match in full, so "5x12" finds nothing.
    EXPECT_EQ(tdm->ScanGibObjektID(TObjektTyp::Adresse, "5x12"), -1);
    // The Intern type finds nothing even for an existing address number.
    EXPECT_EQ(tdm->ScanGibObjektID(TObjektTyp::Intern, "512"), -1);
}

} // namespace
