// The property panel of the correction list, headless: its rows built from the document's column
// descriptions (the measured flow columns left out), built once however often it is bound, and the
// rows' messages passed on to the panel's owner with the row's change stored in the document.

#include "TDocLookupVonHand.h"
#include "TViewLookupEditProperty.h"

#include "Clock.h"
#include "ScriptedUi.h"
#include "TDocMessages.h"
#include "TPropertyFrame.h"
#include "TestProgramFolder.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The list editor's place: records the document messages the panel passes on.
class Owner : public QWidget
{
public:
    QList<int> messages;
    QList<qintptr> wParams;

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == TMessage::eventType()) {
            messages << static_cast<TMessage*>(e)->Msg;
            wParams << static_cast<TMessage*>(e)->WParam;
            return true;
        }
        return QWidget::event(e);
    }
};

struct PropertyPanel : ::testing::Test {
    testsupport::TestProgramFolder folder;
    testsupport::ScriptedUiScope ui;
    TDocLookupVonHand doc;
    Owner owner;

    PropertyPanel()
    {
        doc.SetSettings({10, 100, 6});
        doc.BuildDefaultList();
    }
};

TEST_F(PropertyPanel, TheDefaultColumnsGiveNineRowsOnceHoweverOftenBound)
{
    TViewLookupEditProperty panel(&owner);
    panel.SetColumns(&doc.GetColumns());
    panel.SetColumns(&doc.GetColumns());
    QStringList captions;
    for (TPropertyFrame* row : panel.Rows())
        captions << row->PropName->text();
    QStringList expected;
    for (int n : {542, 544, 546, 548, 550, 552, 577, 578, 1168})
        expected << SLanguageManager::getText(n);
    EXPECT_EQ(captions, expected);
    EXPECT_EQ(panel.findChildren<TPropertyFrame*>().size(), 9) << "a second binding leaves one set of rows";
    EXPECT_EQ(panel.PanelHeight(), 255);
    EXPECT_EQ(panel.windowTitle(), SLanguageManager::getText(617));
}

TEST_F(PropertyPanel, AnInputClickIsStoredAndPassedToTheOwner)
{
    TViewLookupEditProperty panel(&owner);
    panel.SetColumns(&doc.GetColumns());
    panel.ShowPanel();
    TPropertyFrame* pressure = panel.Rows().at(0);
    ASSERT_FALSE(doc.GetColumn(QStringLiteral("Pressure"))->GetEingabe());
    EXPECT_FALSE(pressure->PropEdit1->isEnabled()) << "value controls only for an input column";
    pressure->PropEingabe->click();
    EXPECT_TRUE(doc.GetColumn(QStringLiteral("Pressure"))->GetEingabe());
    EXPECT_EQ(owner.messages, QList<int>({WM_DOC_CHANGED, WM_PROPERTY_INPUT}));
    EXPECT_EQ(owner.wParams.last(), 1);
    panel.RefreshRows();
    EXPECT_TRUE(pressure->PropVorgabe->isEnabled());
}

} // namespace
