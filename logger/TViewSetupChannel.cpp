#include "TViewSetupChannel.h"

#include "TDocDataLoggerProject.h"

TViewSetupChannel::TViewSetupChannel(QWidget *owner) : TView(owner) {}
TViewSetupChannel::~TViewSetupChannel() = default;
void TViewSetupChannel::SetProjectAndTree(TDocDataLoggerProject *project, QTreeWidget *tree)
{
    TView::SetDocument(project);
    TreeControl = tree;
}
void TViewSetupChannel::SetDocument(TDocument *document) { TView::SetDocument(document); }
void TViewSetupChannel::SetLanguageTexts() {}
void TViewSetupChannel::UpdateView() {}
void TViewSetupChannel::Apply() { TView::Apply(); }
void TViewSetupChannel::OnDocumentChanged(TMessage &) {}
void TViewSetupChannel::ShowForChannel() { TView::ShowView(); }
void TViewSetupChannel::HideAndReleaseTree() { TView::HideView(); }
QStringList TViewSetupChannel::OfferedInstruments() { return {}; }
QString TViewSetupChannel::SerialOfEntry(const QString &entry) { return entry.section(QLatin1Char(':'), 0, 0); }
void TViewSetupChannel::lstDeviceClick() {}
void TViewSetupChannel::OnDblClick() {}
void TViewSetupChannel::btnSaveClick() {}
void TViewSetupChannel::btnCancelClick() {}
TDocDataLoggerProject *TViewSetupChannel::Project() const { return dynamic_cast<TDocDataLoggerProject *>(Document); }
