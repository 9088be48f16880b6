#pragma once
// The parameter tab of the program as its wiring builds it, over Vireo instruments from the device
// database on the simulator: the main window with its device list, the parameter frame that the
// wiring put into its tab, and helpers to show the frame and its pages for a selected instrument.

#include "DeviceListLine.h"

#include "CInterfaceSettings.h"
#include "FormatSettings.h"
#include "ProgramWiring.h"
#include "SProjectManager.h"
#include "ServedWait.h"
#include "TParamBackupCompare.h"
#include "TParameterFrame.h"
#include "WaitUntil.h"
#include "WiredProgram.h"

#include <QTabWidget>
#include <QToolButton>

namespace paramtest {

using testsupport::waitUntil;

struct TInstrument {
    const char* version;
    int type;
    uint8_t address;
    const char* serial;
};

class ParamLine : public devicelisttest::DeviceListLine
{
protected:
    // The instruments' values and the expected texts are written with the point; a test that is
    // about the comma sets it itself.
    platform::ScopedFormatSettings pointFormat{QChar('.'), QChar(',')};

    ParamLine()
    {
        parts = testsupport::wireProgramAfresh(host());
        // a whole parameter set is many hundred exchanges: the line runs at its fastest speed
        staticIniFile().writeString(QStringLiteral("COM5"), QStringLiteral("baudRate"), QStringLiteral("115200"));
    }

    // Instruments listed in their saved sections; a generation 4 to 6 instrument counts two lookup
    // tables, so that a whole set stays quick to read. before runs on the simulated registers
    // before the window restores them.
    void start(const QList<TInstrument>& list, const std::function<void()>& before = {})
    {
        for (const TInstrument& i : list) {
            addMovingInstrument(QLatin1String(i.version), i.address, QLatin1String(i.serial));
            if (i.type != 3)
                setValue(i.address, OID_LutCount, QStringLiteral("2"));
            saveSection(QLatin1String(i.serial), i.type, QString::number(i.address), QStringLiteral("1"));
        }
        if (before)
            before();
        startWindow();
        wireMainWindow(*window);
    }

    TParameterFrame* frame() const { return dynamic_cast<TParameterFrame*>(window->ParameterFrame); }

    // The instrument of a row chosen and the parameter tab shown, once the frame has read what its
    // rules ask of the instrument.
    void showParameterTab(int row = 0)
    {
        clickRow(row, 3);
        if (window->pcCtrl->currentWidget() == window->tsParameter)
            frame()->HideFrame();
        window->pcCtrl->setCurrentWidget(window->tsParameter);
        window->pcCtrlTabChange();
        ASSERT_TRUE(frame()->IsFrameVisible());
        ASSERT_TRUE(testsupport::waitUntilServed([this] { return !frame()->InputsPending(); }))
            << "the rules' inputs never came";
    }

    // The backup page, chosen with its button on the first sheet.
    TParamBackupCompare* showBackupPage(int row = 0)
    {
        showParameterTab(row);
        frame()->PageControl1->setCurrentWidget(frame()->PageParameter1);
        EXPECT_TRUE(frame()->BtnBackup->isEnabled());
        frame()->BtnBackup->click();
        auto* page = dynamic_cast<TParamBackupCompare*>(frame()->Page(TAG_BACKUP));
        EXPECT_NE(page, nullptr);
        EXPECT_TRUE(page && !page->isHidden());
        line->simulator().clearLog();
        ui.clear();
        return page;
    }

    // The first words written by each write request to a register of an instrument, in order.
    std::vector<int> writtenWords(uint8_t address, int id) const
    {
        std::vector<int> list;
        const uint16_t r = reg(address, id);
        for (const sim::LoggedRequest& q : line->simulator().requestLog()) {
            if (q.address != address || q.reg != r || (q.function != 6 && q.function != 16))
                continue;
            const size_t at = q.function == 6 ? 4 : 7;
            list.push_back(q.frame.size() > at + 1 ? (q.frame[at] << 8) | q.frame[at + 1] : -1);
        }
        return list;
    }

    int writeRequests() const
    {
        int n = 0;
        for (const sim::LoggedRequest& q : line->simulator().requestLog())
            if (q.function == 6 || q.function == 16)
                ++n;
        return n;
    }

    void injectException(uint8_t address, int id, int function)
    {
        sim::Fault f;
        f.kind = sim::FaultKind::exception;
        f.times = -1;
        f.onlyAddress = address;
        f.onlyRegister = reg(address, id);
        f.onlyFunction = function;
        line->simulator().injectFault(f);
    }

    QStringList boxTexts() const { return ui.texts(); }

    TProgramParts parts;
};

} // namespace paramtest
