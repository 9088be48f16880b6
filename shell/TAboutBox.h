#pragma once
// The about box: the program's picture and the version compiled into the program. A "Logo.bmp" in
// the working folder is drawn over the picture's top-left corner.

#include <QDialog>

class QLabel;

class TAboutBox : public QDialog
{
    Q_OBJECT
public:
    // A "Logo.bmp" that is there but is no picture fails the construction (CExceptions).
    explicit TAboutBox(QWidget* owner);
    ~TAboutBox() override;

    QLabel* imgLogo = nullptr;
    QLabel* LogoBmp = nullptr;
    QLabel* LabelVersion = nullptr;
};
