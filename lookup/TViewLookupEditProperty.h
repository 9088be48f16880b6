#pragma once
// The property panel of the correction list: one property row (TPropertyFrame) for each column of
// the document that has a panel row, through which the user switches a column on or off and
// presets a value for the whole column. The rows' messages go on to the panel's owner (the list
// editor). The panel points to the document's column descriptions; it owns none.

#include "TColumnLine.h"

#include <QDialog>
#include <QList>

class QVBoxLayout;
class TPropertyFrame;

class TViewLookupEditProperty : public QDialog
{
    Q_OBJECT
public:
    explicit TViewLookupEditProperty(QWidget* owner);
    ~TViewLookupEditProperty() override;

    // Binds the panel to a document's columns (kept by the document) and builds its rows anew.
    void SetColumns(TColumnMap* columns);
    void BuildRows();
    virtual void RefreshRows();
    virtual void OnDocumentChanged();
    virtual void OnPropertyPreset(qintptr wParam, const QVariant& lParam);
    virtual void OnPropertyInput(qintptr wParam, const QVariant& lParam);
    // Shows the panel without waiting, with its rows refreshed.
    virtual void ShowPanel();
    void SetLanguageTexts();

    const QList<TPropertyFrame*>& Rows() const { return rows; }
    // The height the rows ask of the panel.
    int PanelHeight() const { return panelHeight; }

protected:
    bool event(QEvent* e) override;

private:
    QWidget* owner;
    TColumnMap* columns = nullptr;
    QList<TPropertyFrame*> rows;
    QVBoxLayout* rowLayout = nullptr;
    int panelHeight = 0;
};
