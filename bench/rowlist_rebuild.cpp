// Rebuilding the day overview's list: 200 rows of the day's shape, built between begin and end
// of update and laid out, as one rebuild after a save does.

#include "BenchMain.h"
#include "uikit/ImageList.h"
#include "uikit/RowListView.h"

#include <QApplication>
#include <benchmark/benchmark.h>

static void BM_RowListRebuild200(benchmark::State& state)
{
    // The list is built and shown once; each iteration rebuilds its rows inside the same widget.
    RowListView list;
    list.resize(420, 800);
    QVector<RowPart> appearance;
    // The part names given here are the ones the loop later looks up through it.part(), so a name
    // missing here leaves that lookup without its part.
    for (const char* name : {"ItemTyp", "ItemZeitVon", "ItemZeitBis", "ItemZeitTotal", "ItemAmpelStatus", "ItemZusatzText", "ItemKostenArt", "ItemBackGroundText"})
        appearance << RowPart::makeText(QString::fromLatin1(name), false);
    appearance << RowPart::makeImage("ItemAmpelImage", 22, false) << RowPart::makeAccessory("Accessory");
    list.setAppearance(appearance);
    ImageList images;
    QPixmap pm(22, 22);
    pm.fill(Qt::green);
    // The only image in the list, so image index 0 in the loop refers to it.
    images.add("statushandy.png", pm);
    list.setImageList(&images);
    list.show();
    // Lets the first show and layout finish before timing, so the loop measures only rebuilds.
    QApplication::processEvents();
    for (auto _ : state) {
        list.beginUpdate();
        // Clearing inside the update replaces the previous iteration's rows, so every rebuild
        // starts empty instead of adding 200 more.
        list.clear();
        list.addHeader("Arbeitszeit  ( 8 Std. )");
        for (int i = 0; i < 200; ++i) {
            RowItem& it = list.item(list.addItem());
            it.tag = -i;
            it.part("ItemTyp")->text = "ZER";
            RowPart* von = it.part("ItemZeitVon");
            von->text = "08.00 - ";
            von->visible = true;
            von->offset = {15, 0};
            RowPart* text = it.part("ItemZusatzText");
            text->text = "B. 4711 - Dach decken";
            text->visible = true;
            text->offset = {15, 25};
            // The text width follows the widget: 420 − 45 = 375 pixels.
            text->width = list.width() - 45;
            RowPart* img = it.part("ItemAmpelImage");
            img->imageIndex = 0;
            img->visible = true;
            img->offset = {-10, 0};
        }
        list.endUpdate();
        // Lay out and paint, as the event loop does after the rebuild.
        list.doItemsLayout();
        list.viewport()->repaint();
        // Keeps the rebuilt rows from being treated as unused.
        benchmark::DoNotOptimize(list.count());
    }
}
BENCHMARK(BM_RowListRebuild200)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv);
}
