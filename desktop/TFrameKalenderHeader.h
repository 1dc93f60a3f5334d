#pragma once
// The month calendar's header: the month's name between two arrows.

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

class TFrameKalenderHeader : public QWidget {
    Q_OBJECT
public:
    explicit TFrameKalenderHeader(QWidget* parent = nullptr);

    void SetHeaderText(const QString& text);
    // Called with -1 for the left arrow and +1 for the right one.
    void SetPfeilOnKlick(std::function<void(int)> onKlick) { FPfeilOnKlick = std::move(onKlick); }
    void Button_PfeilLinksClick();
    void ButtonPfeilRechtsClick();

    QWidget* ColorBox1 = nullptr;
    QPushButton* Button_PfeilLinks = nullptr;
    QPushButton* ButtonPfeilRechts = nullptr;
    QLabel* Label1 = nullptr;

private:
    QString FHeaderText;
    std::function<void(int)> FPfeilOnKlick;
};
