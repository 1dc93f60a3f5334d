// The photos of an entry in the main window: which photos are listed, the picture cache, the
// large view and its reduction to 1024 pixels, and pictures that are no pictures.

#include "tests/store/BusinessFixture.h"
#include "support/TestEnv.h"

#include "desktop/TWindowsForm.h"
#include "desktop/TZerEditor.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

namespace {

QByteArray jpeg(int w, int h, QColor colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QPainter p(&img);
    p.setPen(Qt::white);
    p.drawEllipse(QRect(w / 4, h / 4, w / 2, h / 2));
    p.end();
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPG");
    return out;
}

class PhotosWindowTest : public BusinessFixture {
protected:
    void SetUp() override
    {
        BusinessFixture::SetUp();
        window = new TWindowsForm();
        window->resize(1000, 700);
        window->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        if (window) {
            window->close();
            QApplication::processEvents();
        }
        for (const QString& f : made)
            QFile::remove(f);
        BusinessFixture::TearDown();
    }
    void foto(int id, const char* typ, int objId, const QString& name, const QByteArray& bild, int minute, int mandant = Mandant)
    {
        auto q = tdm->GetQueryInstance();
        q->setSql("INSERT INTO Moravel_Fotos (Mandant_ID, PIC_ID, PIC_ObjTyp, PIC_ObjID, PIC_Bild, PIC_BildName, PIC_TimeStamp) "
                  "VALUES (:m, :id, :typ, :obj, :bild, :name, :ts)");
        q->paramByName("m").setAsInteger(mandant);
        q->paramByName("id").setAsInteger(id);
        q->paramByName("typ").setAsString(typ);
        q->paramByName("obj").setAsInteger(objId);
        q->paramByName("bild").setAsBlob(bild);
        q->paramByName("name").setAsString(name);
        q->paramByName("ts").setAsDateTime(TDateTime::encode(2024, 5, 6, 8, minute));
        q->execSql();
        made << Tdm::GibTempBildname(name);
    }
    QString unique(const char* base) { return QStringLiteral("%1-%2-%3.jpg").arg(QLatin1String(base)).arg(QCoreApplication::applicationPid()).arg(++counter); }
    QStringList listed() const
    {
        QStringList names;
        for (int i = 0; i < window->lvBilder->count(); ++i)
            names << window->lvBilder->item(i)->text();
        return names;
    }

    QPointer<TWindowsForm> window;
    QStringList made;
    int counter = 0;
};

}

TEST_F(PhotosWindowTest, ListsTheObjectsPhotosNewestFirstAndShowsOneLarge)
{
    const QString a = unique("a"), b = unique("b"), c = unique("c"), i1 = unique("i1"), i2 = unique("i2"), other = unique("o");
    foto(1, "B", 12, a, jpeg(200, 100, Qt::red), 1);
    foto(2, "B", 12, b, jpeg(200, 100, Qt::blue), 5);
    foto(3, "B", 13, c, jpeg(200, 100, Qt::green), 3);
    foto(4, "I", 1, i1, jpeg(50, 50, Qt::gray), 2);
    foto(5, "I", 2, i2, jpeg(50, 50, Qt::gray), 4);
    foto(6, "B", 12, other, jpeg(50, 50, Qt::gray), 9, Mandant + 1);

    window->ZerEditor->FObjektTyp = 0;
    window->ZerEditor->FObjektID = 12;
    window->ZerEditor->Button3->click();
    EXPECT_TRUE(window->Layout_Info->isVisible());
    EXPECT_EQ(window->Layout_Info->geometry(), window->centralWidget()->rect());
    EXPECT_EQ(listed(), (QStringList{b, a}));
    EXPECT_FALSE(window->lvBilder->item(0)->icon().isNull());
    EXPECT_EQ(window->lvBilder->item(0)->data(Qt::UserRole).toLongLong(), 2);
    EXPECT_TRUE(window->Image_Fotos->pixmap().isNull());
    window->lvBilderItemClick(0);
    EXPECT_EQ(window->Image_Fotos->pixmap().size(), QSize(200, 100));
    QApplication::processEvents();
    window->grab().save(TestEnv::binaryDir() + "/photos_of_entry.png");

    // Internal work: every photo of kind "I" of the tenant, whatever its object.
    window->ZeigeFotos(4, 0);
    EXPECT_EQ(listed(), (QStringList{i2, i1}));
    // An object without photos: an empty list.
    window->ZeigeFotos(2, 99);
    EXPECT_TRUE(listed().isEmpty());
    window->findChild<QPushButton*>("Button4")->click();
    EXPECT_FALSE(window->Layout_Info->isVisible());
}

TEST_F(PhotosWindowTest, TheCacheFileIsWrittenOnceAndTheLargeViewFollowsTheSetting)
{
    const QString n = unique("big");
    foto(1, "P", 3, n, jpeg(2000, 1000, Qt::darkCyan), 1);
    window->ZeigeFotos(2, 3);
    const QString cache = Tdm::GibTempBildname(n);
    ASSERT_TRUE(QFile::exists(cache));
    // A changed picture in the file does not replace the cached one.
    {
        auto q = tdm->GetQueryInstance();
        q->setSql("UPDATE Moravel_Fotos SET PIC_Bild = :b");
        q->paramByName("b").setAsBlob(jpeg(10, 10, Qt::black));
        q->execSql();
    }
    window->ZeigeFotos(2, 3);
    tdm->InternalSchreibeINT("BilderVerkleinern", 1);
    window->lvBilderItemClick(0);
    EXPECT_EQ(window->Image_Fotos->pixmap().size(), QSize(1024, 512));
    tdm->InternalSchreibeINT("BilderVerkleinern", 0);
    window->lvBilderItemClick(0);
    EXPECT_EQ(window->Image_Fotos->pixmap().size(), QSize(2000, 1000));
}

