#pragma once
// One editable row of a property list, bound to a column description (TListRowElement): a label
// with the row's name, an "input" check box, a hidden "preset" check box and a check picture that
// confirm the value, an edit field or a choice list, and a unit label. Every user change is reported
// to the parent window by document messages.

#include <QFrame>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class TListRowElement;

class TPropertyFrame : public QFrame
{
    Q_OBJECT
public:
    // row: kept alive by the owner at least as long as the frame.
    TPropertyFrame(QWidget* owner, TListRowElement* row, const QString& name);

    // Refreshes the controls from the row; called by the owner whenever the row may have changed.
    virtual void UpdateFromRow();
    // The row's caption in the language in use.
    void SetLanguageTexts();

    QLabel* PropName = nullptr;
    QLabel* PropCheck = nullptr;
    QCheckBox* PropEingabe = nullptr;
    QCheckBox* PropVorgabe = nullptr;
    QLineEdit* PropEdit1 = nullptr;
    QComboBox* PropComboBox = nullptr;
    QLabel* PropUnit = nullptr;

    bool isReady() const { return ready; }

    void PropEingabeClick();
    void PropCheckClick();
    void PropComboBoxChange(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void refillReferenceInstruments();

    TListRowElement* row;
    QString rowName;
    bool ready = false;
};
