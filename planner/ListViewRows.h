#pragma once
// Puts the rows the business module prepared as plain values into a row-list view: each row
// starts from the list's appearance, then takes the texts, visibility, boxes and colours that
// the business module set.

class RowListView;
struct TListViewData;

void UebertrageListViewDaten(const TListViewData& daten, RowListView& liste);