TEST_F(PhotosWindowTest, PicturesThatAreNoPicturesAreListedWithoutBreakingTheWindow)
{
    const QString empty = unique("empty"), text = unique("text");
    foto(1, "A", 5, empty, QByteArray(), 1);
    foto(2, "A", 5, text, QByteArray("kein Bild"), 2);
    window->ZeigeFotos(3, 5);
    EXPECT_EQ(listed(), (QStringList{text, empty}));
    EXPECT_TRUE(window->lvBilder->item(0)->icon().isNull());
    // Clicked, each raises the file error, and the large view stays empty.
    for (const int row : {0, 1}) {
        const int vorher = dialogs->messages.size();
        window->lvBilderItemClick(row);
        EXPECT_TRUE(window->Image_Fotos->pixmap().isNull());
        ASSERT_EQ(dialogs->messages.size(), vorher + 1);
        const QString datei = Tdm::GibTempBildname(window->lvBilder->item(row)->text());
        EXPECT_TRUE(dialogs->messages.last().startsWith("Die Datei \"" + datei + "\" kann nicht gelesen werden: "))
            << dialogs->messages.last().toStdString();
    }
}

// A cache file that cannot be read is reported with its file error; the list keeps what it had.
TEST_F(PhotosWindowTest, AnUnreadableCacheFileIsReportedAndTheListKeepsItsItems)
{
    const QString ok = unique("ok"), kaputt = unique("kaputt");
    foto(1, "A", 5, kaputt, jpeg(20, 20, Qt::red), 1);
    foto(2, "A", 5, ok, jpeg(20, 20, Qt::blue), 2);
    // A folder where the cache file of the older photo belongs: it exists, but cannot be read.
    ASSERT_TRUE(QDir().mkpath(Tdm::GibTempBildname(kaputt)));
    window->ZeigeFotos(3, 5);
    QDir(Tdm::GibTempBildname(kaputt)).removeRecursively();
    made.removeAll(Tdm::GibTempBildname(kaputt));
    EXPECT_EQ(listed(), QStringList{ok});
    ASSERT_FALSE(dialogs->messages.isEmpty());
    EXPECT_TRUE(dialogs->messages.last().startsWith("Die Datei \"" + Tdm::GibTempBildname(kaputt) + "\" kann nicht geöffnet werden: "))
        << dialogs->messages.last().toStdString();

    // The file is gone before the click.
    const int vorher = dialogs->messages.size();
    QFile::remove(Tdm::GibTempBildname(ok));
    window->lvBilderItemClick(0);
    ASSERT_EQ(dialogs->messages.size(), vorher + 1);
    EXPECT_TRUE(dialogs->messages.last().contains(Tdm::GibTempBildname(ok)));
    EXPECT_TRUE(window->Image_Fotos->pixmap().isNull());
}

// A picture that cannot be read from the file leaves no cache file behind: the error is shown,
// and the next opening of the photos reads it again.
TEST_F(PhotosWindowTest, APictureThatCannotBeReadIsReportedAndReadAgainNextTime)
{
    const QString ok = unique("ok"), fehlt = unique("fehlt");
    foto(1, "A", 5, fehlt, jpeg(20, 20, Qt::red), 1);
    foto(2, "A", 5, ok, jpeg(20, 20, Qt::blue), 2);
    // The list names the older photo by a key under which the picture is not found.
    {
        auto q = tdm->GetQueryInstance();
        q->setSql("UPDATE Moravel_Fotos SET PIC_ID = 'kein Schluessel' WHERE PIC_ID = 1");
        q->execSql();
    }
    const int vorher = dialogs->messages.size();
    window->ZeigeFotos(3, 5);
    EXPECT_EQ(listed(), QStringList{ok});
    ASSERT_EQ(dialogs->messages.size(), vorher + 1);
    EXPECT_TRUE(dialogs->messages.last().startsWith("Das Bild \"" + fehlt + "\" kann nicht gelesen werden"))
        << dialogs->messages.last().toStdString();
    EXPECT_FALSE(QFile::exists(Tdm::GibTempBildname(fehlt)));

    {
        auto q = tdm->GetQueryInstance();
        q->setSql("UPDATE Moravel_Fotos SET PIC_ID = 1 WHERE PIC_ID = 'kein Schluessel'");
        q->execSql();
    }
    window->ZeigeFotos(3, 5);
    EXPECT_EQ(listed(), (QStringList{ok, fehlt}));
    EXPECT_EQ(dialogs->messages.size(), vorher + 1);
    EXPECT_FALSE(window->lvBilder->item(1)->icon().isNull());
    window->lvBilderItemClick(1);
    EXPECT_EQ(window->Image_Fotos->pixmap().size(), QSize(20, 20));
}
