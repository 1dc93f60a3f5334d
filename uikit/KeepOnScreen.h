#pragma once
// A top-level window on its screen: never larger than the screen's available area, frame
// included, and never past its edges. A full-screen or maximised window is left as it is.
class QWidget;

void keepOnScreen(QWidget& window);
