#pragma once
// The main window with Vireo instruments on the simulator's line that it restores and polls, and its
// adjustment tab shown in a mode with an active instrument: the ground of the tests of the tab as the
// program wires it.

#include "DeviceListLine.h"

#include "CCommController.h"
#include "MainWindow.h"
#include "SLanguageManager.h"
#include "SProjectManager.h"
#include "TDocLookupVonHand.h"
#include "TDocMessages.h"
#include "TLUTBaseFrame.h"
#include "TLineMeasurement.h"
#include "TLutKorrekturHand.h"
#include "TLutKorrekturMessung.h"
#include "TLutKorrekturReference.h"
#include "TViewLookupEditor.h"
#include "WaitUntil.h"
#include "WiredProgram.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <cmath>

namespace measuretest {

using testsupport::waitUntil;

inline const QString kDut = QStringLiteral("400111");
inline const QString kRef = QStringLiteral("400555");
inline const QString kMeter = QStringLiteral("400777");

inline QString t(int n) { return SLanguageManager::getText(n); }

// What a measurement line holds, column by column as the list shows it.
inline QStringList columnsOf(const TListElement& entry)
{
    QStringList values;
    for (int c = TListElement::colNominal; c <= TListElement::colSamples; ++c)
        values << entry.GetValueAsString(c);
    return values;
}

class MeasureSim : public devicelisttest::DeviceListLine
{
protected:
    MeasureSim()
    {
        parts = testsupport::wireProgramAfresh(host());
        SLanguageManager::setLanguage(QStringLiteral("EN"));
    }
    ~MeasureSim() override
    {
        window.reset();
        if (!m_previousFolder.isEmpty())
            QDir::setCurrent(m_previousFolder);
    }

    void place(const QString& serial, uint8_t address, bool controller, const QString& range, const QString& flow)
    {
        addMovingInstrument(QStringLiteral("4.4.12"), address, serial);
        configure(serial, address, controller, range, flow);
    }
    // The readings of a listed instrument, and its section saved for the window to restore it.
    void configure(const QString& serial, uint8_t address, bool controller, const QString& range, const QString& flow)
    {
        setValue(address, OID_FunctionsSelected, controller ? QStringLiteral("1") : QStringLiteral("0"));
        setValue(address, OID_FlowRange, range);
        setValue(address, OID_FlowIst, flow);
        setValue(address, OID_FlowSoll, QStringLiteral("3"));
        saveSection(serial, 4, QString::number(address), QStringLiteral("1"));
        placed << serial;
    }
    void start()
    {
        startWindow();
        wireMainWindow(*window);
        chooser = dynamic_cast<TLUTBaseFrame*>(window->LUTBaseFrame);
        ASSERT_NE(chooser, nullptr) << "the wiring fills the adjustment tab";
        ASSERT_TRUE(window->pcCtrl->isTabEnabled(window->pcCtrl->indexOf(window->tsJustieren)));
        ASSERT_TRUE(waitUntil([&] {
            for (const QString& serial : placed) {
                const int row = window->DeviceList->rowOf(serial);
                if (row < 0 || !window->DeviceList->isOn(row))
                    return false;
            }
            return true;
        })) << "a placed instrument is not listed switched on";
    }
    // The adjustment tab shown in a mode with an active instrument, once the tab has read it.
    void showTab(int mode, const QString& active)
    {
        container()->setActiveDevice(active);
        chooser->HideFrame();
        chooser->ModeIndex = mode;
        chooser->ShowFrame();
        ASSERT_TRUE(waitUntil([&] { return !chooser->DeviceReadPending(); })) << "the tab never read the instrument";
    }
    // A meter (address 7) under test beside a controller (address 1), the gas meter mode shown over the
    // meter, and the external reference's configuration in the current folder holding config (no file
    // when empty); the reference frame's first line is set up for the external reference.
    TListElement* meterWithExternalReference(const QByteArray& config)
    {
        m_previousFolder = QDir::currentPath();
        QDir::setCurrent(folder.path());
        if (!config.isEmpty()) {
            QFile file(folder.path() + QStringLiteral("corvo.mcf"));
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(config) != config.size())
                return nullptr;
        }
        place(kMeter, 7, false, QStringLiteral("20"), QStringLiteral("12"));
        place(kDut, 1, true, QStringLiteral("20"), QStringLiteral("5"));
        start();
        showTab(TLUTBaseFrame::MODE_GAS_METER, kMeter);
        if (::testing::Test::HasFatalFailure())
            return nullptr;
        return &firstLine(chooser->ReferenceFrame, 0, 4, QStringLiteral("external"));
    }
    // The first line of the shown frame's list set up for a measurement.
    TListElement& firstLine(TLutKorrektur* frame, int seconds, int samples, const QString& refInstr = QString())
    {
        TDocLookup* doc = frame->GetDocument();
        TListElement& first = doc->GetElementList()[0];
        first.SetValueAsString(TListElement::colTime, QString::number(seconds));
        first.SetValueAsString(TListElement::colSamples, QString::number(samples));
        first.SetValueAsString(TListElement::colRefInstr, refInstr);
        doc->UpdateAllViews(WM_DOC_CHANGED, true, nullptr);
        frame->TViewLookupEditor1->SetSelectedRow(1);
        return first;
    }
    // The frame's measurement is refused its first reading of the instrument at address once it
    // samples (the bus is the measurement's then).
    void refuseTheFlowReadWhenSamplingBegins(TLutKorrekturMessung* frame, int address)
    {
        QObject::connect(frame->Measurement, &TLineMeasurement::samplingBegins, [this, address] {
            sim::Fault refuse;
            refuse.kind = sim::FaultKind::exception;
            refuse.onlyAddress = address;
            refuse.onlyRegister = reg(address, OID_FlowIst);
            line->simulator().injectFault(refuse);
        });
    }
    bool idle(TLutKorrektur* frame)
    {
        return waitUntil([&] { return !frame->IsMeasuring(); }, 60000);
    }
    bool pollingRuns() const
    {
        return waitUntil([&] { return window->getCommunicationState() == COMM_STATE_POLLING; });
    }

    TProgramParts parts;
    QStringList placed;
    TLUTBaseFrame* chooser = nullptr;
    QString m_previousFolder;
};

} // namespace measuretest
