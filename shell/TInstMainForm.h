#pragma once
// The external reference instrument's window: it plays the instrument that its configuration file
// describes (CReferenceInstrument), shows the reading it gave last (once a file is opened, the
// reading that file gives now), and no value ("-") where the instrument gives none; it lets the user
// open another configuration file and blinks on request to draw the user's eye.

#include "CInstrumentForm.h"
#include "CReferenceInstrument.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

class TInstMainForm : public QWidget, public CInstrumentForm
{
    Q_OBJECT
public:
    // fileName: the configuration file, a bare name in the program folder or a path. The window's
    // texts come from the language file in the program's language of the moment (the language code
    // the caller passes is that language); they follow a change of language (QEvent::LanguageChange).
    TInstMainForm(QWidget* owner, const QString& language, const QString& fileName);
    ~TInstMainForm() override;

    void showForm() override;
    QString getInstrumentMeasureValueStr() override;
    QString getInstrumentMeasureValueStrForCorvo() override;
    void blinkFrame(int intervalMs, int times) override;
    QString getOpenFileName() override;

    // Asks for a configuration file and opens it; a file that cannot be read leaves the one open.
    void btnOpenClick();
    // Whether the frame is lit at the moment, and the changes of the blink still to come.
    bool frameLit() const { return m_lit; }
    int blinkChangesLeft() const { return m_changesLeft; }

protected:
    void changeEvent(QEvent* event) override;

public:
    QLabel* lblValue = nullptr;
    QLabel* lblFile = nullptr;
    QPushButton* btnOpen = nullptr;

private:
    QString measured(const QString& section);
    // The open file's name and what its instrument reads now.
    void showFile();
    void blinkStep();
    void setLanguageTexts();

    CReferenceInstrument m_instrument;
    QTimer* m_blink = nullptr;
    int m_changesLeft = 0;
    bool m_lit = false;
};
