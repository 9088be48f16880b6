#include "TViewXSetup.h"

#include "TDocDataLoggerProject.h"

TViewXSetup::TViewXSetup(QWidget *owner) : TView(owner) {}
TViewXSetup::~TViewXSetup() = default;
void TViewXSetup::SetDocument(TDocument *document)
{
    TView::SetDocument(document);
    UpdateView();
}
void TViewXSetup::SetLanguageTexts() {}
void TViewXSetup::Apply() { TView::Apply(); }
void TViewXSetup::UpdateView() {}
void TViewXSetup::UpdateEnabling() {}
void TViewXSetup::ValidateEntries() {}
bool TViewXSetup::IsNumber(const QString &) { return false; }
int TViewXSetup::LogTimeType() const { return 0; }
void TViewXSetup::SetLogTimeType(int) {}
void TViewXSetup::rgpLogTimeTypeClick() {}
void TViewXSetup::chkStartDateTimeClick() {}
void TViewXSetup::chkEndDateTimeClick() {}
void TViewXSetup::SetDirty() {}
void TViewXSetup::btnSaveXClick() {}
void TViewXSetup::JetztStartClick() {}
void TViewXSetup::JetztStopClick() {}
bool TViewXSetup::eventFilter(QObject *watched, QEvent *event) { return TView::eventFilter(watched, event); }
TDocDataLoggerProject *TViewXSetup::Project() const { return dynamic_cast<TDocDataLoggerProject *>(Document); }
void TViewXSetup::MarkModified() {}
