#include "TViewSetupSignal.h"

#include "TDocDataLoggerProject.h"

TViewSetupSignal::TViewSetupSignal(QWidget *owner) : TView(owner) {}
TViewSetupSignal::~TViewSetupSignal() = default;
void TViewSetupSignal::SetSignal(TDocDataLoggerProject *project, TDocDataLogger *channel, TSignalSetup *signal)
{
    TView::SetDocument(project);
    Channel = channel;
    Signal = signal;
}
void TViewSetupSignal::SetTreeControl(QTreeWidget *tree) { TreeControl = tree; }
void TViewSetupSignal::SetLanguageTexts() {}
void TViewSetupSignal::UpdateView() {}
void TViewSetupSignal::Apply() { TView::Apply(); }
void TViewSetupSignal::OnDocumentChanged(TMessage &) {}
void TViewSetupSignal::ShowForSignal() { TView::ShowView(); }
void TViewSetupSignal::HideAndReleaseTree() { TView::HideView(); }
QStringList TViewSetupSignal::GetOfferedSignals() const { return {}; }
QString TViewSetupSignal::TranslateScriptLine(const QString &) { return {}; }
void TViewSetupSignal::cboSignalsChange() {}
void TViewSetupSignal::btnSaveClick() {}
void TViewSetupSignal::btnCancelClick() {}
void TViewSetupSignal::Button1Click() {}
TDocDataLoggerProject *TViewSetupSignal::Project() const { return dynamic_cast<TDocDataLoggerProject *>(Document); }
void TViewSetupSignal::ShowScriptPanel(bool) {}
